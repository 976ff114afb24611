/*
 * Builds the application/x-www-form-urlencoded body of a SiDS report: each field is appended as
 * name=value, joined by "&", with the value percent-encoded. Helpers turn the receive time into an
 * ISO 8601 UTC text with milliseconds, the frame bytes into upper-case hex, and each coordinate
 * into a positive decimal followed by its side letter.
 */
#include "sids_form.h"

#include "core/text_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace mardo::net {

namespace {

// Form encoding: letters, digits and "-._~" stay, everything else is %XX.
void appendEncoded(std::string& out, std::string_view text)
{
    // Bytes are compared as unsigned, so every byte above 0x7F is encoded; a space becomes "%20",
    // never "+".
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += HexByte(byte);
        }
    }
}

void appendField(std::string& out, std::string_view name, std::string_view value)
{
    // The separator goes only between fields, so the first field has none.
    if (!out.empty())
        out += '&';
    out += name;
    out += '=';
    appendEncoded(out, value);
}

} // namespace

std::string IsoMilliseconds(std::int64_t milliseconds)
{
    // Floor division for times before 1970: -1 ms gives seconds -1 and rest 999, which prints as
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
    const auto rest = static_cast<int>(milliseconds - seconds * 1000);
    const auto when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
    return text;
}

std::string UpperHex(std::string_view bytes)
{
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes)
        hex += HexByte(static_cast<std::uint8_t>(c));
    return hex;
}

std::string CoordinateText(double degrees, char positiveSide, char negativeSide)
{
    char text[64];
    // The shortest text that reads back as the same number: 13.4, not 13.400000.
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(degrees));
    // The sign only picks the side letter: -52.5 gives "52.5S", and 0 gets the positive side.
    std::string out(text, result.ptr);
    out += degrees < 0 ? negativeSide : positiveSide;
    return out;
}

std::string SidsFormBody(const SidsReport& report)
{
    std::string body;
    // Fields go out in this fixed order, and locator is always "longLat".
    appendField(body, "noradID", std::to_string(report.noradId));
    appendField(body, "source", report.source);
    appendField(body, "timestamp", IsoMilliseconds(report.receivedMs));
    appendField(body, "frame", UpperHex(report.frame));
    appendField(body, "locator", "longLat");
    appendField(body, "longitude", CoordinateText(report.longitude, 'E', 'W'));
    appendField(body, "latitude", CoordinateText(report.latitude, 'N', 'S'));
    appendField(body, "version", report.version);
    return body;
}

} // namespace mardo::net
