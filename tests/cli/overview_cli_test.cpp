// mardo-decode --overview: one line per satellite for all inputs together,
// against a decode of each satellite on its own.

#include "run_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mardo::test;
namespace fs = std::filesystem;

// The order in which the overview prints its lines: the tests pair lines[i] with Satellites[i].
const char* const Satellites[] = {"T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

// getline drops each '\n', so a final newline adds no empty line, and a last line without one is
// still counted.
std::vector<std::string> linesOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test starts from a fresh folder holding both sample inputs, and removes or adds files as it
// needs.
struct OverviewWorkspace {
    TempDir dir;
    OverviewWorkspace()
    {
        fs::copy_file(Samples / "sample.kss", dir.path() / "sample.kss");
        fs::copy_file(Samples / "satnogs-sample.csv", dir.path() / "satnogs-sample.csv");
    }
};

// The overview's count for a satellite must equal the sum of what decoding each input alone for
// that satellite yields.
TEST(OverviewCli, OneLinePerSatelliteCountsWhatEachSingleDecodeFinds)
{
    OverviewWorkspace work;
    const DecoderRun overview = RunDecoder(work.dir.path(), {"--overview", "sample.kss", "satnogs-sample.csv"});
    ASSERT_EQ(overview.status, 0) << overview.err;
    EXPECT_FALSE(fs::exists(work.dir.path() / "sample.csv")) << "no per-input CSV without --csv";
    const std::vector<std::string> lines = linesOf(overview.out);
    ASSERT_EQ(lines.size(), 8u) << overview.out;

    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(Satellites[i]);
        long long records = 0;
        for (const char* input : {"sample.kss", "satnogs-sample.csv"}) {
            const DecoderRun single =
                RunDecoder(work.dir.path(), {"--satellite", Satellites[i], "--max-records", "0", "--csv", "-", input});
            ASSERT_EQ(single.status, 0) << single.err;
            // Every single-decode output starts with one header line, so a header plus 20 rows
            // counts as 20.
            records += static_cast<long long>(linesOf(single.out).size()) - 1; // the header
        }
        // For 25 records, for example, the line must start "T1OFK  25 beacons  newest "; the time
        // after it is not compared.
        const std::string expected = std::string(Satellites[i]) + "  " + std::to_string(records) + " beacons  newest ";
        EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << lines[i];
        // Without a configuration, the four default channels appear in every line, each name set
        // off by blanks.
        EXPECT_NE(lines[i].find("  Battery Voltage "), std::string::npos);
        EXPECT_NE(lines[i].find(" mV  Battery Temp "), std::string::npos);
        EXPECT_NE(lines[i].find("  MCU Temp "), std::string::npos);
        EXPECT_NE(lines[i].find("  Number of Resets "), std::string::npos);
    }
}

TEST(OverviewCli, ASatelliteWithoutBeaconsAndTheLimitsMarks)
{
    OverviewWorkspace work;
    // Only T6NZR's limits are tight enough for its newest voltage (4155) to be out of red.
    const std::string limits = work.dir.write("tight.ini", "[T6NZR]\nBattery Voltage = 3950, 4000, 4120, 4150\n");
    fs::remove(work.dir.path() / "satnogs-sample.csv");
    work.dir.write("t1ofk.kss", ""); // a log without a frame
    const DecoderRun run = RunDecoder(work.dir.path(), {"--overview", "--limits", limits, "sample.kss"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines[5].find("Battery Voltage 4155 mV (red)"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[0].find("(red)"), std::string::npos) << "no limits for T1OFK: " << lines[0];

    // A log without frames still succeeds and gives one line per satellite, each saying it has no
    // beacon.
    const DecoderRun empty = RunDecoder(work.dir.path(), {"--overview", "t1ofk.kss"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(linesOf(empty.out), (std::vector<std::string>{"T1OFK  no beacon", "T2YRC  no beacon", "T3TYB  no beacon",
                                                            "T4ATA  no beacon", "T5SNG  no beacon", "T6NZR  no beacon",
                                                            "T7ADM  no beacon", "T8GBS  no beacon"}));
}

// The overview and the per-input CSV both go to files here, so nothing goes to standard output.
TEST(OverviewCli, TheCsvFormAndThePerInputCsvWhenAskedFor)
{
    OverviewWorkspace work;
    const DecoderRun run = RunDecoder(
        work.dir.path(), {"--overview-csv", "overview.csv", "--decimal-comma", "--csv", "t1ofk.csv", "sample.kss"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(fs::exists(work.dir.path() / "t1ofk.csv"));
    const std::vector<std::string> rows = linesOf(ReadBytes(work.dir.file("overview.csv")));
    // One header row plus one row per satellite.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "satellite;beacons;newest;Battery Voltage;Battery Temp;MCU Temp;Number of Resets");
    const DecoderRun text = RunDecoder(work.dir.path(), {"--overview", "sample.kss"});
    const std::vector<std::string> lines = linesOf(text.out);
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(Satellites[i]);
        // satellite;beacons;newest;...: the same as the text line's start.
        std::istringstream cells(rows[i + 1]);
        std::string satellite, beacons, newest;
        std::getline(cells, satellite, ';');
        std::getline(cells, beacons, ';');
        std::getline(cells, newest, ';');
        // rfind from position 0 returns 0 only when the line starts with the text.
        EXPECT_EQ(lines[i].rfind(satellite + "  " + beacons + " beacons  newest " + newest, 0), 0u) << lines[i];
    }
}

TEST(OverviewCli, TheChannelsOfConfIniLikeTheWindow)
{
    OverviewWorkspace work;
    // The CRLF endings and the comment line are part of what is tested: the parser must read past
    // them.
    const std::string config =
        work.dir.write("conf.ini", "# mine\r\noverview_channels = MCU Temp, No Such Channel, Battery Voltage\r\n");
    const DecoderRun csv =
        RunDecoder(work.dir.path(), {"--config", config, "--overview-csv", "-", "--max-records", "0", "sample.kss"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = linesOf(csv.out);
    ASSERT_EQ(rows.size(), 9u) << csv.out;
    // The unknown channel is left out, and the two known ones keep the order conf.ini gives them.
    EXPECT_EQ(rows[0], "satellite;beacons;newest;MCU Temp;Battery Voltage");

    const DecoderRun text = RunDecoder(work.dir.path(), {"--config", config, "--overview", "sample.kss"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = linesOf(text.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines[0].find("  MCU Temp "), std::string::npos) << lines[0];
    // The configured list replaces the default channels instead of adding to them.
    EXPECT_EQ(lines[0].find("Battery Temp"), std::string::npos) << lines[0];

    const DecoderRun missing =
        RunDecoder(work.dir.path(), {"--config", (work.dir.path() / "none.ini").string(), "--overview", "sample.kss"});
    // A --config naming a file that does not exist ends the run with status 2, and the error names
    // the file.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.ini"), std::string::npos) << missing.err;
}

} // namespace
