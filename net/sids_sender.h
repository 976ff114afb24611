#pragma once

#include "forward_settings.h"
#include "http_client.h"
#include "outbox.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace mardo::net {

// What an answer means for the frame.
enum class Verdict {
    Accepted, // any 2xx
    Refused,  // the server will never take it (400); not tried again
    Retry,    // any other answer, or none
};
Verdict VerdictOf(long status);

// Pause before the next attempt after `failures` failed attempts in a row:
// 1, 2, 4 ... 300 s, or what Retry-After asked for.
std::chrono::seconds RetryPause(int failures, std::optional<long long> retryAfterSeconds);

// Counts of a forwarding run: "forwarded 42, 3 waiting, 1 refused by the server",
// and ", 5 not queued" when beacons were lost because the outbox did not take them.
struct ForwardCounts {
    long long forwarded = 0;
    long long waiting = 0;
    long long refused = 0;
    long long notQueued = 0;
};
std::string ForwardSummary(const ForwardCounts& counts);

// The bytes of a SiDS answer's body that are read at most.
inline constexpr std::size_t SidsAnswerBodyLimit = 4096;

// Posts one frame at a time to the SiDS URL, as the station of the settings.
class SidsSender {
public:
    SidsSender(const ForwardSettings& settings, const HttpSettings& http);

    struct Result {
        Verdict verdict = Verdict::Retry;
        std::optional<long long> retryAfterSeconds;
        std::string why;       // of a failure: the status or the error
        bool noAnswer = false; // nothing came back, for a reason another attempt may mend
    };
    Result send(const QueuedBeacon& beacon);

private:
    const ForwardSettings& settings_;
    HttpClient client_;
};

} // namespace mardo::net
