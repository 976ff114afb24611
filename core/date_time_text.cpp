#include "date_time_text.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace mardo {

namespace {
// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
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
    // Consecutive times mostly fall on the same day: the calendar arithmetic
    // runs once per day.
    thread_local std::int64_t lastDays = std::numeric_limits<std::int64_t>::min();
    thread_local DateTime lastDate;
    if (days != lastDays) {
        civilFromDays(days, lastDate.year, lastDate.month, lastDate.day);
        lastDays = days;
    }
    DateTime dt = lastDate;
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

std::string DateTimeText(const std::optional<DateTime>& value)
{
    std::string text;
    AssignDateTimeText(text, value);
    return text;
}

char* WriteDateTimeText(char* out, const DateTime& t)
{
    auto twoDigits = [](int n) { return n >= 0 && n <= 99; };
    if (!(t.year >= 0 && t.year <= 9999 && twoDigits(t.day) && twoDigits(t.month) && twoDigits(t.hour) &&
          twoDigits(t.minute) && twoDigits(t.second)))
        return nullptr;
    // Every date of the 32-bit range: digits by hand, printf is slow.
    auto put2 = [](char* at, int n) {
        const auto u = static_cast<unsigned>(n);
        at[0] = static_cast<char>('0' + u / 10);
        at[1] = static_cast<char>('0' + u % 10);
    };
    put2(out, t.day);
    out[2] = '.';
    put2(out + 3, t.month);
    out[5] = '.';
    put2(out + 6, t.year / 100);
    put2(out + 8, t.year % 100);
    out[10] = ' ';
    put2(out + 11, t.hour);
    out[13] = ':';
    put2(out + 14, t.minute);
    out[16] = ':';
    put2(out + 17, t.second);
    return out + DateTimeTextLength;
}

void AssignDateTimeText(std::string& out, const std::optional<DateTime>& value)
{
    if (!value) {
        out.clear();
        return;
    }
    char text[80];
    if (const char* end = WriteDateTimeText(text, *value)) {
        out.assign(text, static_cast<std::size_t>(end - text));
        return;
    }
    const DateTime& t = *value;
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    out.assign(text);
}

std::string MillisecondDigits(std::uint64_t milliseconds)
{
    const auto rest = static_cast<unsigned>(milliseconds % 1000);
    return {static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
            static_cast<char>('0' + rest % 10)};
}

} // namespace mardo
