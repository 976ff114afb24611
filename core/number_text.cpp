#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace mardo {

std::string GeneralNumberText(double value, char decimalSeparator)
{
    std::string text;
    AppendGeneralNumberText(text, value, decimalSeparator);
    return text;
}

void AppendGeneralNumberText(std::string& out, double value, char decimalSeparator)
{
    if (value == 0) {
        out += '0'; // also for -0
        return;
    }
    std::array<char, 64> buffer{};
    char* const first = buffer.data();
    char* last = nullptr;
    // Whole numbers below 1E+15 print as plain integers, and most channels are
    // whole numbers: the integer conversion is much cheaper than the general one.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
        last = std::to_chars(first, first + buffer.size(), static_cast<long long>(value)).ptr;
        out.append(first, last);
        return;
    }
    last = std::to_chars(first, first + buffer.size(), value, std::chars_format::general, 15).ptr;
    for (char* c = first; c != last; ++c) {
        if (*c == 'e')
            *c = 'E';
        else if (*c == '.')
            *c = decimalSeparator;
    }
    out.append(first, last);
}

namespace {
// Exact decimal digits of |value| with `precision` decimals, rounded at the last one.
std::string fixedDigits(double magnitude, int precision)
{
    // 309 integer digits at most, the separator and the decimals.
    std::string buffer(static_cast<std::size_t>(320 + precision), '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, precision);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}
} // namespace

std::string PatternNumberText(double value, int decimals, char decimalSeparator)
{
    if (!std::isfinite(value))
        return GeneralNumberText(value, decimalSeparator);

    // One digit past the pattern decides the rounding. Printing a few more keeps
    // that digit exact unless a carry ran into it, which shows as trailing zeros:
    // then print the exact expansion (a double has at most 1074 decimals).
    const int guard = 18;
    std::string digits = fixedDigits(std::fabs(value), decimals + 1 + guard);
    const std::size_t point = digits.find('.');
    if (digits.find_first_not_of('0', point + 2 + static_cast<std::size_t>(decimals)) == std::string::npos)
        digits = fixedDigits(std::fabs(value), 1074);

    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, static_cast<std::size_t>(decimals));
    const char decider = digits[point + 1 + static_cast<std::size_t>(decimals)];

    if (decider >= '5') { // away from zero
        std::string number = whole + fraction;
        int i = static_cast<int>(number.size()) - 1;
        while (i >= 0 && number[static_cast<std::size_t>(i)] == '9')
            number[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            number.insert(number.begin(), '1');
        else
            ++number[static_cast<std::size_t>(i)];
        whole = number.substr(0, number.size() - fraction.size());
        fraction = number.substr(number.size() - fraction.size());
    }

    const bool isZero = whole.find_first_not_of('0') == std::string::npos &&
                        fraction.find_first_not_of('0') == std::string::npos;
    if (whole.find_first_not_of('0') == std::string::npos)
        whole.clear();
    std::string text = (value < 0 && !isZero) ? "-" : "";
    text += whole;
    text += decimalSeparator;
    text += fraction;
    return text;
}

std::string ChannelValueText(double value, DisplayFormat format, char decimalSeparator)
{
    switch (format) {
    case DisplayFormat::TwoDecimals:
        return PatternNumberText(value, 2, decimalSeparator);
    case DisplayFormat::FourDecimals:
        return PatternNumberText(value, 4, decimalSeparator);
    case DisplayFormat::General:
        break;
    }
    return GeneralNumberText(value, decimalSeparator);
}

} // namespace mardo
