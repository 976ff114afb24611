/*
 * Runs the mardo-decode tool through RunDecoder and checks its exit status, standard output,
 * standard error and the files it leaves in a temporary folder. Most tests build a Workspace,
 * which is a TempDir holding copies of the fixture inputs. They run the tool with an argument list
 * and compare what it writes byte for byte with the golden .expected files in the data folder. One
 * test builds its reference CSV in-process, using the same ReadKissLog and WriteCsvExport path as
 * the window. The failing-write test goes through a shell so it can redirect to /dev/full and
 * lower the file-size limit. Each case builds its own folder, so no output carries over from one
 * case into another.
 */
#include "run_decoder.h"

#include "export/csv_export.h"
#include "sources/kiss_log_reader.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/satnogs_export_forms.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// The fixture folder comes from the MARDO_CLI_DATA build macro. Golden files are always read from
// here and never from a workspace, so a run that changed its own copy cannot hide the change.
const fs::path Data = MARDO_CLI_DATA;

// A folder with copies of the golden inputs, so outputs land beside them.
struct Workspace {
    TempDir dir;
    Workspace()
    {
        for (const char* name : {"edge.kss", "satnogs-edge.csv"})
            fs::copy_file(Data / name, dir.path() / name);
        for (const char* name : {"sample.kss", "satnogs-sample.csv"})
            fs::copy_file(Samples / name, dir.path() / name);
    }
    // Relative input and output names in the arguments resolve inside the workspace folder, which
    // is where the tests later look for the outputs.
    DecoderRun run(const std::vector<std::string>& arguments) const { return RunDecoder(dir.path(), arguments); }
};

TEST(DecoderCli, WritesTheGoldenOutputs)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* output; // a file in the workspace, or "-" for standard output
        const char* expected;
    };
    // Default output names follow from the input. edge.kss gets edge.csv beside it. A SatNOGS
    // export satnogs-edge.csv gets satnogs-edge-decoded.csv, so it does not name itself. --tlm N
    // on its own writes STEM.tlm. Options are accepted both as two words and as --opt=value.
    const Case cases[] = {
        {{"edge.kss"}, "edge.csv", "edge-T1OFK.expected.csv"},
        {{"--satellite", "T2YRC", "edge.kss"}, "edge.csv", "edge-T2YRC.expected.csv"},
        {{"--format", "kiss", "--max-records", "2", "--csv", "two.txt", "edge.kss"},
         "two.txt",
         "edge-T1OFK-max2.expected.csv"},
        {{"--tlm", "2", "edge.kss"}, "edge.tlm", "edge-T1OFK-record2.expected.tlm"},
        {{"satnogs-edge.csv"}, "satnogs-edge-decoded.csv", "satnogs-edge-T1OFK.expected.csv"},
        {{"--decimal-comma", "--csv", "-", "satnogs-edge.csv"}, "-", "satnogs-edge-T1OFK-comma.expected.csv"},
        {{"--tlm", "1", "--tlm-out", "report.txt", "satnogs-edge.csv"},
         "report.txt",
         "satnogs-edge-T1OFK-record1.expected.tlm"},
        {{"--decimal-comma", "--tlm=1", "--tlm-out=-", "satnogs-edge.csv"},
         "-",
         "satnogs-edge-T1OFK-record1-comma.expected.tlm"},
        {{"sample.kss"}, "sample.csv", "sample-T1OFK.expected.csv"},
        {{"satnogs-sample.csv"}, "satnogs-sample-decoded.csv", "satnogs-sample-T1OFK.expected.csv"},
    };
    for (const Case& c : cases) {
        // A fresh workspace per case, so an output left by an earlier case can neither satisfy a
        // later comparison nor be refused as an existing input.
        Workspace space;
        const DecoderRun run = space.run(c.arguments);
        const std::string name = c.arguments.front() + " ... " + c.output;
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        // "-" means the text was expected on the captured standard output; otherwise the named
        // file in the workspace is read.
        const std::string output = std::string(c.output) == "-" ? run.out : ReadBytes(space.dir.file(c.output));
        EXPECT_EQ(output, ReadBytes((Data / c.expected).string())) << name;
        // The summary line names the output, on standard error.
        const std::string named = std::string(c.output) == "-" ? "standard output" : c.output;
        // The summary line on standard error ends its counts with " -> " and the output's name, or
        // "standard output" when the CSV or report went there.
        EXPECT_NE(run.err.find(" -> " + named), std::string::npos) << name << ": " << run.err;
        // When the output went to a file, standard output must stay empty, so nothing leaks into a
        // pipe the caller reads.
        if (std::string(c.output) != "-") {
            EXPECT_EQ(run.out, "") << name;
        }
    }
}

TEST(DecoderCli, TlmAloneWritesNoCsv)
{
    Workspace space;
    // With --tlm and no --csv, only the report is written: edge.tlm must appear and edge.csv must
    // not.
    ASSERT_EQ(space.run({"--tlm", "1", "edge.kss"}).status, 0);
    EXPECT_FALSE(fs::exists(space.dir.path() / "edge.csv"));
    EXPECT_TRUE(fs::exists(space.dir.path() / "edge.tlm"));
}

TEST(DecoderCli, LogOptionShowsTheReadersLog)
{
    Workspace space;
    for (const char* input : {"edge.kss", "satnogs-edge.csv"}) {
        // --quiet drops the summary line while --log still prints the reader's log. --csv - keeps
        // any output file out of the folder, so standard error holds the log alone.
        const DecoderRun run = space.run({"--quiet", "--log", "--csv", "-", input});
        // "edge.kss" gives stem "edge" and "satnogs-edge.csv" gives "satnogs-edge", which selects
        // edge.expected.log or satnogs-edge.expected.log.
        const std::string stem = fs::path(input).stem().string();
        EXPECT_EQ(run.err, ReadBytes((Data / (stem + ".expected.log")).string())) << input;
    }
}

TEST(DecoderCli, ErrorsExitWithOneLineAndWriteNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Status 1 marks a failed read, a failed write or a missing record; status 2 marks options or
    // inputs the tool cannot use. Example: edge.kss decodes to 7 T1OFK records, so --tlm 9 is out
    // of range. With --max-records 2 only 2 are decoded, so --tlm 3 fails and the message names
    // the limit. "2x" fails because the whole word must be a number.
    const Case cases[] = {
        {{"missing.kss"}, 1, "could not read missing.kss: No such file or directory"},
        {{"--csv", "no-such-folder/out.csv", "edge.kss"},
         1,
         "could not write no-such-folder/out.csv: No such file or directory"},
        {{"--csv", "edge.kss", "edge.kss"}, 1, "could not write edge.kss: it is an input file"},
        {{"--tlm", "9", "edge.kss"}, 1, "edge.kss has no record 9: 7 records of T1OFK decoded"},
        {{"--tlm", "3", "--max-records", "2", "edge.kss"},
         1,
         "edge.kss has no record 3: 2 records of T1OFK decoded (--max-records 2)"},
        {{"--tlm", "1", "--satellite", "T8GBS", "edge.kss"}, 1, "edge.kss has no record 1: 0 records of T8GBS decoded"},
        {{"--format", "xml", "edge.kss"}, 2, "unknown format 'xml': use kiss or satnogs"},
        {{"notes.txt"},
         2,
         "cannot tell the format of 'notes.txt' from its extension or its first bytes: give --format kiss or satnogs"},
        {{"--tlm", "abc", "edge.kss"}, 2, "--tlm needs a record number from 1 up, not 'abc'"},
        {{"--tlm", "0", "edge.kss"}, 2, "--tlm needs a record number from 1 up, not '0'"},
        {{"--tlm", "2x", "edge.kss"}, 2, "--tlm needs a record number from 1 up, not '2x'"},
        {{"--max-records", "-1", "edge.kss"}, 2, "--max-records needs a number from 0 up (0: no limit), not '-1'"},
        {{"--tlm-out", "x.tlm", "edge.kss"}, 2, "--tlm-out needs --tlm N, the record to report"},
        {{"--csv", "out.txt", "--tlm", "1", "--tlm-out", "out.txt", "edge.kss"},
         2,
         "--csv and --tlm-out name the same file 'out.txt': the report would replace the CSV"},
        {{"--csv"}, 2, "--csv needs a value"},
        {{"--log=yes", "edge.kss"}, 2, "--log takes no value"},
        {{"--bogus", "edge.kss"}, 2, "unknown option '--bogus' (see --help)"},
        {{}, 2, "no input file given (see --help)"},
        {{"-"}, 2, "reading standard input (-) needs --format kiss or satnogs"},
        {{"--format", "kiss", "-"}, 2, "reading standard input (-) needs --csv OUT (\"-\": standard output)"},
        {{"--format", "kiss", "--tlm", "1", "-"},
         2,
         "reading standard input (-) needs --tlm-out OUT (\"-\": standard output)"},
        {{"--format", "kiss", "--csv", "-", "-", "-"}, 2, "standard input (-) can be read only once"},
    };
    for (const Case& c : cases) {
        Workspace space;
        // The folder listing is taken before the run so the check below can prove that an error
        // writes no file, not even a partial one.
        const std::vector<std::string> before = NamesIn(space.dir.path());
        const DecoderRun run = space.run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.message;
        // Every error is exactly one line, prefixed with the tool's name, with nothing else on
        // standard error.
        EXPECT_EQ(run.err, std::string("mardo-decode: ") + c.message + "\n");
        EXPECT_EQ(NamesIn(space.dir.path()), before) << c.message;
        // The input is byte-identical afterwards, including the case that names edge.kss as its
        // own --csv output.
        EXPECT_EQ(ReadBytes(space.dir.file("edge.kss")), ReadBytes((Data / "edge.kss").string()));
    }
}

TEST(DecoderCli, SeveralInputsAreDecodedEachOnItsOwn)
{
    Workspace space;
    // The middle input is missing: the run ends with status 1, but the inputs before and after it
    // are still decoded and written.
    const DecoderRun run = space.run({"--quiet", "edge.kss", "missing.kss", "satnogs-edge.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mardo-decode: could not read missing.kss: No such file or directory\n");
    EXPECT_EQ(ReadBytes(space.dir.file("edge.csv")), ReadBytes((Data / "edge-T1OFK.expected.csv").string()));
    EXPECT_EQ(ReadBytes(space.dir.file("satnogs-edge-decoded.csv")),
              ReadBytes((Data / "satnogs-edge-T1OFK.expected.csv").string()));
}

TEST(DecoderCli, NoOutputReplacesAnotherInputOfTheRun)
{
    // pass.kss would write pass.csv, which is the SatNOGS export of the same run.
    Workspace space;
    fs::copy_file(Data / "edge.kss", space.dir.path() / "pass.kss");
    fs::copy_file(Data / "satnogs-edge.csv", space.dir.path() / "pass.csv");
    // pass.csv comes first and is decoded to pass-decoded.csv. Then pass.kss is refused, because
    // its default output pass.csv would replace that input, which must be left unchanged.
    const DecoderRun run = space.run({"--quiet", "pass.csv", "pass.kss"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mardo-decode: could not write pass.csv: it is an input file\n");
    EXPECT_EQ(ReadBytes(space.dir.file("pass.csv")), ReadBytes((Data / "satnogs-edge.csv").string()));
    EXPECT_TRUE(fs::exists(space.dir.path() / "pass-decoded.csv"));
}

TEST(DecoderCli, RecordLimitMatchesTheWindowAndZeroStreamsAll)
{
    std::vector<std::string> bodies;
    // Each beacon carries its index from 1 to 1500 as a 16-bit value at offset 25, so the last CSV
    // row can be identified.
    for (int i = 1; i <= 1500; ++i)
        bodies.push_back(KissDataFrame(BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(i)).bytes()));
    TempDir dir;
    const std::string input = dir.write("many.kss", KissStream(bodies));

    // What the window's CSV command writes after decoding the same file.
    TelemetryState window;
    RecordingHost host;
    // The window's decode and export path is run in-process on the same file, with '.' as the
    // decimal separator, to give the reference CSV.
    window.CurrentInputPath = input;
    ReadKissLog(input, window, host);
    WriteCsvExport(dir.file("window.csv"), window, '.');

    const DecoderRun limited =
        RunDecoder(dir.path(), {"--quiet", "--max-records", "1000", "--csv", "cli.csv", "many.kss"});
    EXPECT_EQ(limited.status, 0);
    // With a limit of 1000, the CLI's CSV matches the window's export byte for byte. The 500
    // beacons past the limit are reported even under --quiet.
    EXPECT_EQ(limited.err, "mardo-decode: many.kss: 500 more beacons of T1OFK left out by --max-records 1000\n");
    EXPECT_EQ(ReadBytes(dir.file("cli.csv")), ReadBytes(dir.file("window.csv")));

    const DecoderRun all = RunDecoder(dir.path(), {"--quiet", "--max-records", "0", "--csv", "-", "many.kss"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    // 0 means no limit: 1500 rows plus the header line give 1501 line ends. Nothing is left out,
    // so --quiet leaves standard error empty.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 1501);
    // Starting the reverse search at size() - 4 skips the final row's own ";\r\n" and finds the
    // end of the row before it. Adding 3 lands on the start of the last row, whose first six
    // characters must be an empty first field followed by 1500.
    EXPECT_EQ(all.out.substr(all.out.rfind(";\r\n", all.out.size() - 4) + 3, 6), ";1500;") << "the last beacon";
}

TEST(DecoderCli, AFailingOutputEndsTheRunWithOneLine)
{
    // The CSV text is made and written on a second thread: a failing write
    // there must still end the run with its own reason, whether it comes while
    // decoding (the 1.9 MB export of 20000 records takes two writes) or at the end.
    std::vector<std::string> bodies;
    for (int i = 0; i < 20000; ++i)
        bodies.push_back(KissDataFrame(BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(i)).bytes()));
    TempDir dir;
    dir.write("many.kss", KissStream(bodies));
    fs::copy_file(Data / "edge.kss", dir.path() / "edge.kss");
    struct Case {
        const char* input;
        const char* command; // after "cd DIR && "; DECODE stands for mardo-decode
        const char* message;
    };
    // /dev/full fails every write with "No space left on device", for both a large and a small
    // export. trap '' XFSZ ignores SIGXFSZ, so going past the ulimit -f size makes the write fail
    // with "File too large" instead of killing the process.
    const Case cases[] = {
        {"many.kss", "DECODE --max-records 0 --csv - many.kss >/dev/full",
         "could not write standard output: No space left on device"},
        {"edge.kss", "DECODE --max-records 0 --csv - edge.kss >/dev/full",
         "could not write standard output: No space left on device"},
        // Files of at most 256 kB.
        {"many.kss", "trap '' XFSZ; ulimit -f 512; DECODE --max-records 0 --csv out.csv many.kss",
         "could not write out.csv: File too large"},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        // DECODE is replaced with the quoted path of the built tool.
        command.replace(command.find("DECODE"), 6, ShellQuoted(MARDO_DECODE));
        // Runs in the folder inside a subshell, with standard error collected in the file "err"
        // for the check below.
        command = "cd " + ShellQuoted(dir.path().string()) + " && (" + command + ") 2>" + ShellQuoted(dir.file("err"));
        const int raw = std::system(command.c_str());
        // The tool must exit normally rather than be killed by a signal, and it must exit with
        // status 1.
        ASSERT_TRUE(WIFEXITED(raw)) << c.command;
        EXPECT_EQ(WEXITSTATUS(raw), 1) << c.command;
        EXPECT_EQ(ReadBytes(dir.file("err")), std::string("mardo-decode: ") + c.message + "\n") << c.command;
        // "err" is removed before listing, so the listing shows that no out.csv is left behind
        // after the failed write.
        fs::remove(dir.path() / "err");
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"edge.kss", "many.kss"})) << c.command;
    }
}

TEST(DecoderCli, StandardInputReadsBothFormats)
{
    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        const char* expected; // on standard output
        const char* summary;  // the start of the summary line
    };
    const Case cases[] = {
        {"edge.kss",
         {"--format", "kiss", "--csv", "-", "-"},
         "edge-T1OFK.expected.csv",
         "standard input: 7 records of T1OFK from 21 frames -> standard output"},
        {"satnogs-edge.csv",
         {"--format", "satnogs", "--csv", "-", "-"},
         "satnogs-edge-T1OFK.expected.csv",
         "standard input: 4 records of T1OFK from 11 lines"},
        // The log's count comes first: the KISS reader goes over the input twice.
        {"edge.kss",
         {"--format", "kiss", "--log", "--quiet", "--tlm", "2", "--tlm-out", "-", "-"},
         "edge-T1OFK-record2.expected.tlm",
         nullptr},
        {"satnogs-edge.csv",
         {"--format=satnogs", "--tlm=1", "--tlm-out=-", "-"},
         "satnogs-edge-T1OFK-record1.expected.tlm",
         "standard input: 4 records"},
    };
    // Each case runs twice: once with standard input fed through a pipe and once redirected from
    // the file, so reading cannot depend on seeking.
    for (const Case& c : cases)
        for (bool piped : {true, false}) {
            Workspace space;
            const std::string name = std::string(c.input) + (piped ? " through a pipe" : " as a file");
            const DecoderRun run =
                RunDecoder(space.dir.path(), c.arguments, {.standardInput = space.dir.file(c.input), .piped = piped});
            ASSERT_EQ(run.status, 0) << name << ": " << run.err;
            EXPECT_EQ(run.out, ReadBytes((Data / c.expected).string())) << name;
            if (c.summary)
                EXPECT_EQ(run.err.rfind(c.summary, 0), 0u) << name << ": " << run.err;
            else
                EXPECT_EQ(run.err, ReadBytes((Data / "edge.expected.log").string())) << name;
            // Every output goes to standard output, so the workspace still holds only the four
            // copied inputs.
            EXPECT_EQ(NamesIn(space.dir.path()),
                      (std::vector<std::string>{"edge.kss", "sample.kss", "satnogs-edge.csv", "satnogs-sample.csv"}))
                << name << ": nothing is written beside the inputs";
        }
}

TEST(DecoderCli, TheFormatComesFromTheExtensionOrTheFirstBytes)
{
    const std::string kiss = ReadBytes((Data / "edge.kss").string());
    const std::string satnogs = ReadBytes((Data / "satnogs-edge.csv").string());
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // Cutting everything before the first 0xC0 frame delimiter makes the bytes start with a frame,
    // so a .bin name is still recognised. The .kiss and .KISS names show the extension match
    // ignores case. The SatNOGS text is recognised by its first date line, even in a file with no
    // extension and with blank lines of either ending before it.
    const Case cases[] = {
        {"capture.kiss", kiss.substr(kiss.find('\xC0')), "edge-T1OFK.expected.csv"},
        {"capture.KISS", kiss.substr(kiss.find('\xC0')), "edge-T1OFK.expected.csv"},
        {"capture.bin", kiss.substr(kiss.find('\xC0')), "edge-T1OFK.expected.csv"},
        // The header line of the fixture is no date: it is left out here.
        {"export.txt", satnogs.substr(satnogs.find('\n') + 1), "satnogs-edge-T1OFK.expected.csv"},
        {"export", "\r\n\n" + satnogs.substr(satnogs.find('\n') + 1), "satnogs-edge-T1OFK.expected.csv"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(c.name, c.bytes);
        const DecoderRun run = RunDecoder(dir.path(), {"--quiet", "--csv", "-", c.name});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, ReadBytes((Data / c.expected).string())) << c.name;
    }

    TempDir dir;
    // notes.txt starts with a line that is no date, and late.bin has one byte before the KISS
    // data. Neither is recognised, so both end with status 2.
    dir.write("notes.txt", "Pass of 10 March\n2024-03-10 09:53:03|00\n");
    dir.write("late.bin", "x" + kiss);
    for (const char* name : {"notes.txt", "late.bin"}) {
        const DecoderRun run = RunDecoder(dir.path(), {name});
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err, "mardo-decode: cannot tell the format of '" + std::string(name) +
                               "' from its extension or its first bytes: give --format kiss or satnogs\n");
    }
    // --format still decides.
    const DecoderRun forced = RunDecoder(dir.path(), {"--quiet", "--format", "kiss", "--csv", "-", "late.bin"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, ReadBytes((Data / "edge-T1OFK.expected.csv").string()));
}

TEST(DecoderCli, OneSummaryLinePerInput)
{
    const std::string beacon = KissDataFrame(BeaconBuilder(112).put16(25, 7).bytes());
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // edge.kss has trailing bytes after its last frame end. They are reported on the same summary
    // line, never on a line of their own.
    const std::string edgeRest = "; 113 bytes after the last frame end, not decoded\n";
    const Case cases[] = {
        {{"edge.kss"}, "edge.kss: 7 records of T1OFK from 21 frames -> edge.csv" + edgeRest},
        {{"--satellite", "T8GBS", "edge.kss"}, "edge.kss: no records of T8GBS from 21 frames -> edge.csv" + edgeRest},
        {{"--csv", "a.csv", "--tlm", "2", "edge.kss"},
         "edge.kss: 7 records of T1OFK from 21 frames -> a.csv, edge.tlm" + edgeRest},
        {{"satnogs-edge.csv"},
         "satnogs-edge.csv: 4 records of T1OFK from 11 lines (2 copies of a frame decoded before left out) -> "
         "satnogs-edge-decoded.csv\n"},
        {{"stampless.kss"},
         "stampless.kss: 1 record of T1OFK from 1 frame -> stampless.csv; no time-stamp frame: the receive times are "
         "empty\n"},
        {{"--quiet", "edge.kss", "satnogs-edge.csv"}, ""},
    };
    for (const Case& c : cases) {
        Workspace space;
        // A single data frame between two delimiters, with no time-stamp frame. It gives the
        // singular "1 record ... 1 frame" wording and the note about empty receive times.
        space.dir.write("stampless.kss", F + beacon + F);
        const DecoderRun run = space.run(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(DecoderCli, OutputsOfOneRunNeverReplaceEachOther)
{
    Workspace space;
    fs::copy_file(Data / "edge.kss", space.dir.path() / "obs.A.kss");
    fs::copy_file(Samples / "sample.kss", space.dir.path() / "obs.B.kss");
    // obs.A.kss and obs.B.kss both get the default output obs.csv. The first writes it, the second
    // is refused with status 1, and the input after them still decodes.
    const DecoderRun run = space.run({"--quiet", "obs.A.kss", "obs.B.kss", "satnogs-edge.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mardo-decode: obs.B.kss is not decoded: its output obs.csv would replace the one written for "
                       "obs.A.kss\n");
    EXPECT_EQ(ReadBytes(space.dir.file("obs.csv")), ReadBytes((Data / "edge-T1OFK.expected.csv").string()));
    EXPECT_TRUE(fs::exists(space.dir.path() / "satnogs-edge-decoded.csv")) << "the inputs after it still decode";

    // One named output for several inputs: the first writes it, the second is refused.
    const DecoderRun twice = space.run({"--quiet", "--csv", "all.csv", "edge.kss", "sample.kss"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err,
              "mardo-decode: sample.kss is not decoded: its output all.csv would replace the one written for "
              "edge.kss\n");
    EXPECT_EQ(ReadBytes(space.dir.file("all.csv")), ReadBytes((Data / "edge-T1OFK.expected.csv").string()));

    // Standard output is no file: the texts follow each other.
    const DecoderRun piped = space.run({"--quiet", "--csv", "-", "edge.kss", "sample.kss"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadBytes((Data / "edge-T1OFK.expected.csv").string()) +
                             ReadBytes((Data / "sample-T1OFK.expected.csv").string()));
}

TEST(DecoderCli, ReadsTheExportForms)
{
    for (const ExportForm& form : ExportForms()) {
        TempDir dir;
        dir.write("export.csv", form.text);
        const DecoderRun run = RunDecoder(dir.path(), {"export.csv"});
        ASSERT_EQ(run.status, 0) << form.name << ": " << run.err;
        const std::string csv = ReadBytes(dir.file("export-decoded.csv"));
        std::vector<std::string> times;
        // Collects the first field of every row after the header, which is the receive time. The
        // walk relies on every row, the last included, ending in \r\n, so the final step lands
        // exactly on csv.size().
        for (std::size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2)
            times.push_back(csv.substr(at, csv.find(';', at) - at));
        EXPECT_EQ(times, form.receiveTimes) << form.name;
        // The note on skipped copies is absent at 0 and singular at 1. For example, 2 gives " (2
        // copies of a frame decoded before left out)".
        const std::string copies = form.copies == 0
                                       ? ""
                                       : " (" + std::to_string(form.copies) + (form.copies == 1 ? " copy" : " copies") +
                                             " of a frame decoded before left out)";
        const std::size_t records = form.receiveTimes.size();
        // Records are counted from the collected times, and the word "record" is singular only
        // when there is exactly one.
        EXPECT_EQ(run.err, "export.csv: " + std::to_string(records) + (records == 1 ? " record" : " records") +
                               " of T1OFK from " + std::to_string(form.lines) + " lines" + copies +
                               " -> export-decoded.csv\n")
            << form.name;
    }
}

TEST(DecoderCli, HelpAndVersion)
{
    TempDir dir;
    const DecoderRun help = RunDecoder(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // The usage line must open the help text; rfind with position 0 is a prefix test.
    EXPECT_EQ(help.out.rfind("Usage: mardo-decode [OPTIONS] INPUT...\n", 0), 0u);
    for (const char* option : {"--satellite", "--format", "--csv", "--tlm", "--tlm-out", "--max-records"})
        EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;

    const DecoderRun version = RunDecoder(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    // MARDO_VERSION is a string literal that joins the surrounding literals at compile time.
    EXPECT_EQ(version.out, "mardo-decode " MARDO_VERSION "\n");
}

} // namespace
