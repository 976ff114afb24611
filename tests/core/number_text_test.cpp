#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace mardo;

TEST(NumberText, GeneralTextHasFifteenSignificantDigits)
{
    const std::pair<double, const char*> cases[] = {
        {4012, "4012"},
        {0.5, "0.5"},
        {1E-05, "1E-05"},
        {std::ldexp(1.0, -30), "9.31322574615479E-10"},
        {1.234, "1.234"},
        {21.5, "21.5"},
        {-2, "-2"},
        {0, "0"},
        {-0.0, "0"},
        {4294967295.0, "4294967295"},
        {1E15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0.3"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(GeneralNumberText(value), text) << value;
    EXPECT_EQ(GeneralNumberText(1234.5, ','), "1234,5");
}

TEST(NumberText, PatternsRoundHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.5, 2, ".50"},
        {-0.5, 2, "-.50"},
        {25, 2, "25.00"},
        {-2, 2, "-2.00"},
        {0.125, 2, ".13"},       // exact half, away from zero
        {-0.125, 2, "-.13"},
        {0.0048828125, 2, ".00"}, // 5/1024 rounds to zero: no sign either way
        {-0.0048828125, 2, ".00"},
        {0, 2, ".00"},
        {9.995, 2, "9.99"},      // stored just below the half
        {99.999, 2, "100.00"},
        {3, 4, "3.0000"},
        {std::ldexp(1.0, -30), 4, ".0000"},
        {0.00005, 4, ".0001"},
        {1.23456, 4, "1.2346"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternNumberText(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(PatternNumberText(-0.5, 2, ','), "-,50");
}

TEST(NumberText, ChannelValueTextFollowsTheCatalogueFormat)
{
    EXPECT_EQ(ChannelValueText(21.5, ChannelCatalogue[10].format), "21.50");
    EXPECT_EQ(ChannelValueText(3, ChannelCatalogue[17].format), "3.0000");
    EXPECT_EQ(ChannelValueText(21.5, ChannelCatalogue[0].format), "21.5");
}
