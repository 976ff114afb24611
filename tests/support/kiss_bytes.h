#pragma once

// KISS framing for tests: escapes, data frames and time-stamp frames.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mardo::test {

constexpr char Fend = '\xC0';
// FEND as a string, to write streams as F + body + F.
inline const std::string F(1, Fend);

// FEND as 0xDB 0xDC, FESC as 0xDB 0xDD.
inline std::string KissEscape(std::string_view data)
{
    std::string out;
    for (char c : data) {
        if (c == '\xC0')
            out += "\xDB\xDC";
        else if (c == '\xDB')
            out += "\xDB\xDD";
        else
            out += c;
    }
    return out;
}

// A data frame body: type byte and AX.25 frame, escaped, without FENDs.
inline std::string KissDataFrame(const std::vector<std::uint8_t>& ax25, std::uint8_t type = 0)
{
    std::string raw(1, static_cast<char>(type));
    raw.append(ax25.begin(), ax25.end());
    return KissEscape(raw);
}

inline std::string KissTextTimeStamp(std::string_view text)
{
    return KissEscape("\x09" + std::string(text));
}

// Milliseconds since 1970 in width bytes, most significant first.
inline std::string KissBinaryTimeStamp(std::uint64_t milliseconds, int width = 8)
{
    std::string raw(1, '\x09');
    for (int i = width - 1; i >= 0; --i)
        raw += static_cast<char>(i < 8 ? (milliseconds >> (8 * i)) & 0xFF : 0);
    return KissEscape(raw);
}

// FEND, then each body followed by FEND.
inline std::string KissStream(const std::vector<std::string>& bodies)
{
    std::string out(1, Fend);
    for (const std::string& body : bodies) {
        out += body;
        out += Fend;
    }
    return out;
}

} // namespace mardo::test
