#include "number_text.h"

#include "digit_pairs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mardo {

std::string GeneralNumberText(double value, char decimalSeparator)
{
    std::string text;
    AppendGeneralNumberText(text, value, decimalSeparator);
    return text;
}

void AppendGeneralNumberText(std::string& out, double value, char decimalSeparator)
{
    char text[GeneralNumberTextMaxLength];
    out.append(text, WriteGeneralNumberText(text, value, decimalSeparator));
}

namespace {

constexpr int SignificantDigits = 15;

// The general conversion of the standard library: correct for every value, slow.
char* generalDigitsSlowly(char* first, double value, char decimalSeparator)
{
    char* const last =
        std::to_chars(first, first + GeneralNumberTextMaxLength, value, std::chars_format::general, SignificantDigits)
            .ptr;
    for (char* c = first; c != last; ++c) {
        if (*c == 'e')
            *c = 'E';
        else if (*c == '.')
            *c = decimalSeparator;
    }
    return last;
}

constexpr std::array<std::uint64_t, 20> powers(std::uint64_t base)
{
    std::array<std::uint64_t, 20> table{};
    table[0] = 1;
    for (std::size_t i = 1; i < table.size(); ++i)
        table[i] = table[i - 1] * base;
    return table;
}
constexpr auto PowersOf10 = powers(10);

// The number of decimal digits of value, at least 1.
int digitCount(std::uint64_t value)
{
    int count = 1;
    while (count < static_cast<int>(PowersOf10.size()) && value >= PowersOf10[static_cast<std::size_t>(count)])
        ++count;
    return count;
}

// The count (at most 9) last decimal digits of value to out, leading zeros included.
void putDigits32(char* out, std::uint32_t value, int count)
{
    char* at = out + count;
    while (count >= 2) {
        const std::uint32_t pair = (value % 100) * 2;
        value /= 100;
        *--at = DigitPairs[pair + 1];
        *--at = DigitPairs[pair];
        count -= 2;
    }
    if (count == 1)
        *--at = static_cast<char>('0' + value % 10);
}

// The same for up to 17 digits: 32-bit arithmetic on each half is cheaper.
void putDigits(char* out, std::uint64_t value, int count)
{
    constexpr int Low = 8;
    if (count <= Low) {
        putDigits32(out, static_cast<std::uint32_t>(value), count);
        return;
    }
    putDigits32(out + count - Low, static_cast<std::uint32_t>(value % PowersOf10[Low]), Low);
    putDigits32(out, static_cast<std::uint32_t>(value / PowersOf10[Low]), count - Low);
}

// The digits of a whole number. Most channels hold numbers below 10000:
// those are written without a loop.
char* putWhole(char* out, std::uint64_t value)
{
    auto pair = [](char* at, std::uint64_t twoDigits) { std::memcpy(at, &DigitPairs[2 * twoDigits], 2); };
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        pair(out, value);
        return out + 2;
    }
    if (value < 10000) {
        const std::uint64_t high = value / 100;
        if (high < 10) {
            *out = static_cast<char>('0' + high);
            pair(out + 1, value % 100);
            return out + 3;
        }
        pair(out, high);
        pair(out + 2, value % 100);
        return out + 4;
    }
    const int count = digitCount(value);
    putDigits(out, value, count);
    return out + count;
}

#ifdef __SIZEOF_INT128__
__extension__ using Wide = unsigned __int128;

constexpr auto PowersOf5 = powers(5);
constexpr std::uint64_t Lowest15Digits = PowersOf10[SignificantDigits - 1];
constexpr std::uint64_t Beyond15Digits = PowersOf10[SignificantDigits];

// mantissa * 2^-shift * 10^scale rounded to the nearest whole number, exactly.
// False for an exact tie, whose rounding is left to the slow conversion.
bool scaledExactly(std::uint64_t mantissa, int shift, int scale, std::uint64_t& result)
{
    Wide product = static_cast<Wide>(mantissa) * PowersOf5[static_cast<std::size_t>(scale)];
    // 10^scale = 5^scale * 2^scale
    const int bits = shift - scale;
    if (bits <= 0) {
        product <<= -bits;
        result = static_cast<std::uint64_t>(product);
        return true;
    }
    const Wide whole = product >> bits;
    const Wide rest = product - (whole << bits);
    const Wide half = Wide{1} << (bits - 1);
    if (rest == half)
        return false;
    result = static_cast<std::uint64_t>(rest > half ? whole + 1 : whole);
    return true;
}

// 1E-04 to 1E+15: DecimalPowers[i] = 10^(i - 4).
constexpr std::array<double, 20> DecimalPowers = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                                  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Values with few binary places, such as the temperatures in 1/1024 degree:
// their decimal expansion is short and exact, so when it has at most 15
// significant digits it is the text itself and no rounding is needed. Null
// for any other value.
char* shortBinaryFractionText(char* out, double value, char decimalSeparator)
{
    constexpr int MaxPlaces = 17; // 5^17 times a 17-bit remainder stays below 2^64
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return nullptr;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int zeros = std::countr_zero(mantissa);
    const int places = 1075 - static_cast<int>(bits >> 52) - zeros; // magnitude = whole number / 2^places
    if (places <= 0 || places > MaxPlaces)
        return nullptr;
    const std::uint64_t number = mantissa >> zeros;
    const std::uint64_t whole = number >> places;
    // The fraction as `places` decimal digits: remainder * 5^places / 10^places.
    std::uint64_t fraction =
        (number & ((std::uint64_t{1} << places) - 1)) * PowersOf5[static_cast<std::size_t>(places)];
    int decimals = places;
    while (fraction % 10 == 0) { // not 0: the value is no whole number
        fraction /= 10;
        --decimals;
    }
    const int wholeDigits = whole == 0 ? 0 : digitCount(whole);
    const int leadingZeros = decimals - digitCount(fraction); // zeros after the separator
    const int significant = wholeDigits == 0 ? decimals - leadingZeros : wholeDigits + decimals;
    if (significant > SignificantDigits || (wholeDigits == 0 && leadingZeros > 3)) // 1E-04 and up in plain notation
        return nullptr;

    if (value < 0)
        *out++ = '-';
    if (wholeDigits == 0) {
        *out++ = '0';
    } else {
        putDigits(out, whole, wholeDigits);
        out += wholeDigits;
    }
    *out++ = decimalSeparator;
    putDigits(out, fraction, decimals);
    return out + decimals;
}

// The text of a finite value from 1E-04 to below 1E+15 in plain notation, as
// "%.15G" writes it: the 15 significant digits come from exact integer
// arithmetic on the binary value. Null when the value needs the slow way.
char* plainGeneralText(char* out, double value, char decimalSeparator)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return nullptr;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased; // magnitude = mantissa * 2^-shift

    // The decimal exponent: floor(log10(2^e)) as a first guess, one step up
    // by the table; the rounded digits correct it where the table is inexact.
    int exponent = ((biased - 1023) * 1233) >> 12;
    if (exponent + 5 < static_cast<int>(DecimalPowers.size()) &&
        magnitude >= DecimalPowers[static_cast<std::size_t>(exponent + 5)])
        ++exponent;
    std::uint64_t digits = 0;
    for (int attempt = 0;; ++attempt) {
        const int scale = SignificantDigits - 1 - exponent;
        if (attempt == 3 || scale < 0 || scale >= static_cast<int>(PowersOf5.size()))
            return nullptr;
        if (!scaledExactly(mantissa, shift, scale, digits))
            return nullptr;
        if (digits >= Beyond15Digits)
            ++exponent;
        else if (digits < Lowest15Digits)
            --exponent;
        else
            break;
    }
    if (exponent < -4 || exponent > 14)
        return nullptr;

    // No trailing zeros.
    int count = SignificantDigits;
    if (digits % 100000000 == 0) {
        digits /= 100000000;
        count -= 8;
    }
    if (digits % 10000 == 0) {
        digits /= 10000;
        count -= 4;
    }
    if (digits % 100 == 0) {
        digits /= 100;
        count -= 2;
    }
    if (digits % 10 == 0) {
        digits /= 10;
        count -= 1;
    }
    char text[SignificantDigits];
    putDigits(text, digits, count);

    if (value < 0)
        *out++ = '-';
    if (exponent >= 0) {
        const int whole = exponent + 1;
        if (count <= whole) { // rounded to a whole number: no separator
            out = std::copy(text, text + count, out);
            return std::fill_n(out, whole - count, '0');
        }
        out = std::copy(text, text + whole, out);
        *out++ = decimalSeparator;
        return std::copy(text + whole, text + count, out);
    }
    *out++ = '0';
    *out++ = decimalSeparator;
    out = std::fill_n(out, -exponent - 1, '0');
    return std::copy(text, text + count, out);
}
#else
char* shortBinaryFractionText(char*, double, char)
{
    return nullptr;
}
char* plainGeneralText(char*, double, char)
{
    return nullptr;
}
#endif

// Any value but a whole number below 1E+15, kept out of line so that the
// whole numbers, most channels, take the short way.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
char* fractionText(char* first, double value, char decimalSeparator)
{
    if (char* last = shortBinaryFractionText(first, value, decimalSeparator))
        return last;
    if (char* last = plainGeneralText(first, value, decimalSeparator))
        return last;
    return generalDigitsSlowly(first, value, decimalSeparator);
}

} // namespace

char* WriteGeneralNumberText(char* first, double value, char decimalSeparator)
{
    if (value == 0) {
        *first = '0'; // also for -0
        return first + 1;
    }
    // Whole numbers below 1E+15 print as plain integers, and most channels are
    // whole numbers: the integer conversion is much cheaper than the general one.
    if (std::fabs(value) < 1e15) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value) {
            if (whole < 0)
                *first++ = '-';
            return putWhole(first,
                            whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole));
        }
    }
    return fractionText(first, value, decimalSeparator);
}

namespace {
// Exact decimal digits of |value| with `precision` decimals, rounded at the last one.
std::string fixedDigits(double magnitude, int precision)
{
    // 309 integer digits at most, the separator and the decimals.
    std::string buffer(static_cast<std::size_t>(320 + precision), '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed, precision);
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

    const bool isZero =
        whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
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
