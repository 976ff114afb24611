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
