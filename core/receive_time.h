#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace mardo {

// Seconds since 1970-01-01 00:00:00 UTC of a receive time as the readers
// write it: "dd.MM.yyyy HH:mm:ss" (binary stamps) or "yyyy-MM-dd HH:mm:ss"
// (SatNOGS), possibly followed by more text (".mmm UTC", a text stamp's
// rest). Empty when the text starts with neither form or names no real
// date and time of day (31.02., 24:00:00).
std::optional<std::int64_t> ReceiveTimeSeconds(std::string_view rxTime);

// The same for the text MillisecondTimeText writes of milliseconds since
// 1970: empty when that text holds no date (the seconds beyond the signed
// 32-bit range).
inline std::optional<std::int64_t> MillisecondStampSeconds(std::uint64_t milliseconds)
{
    const std::uint64_t seconds = milliseconds / 1000;
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// The same for receive times one after the other, most of them of a day
// seen just before, in one form or in both by turns: the date of a day is
// read only once.
class ReceiveTimeReader {
public:
    std::optional<std::int64_t> seconds(std::string_view rxTime);

private:
    static constexpr std::size_t DateLength = 10; // "dd.MM.yyyy" or "yyyy-MM-dd"
    struct Day {
        std::array<char, DateLength> text{};
        bool read = false;
        std::optional<std::int64_t> start; // empty: no real date
    };
    const Day& dayOf(std::string_view rxTime);

    std::array<Day, 2> days_{};
    std::size_t older_ = 0; // the place the next new day takes
};

} // namespace mardo
