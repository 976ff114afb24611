// Bad inputs and unwritable outputs through mardo-decode. Each row names what
// the user gets: the exit status, the exact lines on standard error and
// output, and the CSV written (the battery voltages of its records), or no
// new file at all. After every run no file that was there before has changed.

#include "run_decoder.h"

#include "tests/support/beacon_builder.h"
#include "tests/support/input_guard.h"
#include "tests/support/kiss_bytes.h"

#include <gtest/gtest.h>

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

#if defined(__SANITIZE_ADDRESS__)
#define MARDO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARDO_SANITIZED 1
#endif
#endif

namespace {

constexpr std::size_t FiftyMegabytes = std::size_t{50} << 20;

std::vector<std::uint8_t> beacon(int batteryVoltage)
{
    return BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(batteryVoltage)).bytes();
}

std::string kissBeacon(int batteryVoltage)
{
    return KissDataFrame(beacon(batteryVoltage));
}

// FEND, then each beacon followed by FEND.
std::string kissLog(int first, int last)
{
    std::vector<std::string> bodies;
    for (int v = first; v <= last; ++v)
        bodies.push_back(kissBeacon(v));
    return KissStream(bodies);
}

std::string satnogsLine(int batteryVoltage)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line = "2022-02-17 11:00:00|";
    for (std::uint8_t b : beacon(batteryVoltage)) {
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

std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(20220217);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Channel 0 of each record line of a CSV export.
std::vector<double> batteryVoltages(const std::string& csv)
{
    std::vector<double> values;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        const std::size_t first = line.find(';');
        values.push_back(std::stod(line.substr(first + 1, line.find(';', first + 1) - first - 1)));
    }
    return values;
}

std::vector<double> range(int first, int last, int step = 1)
{
    std::vector<double> values;
    for (int v = first; step > 0 ? v <= last : v >= last; v += step)
        values.push_back(v);
    return values;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Row {
    const char* name;
    std::function<void(const TempDir&)> setup; // makes the files the run starts from
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string out;
    std::string csv{};              // the one new file, or "" for none
    std::vector<double> voltages{}; // of its records, in order
    RunLimits limits{};
};

void write(const TempDir& dir, const char* name, const std::string& bytes)
{
    dir.write(name, bytes);
}

void makeFolder(const TempDir& dir, const char* name, fs::perms permissions = fs::perms::all)
{
    fs::create_directory(dir.path() / name);
    fs::permissions(dir.path() / name, permissions);
}

void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.setup(dir);
        const std::vector<std::string> before = namesIn(dir.path());
        InputGuard guard;
        guard.watch(dir.path());

        const DecoderRun run = RunDecoder(dir.path(), row.arguments, row.limits);

        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(guard.changed(), std::vector<std::string>{}) << "an input was changed";
        std::vector<std::string> after = before;
        if (!row.csv.empty()) {
            after.push_back(row.csv);
            std::sort(after.begin(), after.end());
            if (fs::exists(dir.path() / row.csv)) {
                EXPECT_EQ(batteryVoltages(ReadBytes(dir.file(row.csv))), row.voltages);
            }
        }
        EXPECT_EQ(namesIn(dir.path()), after) << "no other file, no temporary file left";

        // Let TempDir remove what the run was not allowed to touch.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST(BadInputs, CommandLineDecoderFailsCleanlyAndLosesNothing)
{
    const std::string F(1, Fend);
    const std::string oddName = "Pass 'one' \"two\"; $(touch pwned) Grüße";
    const std::vector<Row> rows = {
        {"an empty KISS log gives the header alone",
         [](const TempDir& d) { write(d, "empty.kss", ""); },
         {"empty.kss"},
         0,
         "",
         "empty.csv has been written\n",
         "empty.csv"},
        {"an empty SatNOGS export gives the header alone",
         [](const TempDir& d) { write(d, "empty.csv", ""); },
         {"empty.csv"},
         0,
         "",
         "empty-decoded.csv has been written\n",
         "empty-decoded.csv"},
        {"random bytes as a KISS log hold no beacon",
         [](const TempDir& d) { write(d, "noise.kss", randomBytes(1 << 16)); },
         {"noise.kss"},
         0,
         "",
         "noise.csv has been written\n",
         "noise.csv"},
        {"random bytes as a SatNOGS export hold no beacon",
         [](const TempDir& d) { write(d, "noise.csv", randomBytes(1 << 16)); },
         {"noise.csv"},
         0,
         "",
         "noise-decoded.csv has been written\n",
         "noise-decoded.csv"},
        {"a KISS log without FEND has no frame",
         [](const TempDir& d) { write(d, "plain.kss", kissBeacon(1) + kissBeacon(2)); },
         {"plain.kss"},
         0,
         "",
         "plain.csv has been written\n",
         "plain.csv"},
        {"a KISS log of FEND bytes only",
         [](const TempDir& d) { write(d, "fends.kss", std::string(4096, Fend)); },
         {"fends.kss"},
         0,
         "",
         "fends.csv has been written\n",
         "fends.csv"},
        {"a 300-byte frame is skipped, the beacons after it still decode",
         [F](const TempDir& d) {
             write(d, "long.kss", kissLog(1, 2) + std::string(300, '\x11') + F + kissBeacon(3) + F + kissBeacon(4) + F);
         },
         {"long.kss"},
         0,
         "",
         "long.csv has been written\n",
         "long.csv",
         {1, 2, 3, 4}},
        {"FESC as the last byte of the file",
         [](const TempDir& d) { write(d, "fesc.kss", kissLog(1, 2) + "\xDB"); },
         {"fesc.kss"},
         0,
         "",
         "fesc.csv has been written\n",
         "fesc.csv",
         {1, 2}},
        {"FESC closing the last frame makes it one byte too long",
         [F](const TempDir& d) { write(d, "fesc.kss", kissLog(1, 1) + kissBeacon(2) + "\xDB" + F); },
         {"fesc.kss"},
         0,
         "",
         "fesc.csv has been written\n",
         "fesc.csv",
         {1}},
        {"a 50 MB KISS log of one line without line end",
         [](const TempDir& d) { write(d, "huge.kss", std::string(FiftyMegabytes, 'A')); },
         {"huge.kss"},
         0,
         "",
         "huge.csv has been written\n",
         "huge.csv"},
        {"a 50 MB SatNOGS export of one line without line end",
         [](const TempDir& d) { write(d, "huge.csv", "2022-02-17 11:00:00|" + std::string(FiftyMegabytes, 'A')); },
         {"huge.csv"},
         0,
         "",
         "huge-decoded.csv has been written\n",
         "huge-decoded.csv"},
        {"a line of 10,000 hex digits among good lines",
         [](const TempDir& d) {
             write(d, "long.csv",
                   satnogsLine(1) + "\r\n2022-02-17 11:00:00|" + std::string(10000, 'C') + "\r\n" + satnogsLine(2));
         },
         {"long.csv"},
         0,
         "",
         "long-decoded.csv has been written\n",
         "long-decoded.csv",
         {2, 1}},
        {"non-hex characters among good lines",
         [](const TempDir& d) {
             write(d, "text.csv",
                   satnogsExport(1, 1) + "2022-02-17 11:00:00|no frame; \xC4\xD6\xDC $(x) \"'\r\n" +
                       "time,frame\r\n\x01\x02\x03\r\n" + satnogsExport(2, 2));
         },
         {"text.csv"},
         0,
         "",
         "text-decoded.csv has been written\n",
         "text-decoded.csv",
         {2, 1}},
        {"a folder given as KISS log",
         [](const TempDir& d) { makeFolder(d, "pass.kss"); },
         {"pass.kss"},
         1,
         "mardo-decode: could not read pass.kss: Is a directory\n",
         ""},
        {"a folder given as SatNOGS export",
         [](const TempDir& d) { makeFolder(d, "pass.csv"); },
         {"pass.csv"},
         1,
         "mardo-decode: could not read pass.csv: Is a directory\n",
         ""},
        {"a path with blanks, quotes, ;, $(...) and non-ASCII letters",
         [oddName](const TempDir& d) { write(d, (oddName + ".kss").c_str(), kissLog(1, 2)); },
         {oddName + ".kss"},
         0,
         "",
         oddName + ".csv has been written\n",
         oddName + ".csv",
         {1, 2}},
        {"an output path under a regular file",
         [](const TempDir& d) { write(d, "pass.kss", kissLog(1, 2)); },
         {"--csv", "pass.kss/out.csv", "pass.kss"},
         1,
         "mardo-decode: could not write pass.kss/out.csv: Not a directory\n",
         ""},
        {"the input as CSV output, spelled another way",
         [](const TempDir& d) { write(d, "pass.kss", kissLog(1, 2)); },
         {"--csv", "./pass.kss", "pass.kss"},
         1,
         "mardo-decode: could not write ./pass.kss: it is an input file\n",
         ""},
        {"the input as CSV output, through a symbolic link",
         [](const TempDir& d) {
             write(d, "pass.kss", kissLog(1, 2));
             fs::create_symlink("pass.kss", d.path() / "link.csv");
         },
         {"--csv", "link.csv", "pass.kss"},
         1,
         "mardo-decode: could not write link.csv: it is an input file\n",
         ""},
        {"the input as CSV output, through a hard link",
         [](const TempDir& d) {
             write(d, "pass.kss", kissLog(1, 2));
             fs::create_hard_link(d.path() / "pass.kss", d.path() / "same.csv");
         },
         {"--csv", "same.csv", "pass.kss"},
         1,
         "mardo-decode: could not write same.csv: it is an input file\n",
         ""},
        {"the input as TLM output: the CSV is written, the report refused",
         [](const TempDir& d) { write(d, "pass.kss", kissLog(1, 2)); },
         {"--csv", "pass.txt", "--tlm", "1", "--tlm-out", "pass.kss", "pass.kss"},
         1,
         "mardo-decode: could not write pass.kss: it is an input file\n",
         "",
         "pass.txt",
         {1, 2}},
        {"5,000 beacons in a KISS log: 1000 records, the rest named",
         [](const TempDir& d) { write(d, "many.kss", kissLog(1, 5000)); },
         {"many.kss"},
         0,
         "mardo-decode: many.kss: 4000 more beacons of T1OFK left out by --max-records 1000\n",
         "many.csv has been written\n",
         "many.csv",
         range(1, 1000)},
        {"5,000 beacons in a SatNOGS export: the last 1000, the rest named",
         [](const TempDir& d) { write(d, "many.csv", satnogsExport(1, 5000)); },
         {"many.csv"},
         0,
         "mardo-decode: many.csv: 4000 more beacons of T1OFK left out by --max-records 1000\n",
         "many-decoded.csv has been written\n",
         "many-decoded.csv",
         range(5000, 4001, -1)},
        {"a full disk keeps the previous export whole",
         [](const TempDir& d) {
             write(d, "pass.kss", kissLog(1, 200));
             write(d, "pass.csv", "the export of yesterday\r\n");
         },
         {"pass.kss"},
         1,
         "mardo-decode: could not write pass.csv: File too large\n",
         "",
         "",
         {},
         RunLimits{.fileSizeBlocks = 4}},
    };
    runRows(rows);
}

TEST(BadInputs, CommandLineDecoderWithoutPermission)
{
    if (!CanRunUnprivileged())
        GTEST_SKIP() << "running as root without setpriv: file permissions do not bite";
    const RunLimits unprivileged{.unprivileged = true};
    const std::vector<Row> rows = {
        {"an input without read permission",
         [](const TempDir& d) {
             write(d, "locked.kss", kissLog(1, 2));
             fs::permissions(d.path() / "locked.kss", fs::perms::none);
         },
         {"locked.kss"},
         1,
         "mardo-decode: could not read locked.kss: Permission denied\n",
         "",
         "",
         {},
         unprivileged},
        {"an output folder without write permission",
         [](const TempDir& d) {
             write(d, "pass.kss", kissLog(1, 2));
             makeFolder(d, "out",
                        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
         },
         {"--csv", "out/pass.csv", "pass.kss"},
         1,
         "mardo-decode: could not write out/pass.csv: Permission denied\n",
         "",
         "",
         {},
         unprivileged},
        {"an input in a folder without write permission, its export beside it",
         [](const TempDir& d) {
             makeFolder(d, "pass");
             write(d, "pass/pass.kss", kissLog(1, 2));
             write(d, "pass/pass.csv", "the export of yesterday\r\n");
             fs::permissions(d.path() / "pass",
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         {"pass/pass.kss"},
         1,
         "mardo-decode: could not write pass/pass.csv: Permission denied\n",
         "",
         "",
         {},
         unprivileged},
    };
    runRows(rows);
}

TEST(BadInputs, CommandLineDecoderShortOfMemory)
{
#ifdef MARDO_SANITIZED
    GTEST_SKIP() << "a sanitizer build cannot run with a small address space";
#endif
    // Far less memory than the 50 MB inputs: the KISS reader streams, the
    // SatNOGS reader holds the whole file and says that it cannot.
    const RunLimits small{.memoryKiB = 40 * 1024};
    const std::vector<Row> rows = {
        {"a 50 MB KISS log is read in pieces",
         [](const TempDir& d) { write(d, "huge.kss", kissLog(1, 2) + std::string(FiftyMegabytes, 'A')); },
         {"huge.kss"},
         0,
         "",
         "huge.csv has been written\n",
         "huge.csv",
         {1, 2},
         small},
        {"a 50 MB SatNOGS export does not fit",
         [](const TempDir& d) { write(d, "huge.csv", satnogsExport(1, 2) + std::string(FiftyMegabytes, 'A')); },
         {"huge.csv"},
         1,
         "mardo-decode: could not read huge.csv: too large to hold in memory\n",
         "",
         "",
         {},
         small},
        {"8 MB of line ends leave no room for the list of lines",
         [](const TempDir& d) { write(d, "blank.csv", std::string(std::size_t{8} << 20, '\n')); },
         {"blank.csv"},
         1,
         "mardo-decode: could not read blank.csv: too large to hold in memory\n",
         "",
         "",
         {},
         small},
    };
    runRows(rows);
}

} // namespace
