#pragma once

#include <cstddef>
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

// The text without the blanks (spaces, tabs, a CR left of a line end) at
// its two ends.
constexpr std::string_view TrimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The same letters, ignoring the case of A to Z.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Two upper-case hexadecimal digits, "00" to "FF".
std::string HexByte(std::uint8_t value);

// A hexadecimal number with or without "0x" / "&H" prefix, read up to the first
// character that is no hexadecimal digit; 0 when no digit follows.
std::int32_t ParseHexText(std::string_view text);

// Text from a file made safe to show on a terminal or in a status line: each
// byte of a control character (C0, DEL, C1, line separators, direction
// marks), of a byte order mark or of a byte that is no UTF-8 as \xNN; at
// most maxShown characters (an escape counts its four), then "…" when
// cut.
std::string ShownText(std::string_view text, std::size_t maxShown);

// The text followed by spaces up to width; never shortened.
std::string PadRight(std::string_view text, int width);

} // namespace mardo
