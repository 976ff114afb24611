#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mardo::net {

// One frame as the Simple Downlink Share Convention reports it.
struct SidsReport {
    long long noradId = 0;
    std::string source;          // the station's call sign
    std::int64_t receivedMs = 0; // milliseconds since 1970 UTC
    std::string frame;           // the AX.25 frame: no KISS type byte, no FCS
    double longitude = 0;        // east positive
    double latitude = 0;         // north positive
    std::string version;
};

// "2026-12-14T03:00:00.123Z".
std::string IsoMilliseconds(std::int64_t milliseconds);
// The bytes as upper-case hexadecimal digits, two per byte.
std::string UpperHex(std::string_view bytes);
// A coordinate as a positive decimal and its side: 13.4 east "13.4E", -52.5 north "52.5S".
std::string CoordinateText(double degrees, char positiveSide, char negativeSide);
// application/x-www-form-urlencoded body of the report.
std::string SidsFormBody(const SidsReport& report);

} // namespace mardo::net
