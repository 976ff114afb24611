/*
 * Tests the text helpers and the date-time text functions against fixed tables of inputs and
 * expected outputs: hex formatting and parsing, right padding, escaping and cutting of shown text,
 * and conversion of Unix seconds to "DD.MM.YYYY HH:MM:SS" text. Each table is walked with
 * EXPECT_EQ, and the input is streamed along so a failure names its case. The widest test checks
 * four ways of writing the date text against std::chrono's calendar for one moment of each day in
 * the signed 32-bit range. One of those ways keeps its day between calls. Outside that range the
 * text writers give an empty string.
 */
#include "core/date_time_text.h"
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

using namespace mardo;
using namespace std::string_literals;

TEST(TextHelpers, HexByte)
{
    // Two uppercase digits, zero-padded, so 10 gives "0A" and not "A".
    for (auto [byte, text] : {std::pair<int, const char*>{0, "00"}, {10, "0A"}, {16, "10"}, {255, "FF"}})
        EXPECT_EQ(HexByte(static_cast<std::uint8_t>(byte)), text);
}

TEST(TextHelpers, ParseHexText)
{
    // Either case of the 0x and &H prefixes is read; parsing stops at the first non-hex character
    // ("1G" gives 1), no digits give 0, and eight F digits come back as -1 in the int result.
    const std::pair<const char*, int> cases[] = {
        {"C0", 192}, {"c0", 192}, {"0x1f", 31}, {"0X1F", 31}, {"&H7e", 126}, {"&h7e", 126},
        {"1G", 1},   {"ZZ", 0},   {"", 0},      {"0x", 0},    {"7", 7},      {"FFFFFFFF", -1},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(ParseHexText(text), value) << text;
}

TEST(TextHelpers, PadRightNeverShortens)
{
    EXPECT_EQ(PadRight("abc", 6), "abc   ");
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadRight("abc", 0), "abc");
    // A negative width acts like zero: the text is returned as given.
    EXPECT_EQ(PadRight("abc", -4), "abc");
    EXPECT_EQ(PadRight("", 2), "  ");
}

// What a terminal or a label would act on is shown as bytes; printable
// UTF-8 stays; the text is cut at a whole character or escape.
TEST(TextHelpers, ShownTextEscapesControlsAndCuts)
{
    // With a limit of 80, 78 x characters leave room for two more; the escape \x1B would take
    // four, so it is dropped whole, while the two ö count as two characters though they are four
    // bytes.
    const std::string x78(78, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"Battery Voltage = 1, 2", "Battery Voltage = 1, 2"},
        {"\x1b]0;title\x07\x1b[2J", R"(\x1B]0;title\x07\x1B[2J)"},
        {"a\tb\rc\x7f\x00"
         "z"s,
         R"(a\x09b\x0Dc\x7F\x00z)"},
        {"Temp S\xC3\xB6lar \xE2\x82\xAC", "Temp S\xC3\xB6lar \xE2\x82\xAC"}, // ö and € kept
        {"\xC2\x9B"
         "2J \xC2\x85",
         R"(\xC2\x9B2J \xC2\x85)"}, // C1: CSI, NEL
        {"\xE2\x80\xAE"
         "evil\xE2\x80\xA8\xEF\xBB\xBF",
         R"(\xE2\x80\xAEevil\xE2\x80\xA8\xEF\xBB\xBF)"},          // RLO, LS, BOM
        {"\xFF\xC3(\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82", // no UTF-8: stray, overlong, surrogate, too big, cut
         R"(\xFF\xC3(\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82)"},
        {std::string(80, 'y'), std::string(80, 'y')},
        {std::string(81, 'y'), std::string(80, 'y') + "\u2026"},
        {x78 + "\x1b", x78 + "\u2026"},                              // an escape is never split
        {x78 + "\xC3\xB6\xC3\xB6z", x78 + "\xC3\xB6\xC3\xB6\u2026"}, // two characters, four bytes
        {std::string(100000000, 'z'), std::string(80, 'z') + "\u2026"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ShownText(text, 80), shown) << text.substr(0, 100);
}

TEST(DateTimeText, SecondsSince1970AreNineteenCharacters)
{
    // The fractional .4 is dropped to the same second; 2147483648 and beyond, like values below
    // -2147483648, give an empty text.
    const std::pair<double, const char*> cases[] = {
        {1645094000, "17.02.2022 10:33:20"},
        {0, "01.01.1970 00:00:00"}, // midnight keeps its time of day
        {2147483647, "19.01.2038 03:14:07"},
        {-2147483648.0, "13.12.1901 20:45:52"},
        {951782400, "29.02.2000 00:00:00"},
        {1645094000.4, "17.02.2022 10:33:20"},
        {2147483648.0, ""},
        {-2147483649.0, ""},
        {4294967295.0, ""},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(DateTimeText(UnixSecondsToDateTime(seconds)), text) << seconds;
}

TEST(DateTimeText, MillisecondDigits)
{
    // Only the count modulo 1000 is written, zero-padded to three digits: 12001 gives "001", and
    // the largest 64-bit value ends in 615.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {12999, "999"}, {12001, "001"},         {12250, "250"},         {12000, "000"},
        {7, "007"},     {1645092672345, "345"}, {1645092672050, "050"}, {18446744073709551615ull, "615"},
    };
    for (auto [count, text] : cases)
        EXPECT_EQ(MillisecondDigits(count), text) << count;
}

// The calendar arithmetic against the standard library's calendar, for a
// moment of every day the signed 32-bit seconds reach, both ends included.
TEST(DateTimeText, EveryDayOfThe32BitRangeMatchesTheCalendar)
{
    using namespace std::chrono;
    constexpr std::int64_t Day = 86400;
    constexpr std::int64_t First = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t Last = std::numeric_limits<std::int32_t>::max();
    int mismatches = 0;
    std::string assigned = "a longer text than any date";
    UnixTimeText cached;
    std::string cachedText;
    // First / Day truncates toward zero to -24855, whose day starts after First, so one day
    // earlier (-24856) is needed to include the lowest second.
    for (std::int64_t day = First / Day - 1; day <= Last / Day; ++day) {
        // A time of day that moves through the day from one date to the next.
        std::int64_t seconds = day * Day + (day * 7919) % Day;
        // Clamping puts the outermost steps exactly on the 32-bit ends; day -24856 starts at
        // -2147558400, below First, so it is tested at First itself.
        seconds = std::max(First, std::min(Last, seconds));
        const sys_seconds moment{std::chrono::seconds{seconds}};
        // floor rounds toward earlier days, so a moment before 1970 gets the previous date and a
        // positive time of day, as the expected text must.
        const auto date = floor<days>(moment);
        const year_month_day ymd{date};
        const hh_mm_ss time{moment - date};
        char expected[32];
        std::snprintf(expected, sizeof expected, "%02u.%02u.%04d %02d:%02d:%02d", unsigned{ymd.day()},
                      unsigned{ymd.month()}, int{ymd.year()}, static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));

        // The written buffer holds exactly DateTimeTextLength characters with no terminator, which
        // is why it is compared through a sized std::string.
        char written[DateTimeTextLength];
        WriteUnixTimeText(written, static_cast<std::int32_t>(seconds));
        AssignUnixTimeText(assigned, seconds);
        // Kept from one day to the next, as records arrive.
        cached.assign(cachedText, seconds);
        // This path goes through a double and a date value, unlike the integer writers above.
        const std::string viaDateTime = DateTimeText(UnixSecondsToDateTime(static_cast<double>(seconds)));
        if (std::string(written, DateTimeTextLength) != expected || assigned != expected || viaDateTime != expected ||
            cachedText != expected) {
            ADD_FAILURE() << seconds << ": " << expected << " written " << std::string(written, DateTimeTextLength)
                          << " assigned " << assigned << " via DateTime " << viaDateTime << " kept day " << cachedText;
            // Stops after five mismatches so that a broken calendar does not print tens of
            // thousands of failures.
            if (++mismatches == 5)
                return;
        }
    }
}

TEST(DateTimeText, AssignedTextIsEmptyBeyondThe32BitRange)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {2147483647, "19.01.2038 03:14:07"},
        {2147483648, ""},
        {-2147483648, "13.12.1901 20:45:52"},
        {-2147483649, ""},
        {4294967295, ""},
        {86399, "01.01.1970 23:59:59"},
        {-1, "31.12.1969 23:59:59"},
        {-86400, "31.12.1969 00:00:00"},
        {0, "01.01.1970 00:00:00"},
        {86400 + 3599, "02.01.1970 00:59:59"},
    };
    // Starting from a non-empty text shows that each assignment, including an empty result,
    // replaces what was there.
    std::string text = "previous text";
    UnixTimeText cached; // the same texts, the date kept from one case to the next
    std::string cachedText = text;
    for (auto [seconds, expected] : cases) {
        AssignUnixTimeText(text, seconds);
        EXPECT_EQ(text, expected) << seconds;
        cached.assign(cachedText, seconds);
        EXPECT_EQ(cachedText, expected) << seconds;
    }
}
