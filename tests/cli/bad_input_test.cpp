// Bad inputs and unwritable outputs through mardo-decode. Each row names what
// the user gets: the exit status, the exact lines on standard error and
// output, and the CSV written (the battery voltages of its records), or no
// new file at all. After every run no file that was there before has changed.

#include "run_decoder.h"

#include "export/csv_export.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/input_guard.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MARDO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MARDO_SANITIZED 1
#endif
#endif

namespace {

// 50 MiB, 50 << 20 = 52,428,800 bytes; the inputs of this size must be far larger than the data
// room of the runs short of memory.
constexpr std::size_t FiftyMegabytes = std::size_t{50} << 20;

std::vector<std::uint8_t> beacon(int batteryVoltage)
{
    // The voltage is cast to 16 bits before put16, so it must stay within 0 to 65535; the rows use
    // 1 to 5000.
    return BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(batteryVoltage)).bytes();
}

std::string kissBeacon(int batteryVoltage)
{
    // One frame's body without delimiters; kissLog and the rows add the FEND bytes around it
    // themselves.
    return KissDataFrame(beacon(batteryVoltage));
}

// FEND, then each beacon followed by FEND.
std::string kissLog(int first, int last)
{
    // Beacons first to last inclusive, so kissLog(1, 2) holds the voltages 1 and 2 in that order.
    std::vector<std::string> bodies;
    for (int v = first; v <= last; ++v)
        bodies.push_back(kissBeacon(v));
    return KissStream(bodies);
}

std::string satnogsLine(int batteryVoltage)
{
    // Upper-case digits, indexed by a nibble from 0 to 15.
    static constexpr char digits[] = "0123456789ABCDEF";
    // Every line starts with the same time and a '|', and the beacon's bytes follow as hex.
    std::string line = "2022-02-17 11:00:00|";
    for (std::uint8_t b : beacon(batteryVoltage)) {
        // High nibble first, so a byte 0x3A becomes '3' (0x3A >> 4 = 3) then 'A' (0x3A & 0x0F =
        // 10).
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line;
}

std::string satnogsExport(int first, int last)
{
    std::string text;
    for (int v = first; v <= last; ++v)
        text += satnogsLine(v) + "\r\n";
    return text;
}

// Channel 0 of each record line of a CSV export.
std::vector<double> batteryVoltages(const std::string& csv)
{
    std::vector<double> values;
    std::istringstream lines(csv);
    std::string line;
    // The first line is the header and holds no voltage, so it is read and dropped.
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        // The first ';' ends the time column, and channel 0 runs from there to the next ';'.
        const std::size_t first = line.find(';');
        // For "t;3;4" the first ';' is at 1 and the next at 3, so substr(2, 1) gives "3", that is
        // 3.0.
        values.push_back(std::stod(line.substr(first + 1, line.find(';', first + 1) - first - 1)));
    }
    return values;
}

std::vector<double> range(int first, int last, int step = 1)
{
    std::vector<double> values;
    // A positive step counts up and a negative one counts down, both including last; range(5000,
    // 4001, -1) gives 1000 values, 5000 first.
    for (int v = first; step > 0 ? v <= last : v >= last; v += step)
        values.push_back(v);
    return values;
}

// What the user gets from one run.
struct Outcome {
    // The exit status of mardo-decode.
    int status;
    std::string err;
    std::string out;
    std::string csv;              // the one new file, or "" for none
    std::vector<double> voltages; // of its records, in order
};

// Success: the CSV; err for a note on standard error. The rows run with
// --quiet: the summary line has tests of its own.
Outcome written(const std::string& csv, std::vector<double> voltages = {}, const std::string& err = "")
{
    // Standard output stays empty because every row runs with --quiet.
    return {0, err, "", csv, std::move(voltages)};
}

// Failure: status 1, one line on standard error, no new file.
Outcome failed(const std::string& message)
{
    // A failure is exit status 1 and a single line, prefixed with the program's name and ended by
    // a line end.
    return {1, "mardo-decode: " + message + "\n", "", "", {}};
}

using Setup = std::function<void(const TempDir&)>;

Setup file(const std::string& name, const std::string& bytes)
{
    // Name and bytes are captured by value, since the Setup runs after the row's temporaries are
    // gone.
    return [=](const TempDir& dir) { dir.write(name, bytes); };
}

// A folder, and in it the files of then.
Setup folder(const std::string& name, fs::perms permissions = fs::perms::all, const Setup& then = {})
{
    // The permissions are set only after then has made its files, so a read-only folder can still
    // be given contents.
    return [=](const TempDir& dir) {
        fs::create_directory(dir.path() / name);
        if (then)
            then(dir);
        fs::permissions(dir.path() / name, permissions);
    };
}

// A named pipe; a writer is started by RunLimits::background.
Setup fifo(const std::string& name)
{
    // 0600 lets only the owner read and write the pipe; a failed mkfifo stops this row's setup.
    return [=](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0); };
}

// For rows that need no file at all, such as those reading standard input or a TCP peer.
const Setup nothing = [](const TempDir&) {};

Setup both(const Setup& first, const Setup& second)
{
    // First runs before second, so a hard link can be made to a file that first has just written.
    return [=](const TempDir& dir) {
        first(dir);
        second(dir);
    };
}

// Read and search for everyone but write for no one: the files inside can be opened, and nothing
// can be created or removed.
constexpr fs::perms ReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

struct Row {
    const char* name;
    Setup setup; // makes the files the run starts from
    std::vector<std::string> arguments;
    Outcome expected;
    // Empty by default, so the run gets no special input, memory or privilege limits.
    RunLimits limits{};
};

void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh folder, so no row sees the files of another.
        TempDir dir;
        row.setup(dir);
        // The names as they are before the run; after the run the listing must be these plus the
        // expected CSV, if any.
        const std::vector<std::string> before = NamesBelow(dir.path());
        // The guard watches everything in the folder so that a changed input fails the row, even
        // in rows whose run fails.
        InputGuard guard;
        guard.watch(dir.path());

        std::vector<std::string> arguments = row.arguments;
        // --quiet comes first, so no row has to match the summary line.
        arguments.insert(arguments.begin(), "--quiet");
        const DecoderRun run = RunDecoder(dir.path(), arguments, row.limits);

        // Status, standard error and standard output must all match exactly.
        const Outcome& expected = row.expected;
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(run.err, expected.err);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(guard.changed(), std::vector<std::string>{}) << "an input was changed";
        // The expected listing is the old one plus the one new CSV, sorted again so the new name
        // sits where NamesBelow lists it.
        std::vector<std::string> after = before;
        if (!expected.csv.empty()) {
            after.push_back(expected.csv);
            std::sort(after.begin(), after.end());
            // Voltages are read only if the CSV exists; a missing file is caught by the listing
            // check below.
            if (fs::exists(dir.path() / expected.csv)) {
                EXPECT_EQ(batteryVoltages(ReadBytes(dir.file(expected.csv))), expected.voltages);
            }
        }
        // A leftover temporary file or a second output also fails this comparison.
        EXPECT_EQ(NamesBelow(dir.path()), after) << "no other file, no temporary file left";

        // Let TempDir remove what the run was not allowed to touch.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

// clang-format off
TEST(BadInputs, CommandLineDecoderFailsCleanlyAndLosesNothing)
{
    // Shell characters and non-ASCII letters in a name must reach the program unchanged and show
    // up in the derived output name.
    const std::string odd = "Pass 'one' \"two\"; $(touch pwned) Grüße";
    // The time column with its '|' separator, used to build lines whose frame part is bad.
    const std::string time = "2022-02-17 11:00:00|";
    // The note expected when 5000 beacons meet the limit of 1000 records: 5000 - 1000 = 4000 are
    // named as left out.
    const std::string ignored = "4000 more beacons of T1OFK left out by --max-records 1000\n";
    const std::vector<Row> rows = {
        {"an empty KISS log gives the header alone",
         file("empty.kss", ""), {"empty.kss"}, written("empty.csv")},
        {"an empty SatNOGS export gives the header alone",
         file("empty.csv", ""), {"empty.csv"}, written("empty-decoded.csv")},
        {"random bytes as a KISS log hold no beacon",
         file("noise.kss", RandomBytes(1 << 16)), {"noise.kss"}, written("noise.csv")},
        {"random bytes as a SatNOGS export hold no beacon",
         file("noise.csv", RandomBytes(1 << 16)), {"noise.csv"}, written("noise-decoded.csv")},
        {"a KISS log without FEND has no frame",
         file("plain.kss", kissBeacon(1) + kissBeacon(2)), {"plain.kss"}, written("plain.csv")},
        {"a KISS log of FEND bytes only",
         file("fends.kss", std::string(4096, Fend)), {"fends.kss"}, written("fends.csv")},
        {"a 300-byte frame is skipped, the beacons after it still decode",
         file("long.kss", kissLog(1, 2) + std::string(300, '\x11') + F + kissBeacon(3) + F + kissBeacon(4) + F),
         {"long.kss"}, written("long.csv", {1, 2, 3, 4})},
        {"FESC as the last byte of the file",
         file("fesc.kss", kissLog(1, 2) + "\xDB"), {"fesc.kss"}, written("fesc.csv", {1, 2})},
        {"FESC closing the last frame makes it one byte too long",
         file("fesc.kss", kissLog(1, 1) + kissBeacon(2) + "\xDB" + F), {"fesc.kss"}, written("fesc.csv", {1})},
        {"a 50 MB KISS log of one line without line end",
         [](const TempDir& d) { d.write("huge.kss", std::string(FiftyMegabytes, 'A')); },
         {"huge.kss"}, written("huge.csv")},
        {"a 50 MB SatNOGS export of one line without line end",
         [time](const TempDir& d) { d.write("huge.csv", time + std::string(FiftyMegabytes, 'A')); },
         {"huge.csv"}, written("huge-decoded.csv")},
        {"a line of 10,000 hex digits among good lines",
         file("long.csv", satnogsExport(1, 1) + time + std::string(10000, 'C') + "\r\n" + satnogsExport(2, 2)),
         {"long.csv"}, written("long-decoded.csv", {2, 1})},
        {"non-hex characters among good lines",
         file("text.csv", satnogsExport(1, 1) + time + "no frame; \xC4\xD6\xDC $(x) \"'\r\n" +
                              "time,frame\r\n\x01\x02\x03\r\n" + satnogsExport(2, 2)),
         {"text.csv"}, written("text-decoded.csv", {2, 1})},
        {"a folder given as KISS log",
         folder("pass.kss"), {"pass.kss"}, failed("pass.kss is a folder")},
        {"a folder given as SatNOGS export",
         folder("pass.csv"), {"pass.csv"}, failed("pass.csv is a folder")},
        {"a path with blanks, quotes, ;, $(...) and non-ASCII letters",
         file(odd + ".kss", kissLog(1, 2)), {odd + ".kss"}, written(odd + ".csv", {1, 2})},
        {"an output path under a regular file",
         file("pass.kss", kissLog(1, 2)), {"--csv", "pass.kss/out.csv", "pass.kss"},
         failed("could not write pass.kss/out.csv: Not a directory")},
        {"the input as CSV output, spelled another way",
         file("pass.kss", kissLog(1, 2)), {"--csv", "./pass.kss", "pass.kss"},
         failed("could not write ./pass.kss: it is an input file")},
        {"the input as CSV output, through a symbolic link",
         both(file("pass.kss", kissLog(1, 2)),
              [](const TempDir& d) { fs::create_symlink("pass.kss", d.path() / "link.csv"); }),
         {"--csv", "link.csv", "pass.kss"}, failed("could not write link.csv: it is an input file")},
        {"the input as CSV output, through a hard link",
         both(file("pass.kss", kissLog(1, 2)),
              [](const TempDir& d) { fs::create_hard_link(d.path() / "pass.kss", d.path() / "same.csv"); }),
         {"--csv", "same.csv", "pass.kss"}, failed("could not write same.csv: it is an input file")},
        {"the input as TLM output: the CSV is written and named, the report refused",
         file("pass.kss", kissLog(1, 2)), {"--csv", "pass.txt", "--tlm", "1", "--tlm-out", "pass.kss", "pass.kss"},
         {1, "mardo-decode: could not write pass.kss: it is an input file\n", "", "pass.txt", {1, 2}}},
        {"5,000 beacons in a KISS log: 1000 records, the rest named",
         file("many.kss", kissLog(1, 5000)), {"many.kss"},
         written("many.csv", range(1, 1000), "mardo-decode: many.kss: " + ignored)},
        {"5,000 beacons in a SatNOGS export: the last 1000, the rest named",
         file("many.csv", satnogsExport(1, 5000)), {"many.csv"},
         written("many-decoded.csv", range(5000, 4001, -1), "mardo-decode: many.csv: " + ignored)},
        {"a full disk keeps the previous export whole",
         both(file("pass.kss", kissLog(1, 200)), file("pass.csv", CsvHeaderLine() + "the export of yesterday;\r\n")), {"pass.kss"},
         failed("could not write pass.csv: File too large"), RunLimits{.fileSizeBlocks = 4}},
    };
    // Each row runs in its own folder and is traced by its name.
    runRows(rows);
}

// Inputs that are no plain files: each is opened once and read once, and
// every failure is a message and an exit status.
TEST(BadInputs, PipesFoldersAndOddNamesAsInputs)
{
    // The message for input whose format can be known neither from the name '/dev/stdin' nor from
    // its first bytes.
    const std::string unknown = "cannot tell the format of '/dev/stdin' from its extension or its first bytes: "
                                "give --format kiss or satnogs";
    // The run's standard input is the named file in the row's folder.
    const auto piped = [](const char* source) { return RunLimits{.standardInput = source}; };
    // A background shell copies pass.src into the FIFO, which is what lets the decoder's open of
    // the FIFO return.
    const auto fedBy = [](const char* fifo) { return RunLimits{.background = std::string("cat pass.src >") + fifo}; };
    // The decoder starts without a standard input descriptor, so reading '-' fails with a bad
    // descriptor.
    const RunLimits closed{.noStandardInput = true};
    const std::vector<Row> rows = {
        {"a pipe as input, known by its first bytes",
         file("pass.src", kissLog(1, 3)), {"--csv", "out.csv", "/dev/stdin"}, written("out.csv", {1, 2, 3}),
         piped("pass.src")},
        {"a SatNOGS export through a pipe",
         file("pass.src", satnogsExport(1, 3)), {"--csv", "out.csv", "/dev/stdin"}, written("out.csv", {3, 2, 1}),
         piped("pass.src")},
        {"a pipe of neither kind",
         file("pass.src", "hello\n"), {"--csv", "out.csv", "/dev/stdin"}, {2, "mardo-decode: " + unknown + "\n", "", "", {}},
         piped("pass.src")},
        {"a FIFO without extension",
         both(file("pass.src", kissLog(1, 3)), fifo("pass")), {"--csv", "out.csv", "pass"},
         written("out.csv", {1, 2, 3}), fedBy("pass")},
        {"a FIFO named as a KISS log",
         both(file("pass.src", kissLog(1, 3)), fifo("pass.kss")), {"--csv", "out.csv", "pass.kss"},
         written("out.csv", {1, 2, 3}), fedBy("pass.kss")},
        {"a SatNOGS export through a FIFO",
         both(file("pass.src", satnogsExport(1, 3)), fifo("pass.csv")), {"--csv", "out.csv", "pass.csv"},
         written("out.csv", {3, 2, 1}), fedBy("pass.csv")},
        {"standard input closed, as a KISS log",
         nothing, {"--format", "kiss", "--csv", "out.csv", "-"},
         failed("could not read standard input: Bad file descriptor"), closed},
        {"standard input closed, as a SatNOGS export",
         nothing, {"--format", "satnogs", "--csv", "out.csv", "-"},
         failed("could not read standard input: Bad file descriptor"), closed},
        {"a folder as input", folder("pass"), {"pass"}, failed("pass is a folder")},
        {"a folder as CSV output",
         both(file("pass.kss", kissLog(1, 2)), folder("out")), {"--csv", "out/", "pass.kss"}, failed("out/ is a folder")},
        {"a folder as CSV output, without the slash",
         both(file("pass.kss", kissLog(1, 2)), folder("out")), {"--csv", "out", "pass.kss"}, failed("out is a folder")},
        {"standard output as the recording of live reception",
         nothing, {"--kiss-tcp", "127.0.0.1:8001", "--record", "-"},
         {2, "mardo-decode: --record -: the recording needs a file\n", "", "", {}}},
    };
    // The rows share one set of checks; the two cases below need checks of their own.
    runRows(rows);

    // A later input deleted while an earlier one decodes: the writer of the
    // first input, a FIFO, deletes the second once the decoder has opened it.
    {
        TempDir dir;
        dir.write("first.src", kissLog(1, 2));
        dir.write("later", kissLog(3, 4));
        fifo("first.kss")(dir);
        // Opening fd 3 on the FIFO blocks until the decoder opens first.kss; only then is later
        // removed, before the decoder ever reaches it, and the beacons follow through the FIFO.
        const DecoderRun run = RunDecoder(
            dir.path(), {"--quiet", "first.kss", "later"},
            RunLimits{.background = "exec 3>first.kss; rm later; cat first.src >&3"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "mardo-decode: could not read later: No such file or directory\n");
        // The first input's CSV is still complete, even though the run as a whole fails with
        // status 1.
        EXPECT_EQ(batteryVoltages(ReadBytes(dir.file("first.csv"))), (std::vector<double>{1, 2}));
        EXPECT_FALSE(fs::exists(dir.path() / "later.csv"));
    }
    // A line end in a name would split the summary line: written escaped.
    {
        TempDir dir;
        // The line end is part of the file's name.
        dir.write("a\nb.kss", kissLog(1, 2));
        // Without --quiet, so the summary line is on standard error.
        const DecoderRun run = RunDecoder(dir.path(), {"a\nb.kss"});
        EXPECT_EQ(run.status, 0);
        // rfind with position 0 tests for a prefix: the summary must start with the name in
        // escaped form and name the escaped CSV file.
        EXPECT_EQ(run.err.rfind("'a'$'\\n''b.kss': 2 records of T1OFK from 2 frames -> 'a'$'\\n''b.csv'", 0), 0u)
            << run.err;
        // Exactly one line end: the name's own line end must not split the summary.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(BadInputs, CommandLineDecoderWithoutPermission)
{
    // Without a way to drop privileges, permission bits do not stop the run and these rows cannot
    // fail as expected.
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "running as root without setpriv: file permissions do not bite";
    // Each row runs as an unprivileged user, so the permission bits apply.
    const RunLimits unprivileged{.unprivileged = true};
    // An earlier export that the failed run must leave exactly as it was.
    const std::string yesterday = CsvHeaderLine() + "the export of yesterday;\r\n";
    const std::vector<Row> rows = {
        {"an input without read permission",
         both(file("locked.kss", kissLog(1, 2)),
              [](const TempDir& d) { fs::permissions(d.path() / "locked.kss", fs::perms::none); }),
         {"locked.kss"}, failed("could not read locked.kss: Permission denied"), unprivileged},
        {"an output folder without write permission",
         both(file("pass.kss", kissLog(1, 2)), folder("out", ReadOnlyFolder)), {"--csv", "out/pass.csv", "pass.kss"},
         failed("could not write out/pass.csv: Permission denied"), unprivileged},
        {"an input in a folder without write permission, with an export of its own beside it",
         folder("pass", ReadOnlyFolder, both(file("pass/pass.kss", kissLog(1, 2)), file("pass/pass.csv", yesterday))),
         {"pass/pass.kss"}, failed("could not write pass/pass.csv: Permission denied"), unprivileged},
    };
    // runRows gives the folders write permission again afterwards, so TempDir can remove them.
    runRows(rows);
}

// Room for data above the program's footprint in the runs short of memory.
constexpr int DataRoomKiB = 18 * 1024;
// 18 MiB of data room, doubled to 36 MiB, is still below the 50 MiB inputs, so no input fits in
// memory whole.
static_assert(std::size_t{DataRoomKiB} * 1024 * 2 < FiftyMegabytes, "the data room must be far below the inputs");

// The smallest address space (ulimit -v, to 256 KiB) in which mardo-decode
// decodes a log of two beacons: its footprint before any data of size.
int SmallestAddressSpaceKiB()
{
    // A log of two beacons, the least the decoder can be given while still doing real work.
    TempDir dir;
    dir.write("small.kss", kissLog(1, 2));
    // The CSV goes to standard output, so a run leaves no file that would change the next attempt.
    const auto decodes = [&](int kib) {
        return RunDecoder(dir.path(), {"--quiet", "--csv", "-", "small.kss"}, RunLimits{.memoryKiB = kib}).status == 0;
    };
    // The search keeps the invariant that fails is a limit known to fail and works one known to
    // succeed; 1024 KiB and 1 GiB are checked first.
    int fails = 1024;
    int works = 1024 * 1024;
    EXPECT_TRUE(decodes(works)) << "mardo-decode does not run in 1 GB";
    EXPECT_FALSE(decodes(fails));
    // Halving a gap of about 1 GiB down to 256 KiB or less takes about twelve runs.
    while (works - fails > 256) {
        // Always strictly between the two bounds, so each run narrows the gap.
        const int middle = fails + (works - fails) / 2;
        (decodes(middle) ? works : fails) = middle;
    }
    // The smallest limit tried that still decoded, at most 256 KiB above the true minimum.
    return works;
}

TEST(BadInputs, CommandLineDecoderShortOfMemory)
{
#ifdef MARDO_SANITIZED
    // A sanitizer build cannot run in a small address space, so the test is skipped there.
    GTEST_SKIP() << "a sanitizer build cannot run with a small address space";
#endif
    // Far less memory than the 50 MB inputs: both readers take the file in
    // pieces, and a SatNOGS line longer than the memory is skipped while read.
    // The limit is the program's own footprint (its code and the libraries it
    // maps, which grow with what it links) plus room for data that is far
    // less than any of the inputs.
    const RunLimits small{.memoryKiB = SmallestAddressSpaceKiB() + DataRoomKiB};
    // Each row must decode only its good beacons within the footprint plus 18 MiB.
    const std::vector<Row> rows = {
        {"a 50 MB KISS log is read in pieces",
         [](const TempDir& d) { d.write("huge.kss", kissLog(1, 2) + std::string(FiftyMegabytes, 'A')); },
         {"huge.kss"}, written("huge.csv", {1, 2}), small},
        {"a 50 MB SatNOGS export of short lines is read in pieces",
         [](const TempDir& d) {
             // Short lines whose part after '|' is a decimal counter, not a beacon, repeated until
             // they reach 50 MiB.
             std::string lines;
             // The loop stops at the first length of 50 MiB or more, so the file ends up a little
             // longer.
             while (lines.size() < FiftyMegabytes)
                 lines += "2022-02-17 11:00:00|" + std::to_string(lines.size()) + "\r\n";
             // One good beacon before the filler and one after, then 1 MiB of bare line ends, so
             // both beacons must survive the pieces between them.
             d.write("many.csv", satnogsExport(1, 1) + lines + satnogsExport(2, 2) + std::string(1 << 20, '\n'));
         },
         {"many.csv"}, written("many-decoded.csv", {2, 1}), small},
        {"a SatNOGS line of 50 MB is skipped",
         [](const TempDir& d) { d.write("huge.csv", satnogsExport(1, 2) + std::string(FiftyMegabytes, 'A')); },
         {"huge.csv"}, written("huge-decoded.csv", {2, 1}), small},
    };
    // Uses the shared checks, so the memory limit changes only the run, not what is expected of
    // it.
    runRows(rows);
}
// clang-format on

} // namespace
