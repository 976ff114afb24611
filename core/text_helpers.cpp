#include "text_helpers.h"

namespace mardo {

std::string HexByte(std::uint8_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0x0F]};
}

namespace {
bool startsWithPrefix(std::string_view text, char first, char second)
{
    return text.size() >= 2 && (text[0] == first) && (text[1] == second || text[1] == second + ('a' - 'A'));
}
} // namespace

std::int32_t ParseHexText(std::string_view text)
{
    std::string_view digits = text;
    if (startsWithPrefix(text, '0', 'X') || startsWithPrefix(text, '&', 'H'))
        digits.remove_prefix(2);

    // Wraps like a 32-bit register: more than eight digits keep the low ones.
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

std::string PadRight(std::string_view text, int width)
{
    std::string result(text);
    if (width > 0 && static_cast<std::size_t>(width) > result.size())
        result.append(static_cast<std::size_t>(width) - result.size(), ' ');
    return result;
}

} // namespace mardo
