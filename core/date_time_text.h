#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace mardo {

// A plain UTC clock time, no time zone.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// 1970-01-01 00:00:00 plus seconds (rounded to the nearest whole second);
// empty when the whole seconds lie outside the signed 32-bit range.
std::optional<DateTime> UnixSecondsToDateTime(double seconds);

constexpr std::size_t DateTimeTextLength = 19;

// "dd.MM.yyyy HH:mm:ss", always 19 characters (midnight included) for the
// dates UnixSecondsToDateTime gives; empty for none.
std::string DateTimeText(const std::optional<DateTime>& value);

// count % 1000 as exactly three digits, "000" to "999".
std::string MillisecondDigits(std::uint64_t milliseconds);

// The text of 1970-01-01 00:00:00 plus whole seconds, the same as
// DateTimeText(UnixSecondsToDateTime(seconds)), without the DateTime between.
// Writes the 19 characters to out and returns the end.
char* WriteUnixTimeText(char* out, std::int32_t seconds);

// The same text assigned to out (a std::string or a record's text) in its own
// memory, empty beyond the signed 32-bit range: the decoders call it for every
// record. A satellite's clock gives a time of the same day record after
// record: the date part is written again only when the day changes.
class UnixTimeText {
public:
    template <class Text> void assign(Text& out, std::int64_t seconds)
    {
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max()) {
            out.clear();
            return;
        }
        out.resize(DateTimeTextLength);
        write(out.data(), static_cast<std::int32_t>(seconds));
    }

private:
    void write(char* out, std::int32_t seconds);

    static constexpr std::size_t DateLength = 11; // "dd.MM.yyyy "
    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
    std::array<char, DateTimeTextLength> dayText_{};
};

// The same, once: a text with its date part written anew.
template <class Text> void AssignUnixTimeText(Text& out, std::int64_t seconds)
{
    UnixTimeText().assign(out, seconds);
}

// Milliseconds since 1970 as a binary KISS time stamp reads:
// "dd.MM.yyyy HH:mm:ss.mmm UTC"; only ".mmm UTC" when the seconds leave the
// signed 32-bit range. Stamps come in order, mostly of one day: the date part
// is written again only when the day changes.
class MillisecondTimeText {
public:
    void assign(std::string& out, std::uint64_t milliseconds);

private:
    static constexpr std::size_t DateLength = 11; // "dd.MM.yyyy "
    std::uint64_t day_ = std::numeric_limits<std::uint64_t>::max();
    std::array<char, DateTimeTextLength> dayText_{};
};

// n (0 to 999) as three digits.
char* WriteThreeDigits(char* out, unsigned n);

} // namespace mardo
