#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mardo {

// Where a KISS TCP server listens.
struct KissServerAddress {
    std::string host;
    int port = 0;

    // "host:port", an IPv6 host in brackets.
    std::string text() const;
    bool operator==(const KissServerAddress&) const = default;
};

// "host:port" split at its last colon ("[::1]:8001" too); nullopt unless the
// host is not empty and the port is 1 to 65535.
std::optional<KissServerAddress> ParseKissServer(std::string_view text);

// A peer that drops our packets would leave a connection attempt waiting
// minutes for the system's own timeout.
inline constexpr std::chrono::milliseconds DefaultConnectTimeout{10'000};

// The pauses between attempts to reach a server: 1, 2, 4 … 30 s. A server
// that accepts and closes at once is no working server: only a connection
// that brought a whole frame starts the pauses from 1 s again.
class ReconnectPauses {
public:
    static constexpr std::chrono::seconds First{1};
    static constexpr std::chrono::seconds Longest{30};

    // The pause to wait now; the one after it is twice as long.
    std::chrono::seconds next();
    // The pause next() gives.
    std::chrono::seconds upcoming() const { return upcoming_; }
    // The connection brought a whole frame.
    void frameReceived() { upcoming_ = First; }

private:
    std::chrono::seconds upcoming_ = First;
};

} // namespace mardo
