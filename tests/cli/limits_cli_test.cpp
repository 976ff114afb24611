// mardo-decode with a limits file: the summary line's count, the alarm lines
// and the exit status of --fail-on, from files and live.

#include "kiss_server.h"
#include "live_decoder.h"
#include "run_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mardo::test;
namespace fs = std::filesystem;

const std::string SampleLimits = (Samples / "limits.ini").string();

// The T1OFK records of sample.kss against samples/limits.ini: 14 records out,
// 3 of them out of red (3949 below 3950, 4156 and 4159 above 4150).
const std::string SampleAlarms = R"(2022-02-17 10:03:38 T1OFK Battery Voltage 3949 mV below red 3950
2022-02-17 10:03:38 T1OFK 3V3 Bus Voltage 3296 mV below yellow 3297
2022-02-17 10:03:38 T1OFK Temp Solar #1 -21.2705078125 C below yellow -20.5
17.02.2022 10:03:50 T1OFK Battery Voltage 3957 mV below yellow 4000
17.02.2022 10:03:50 T1OFK Temp Solar #1 -21.5615234375 C below yellow -20.5
2022-02-17 10:04:24 T1OFK Battery Voltage 3961 mV below yellow 4000
2022-02-17 10:05:23 T1OFK Battery Voltage 3994 mV below yellow 4000
2022-02-17 10:09:39 T1OFK 3V3 Bus Voltage 3315 mV above yellow 3313
17.02.2022 10:11:32 T1OFK 3V3 Bus Voltage 3315 mV above yellow 3313
17.02.2022 10:17:31 T1OFK Battery Voltage 4127 mV above yellow 4120
2022-02-17 10:18:49 T1OFK Battery Voltage 4127 mV above yellow 4120
2022-02-17 10:18:49 T1OFK 3V3 Bus Voltage 3296 mV below yellow 3297
17.02.2022 10:19:13 T1OFK Battery Voltage 4142 mV above yellow 4120
2022-02-17 10:20:13 T1OFK Battery Voltage 4137 mV above yellow 4120
2022-02-17 10:20:13 T1OFK 3V3 Bus Voltage 3314 mV above yellow 3313
17.02.2022 10:22:13 T1OFK Battery Voltage 4140 mV above yellow 4120
2022-02-17 10:22:47 T1OFK Battery Voltage 4156 mV above red 4150
2022-02-17 10:22:47 T1OFK 3V3 Bus Voltage 3296 mV below yellow 3297
2022-02-17 10:23:36 T1OFK Battery Voltage 4159 mV above red 4150
2022-02-17 10:24:27 T1OFK Battery Voltage 4138 mV above yellow 4120
)";

// Each lines without its first 20 characters, the receive time and its blank.
std::string withoutReceiveTimes(const std::string& lines)
{
    std::istringstream in(lines);
    std::string out;
    for (std::string line; std::getline(in, line);)
        out += line.substr(20) + "\n";
    return out;
}

// A workspace with sample.kss, and no limits.ini anywhere the decoder looks
// by itself unless the test puts one in the config folder.
struct LimitsWorkspace {
    TempDir dir;
    TempDir config;
    // savedConfig and hadConfig let the destructor restore the variable, and they tell an unset
    // variable apart from an empty one.
    std::string savedConfig;
    bool hadConfig;

    LimitsWorkspace()
    {
        // A copy, so outputs such as sample.csv are made in the temporary folder and not beside
        // the samples.
        fs::copy_file(Samples / "sample.kss", dir.path() / "sample.kss");
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        hadConfig = saved != nullptr;
        // Copied into a string, because the pointer from getenv may not stay valid after the
        // setenv below.
        savedConfig = saved ? saved : "";
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    }
    ~LimitsWorkspace()
    {
        if (hadConfig)
            ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // The runs use dir as their working folder, so relative names such as sample.kss and
    // sample.csv refer to files in dir.
    DecoderRun run(const std::vector<std::string>& arguments) const { return RunDecoder(dir.path(), arguments); }
};

TEST(LimitsCli, AlarmLinesAndTheSummaryCountFromAFile)
{
    const LimitsWorkspace work;
    // There is no --csv, yet the run writes sample.csv beside the input, as the summary shows.
    const DecoderRun run = work.run({"--limits", SampleLimits, "--alarms", "sample.kss"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, SampleAlarms);
    // An exact match: any further message on standard error fails this check.
    EXPECT_EQ(run.err, "sample.kss: 20 records of T1OFK from 120 frames, 14 records out of limits (3 red) -> "
                       "sample.csv\n");
    const std::string plainCsv = RunDecoder(work.dir.path(), {"--csv", "-", "sample.kss"}).out;
    EXPECT_EQ(readFile(work.dir.file("sample.csv")), plainCsv) << "the limits change nothing in the CSV";

    // A satellite's section: T2YRC's battery against 3500, 3600, 4250, 4300.
    const DecoderRun t2 = work.run({"--limits", SampleLimits, "--satellite", "T2YRC", "--csv", "t2.csv", "sample.kss"});
    EXPECT_EQ(t2.out, "");
    EXPECT_NE(t2.err.find(" of T2YRC from 120 frames, "), std::string::npos) << t2.err;
    // find equal to rfind means "red)" occurs at most once, so there is a single summary count.
    EXPECT_EQ(t2.err.find("red)"), t2.err.rfind("red)")) << t2.err;
}

TEST(LimitsCli, DecimalCommaWritesValuesAndBoundsAsTheCsvDoes)
{
    const LimitsWorkspace work;
    const DecoderRun run =
        work.run({"--limits", SampleLimits, "--alarms", "--decimal-comma", "--csv", "out.csv", "sample.kss"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2022-02-17 10:03:38 T1OFK Temp Solar #1 -21,2705078125 C below yellow -20,5\n"),
              std::string::npos)
        << run.out;
}

TEST(LimitsCli, FailOnEndsWithStatusThreeAfterEveryOutputIsWritten)
{
    const LimitsWorkspace work;
    // Only the lower yellow bound, 4000, is set, so --fail-on red finds nothing and ends with 0,
    // while yellow gives 3.
    const std::string yellowOnly = work.dir.write("yellow.ini", "Battery Voltage = , 4000, , \n");
    struct Case {
        std::string limits;
        std::vector<std::string> options;
        int status;
    };
    const Case cases[] = {
        {SampleLimits, {}, 0},
        {SampleLimits, {"--fail-on", "red"}, 3},
        {SampleLimits, {"--fail-on=yellow"}, 3},
        {yellowOnly, {"--fail-on", "red"}, 0},
        {yellowOnly, {"--fail-on", "yellow"}, 3},
    };
    for (const Case& c : cases) {
        // Removed before each run, so the 21-line check below can only pass on a CSV this run
        // wrote.
        fs::remove(work.dir.path() / "sample.csv");
        // --tlm 20 adds sample.tlm as a second output, so status 3 has to come after both files
        // are written.
        std::vector<std::string> arguments = {"--limits", c.limits, "--tlm", "20", "--csv", "sample.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("sample.kss");
        const DecoderRun run = work.run(arguments);
        EXPECT_EQ(run.status, c.status) << c.limits << " " << (c.options.empty() ? "" : c.options[0]) << run.err;
        EXPECT_EQ(lineCount(readFile(work.dir.file("sample.csv"))), 21u);
        EXPECT_TRUE(fs::exists(work.dir.path() / "sample.tlm"));
    }
    // An input that cannot be read says more than a value out of limits.
    const DecoderRun failed = work.run({"--limits", SampleLimits, "--fail-on", "yellow", "sample.kss", "gone.kss"});
    // Status 1 comes out even though sample.kss alone would give 3.
    EXPECT_EQ(failed.status, 1) << failed.err;
}

TEST(LimitsCli, FoundInTheConfigFolderMalformedLinesNamedAndSkipped)
{
    const LimitsWorkspace work;
    // Without a limits file the summary line is as it always was.
    DecoderRun run = work.run({"sample.kss"});
    EXPECT_EQ(run.err, "sample.kss: 20 records of T1OFK from 120 frames -> sample.csv\n");
    run = work.run({"--alarms", "sample.kss"});
    // Status 2, and the message names the default path under XDG_CONFIG_HOME/mardo-telemetry that
    // was looked up.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--alarms needs limits: there is no " + work.config.file("mardo-telemetry/limits.ini")),
              std::string::npos)
        << run.err;

    fs::create_directories(work.config.path() / "mardo-telemetry");
    // The second line of the file has a channel name but no four numbers; the file is still used,
    // with its first line only.
    const std::string path = work.config.write("mardo-telemetry/limits.ini", "Battery Voltage = 3950, 4000, , \n"
                                                                             "Battery Temp = cold, 3\n");
    run = work.run({"--csv", "out.csv", "sample.kss"});
    EXPECT_EQ(run.status, 0);
    // No --limits is given: the file in the config folder applies, and against 3950 and 4000 it
    // gives 4 records, 1 of them red.
    EXPECT_EQ(run.err, "mardo-decode: " + path + ":2: \"Battery Temp = cold, 3\" is not four numbers; ignored\n" +
                           "sample.kss: 20 records of T1OFK from 120 frames, 4 records out of limits (1 red) -> "
                           "out.csv\n");

    fs::remove(work.dir.path() / "sample.csv");
    // A named limits file that cannot be read stops the run before any output: status 1 and no
    // sample.csv.
    run = work.run({"--limits", "missing.ini", "sample.kss"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not read missing.ini"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work.dir.path() / "sample.csv"));
}

TEST(LimitsCli, AlarmsShareStandardOutputWithNoOtherText)
{
    const LimitsWorkspace work;
    // The first three runs pair --alarms with rows that would also go to standard output; the last
    // names an unknown level; each must be refused with 2 before anything is written or any
    // connection is made.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--alarms", "--csv", "-", "sample.kss"},
          std::vector<std::string>{"--alarms", "--tlm", "1", "--tlm-out", "-", "sample.kss"},
          std::vector<std::string>{"--alarms", "--kiss-tcp", "127.0.0.1:8001"},
          std::vector<std::string>{"--fail-on", "blue", "sample.kss"}}) {
        const DecoderRun run = work.run(arguments);
        EXPECT_EQ(run.status, 2) << arguments[1];
        EXPECT_EQ(run.out, "");
    }
}

// Limits the run cannot check are said, never passed over: a file without
// any, or a run that decodes nothing.
TEST(LimitsCli, LimitsThatCannotApplyAreNamed)
{
    const LimitsWorkspace work;
    const std::string folder = work.dir.file("folder.ini");
    fs::create_directory(folder);
    const std::string empty = work.dir.write("empty.ini", "");
    // A comment, a line without four numbers and a bare section: nothing is set.
    const std::string unusable = work.dir.write("unusable.ini", "# all wrong\nBattery Voltage = low\n[T1OFK]\n");
    const std::string limits = SampleLimits;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    // When --fail-on or --alarms has no limits to use, the status is 2; with --limits alone, a
    // folder is 1 (could not read) and an empty file only a warning, with status 0.
    const Case cases[] = {
        {{"--limits", folder, "--fail-on", "red"}, 2, "--fail-on needs limits: " + folder + " is a folder"},
        {{"--limits", empty, "--fail-on", "red"}, 2, "--fail-on needs limits: " + empty + " sets none"},
        {{"--limits", unusable, "--alarms"}, 2, "--alarms needs limits: " + unusable + " sets none"},
        {{"--limits", folder}, 1, "could not read " + folder + ": Is a directory"},
        {{"--limits", empty},
         0,
         empty + " sets no limits\nsample.kss: 20 records of T1OFK from 120 frames -> sample.csv"},
        {{"--forward", "--limits", limits},
         2,
         "--limits checks decoded records: --forward decodes its inputs only with --csv OUT"},
        {{"--forward", "--fail-on", "yellow"}, 2, "--fail-on checks decoded records: --forward decodes"},
        {{"--fetch=T1OFK", "--since=2026-12-13", "--out=f.csv", "--no-decode", "--alarms"},
         2,
         "--alarms checks decoded records: not with --no-decode"},
    };
    for (const Case& c : cases) {
        fs::remove(work.dir.path() / "sample.csv");
        std::vector<std::string> arguments = c.arguments;
        // The --no-decode case takes no input file; every other case decodes sample.kss.
        if (std::find(arguments.begin(), arguments.end(), "--no-decode") == arguments.end())
            arguments.push_back("sample.kss");
        const DecoderRun run = work.run(arguments);
        EXPECT_EQ(run.status, c.status) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // sample.csv exists exactly when the run succeeded, so each refusal comes before any
        // output.
        EXPECT_EQ(fs::exists(work.dir.path() / "sample.csv"), c.status == 0) << c.error;
    }
}

// A byte order mark, lines of terminal escapes by the thousand: the limits
// apply, and standard error gets a hundred harmless lines and a count.
TEST(LimitsCli, AHostileFileGivesAHundredHarmlessWarnings)
{
    const LimitsWorkspace work;
    // CRLF line ends as well; this first line must still count as Battery Voltage, as the 4
    // records and 1 red checked below show.
    std::string text = "\xEF\xBB\xBF"
                       "Battery Voltage = 3950, 4000, , \r\n";
    for (int line = 0; line < 5000; ++line)
        text += "\x1b]0;owned\x07\x1b[2J" + std::string(200, 'x') + "\r\n";
    const std::string path = work.dir.write("hostile.ini", text);
    const DecoderRun run = work.run({"--limits", path, "--fail-on", "red", "--csv", "out.csv", "sample.kss"});
    // Status 3: the red bound of the one valid line still fires.
    EXPECT_EQ(run.status, 3) << run.err.substr(0, 300);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find('\x07'), std::string::npos);
    // 102 lines: 100 warnings, one line counting the rest, and the summary.
    EXPECT_EQ(lineCount(run.err), 102u) << run.err.substr(0, 300);
    // Escape bytes are written as visible text; the 23 characters of escapes plus 57 x's make 80
    // characters before the ellipsis.
    const std::string shown = std::string(R"(\x1B]0;owned\x07\x1B[2J)") + std::string(57, 'x') + "\u2026";
    EXPECT_NE(run.err.find("mardo-decode: " + path + ":2: \"" + shown + "\" is not \"Channel = "), std::string::npos)
        << run.err.substr(0, 300);
    // 4900 is the 5000 bad lines minus the 100 shown.
    EXPECT_NE(run.err.find("mardo-decode: " + path + ": 4900 more lines ignored\n"), std::string::npos);
    EXPECT_NE(
        run.err.find("sample.kss: 20 records of T1OFK from 120 frames, 4 records out of limits (1 red) -> out.csv"),
        std::string::npos);
}

TEST(LimitsCli, AlarmLinesLiveAsTheBeaconsArrive)
{
    const LimitsWorkspace work;
    KissServer server;
    LiveDecoder decoder(work.dir, {"--kiss-tcp", server.address(), "--csv", "live.csv", "--limits", SampleLimits,
                                   "--alarms", "--fail-on", "red"});
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send(readFile((Samples / "sample.kss").string())));
    // The first record's alarms are out before the server closes.
    ASSERT_TRUE(waitUntil([&] { return lineCount(decoder.out()) >= 3; })) << decoder.out();
    server.closeClient();
    // Status 3 in a live run too, from --fail-on red once a red alarm was seen.
    EXPECT_EQ(decoder.wait(), 3) << decoder.err();
    // Receive times come from the live run, so only the rest of each line is compared with
    // SampleAlarms.
    EXPECT_EQ(withoutReceiveTimes(decoder.out()), withoutReceiveTimes(SampleAlarms));
    EXPECT_NE(decoder.err().find(" 20 records of T1OFK from 120 frames, 14 records out of limits (3 red) -> live.csv"),
              std::string::npos)
        << decoder.err();
}

} // namespace
