/*
 * Turns a KISS server address to and from "host:port" text, and gives the growing pauses between
 * connection attempts.
 */
#include "kiss_server.h"

#include <algorithm>
#include <charconv>

namespace mardo {

std::string KissServerAddress::text() const
{
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shownHost + ":" + std::to_string(port);
}

std::optional<KissServerAddress> ParseKissServer(std::string_view text)
{
    // The split is at the last colon, so an IPv6 host keeps its own colons: "[::1]:8001" gives
    // port 8001 and host "[::1]", whose brackets are dropped below.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
        return std::nullopt;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return KissServerAddress{std::string(host), number};
}

std::chrono::seconds ReconnectPauses::next()
{
    const std::chrono::seconds now = upcoming_;
    // The doubling stops at Longest: a pause of 16 s is followed by 30 s, not 32.
    upcoming_ = std::min(upcoming_ * 2, Longest);
    return now;
}

} // namespace mardo
