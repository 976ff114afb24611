#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mardo {

// The value of one hexadecimal digit (either case), -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Two upper-case hexadecimal digits, "00" to "FF".
std::string HexByte(std::uint8_t value);

// A hexadecimal number with or without "0x" / "&H" prefix, read up to the first
// character that is no hexadecimal digit; 0 when no digit follows.
std::int32_t ParseHexText(std::string_view text);

// The text followed by spaces up to width; never shortened.
std::string PadRight(std::string_view text, int width);

} // namespace mardo
