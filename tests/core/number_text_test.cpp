/*
 * Tests the number-to-text helpers. GeneralNumberText must give the same text as printf's "%.15G",
 * with an optional decimal separator. PatternNumberText writes a fixed number of decimals, rounds
 * halves away from zero and omits the leading zero. ChannelValueText formats a value by a
 * channel's catalogue format.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

using namespace mardo;

TEST(NumberText, GeneralTextHasFifteenSignificantDigits)
{
    // 1E15 has sixteen digits, more than fifteen, so it switches to exponent notation; 0.1 + 0.2
    // rounds to 0.3 at fifteen digits.
    const std::pair<double, const char*> cases[] = {
        {4012, "4012"},     {0.5, "0.5"},
        {1E-05, "1E-05"},   {std::ldexp(1.0, -30), "9.31322574615479E-10"},
        {1.234, "1.234"},   {21.5, "21.5"},
        {-2, "-2"},         {0, "0"},
        {-0.0, "0"},        {4294967295.0, "4294967295"},
        {1E15, "1E+15"},    {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0.3"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(GeneralNumberText(value), text) << value;
    EXPECT_EQ(GeneralNumberText(1234.5, ','), "1234,5");
}

TEST(NumberText, GeneralTextMatchesPrintfAtEveryEdgeOfTheFastPath)
{
    // The plain-notation range, its ends, roundings that carry into a new
    // digit or leave a whole number, exact ties at the 16th digit, and the
    // kinds of value the beacons give (1/1024 steps, thousandths, 2^-30 steps).
    std::vector<double> values = {
        1e-4,
        std::nextafter(1e-4, 0.0),
        std::nextafter(1e-4, 1.0),
        0.00012345678901234567,
        999999999999999.4,
        999999999999999.5,
        99999.999999999995,
        9.9999999999999995,
        0.99999999999999994,
        123456789012345.6,
        100000000000000.3,
        1234567.0000000002,
        562949953421312.5, // 2^49 + 1/2: a tie, rounded to even
        562949953421313.5,
        0.30000000000000004,
        2.5,
        -0.0009765625,
        -35.9990234375,
        3.1415926535897931,
        1e15 - 0.125,
        -1e-4,
        0.0001220703125,   // 2^-13: the smallest power of two in plain notation
        0.00006103515625,  // 2^-14: no longer
        12345.0009765625,  // 15 significant digits, exact
        123456.0009765625, // 16: rounded
        -0.5,
        7.62939453125e-06,
        131071.9999923706, // 2^17 - 2^-17
    };
    // Powers of ten from 10 to 1e15, with the numbers just below and above each, in both signs:
    // the points where the digit count changes.
    for (double power = 10; power < 1e16; power *= 10) // whole numbers around each new digit
        for (double value : {power - 1, power, power + 1})
            for (double sign : {1.0, -1.0})
                values.push_back(sign * value);
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // r lies in -100000000..99999999. The values built from it are r/1024, r%65536 in
        // thousandths, 3 plus a multiple of 2^-30 below 3.5, and a random 53-bit integer scaled by
        // 2^-66 to 2^3.
        const auto r = static_cast<std::int64_t>(random() % 200000000) - 100000000;
        values.push_back(static_cast<double>(r) / 1024);
        values.push_back(static_cast<double>(r % 65536) / 1000);
        values.push_back((3 * 1073741824.0 + static_cast<double>(random() % 536870912)) / 1073741824.0);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 70) - 66));
    }
    for (double value : values) {
        char expected[64];
        // printf's "%.15G" is the reference text; the comma form is the same text with each '.'
        // replaced by ','.
        std::snprintf(expected, sizeof expected, "%.15G", value);
        // hexfloat shows the exact double when a case fails.
        ASSERT_EQ(GeneralNumberText(value), expected) << std::hexfloat << value;
        char comma[64];
        std::snprintf(comma, sizeof comma, "%s", expected);
        for (char* c = comma; *c; ++c)
            if (*c == '.')
                *c = ',';
        ASSERT_EQ(GeneralNumberText(value, ','), comma) << std::hexfloat << value;
    }
}

TEST(NumberText, PatternsRoundHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 9.995 is stored just under 9.995, so it rounds down. 99.999 carries into a new digit. 5/1024
    // is 0.488 hundredths, which rounds to zero and drops its sign.
    const Case cases[] = {
        {0.5, 2, ".50"},
        {-0.5, 2, "-.50"},
        {25, 2, "25.00"},
        {-2, 2, "-2.00"},
        {0.125, 2, ".13"}, // exact half, away from zero
        {-0.125, 2, "-.13"},
        {0.0048828125, 2, ".00"}, // 5/1024 rounds to zero: no sign either way
        {-0.0048828125, 2, ".00"},
        {0, 2, ".00"},
        {9.995, 2, "9.99"}, // stored just below the half
        {99.999, 2, "100.00"},
        {3, 4, "3.0000"},
        {std::ldexp(1.0, -30), 4, ".0000"},
        {0.00005, 4, ".0001"},
        {1.23456, 4, "1.2346"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternNumberText(c.value, c.decimals), c.text) << c.value;
    // The separator takes the place of the dot, and the sign stays in front of it.
    EXPECT_EQ(PatternNumberText(-0.5, 2, ','), "-,50");
}

TEST(NumberText, ChannelValueTextFollowsTheCatalogueFormat)
{
    // Channels 10 and 17 give two and four fixed decimals; channel 0 gives 21.5, as the general
    // text does.
    EXPECT_EQ(ChannelValueText(21.5, ChannelCatalogue[10].format), "21.50");
    EXPECT_EQ(ChannelValueText(3, ChannelCatalogue[17].format), "3.0000");
    EXPECT_EQ(ChannelValueText(21.5, ChannelCatalogue[0].format), "21.5");
}
