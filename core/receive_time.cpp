/*
 * Turns receive-time text in either the day-first dotted form or the year-first dashed form into
 * seconds since 1970, checking each field against a real calendar date and time of day.
 * ReceiveTimeSeconds parses the whole text on every call. ReceiveTimeReader parses only the time
 * of day on each call and keeps the day start for the last two distinct date texts, replacing the
 * older one, so a run of stamps from one or two days reads each date only once per form.
 */
#include "receive_time.h"

#include <cstring>

namespace mardo {

namespace {

// The number written by count digits at text[at], or -1 when one of them is
// no digit.
int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : Days[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (Hinnant's days_from_civil).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // Counting years from March puts 29 February at the end of a year, so leap days need no
    // special case below.
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 +
    // 135080 - 719468 gives 0.
    return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<std::int64_t> ReceiveTimeSeconds(std::string_view rxTime)
{
    constexpr std::size_t Length = 19; // either form
    if (rxTime.size() < Length || rxTime[10] != ' ' || rxTime[13] != ':' || rxTime[16] != ':')
        return std::nullopt;
    int year = 0;
    int month = 0;
    int day = 0;
    if (rxTime[2] == '.' && rxTime[5] == '.') {
        day = digitsAt(rxTime, 0, 2);
        month = digitsAt(rxTime, 3, 2);
        year = digitsAt(rxTime, 6, 4);
    } else if (rxTime[4] == '-' && rxTime[7] == '-') {
        year = digitsAt(rxTime, 0, 4);
        month = digitsAt(rxTime, 5, 2);
        day = digitsAt(rxTime, 8, 2);
    } else {
        return std::nullopt;
    }
    const int hour = digitsAt(rxTime, 11, 2);
    const int minute = digitsAt(rxTime, 14, 2);
    const int second = digitsAt(rxTime, 17, 2);
    // A non-digit makes its field -1 and fails here, and month is bounded before daysInMonth runs,
    // so Days is never indexed outside its range.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<std::int64_t> ReceiveTimeReader::seconds(std::string_view rxTime)
{
    if (rxTime.size() < 19 || rxTime[10] != ' ' || rxTime[13] != ':' || rxTime[16] != ':')
        return std::nullopt;
    const Day& day = dayOf(rxTime);
    const int hour = digitsAt(rxTime, 11, 2);
    const int minute = digitsAt(rxTime, 14, 2);
    const int second = digitsAt(rxTime, 17, 2);
    if (!day.start || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return *day.start + hour * 3600 + minute * 60 + second;
}

const ReceiveTimeReader::Day& ReceiveTimeReader::dayOf(std::string_view rxTime)
{
    for (const Day& day : days_)
        if (day.read && std::memcmp(rxTime.data(), day.text.data(), DateLength) == 0)
            return day;
    Day& day = days_[older_];
    older_ = (older_ + 1) % days_.size();
    // The date is read as the start of its day.
    char start[] = "dd.MM.yyyy 00:00:00";
    std::memcpy(start, rxTime.data(), DateLength);
    day.start = ReceiveTimeSeconds(std::string_view(start, 19));
    std::memcpy(day.text.data(), rxTime.data(), DateLength);
    day.read = true;
    return day;
}

} // namespace mardo
