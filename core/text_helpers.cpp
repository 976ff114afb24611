#include "text_helpers.h"

namespace mardo {

std::string HexByte(std::uint8_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0x0F]};
}

namespace {

// The length of the UTF-8 sequence at the start of text and its code point,
// or 0 when it is not one (a stray or missing continuation byte, an overlong
// form, a surrogate, past U+10FFFF).
std::size_t utf8Sequence(std::string_view text, char32_t& point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

// Characters that move the cursor, end a line, turn the text's direction or
// do not show: a terminal or a label would act on them.
bool hidden(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C ||
           (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
           (point >= 0x2060 && point <= 0x2069) || point == 0xFEFF;
}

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

std::string ShownText(std::string_view text, std::size_t maxShown)
{
    std::string shown;
    std::size_t count = 0;
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t length = utf8Sequence(text, point);
        const bool escaped = length == 0 || hidden(point);
        const std::size_t bytes = length == 0 ? 1 : length;
        const std::size_t width = escaped ? 4 * bytes : 1;
        if (count + width > maxShown) {
            shown += "\u2026";
            break;
        }
        count += width;
        if (escaped)
            for (std::size_t i = 0; i < bytes; ++i)
                shown.append("\\x").append(HexByte(static_cast<std::uint8_t>(text[i])));
        else
            shown.append(text.substr(0, bytes));
        text.remove_prefix(bytes);
    }
    return shown;
}

std::string PadRight(std::string_view text, int width)
{
    std::string result(text);
    if (width > 0 && static_cast<std::size_t>(width) > result.size())
        result.append(static_cast<std::size_t>(width) - result.size(), ' ');
    return result;
}

} // namespace mardo
