/*
 * Tests reading a limits file into per-satellite channel bounds and checking single values and
 * whole records against them. It also covers the warnings for lines that cannot be used, rewriting
 * one channel's line in place, and where the file is looked for. Most tests parse text with
 * ParseLimits, look bounds up with forSatellite or common, and turn them into a level or text with
 * CheckLimits, LimitCheckText or RecordLimitCheck. Edits made by WithChannelBounds are checked
 * both as text and by parsing the result back.
 */
#include "core/channel_limits.h"
#include "core/config_location.h"
#include "core/file_error.h"
#include "core/limits_file_edit.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace mardo;

namespace {

// Positions in a satellite's array of channel bounds; the lines WithChannelBounds writes further
// down show that 0 is Battery Voltage and 10 is Temp Solar #1.
constexpr int BatteryVoltage = 0;
constexpr int BatteryTemp = 9;
constexpr int TempSolar1 = 10;

// Looks up one channel's bounds for a call sign and returns the check's text, or "inside" when no
// bound is crossed, so each expected result can be written as a short string.
std::string checkText(const LimitsTable& table, const char* satellite, int channel, double value)
{
    const LimitCheck check = CheckLimits(table.forSatellite(satellite)[static_cast<std::size_t>(channel)], value);
    return check.outside() ? LimitCheckText(check) : "inside";
}

} // namespace

TEST(ChannelLimits, ValuesJustInsideOnAndJustOutsideEachBound)
{
    // Lines before any [section] form the common part that applies to every satellite. Both '#'
    // and ';' start a comment, even after the numbers. Names match in any case and need no spaces
    // around '='. An empty part between commas sets no bound.
    const LimitsFile file = ParseLimits("# common lines\n"
                                        "Battery Voltage = 3300, 3500, 4200, 4300\n"
                                        "Temp Solar #1 = -20.5, , 40.25,   ; no yellow low, no red high\n"
                                        "battery temp=,,,\n"
                                        "\n"
                                        "[T3TYB]\n"
                                        "Battery Voltage = 3000, 3100, 4400, 4500 # its own battery\n",
                                        "limits.ini");
    // The message after << is only built when the check fails, so front() is only called when
    // there is a warning to show.
    EXPECT_TRUE(file.warnings.empty()) << file.warnings.front();
    const LimitsTable& table = file.table;
    struct Case {
        const char* satellite;
        int channel;
        double value;
        const char* expected;
    };
    // The largest double below 3300, the closest a value can come to red low while still being
    // outside it.
    const double below3300 = std::nextafter(3300.0, 0.0);
    // A value equal to a bound counts as on the inner side: 3300 is not red but is still under
    // yellow low 3500, so it gives "below yellow 3500", and 4300, equal to red high, gives only
    // "above yellow 4200".
    const Case cases[] = {
        // every bound of a full line: just outside, on, just inside
        {"T1OFK", BatteryVoltage, below3300, "below red 3300"},
        {"T1OFK", BatteryVoltage, 3300, "below yellow 3500"},
        {"T1OFK", BatteryVoltage, 3499.999, "below yellow 3500"},
        {"T1OFK", BatteryVoltage, 3500, "inside"},
        {"T1OFK", BatteryVoltage, 3500.001, "inside"},
        {"T1OFK", BatteryVoltage, 4199.999, "inside"},
        {"T1OFK", BatteryVoltage, 4200, "inside"},
        {"T1OFK", BatteryVoltage, 4200.001, "above yellow 4200"},
        {"T1OFK", BatteryVoltage, 4300, "above yellow 4200"},
        {"T1OFK", BatteryVoltage, 4300.001, "above red 4300"},
        {"T1OFK", BatteryVoltage, 3210, "below red 3300"},
        {"T1OFK", BatteryVoltage, -1e300, "below red 3300"},
        // a partial line: empty parts are no limit; decimals with "."
        {"T1OFK", TempSolar1, -20.5, "inside"},
        {"T1OFK", TempSolar1, -20.50001, "below red -20.5"},
        {"T1OFK", TempSolar1, 40.25, "inside"},
        {"T1OFK", TempSolar1, 40.26, "above yellow 40.25"},
        {"T1OFK", TempSolar1, 1e300, "above yellow 40.25"},
        {"T1OFK", BatteryTemp, -1e300, "inside"},
        {"T1OFK", BatteryTemp, 1e300, "inside"},
        // a satellite's section overrides the common line; other channels stay common
        {"T3TYB", BatteryVoltage, 3210, "inside"},
        {"T3TYB", BatteryVoltage, 3099, "below yellow 3100"},
        {"T3TYB", BatteryVoltage, 2999, "below red 3000"},
        {"t3tyb", BatteryVoltage, 4500.5, "above red 4500"},
        {"T3TYB", TempSolar1, 41, "above yellow 40.25"},
        {"T2YRC", BatteryVoltage, 3210, "below red 3300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkText(table, c.satellite, c.channel, c.value), c.expected)
            << c.satellite << " channel " << c.channel << " value " << c.value;
    // The second argument is the decimal separator used in the text; -21.5 is under the common red
    // low of -20.5.
    EXPECT_EQ(LimitCheckText(CheckLimits(table.common()[TempSolar1], -21.5), ','), "below red -20,5");

    // A record's worst level is the worst of its channels', whichever they are.
    for (const Case& c : cases) {
        // Zero-filled: apart from Battery Voltage, only Temp Solar #1 has bounds in this file, and
        // 0 lies inside -20.5..40.25, so only the channel under test can raise the level.
        std::array<double, ChannelCount> values{};
        // 3600 lies within yellow both in the common part (3500..4200) and in T3TYB (3100..4400).
        values[BatteryVoltage] = 3600; // inside everywhere
        values[static_cast<std::size_t>(c.channel)] = c.value;
        // The expected level is read off the text: any "red" means Red, otherwise any "yellow"
        // means Yellow, otherwise Inside.
        const LimitLevel expected = std::string(c.expected).find("red") != std::string::npos      ? LimitLevel::Red
                                    : std::string(c.expected).find("yellow") != std::string::npos ? LimitLevel::Yellow
                                                                                                  : LimitLevel::Inside;
        EXPECT_EQ(RecordLimitCheck(table.forSatellite(c.satellite)).worst(values), expected)
            << c.satellite << " channel " << c.channel << " value " << c.value;
    }
}

// The record check looks only where bounds are set: a bound on any one
// channel, the first or second of a pair or the last alone, is seen, and
// values far out on the channels without one are not.
TEST(ChannelLimits, RecordCheckSeesABoundOnAnyOneChannel)
{
    // Each pass bounds a single channel and fills every other channel with 1e300, which must be
    // ignored because those channels have no bounds.
    for (std::size_t bounded = 0; bounded < ChannelCount; ++bounded) {
        SatelliteLimits limits;
        limits[bounded] = ChannelBounds{-10, -5, 5, 10};
        const RecordLimitCheck check(limits);
        std::array<double, ChannelCount> values;
        values.fill(1e300);
        values[bounded] = 0;
        EXPECT_EQ(check.worst(values), LimitLevel::Inside) << bounded;
        // 7 lies between yellow high 5 and red high 10, so Yellow; -11 is below red low -10, so
        // Red.
        values[bounded] = 7;
        EXPECT_EQ(check.worst(values), LimitLevel::Yellow) << bounded;
        values[bounded] = -11;
        EXPECT_EQ(check.worst(values), LimitLevel::Red) << bounded;
    }
    // No bounds at all and all-zero values give Inside.
    EXPECT_EQ(RecordLimitCheck(SatelliteLimits{}).worst({}), LimitLevel::Inside);
}

TEST(ChannelLimits, MalformedLinesAreNamedAndSkippedTheRestApplies)
{
    const LimitsFile file = ParseLimits("Battery Voltage = 3300, 3500, 4200, 4300\r\n"
                                        "Battery Temp = cold, 3\r\n"
                                        "MCU Temp = 1, 2, 3\r\n"
                                        "MCU Temp = 1, 2, 3, 4, 5\r\n"
                                        "MCU Temp = 1,5, 2, 3, 4\r\n"
                                        "Moon Phase = 1, 2, 3, 4\r\n"
                                        "Uptime 1, 2, 3, 4\r\n"
                                        "Uptime = 4, 3, 2, 1\r\n"
                                        "Uptime = nan, , , \r\n"
                                        "[T2YRC\r\n"
                                        "Battery Voltage = 1, 2, 3, 4\r\n"
                                        "[T3TYB]\r\n"
                                        "5V Bus Voltage = 4500, , , 5500\r\n",
                                        "limits.ini");
    const std::vector<std::string> expected = {
        R"(limits.ini:2: "Battery Temp = cold, 3" is not four numbers; ignored)",
        R"(limits.ini:3: "MCU Temp = 1, 2, 3" is not four numbers; ignored)",
        R"(limits.ini:4: "MCU Temp = 1, 2, 3, 4, 5" is not four numbers; ignored)",
        R"(limits.ini:5: "MCU Temp = 1,5, 2, 3, 4" is not four numbers; ignored)",
        R"(limits.ini:6: "Moon Phase = 1, 2, 3, 4" names no channel of the CSV header; ignored)",
        R"(limits.ini:7: "Uptime 1, 2, 3, 4" is not "Channel = red low, yellow low, yellow high, red high"; ignored)",
        R"(limits.ini:8: "Uptime = 4, 3, 2, 1" has its bounds out of order (red low, yellow low, yellow high, red high); ignored)",
        R"(limits.ini:9: "Uptime = nan, , ," is not four numbers; ignored)",
        R"(limits.ini:10: "[T2YRC" is not a section like [T1OFK]; ignored)",
    };
    EXPECT_EQ(file.warnings, expected);
    // Lines after a broken section header belong to no satellite.
    EXPECT_EQ(checkText(file.table, "T2YRC", BatteryVoltage, 3210), "below red 3300");
    // Channel 1 is set only by the 5V Bus Voltage line under [T3TYB], whose yellow low is empty,
    // so 4499 under red low 4500 is red there, while T1OFK has no bound on it.
    EXPECT_EQ(checkText(file.table, "T3TYB", 1, 4499), "below red 4500");
    EXPECT_EQ(checkText(file.table, "T1OFK", 1, 4499), "inside");
    // Channels whose only lines were rejected keep no bound; 9 is Battery Temp, whose "cold, 3"
    // line failed.
    for (int channel : {8, 9, 20})
        EXPECT_FALSE(file.table.common()[channel].any()) << channel;
}

// Files as a careless editor or a hostile one leaves them: what applies,
// and what is said about the rest.
TEST(ChannelLimits, OddFilesApplyWhatTheyCanAndNameTheRest)
{
    // The eight call signs, in the form the warning for an unknown section lists them.
    const std::string satellites = "(T1OFK, T2YRC, T3TYB, T4ATA, T5SNG, T6NZR, T7ADM, T8GBS)";
    const ChannelBounds b1234{1, 2, 3, 4};
    const ChannelBounds b5678{5, 6, 7, 8};
    // A default ChannelBounds, expected wherever no line applies.
    const ChannelBounds none;
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
        // The battery's bounds for T1OFK, T3TYB and a call sign of none of the eight.
        ChannelBounds t1ofk, t3tyb, t1okf;
    };
    const Case cases[] = {
        // A byte order mark starts the file, not its first line.
        {"\xEF\xBB\xBF"
         "Battery Voltage = 1, 2, 3, 4\r\n",
         {},
         b1234,
         b1234,
         b1234},
        {"\xEF\xBB\xBF[T3TYB]\nBattery Voltage = 5, 6, 7, 8\n", {}, none, b5678, none},
        // A section of none of the eight satellites (the names compare in any case) is named.
        {"Battery Voltage = 1, 2, 3, 4\n[T1OKF]\nBattery Voltage = 5, 6, 7, 8\n[t3tyb]\nBattery Voltage = 5, 6, 7, 8\n",
         {R"(limits.ini:2: "[T1OKF]" names no MARDO satellite )" + satellites +
          "; its lines apply to that call sign only"},
         b1234,
         b5678,
         b5678},
        // A channel set twice in one part: the later line counts, the earlier is named.
        {"Battery Voltage = 1, 2, 3, 4\nMCU Temp = , , , 9\nbattery voltage=5,6,7,8\n",
         {R"(limits.ini:1: "Battery Voltage = 1, 2, 3, 4" is replaced by line 3, which sets Battery Voltage again; ignored)"},
         b5678,
         b5678,
         b5678},
        // Also when the section comes twice; a common line and a section's are no pair.
        {"Battery Voltage = 1, 2, 3, 4\n[T3TYB]\nBattery Voltage = 1, 2, 3, 4\n[T2YRC]\nBattery Voltage = 1, 2, 3, 4\n"
         "[T3TYB]\nBattery Voltage = 1, 2, 3, 4\nBattery Voltage = 5, 6, 7, 8\n",
         {R"(limits.ini:3: "Battery Voltage = 1, 2, 3, 4" is replaced by line 7, which sets Battery Voltage again; ignored)",
          R"(limits.ini:7: "Battery Voltage = 1, 2, 3, 4" is replaced by line 8, which sets Battery Voltage again; ignored)"},
         b1234,
         b5678,
         b1234},
        // Warnings show what the terminal would act on as bytes, and no more than 80 characters.
        {"Battery Voltage = \x1b[2J\x1b]0;owned\x07"
         "1, 2, 3, 4\nBattery Temp = " +
             std::string(100000, '9') + "\n",
         {R"(limits.ini:1: "Battery Voltage = \x1B[2J\x1B]0;owned\x071, 2, 3, 4" is not four numbers; ignored)",
          R"(limits.ini:2: "Battery Temp = )" + std::string(65, '9') + "\u2026\" is not four numbers; ignored"},
         none,
         none,
         none},
        {"[T3TYB\xC2\x9B]\nBattery Voltage = 1, 2, 3, 4\n",
         {R"(limits.ini:1: "[T3TYB\xC2\x9B]" names no MARDO satellite )" + satellites +
          "; its lines apply to that call sign only"},
         none,
         none,
         none},
    };
    // In the escape case, control bytes appear in the warning only as \x escapes. The 100000 nines
    // are cut so that "Battery Temp = " (15 characters) plus 65 nines make 80 characters, followed
    // by an ellipsis.
    for (const Case& c : cases) {
        const LimitsFile file = ParseLimits(c.text, "limits.ini");
        // Only the first 120 characters of a case are printed on failure, since one case is over
        // 100000 bytes long.
        const std::string shown = c.text.substr(0, 120);
        EXPECT_EQ(file.warnings, c.warnings) << shown;
        EXPECT_EQ(file.table.forSatellite("T1OFK")[BatteryVoltage], c.t1ofk) << shown;
        EXPECT_EQ(file.table.forSatellite("T3TYB")[BatteryVoltage], c.t3tyb) << shown;
        // t1okf has a section only in the third case; in the others its lookup falls back to the
        // common bounds, as the first case's b1234 shows.
        EXPECT_EQ(file.table.forSatellite("t1okf")[BatteryVoltage], c.t1okf) << shown;
    }
}

// A file of bad lines gives a hundred warnings and the count of the rest.
TEST(ChannelLimits, WarningsStopAfterAHundred)
{
    std::string text = "Battery Voltage = 1, 2, 3, 4\n";
    for (int line = 2; line <= 250001; ++line)
        text += "bad\n";
    const LimitsFile file = ParseLimits(text, "limits.ini");
    ASSERT_EQ(file.warnings.size(), LimitsFile::MaxWarnings);
    EXPECT_EQ(file.warnings.back(), R"(limits.ini:101: "bad" is not "Channel = red low, yellow low, yellow high, red )"
                                    R"(high"; ignored)");
    // moreWarnings counts the ones dropped, 250000 - 100, and warningCount adds the kept ones
    // back.
    EXPECT_EQ(file.moreWarnings, 250000u - 100u);
    EXPECT_EQ(file.warningCount(), 250000u);
    // The bad lines do not keep the good first line from applying.
    EXPECT_EQ(file.table.common()[BatteryVoltage], (ChannelBounds{1, 2, 3, 4}));

    // A folder is no file of limits.
    const test::TempDir dir;
    // Reading a directory as the limits file throws FileError.
    EXPECT_THROW(ReadLimitsFile(dir.path().string(), "limits.ini"), FileError);
}

TEST(ChannelLimits, AnEmptyFileOrOneOfCommentsHasNoLimits)
{
    // A part whose lines set no bound, like MCU Temp with four empty parts, leaves the table
    // empty; a single bound in any section makes it non-empty.
    EXPECT_TRUE(ParseLimits("", "limits.ini").table.empty());
    EXPECT_TRUE(ParseLimits("# nothing\n; yet\n[T1OFK]\nMCU Temp = , , , \n", "limits.ini").table.empty());
    EXPECT_FALSE(ParseLimits("[T1OFK]\nMCU Temp = , , , 90\n", "limits.ini").table.empty());
}

TEST(LimitsFileEdit, SettingALineKeepsEveryOtherLineAndComment)
{
    const std::string text = "# my limits\r\n"
                             "Battery Voltage = 3300, 3500, 4200, 4300 ; from the data sheet\r\n"
                             "MCU Temp = , , 60, 80\r\n"
                             "\r\n"
                             "[T3TYB]\r\n"
                             "; its battery is older\r\n"
                             "Battery Voltage = 3000, 3100, 4400, 4500\r\n";
    ChannelBounds bounds;
    bounds.redLow = 3250.5;
    bounds.redHigh = 4150;

    // An empty section name edits the common part. Bounds left unset are written as nothing
    // between commas (3250.5,,, 4150), and the line's trailing comment and CRLF ending are kept.
    EXPECT_EQ(WithChannelBounds(text, "", BatteryVoltage, bounds),
              "# my limits\r\n"
              "Battery Voltage = 3250.5,,, 4150 ; from the data sheet\r\n"
              "MCU Temp = , , 60, 80\r\n"
              "\r\n"
              "[T3TYB]\r\n"
              "; its battery is older\r\n"
              "Battery Voltage = 3000, 3100, 4400, 4500\r\n");
    // A channel the part does not set yet goes after the part's last setting.
    EXPECT_EQ(WithChannelBounds(text, "t3tyb", TempSolar1, bounds), text + "Temp Solar #1 = 3250.5,,, 4150\r\n");
    // The section name is matched in any case, as "t3tyb" above finds [T3TYB]. Here the new common
    // line goes after MCU Temp, the common part's last setting, and before the blank line and
    // [T3TYB].
    EXPECT_EQ(WithChannelBounds(text, "", TempSolar1, bounds),
              "# my limits\r\n"
              "Battery Voltage = 3300, 3500, 4200, 4300 ; from the data sheet\r\n"
              "MCU Temp = , , 60, 80\r\n"
              "Temp Solar #1 = 3250.5,,, 4150\r\n"
              "\r\n"
              "[T3TYB]\r\n"
              "; its battery is older\r\n"
              "Battery Voltage = 3000, 3100, 4400, 4500\r\n");
    // A satellite without a section gets one at the end.
    EXPECT_EQ(WithChannelBounds(text, "T5SNG", BatteryVoltage, bounds),
              text + "\r\n[T5SNG]\r\nBattery Voltage = 3250.5,,, 4150\r\n");
    // A byte order mark stays in front; the line after it is the one rewritten.
    EXPECT_EQ(WithChannelBounds("\xEF\xBB\xBF"
                                "Battery Voltage = 1, 2, 3, 4\n",
                                "", BatteryVoltage, bounds),
              "\xEF\xBB\xBF"
              "Battery Voltage = 3250.5,,, 4150\n");
    // An empty text gets its new line ended with "\n".
    EXPECT_EQ(WithChannelBounds("", "", BatteryVoltage, ChannelBounds{1, 2, 3, 4}), "Battery Voltage = 1, 2, 3, 4\n");
    // With no setting in the part, the new line goes in front of the comment, and the text still
    // has no final line ending.
    EXPECT_EQ(WithChannelBounds("# only a comment", "", BatteryVoltage, ChannelBounds{1, 2, 3, 4}),
              "Battery Voltage = 1, 2, 3, 4\n# only a comment");
}

TEST(LimitsFileEdit, TheRewrittenFileReadsBackWithTheNewBounds)
{
    const std::string text = "Battery Voltage = 3300, 3500, 4200, 4300\n[T3TYB]\nBattery Voltage = 1, 2, 3, 4\n"
                             "Battery Voltage = 3000, 3100, 4400, 4500\n";
    // A fraction, a small and a large value must all read back exactly equal after being written
    // out as text.
    const ChannelBounds bounds{-0.125, ChannelBounds::None * -1, 1e-5, 123456.789};
    const LimitsFile file = ParseLimits(WithChannelBounds(text, "T3TYB", BatteryVoltage, bounds), "limits.ini");
    // The line that counted is rewritten; the one it replaced stays and is named.
    EXPECT_EQ(file.warnings, std::vector<std::string>{R"(limits.ini:3: "Battery Voltage = 1, 2, 3, 4" is replaced by )"
                                                      R"(line 4, which sets Battery Voltage again; ignored)"});
    EXPECT_EQ(file.table.forSatellite("T3TYB")[BatteryVoltage], bounds);
    // Only the T3TYB line changes; the common Battery Voltage is left as it was.
    EXPECT_EQ(file.table.common()[BatteryVoltage], (ChannelBounds{3300, 3500, 4200, 4300}));
}

TEST(LimitsLocation, BesideTheProgramWhenConfIniIsThereElseInTheUsersConfigFolder)
{
    const test::TempDir program, config;
    // The variable is saved here and restored at the end, so later tests see it unchanged.
    const char* const saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    // Points the user's config folder at a temporary directory; the 1 lets setenv overwrite an
    // existing value.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

    // With nothing beside the program, the path is mardo-telemetry/limits.ini in the config
    // folder.
    EXPECT_EQ(LimitsFilePath(program.path().string()), config.file("mardo-telemetry/limits.ini"));
    program.write("limits.ini", "MCU Temp = , , 60, 80\n"); // without conf.ini it is not read
    EXPECT_EQ(LimitsFilePath(program.path().string()), config.file("mardo-telemetry/limits.ini"));
    // An empty conf.ini is enough to make the program's own folder win.
    program.write("conf.ini", "");
    EXPECT_EQ(LimitsFilePath(program.path().string()), program.file("limits.ini"));

    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
