#include "date_time_text.h"

#include "digit_pairs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace mardo {

namespace {

struct CivilDate {
    int year;
    unsigned month;
    unsigned day;
};

// Civil date (proleptic Gregorian) of days since 1970-01-01, for any day of
// the signed 32-bit seconds range and far beyond. Neri and Schneider's
// arithmetic: unsigned 32-bit multiplications and shifts only, as it runs
// for two dates of every record.
CivilDate civilFromDays(std::int32_t days)
{
    // Shifted by a whole number of 400-year eras so that every value is positive.
    constexpr std::uint32_t Eras = 82;
    constexpr std::uint32_t Shift = 719468 + 146097 * Eras;
    const std::uint32_t n = static_cast<std::uint32_t>(days) + Shift;
    const std::uint32_t n1 = 4 * n + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t n2 = (n1 % 146097) | 3;
    const std::uint64_t p2 = std::uint64_t{2939745} * n2;
    const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * dayOfYear + 197913;
    const std::uint32_t month = n3 >> 16;
    const std::uint32_t day = (n3 & 0xFFFF) / 2141;
    const bool january = dayOfYear >= 306; // the year starts in March here
    const auto year = static_cast<int>(100 * century + yearOfCentury) - static_cast<int>(400 * Eras) + january;
    return {year, january ? month - 12 : month, day + 1};
}

// "HH:mm:ss" of seconds into the day.
void writeTimeOfDay(char* out, unsigned rest)
{
    PutTwoDigits(out, rest / 3600);
    out[2] = ':';
    PutTwoDigits(out + 3, rest / 60 % 60);
    out[5] = ':';
    PutTwoDigits(out + 6, rest % 60);
}

} // namespace

std::optional<DateTime> UnixSecondsToDateTime(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Decoders pass whole seconds; nearbyint is a library call, so only the
    // rest goes through it.
    const bool isWhole =
        std::fabs(seconds) < 0x1p52 && static_cast<double>(static_cast<std::int64_t>(seconds)) == seconds;
    const double whole = isWhole ? seconds : std::nearbyint(seconds);
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;

    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const CivilDate date = civilFromDays(static_cast<std::int32_t>(days));
    DateTime dt;
    dt.year = date.year;
    dt.month = static_cast<int>(date.month);
    dt.day = static_cast<int>(date.day);
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

std::string DateTimeText(const std::optional<DateTime>& value)
{
    if (!value)
        return {};
    // Not on any hot path: the decoders write their texts with WriteUnixTimeText.
    const DateTime& t = *value;
    char text[80];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return text;
}

char* WriteUnixTimeText(char* out, std::int32_t seconds)
{
    // Floor division by whole days, without a branch the data decides.
    constexpr std::int64_t Day = 86400;
    const std::int64_t shifted = std::int64_t{seconds} + Day * 25000; // positive for every 32-bit value
    const auto days = static_cast<std::int32_t>(shifted / Day) - 25000;
    const auto rest = static_cast<std::uint32_t>(shifted % Day);
    const CivilDate date = civilFromDays(days);
    // Years of the 32-bit range have four digits: 1901 to 2038.
    const auto year = static_cast<unsigned>(date.year);
    PutTwoDigits(out, date.day);
    out[2] = '.';
    PutTwoDigits(out + 3, date.month);
    out[5] = '.';
    PutTwoDigits(out + 6, year / 100);
    PutTwoDigits(out + 8, year % 100);
    out[10] = ' ';
    writeTimeOfDay(out + 11, rest);
    return out + DateTimeTextLength;
}

void UnixTimeText::write(char* out, std::int32_t seconds)
{
    constexpr std::int64_t Day = 86400;
    const std::int64_t shifted = std::int64_t{seconds} + Day * 25000; // positive for every 32-bit value
    const std::int64_t day = shifted / Day;
    if (day != day_) {
        WriteUnixTimeText(dayText_.data(), seconds); // its date part serves the whole day
        day_ = day;
    }
    std::memcpy(out, dayText_.data(), DateLength);
    writeTimeOfDay(out + DateLength, static_cast<unsigned>(shifted - day * Day));
}

char* WriteThreeDigits(char* out, unsigned n)
{
    out[0] = static_cast<char>('0' + n / 100);
    PutTwoDigits(out + 1, n % 100);
    return out + 3;
}

std::string MillisecondDigits(std::uint64_t milliseconds)
{
    char digits[3];
    WriteThreeDigits(digits, static_cast<unsigned>(milliseconds % 1000));
    return {digits, 3};
}

void MillisecondTimeText::assign(std::string& out, std::uint64_t milliseconds)
{
    constexpr std::string_view Utc = " UTC";
    constexpr std::size_t Tail = 1 + 3 + Utc.size();
    constexpr std::uint64_t Day = 86400;
    const std::uint64_t seconds = milliseconds / 1000;
    const bool dated = seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    out.resize(dated ? DateTimeTextLength + Tail : Tail);
    char* at = out.data();
    if (dated) {
        const std::uint64_t day = seconds / Day;
        if (day != day_) {
            WriteUnixTimeText(dayText_.data(), static_cast<std::int32_t>(day * Day));
            day_ = day;
        }
        const auto rest = static_cast<unsigned>(seconds - day * Day);
        std::memcpy(at, dayText_.data(), DateLength);
        writeTimeOfDay(at + DateLength, rest);
        at += DateTimeTextLength;
    }
    *at++ = '.';
    at = WriteThreeDigits(at, static_cast<unsigned>(milliseconds % 1000));
    std::copy(Utc.begin(), Utc.end(), at);
}

} // namespace mardo
