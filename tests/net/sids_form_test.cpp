// The SiDS form, the settings it is made from, and what an answer means.

#include "net/forward_settings.h"
#include "net/mardo_beacons.h"
#include "net/sids_form.h"
#include "net/sids_sender.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

using namespace mardo::net;
using mardo::test::BeaconBuilder;
using mardo::test::TempDir;

// Worked through: "/" in the source becomes %2F, ":" in the timestamp becomes %3A, and the space
// in the version becomes %20. The frame bytes come out as upper-case hex, zero byte included, and
// a longitude of -13.4 is written as 13.4W.
TEST(SidsForm, EncodesEveryFieldOfTheConvention)
{
    SidsReport report;
    report.noradId = 12345;
    report.source = "DL0abc/p";
    report.receivedMs = 1797217200123; // 2026-12-14 03:00:00.123 UTC
    // The explicit length is needed because the literal holds a zero byte; without it the frame
    // would stop after two bytes.
    report.frame = std::string("\x86\xA2\x00\xC0\xFF", 5);
    report.longitude = -13.4;
    report.latitude = 52.5;
    report.version = "mardo-telemetry 0.3";
    EXPECT_EQ(SidsFormBody(report), "noradID=12345&source=DL0abc%2Fp&timestamp=2026-12-14T03%3A00%3A00.123Z"
                                    "&frame=86A200C0FF&locator=longLat&longitude=13.4W&latitude=52.5N"
                                    "&version=mardo-telemetry%200.3");
}

TEST(SidsForm, TimestampsAndCoordinates)
{
    // Milliseconds always have three digits: 7 ms is ".007", not ".7".
    EXPECT_EQ(IsoMilliseconds(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoMilliseconds(1645092672345), "2022-02-17T10:11:12.345Z");
    EXPECT_EQ(IsoMilliseconds(1645092672007), "2022-02-17T10:11:12.007Z");
    EXPECT_EQ(CoordinateText(13.4, 'E', 'W'), "13.4E");
    // A negative value loses its sign and takes the second letter, zero takes the first, and a
    // tiny value like -0.000123 is written out in full, not in exponent form.
    EXPECT_EQ(CoordinateText(-52.5, 'N', 'S'), "52.5S");
    EXPECT_EQ(CoordinateText(0, 'N', 'S'), "0N");
    EXPECT_EQ(CoordinateText(-0.000123, 'E', 'W'), "0.000123W");
}

// Every 2xx is accepted and 400 is the one refusal; 401, 404, 429, 5xx and even a 301 redirect are
// all retried.
TEST(SidsAnswers, VerdictsAndPauses)
{
    const struct {
        long status;
        Verdict verdict;
    } answers[] = {{200, Verdict::Accepted}, {201, Verdict::Accepted}, {204, Verdict::Accepted},
                   {400, Verdict::Refused},  {401, Verdict::Retry},    {404, Verdict::Retry},
                   {429, Verdict::Retry},    {500, Verdict::Retry},    {503, Verdict::Retry},
                   {301, Verdict::Retry}};
    for (const auto& answer : answers)
        EXPECT_EQ(VerdictOf(answer.status), answer.verdict) << answer.status;

    // The pause is 2^(failures-1) seconds capped at 300: the ninth failure waits 256 s, and the
    // tenth would be 512 but is cut to 300.
    const long long expected[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    for (int failures = 1; failures <= 11; ++failures)
        EXPECT_EQ(RetryPause(failures, std::nullopt).count(), expected[failures - 1]) << failures;
    // A pause given as the second argument replaces the doubling outright, even when it is 0.
    EXPECT_EQ(RetryPause(1, 120).count(), 120);
    EXPECT_EQ(RetryPause(9, 0).count(), 0);

    EXPECT_EQ(ForwardSummary({42, 3, 1}), "forwarded 42, 3 waiting, 1 refused by the server");
}

// Key names match in any case, and values keep their case with the surrounding spaces trimmed. CR
// LF ends are read, and lines starting with "#" (even after a space) are skipped.
TEST(ForwardSettingsFile, KeysInAnyCaseValuesKeepTheirs)
{
    TempDir dir;
    const std::string path = dir.write("conf.ini", "# station\r\n"
                                                   "station_callsign = dl0Abc \r\n"
                                                   "STATION_LONGITUDE=-13.25\r\n"
                                                   "STATION_LATITUDE = 52.5\r\n"
                                                   "SIDS_URL = https://Example.org/api/telemetry/?a=b\r\n"
                                                   "CA_FILE = /etc/Private/ca.pem\r\n"
                                                   "FORWARD = yes\r\n"
                                                   "NORAD_T1OFK = 12345\r\n"
                                                   "norad_t2yrc = 23456\r\n"
                                                   "NORAD_T3TYB = none\r\n"
                                                   " #NORAD_T4ATA = 1\r\n"
                                                   "SATNOGS_API_KEY = aBc123\r\n"
                                                   "MAX_RECORDS = 5\r\n");
    const ForwardSettings settings = ReadForwardSettings(path);
    EXPECT_EQ(settings.callsign, "dl0Abc");
    EXPECT_EQ(settings.longitude, -13.25);
    EXPECT_EQ(settings.latitude, 52.5);
    EXPECT_EQ(settings.sidsUrl, "https://Example.org/api/telemetry/?a=b");
    EXPECT_EQ(settings.caFile, "/etc/Private/ca.pem");
    EXPECT_TRUE(settings.forward);
    // noradOf is asked with upper-case names even where the file wrote the key in lower case. A
    // value of "none" and a commented-out key both give nullopt.
    EXPECT_EQ(settings.noradOf("T1OFK"), 12345);
    EXPECT_EQ(settings.noradOf("T2YRC"), 23456);
    EXPECT_EQ(settings.noradOf("T3TYB"), std::nullopt);
    EXPECT_EQ(settings.noradOf("T4ATA"), std::nullopt);
    EXPECT_EQ(settings.apiKey, "aBc123");
    EXPECT_EQ(MissingForForwarding(settings), "");
}

TEST(ForwardSettingsFile, SaysWhatForwardingLacks)
{
    TempDir dir;
    // A file that does not exist is no error by itself: every station key is then missing, and
    // they are named together in one message.
    EXPECT_EQ(MissingForForwarding(ReadForwardSettings(dir.file("none.ini"))),
              "no STATION_CALLSIGN, STATION_LONGITUDE, STATION_LATITUDE in conf.ini");
    const auto settings =
        ReadForwardSettings(dir.write("c.ini", "STATION_CALLSIGN=X\nSTATION_LONGITUDE=200\nSTATION_LATITUDE=1,5\n"));
    // Several problems are joined with "; ", longitude before latitude.
    EXPECT_EQ(MissingForForwarding(settings),
              "STATION_LONGITUDE = 200 in conf.ini is out of range: give degrees from -180 to 180; "
              "STATION_LATITUDE = 1,5 in conf.ini is not a number: write the decimal point as \".\"");
    // Without a SIDS_URL line the default address is used.
    EXPECT_EQ(ReadForwardSettings(dir.file("none.ini")).sidsUrl, "https://db.satnogs.org/api/telemetry/");
    // A value that is there but cannot be read is named with what is wrong with it.
    const std::pair<std::string, std::string> values[] = {
        {"STATION_LONGITUDE = +13.4", ""},
        {"STATION_LONGITUDE = 13,4",
         "STATION_LONGITUDE = 13,4 in conf.ini is not a number: write the decimal point as \".\""},
        {"STATION_LONGITUDE = 13.4E", "STATION_LONGITUDE = 13.4E in conf.ini is not a number: give degrees from -180 "
                                      "to 180, E positive (13.4W is -13.4)"},
        {"STATION_LATITUDE = 52.5S", "STATION_LATITUDE = 52.5S in conf.ini is not a number: give degrees from -90 to "
                                     "90, N positive (13.4S is -13.4)"},
        {"STATION_LATITUDE = 91", "STATION_LATITUDE = 91 in conf.ini is out of range: give degrees from -90 to 90"},
        {"STATION_LONGITUDE = east",
         "STATION_LONGITUDE = east in conf.ini is not a number of degrees from -180 to 180"},
        {"STATION_LONGITUDE = nan", "STATION_LONGITUDE = nan in conf.ini is not a number of degrees from -180 to 180"},
    };
    // Each line is appended after valid values for the same keys, and the message names the
    // appended value, so the later line is the one read. "+13.4" passes with no message.
    for (const auto& [line, said] : values) {
        const std::string text = "STATION_CALLSIGN=X\nSTATION_LONGITUDE=1\nSTATION_LATITUDE=2\n" + line + "\n";
        EXPECT_EQ(MissingForForwarding(ReadForwardSettings(dir.write("d.ini", text))), said) << line;
    }
}

// Writing a key replaces every uncommented line of that key, whatever its case or leading space.
// Comments and other lines stay, and the file's own line ends are reused.
TEST(ForwardSettingsFile, WritingOneKeyKeepsEveryOtherLine)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string before, after;
    };
    // When the last line has no line end, one is added before the new key. A new file gets CR LF.
    const std::vector<Case> cases = {
        {"every line of the key, in any case", "# FORWARD = NO\r\nforward=no\r\nMAX_RECORDS = 5\r\n Forward = NO\r\n",
         "# FORWARD = NO\r\nFORWARD = YES\r\nMAX_RECORDS = 5\r\nFORWARD = YES\r\n"},
        {"added at the end, with the file's line ends", "MAX_RECORDS = 5\nIMAGE_PATH = /Data/Pictures",
         "MAX_RECORDS = 5\nIMAGE_PATH = /Data/Pictures\nFORWARD = YES\n"},
        {"no file yet", "", "FORWARD = YES\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("conf.ini");
        // Removing first makes the "no file yet" case truly start without a file; for that case
        // the write is skipped because before is empty.
        std::filesystem::remove(path);
        if (!c.before.empty())
            dir.write("conf.ini", c.before);
        WriteSettingsKey(path, "FORWARD", "YES");
        EXPECT_EQ(mardo::test::ReadBytes(path), c.after);
        EXPECT_TRUE(ReadForwardSettings(path).forward);
    }
    // A folder that does not exist is not created: the write throws.
    EXPECT_THROW(WriteSettingsKey(dir.file("no-folder/conf.ini"), "FORWARD", "NO"), std::runtime_error);
}

// Beacons of 112 and 150 bytes are recognised for every call sign in MardoCallSigns. An unknown
// call, or a frame one byte short, gives nullopt.
TEST(MardoBeacons, EveryCallSignOfBothLengthsAndNothingElse)
{
    auto ax25 = [](int length, const char* call) {
        const auto bytes = BeaconBuilder(length, call).bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    for (const char* call : MardoCallSigns) {
        EXPECT_EQ(MardoBeaconCall(ax25(112, call)), call);
        EXPECT_EQ(MardoBeaconCall(ax25(150, call)), call);
    }
    EXPECT_EQ(MardoBeaconCall(ax25(112, "T9XYZ")), std::nullopt);
    EXPECT_EQ(MardoBeaconCall(ax25(112, "T1OFK").substr(0, 111)), std::nullopt);

    // Only T1OFK has a NORAD id here. Two T3TYB beacons of different lengths are both refused, yet
    // said holds a single message.
    ForwardSettings settings;
    settings.norad["T1OFK"] = 111;
    std::vector<std::string> said;
    BeaconSelector selector(settings, [&](const std::string& text) { said.push_back(text); });
    const auto beacon = selector.select(ax25(150, "T1OFK"), 5);
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->noradId, 111);
    EXPECT_EQ(beacon->frame, ax25(150, "T1OFK"));
    EXPECT_FALSE(selector.select(ax25(112, "T3TYB"), 6));
    EXPECT_FALSE(selector.select(ax25(150, "T3TYB"), 7));
    EXPECT_EQ(said, std::vector<std::string>{"T3TYB is not forwarded: no NORAD_T3TYB in conf.ini"});
}

} // namespace
