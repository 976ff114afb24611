#include "core/receive_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace mardo;

namespace {

struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
};

} // namespace

// Receive times as the readers write them, and what the time axis makes of them.
TEST(ReceiveTime, FormsOfTheReaders)
{
    const Case cases[] = {
        // binary stamps and SatNOGS exports: the same instant
        {"17.02.2022 09:05:30", 1645088730},
        {"2022-02-17 09:05:30", 1645088730},
        // a binary stamp's milliseconds, a text stamp's rest
        {"17.02.2022 09:05:30.250 UTC", 1645088730},
        {"2022-02-17 09:05:30Z pass 4711", 1645088730},
        {"01.01.1970 00:00:00", 0},
        {"31.12.1969 23:59:59", -1},
        {"29.02.2024 23:59:59", 1709251199},
        {"2100-03-01 00:00:00", 4107542400},
        // what the time axis leaves out
        {"", std::nullopt},
        {"17.02.2022", std::nullopt},
        {"17.02.2022 09:05", std::nullopt},    // cut short
        {".mmm UTC", std::nullopt},            // a stamp beyond the date range
        {"29.02.2023 12:00:00", std::nullopt}, // no leap year
        {"31.04.2022 12:00:00", std::nullopt},
        {"17.13.2022 12:00:00", std::nullopt},
        {"00.01.2022 12:00:00", std::nullopt},
        {"17.02.2022 24:00:00", std::nullopt},
        {"17.02.2022 12:60:00", std::nullopt},
        {"17.02.2022 12:00:60", std::nullopt},
        {"17.02.2022T12:00:00", std::nullopt},
        {"2022/02/17 12:00:00", std::nullopt},
        {"17-02-2022 12:00:00", std::nullopt}, // separators of the other form
        {"2022.02.17 12:00:00", std::nullopt},
        {"1 .02.2022 12:00:00", std::nullopt},
        {"17.02.2022 1a:00:00", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiveTimeSeconds(c.text), c.seconds) << '"' << c.text << '"';
}

// A reader that keeps the days of the times before answers as the function
// does, whatever two came before: the same day at other times, one of the
// other form, a day or a time of day that is no real one, a text cut short.
TEST(ReceiveTime, ReaderOfTimesInARowAnswersAsTheFunction)
{
    const char* texts[] = {
        "17.02.2022 09:05:30",
        "17.02.2022 09:05:59",
        "17.02.2022 09:05:60",
        "17.02.2022 09:05:3x",
        "17.02.2022 09:05:",
        "17.02.2022 09:05:00.250",
        "17.02.2022 09:06:00",
        "2022-02-17 09:05:30",
        "2022-02-17 09:05:31Z",
        "29.02.2023 12:00:00",
        "29.02.2023 12:00:01",
        "17.02.2022 24:00:00",
        "31.12.1969 23:59:59",
        "",
        ".mmm UTC",
        "17.02.2022T12:00:00",
    };
    for (const char* first : texts)
        for (const char* second : texts)
            for (const char* text : texts) {
                ReceiveTimeReader reader;
                reader.seconds(first);
                reader.seconds(second);
                EXPECT_EQ(reader.seconds(text), ReceiveTimeSeconds(text))
                    << '"' << first << "\", \"" << second << "\" then \"" << text << '"';
            }
}
