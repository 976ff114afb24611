// What mardo-decode does to whatever stands where an output goes: it writes
// into FIFOs and devices, follows links, keeps files that are not its own
// earlier outputs, keeps a replaced file's mode and owner, refuses what it
// cannot write, and never writes a file another run is writing. Each case
// checks what the user is told and what is left on disk.

#include "run_decoder.h"

#include "export/atomic_file.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// Folder of the expected outputs, fixed when the tests are built; expectedCsv reads from it.
const fs::path CliData = MARDO_CLI_DATA;

// The CSV that every successful case below must produce byte for byte, since each case decodes the
// same copy of sample.kss.
std::string expectedCsv()
{
    return ReadBytes((CliData / "sample-T1OFK.expected.csv").string());
}

// A FIFO with a reader ready before the run starts, so the run never waits
// for one; what the run wrote is read once it is over.
class FifoReader {
public:
    // The reader is opened first and without blocking, because a read-only open of a FIFO
    // otherwise waits for a writer. The writer then opens at once because a reader exists, and
    // F_SETFL 0 drops O_NONBLOCK so that drain's reads wait for data. A path that already exists
    // makes mkfifo fail and the constructor throw.
    explicit FifoReader(const std::string& path)
    {
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("no FIFO");
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // A writer of our own keeps the reader from seeing the end before the run has written.
        writer_ = ::open(path.c_str(), O_WRONLY);
        ::fcntl(reader_, F_SETFL, 0);
    }
    // writer_ is -1 once drain has closed it, so it is never closed twice.
    ~FifoReader()
    {
        ::close(reader_);
        if (writer_ >= 0)
            ::close(writer_);
    }
    // Copies are refused because two owners would close the same descriptors.
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Everything written into the FIFO (less than its buffer holds).
    std::string drain()
    {
        ::close(writer_);
        // With our own writer closed and the run over, read returns 0 and the loop below ends
        // instead of blocking.
        writer_ = -1;
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }

private:
    // Each descriptor keeps -1 only if its open failed.
    int reader_ = -1;
    int writer_ = -1;
};

// Uses lstat rather than stat, so a link or FIFO at the path is reported as itself and not as what
// it leads to.
struct stat statusOf(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Each Attack prepares one folder and runs the decoder once with its arguments. It then checks the
// exit status, the whole standard error and what is left in the folder.
TEST(OutputAttacks, WhatStandsWhereAnOutputGoesIsWrittenIntoFollowedKeptOrRefused)
{
    const std::string csv = expectedCsv();
    // Not shaped like the decoder's own CSV, so a file holding this counts as foreign and must be
    // kept.
    const std::string satnogs = "timestamp|frame|observer\r\n2022-02-17 10:00:00|C0FFEE|\r\n";
    // Starts with the decoder's own header line, so a file holding this counts as an earlier
    // output that may be replaced.
    const std::string earlier = CsvHeaderLine() + "2021-01-01 00:00:00;1;\r\n";
    // These live outside the table because a case's setup and its leaves check both capture them
    // by reference, and they must share the FIFO reader or the other run's writer across the run.
    std::shared_ptr<FifoReader> fifo;
    std::unique_ptr<AtomicFileWriter> otherRun;

    struct Attack {
        const char* name;
        std::function<void(const TempDir&)> setup; // the folder, beside pass.kss, before the run
        std::vector<std::string> arguments;
        int status;
        std::string says; // standard error, whole
        std::function<void(const TempDir&)> leaves;
    };
    const Attack attacks[] = {
        {"a FIFO is written into and stays a FIFO",
         [&](const TempDir& d) { fifo = std::make_shared<FifoReader>(d.file("out.csv")); },
         {"--csv", "out.csv", "pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> out.csv\n",
         [&](const TempDir& d) {
             // Drained only now: the run has ended, so everything it wrote is waiting in the
             // FIFO's buffer.
             EXPECT_EQ(fifo->drain(), csv);
             EXPECT_TRUE(S_ISFIFO(statusOf(d.file("out.csv")).st_mode));
             // Only the FIFO and the input remain, so no temporary file was left beside it.
             EXPECT_EQ(NamesIn(d.path()), (std::vector<std::string>{"out.csv", "pass.kss"}));
         }},
        {"a link is followed: its target is replaced, the link stays",
         [&](const TempDir& d) {
             d.write("t.csv", earlier);
             // A relative target, resolved within the folder: the run is given l.csv and must
             // write t.csv.
             fs::create_symlink("t.csv", d.path() / "l.csv");
         },
         {"--csv", "l.csv", "pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> l.csv\n",
         [&](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.path() / "l.csv"));
             EXPECT_EQ(fs::read_symlink(d.path() / "l.csv"), "t.csv");
             EXPECT_EQ(ReadBytes(d.file("t.csv")), csv);
             EXPECT_EQ(NamesIn(d.path()), (std::vector<std::string>{"l.csv", "pass.kss", "t.csv"}));
         }},
        {"a folder is refused",
         [](const TempDir& d) {
             // The folder holds a file so that the check below can show a refusal leaves its
             // contents alone.
             fs::create_directory(d.path() / "out.csv");
             d.write("out.csv/notes.txt", "kept");
         },
         {"--csv", "out.csv", "pass.kss"},
         1,
         "mardo-decode: out.csv is a folder\n",
         [](const TempDir& d) {
             EXPECT_EQ(NamesBelow(d.path()), (std::vector<std::string>{"out.csv", "out.csv/notes.txt", "pass.kss"}));
         }},
        {"a SatNOGS export of the input's name is kept",
         [&](const TempDir& d) { d.write("pass.csv", satnogs); },
         {"pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> pass-decoded.csv\n",
         [&](const TempDir& d) {
             // pass.csv is the default output name for pass.kss, as the earlier-output case shows,
             // so a foreign file there moves the output to pass-decoded.csv.
             EXPECT_EQ(ReadBytes(d.file("pass.csv")), satnogs);
             EXPECT_EQ(ReadBytes(d.file("pass-decoded.csv")), csv);
         }},
        {"so is a foreign file of the other name",
         [&](const TempDir& d) {
             d.write("pass.csv", satnogs);
             d.write("pass-decoded.csv", "my notes\n");
         },
         {"pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> pass-decoded-2.csv\n",
         [&](const TempDir& d) {
             // With both names taken by foreign files, the output goes to the numbered name
             // pass-decoded-2.csv.
             EXPECT_EQ(ReadBytes(d.file("pass.csv")), satnogs);
             EXPECT_EQ(ReadBytes(d.file("pass-decoded.csv")), "my notes\n");
             EXPECT_EQ(ReadBytes(d.file("pass-decoded-2.csv")), csv);
         }},
        {"a foreign file given as --csv is kept too",
         [&](const TempDir& d) { d.write("out.csv", satnogs); },
         {"--csv", "out.csv", "pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> out-decoded.csv\n",
         [&](const TempDir& d) {
             EXPECT_EQ(ReadBytes(d.file("out.csv")), satnogs);
             EXPECT_EQ(ReadBytes(d.file("out-decoded.csv")), csv);
         }},
        {"a foreign file in the TLM report's place is kept",
         [&](const TempDir& d) { d.write("pass.tlm", "a report of someone else's\r\n"); },
         {"--tlm", "1", "pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> pass-decoded.tlm\n",
         [&](const TempDir& d) {
             EXPECT_EQ(ReadBytes(d.file("pass.tlm")), "a report of someone else's\r\n");
             // Only the start of the report is compared; its body is not pinned here.
             EXPECT_TRUE(ReadBytes(d.file("pass-decoded.tlm")).starts_with(TlmHeading));
         }},
        {"an earlier output is replaced, keeping its mode and owner",
         [&](const TempDir& d) {
             d.write("pass.csv", earlier);
             ::chmod(d.file("pass.csv").c_str(), 0640);
             // Only root can give the file to another owner; 65534 is the same id that
             // RunDecoder's unprivileged runs use.
             if (RunningAsRoot()) {
                 ASSERT_EQ(::chown(d.file("pass.csv").c_str(), 65534, 65534), 0);
             }
         },
         {"pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> pass.csv\n",
         [&](const TempDir& d) {
             EXPECT_EQ(ReadBytes(d.file("pass.csv")), csv);
             const struct stat status = statusOf(d.file("pass.csv"));
             // Masking with 07777 drops the file-type bits and keeps the permission, setuid,
             // setgid and sticky bits.
             EXPECT_EQ(status.st_mode & 07777, 0640u);
             if (RunningAsRoot()) {
                 EXPECT_EQ(status.st_uid, 65534u) << "the owner is kept";
             }
             // No backup or temporary copy of the replaced file is left behind.
             EXPECT_EQ(NamesIn(d.path()), (std::vector<std::string>{"pass.csv", "pass.kss"}));
         }},
        {"an empty file is replaced",
         [](const TempDir& d) { d.write("pass.csv", ""); },
         {"pass.kss"},
         0,
         "pass.kss: 20 records of T1OFK from 120 frames -> pass.csv\n",
         [&](const TempDir& d) { EXPECT_EQ(ReadBytes(d.file("pass.csv")), csv); }},
        {"an output another run is writing is left to it",
         [&](const TempDir& d) {
             // Another writer holds same.csv uncommitted while the run starts; until it commits,
             // same.csv does not exist yet, as the first check below confirms.
             otherRun = std::make_unique<AtomicFileWriter>(d.file("same.csv"), std::string{}, CsvHeaderLine());
             otherRun->write("the other run's CSV");
         },
         {"--csv", "same.csv", "pass.kss"},
         1,
         "mardo-decode: same.csv is being written by another run\n",
         [&](const TempDir& d) {
             EXPECT_FALSE(fs::exists(d.path() / "same.csv"));
             // Committing after the refused run shows the other writer's content arrived
             // untouched. Resetting the writer must then leave no lock file behind.
             otherRun->commit();
             otherRun.reset();
             EXPECT_EQ(ReadBytes(d.file("same.csv")), "the other run's CSV");
             EXPECT_EQ(NamesIn(d.path()), (std::vector<std::string>{"pass.kss", "same.csv"})) << "no lock file left";
         }},
    };

    // SCOPED_TRACE adds the case name to any failure. Each case gets a fresh folder with the
    // sample copied in as pass.kss.
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        TempDir dir;
        fs::copy_file(Samples / "sample.kss", dir.path() / "pass.kss");
        attack.setup(dir);
        const DecoderRun run = RunDecoder(dir.path(), attack.arguments);
        EXPECT_EQ(run.status, attack.status);
        EXPECT_EQ(run.err, attack.says);
        attack.leaves(dir);
    }
}

// Device nodes made in a tmpfs of a mount namespace of the run's own, never
// in the real /dev: a character device is written into, a block device
// refused, and both stay what they were.
TEST(OutputAttacks, ADeviceIsWrittenIntoOrRefusedAndStaysADevice)
{
    // mknod and mount need root, so the test is skipped otherwise.
    if (!RunningAsRoot())
        GTEST_SKIP() << "device nodes need root";
    // space is the tmpfs mount point. report lies outside it, so the shell's output outlives the
    // namespace.
    TempDir space;
    TempDir report;
    // Any setup failure exits 77, which leads to the skip below. Each decoder run's standard error
    // goes into the report along with its output and is followed by its status. stat and ls then
    // show that both nodes are unchanged and nothing else was added.
    const std::string script = "mount -t tmpfs tmpfs " + ShellQuoted(space.path().string()) + " && cd " +
                               ShellQuoted(space.path().string()) + " && mknod null c 1 3 && mknod disk b 7 0 && cp " +
                               ShellQuoted((Samples / "sample.kss").string()) + " pass.kss || exit 77\n" +
                               ShellQuoted(MARDO_DECODE) + " --csv null pass.kss 2>&1; echo \"status $?\"\n" +
                               ShellQuoted(MARDO_DECODE) + " --csv disk pass.kss 2>&1; echo \"status $?\"\n" +
                               "stat -c '%n %F' null disk; ls -A\n";
    // A private mount namespace hides the tmpfs from the rest of the system and drops it when the
    // shell ends; unshare's own errors are discarded.
    const std::string command = "unshare -m --propagation private sh -c " + ShellQuoted(script) + " >" +
                                ShellQuoted(report.file("out")) + " 2>/dev/null";
    const int raw = std::system(command.c_str());
    // A nonzero status from setup's exit 77, or from a failing unshare, ends up here and is taken
    // as a machine that cannot host the test.
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
        GTEST_SKIP() << "no private mount namespace with device nodes here";
    EXPECT_EQ(ReadBytes(report.file("out")), "pass.kss: 20 records of T1OFK from 120 frames -> null\n"
                                             "status 0\n"
                                             "mardo-decode: could not write disk: it is a block device, not a file\n"
                                             "status 1\n"
                                             "null character special file\n"
                                             "disk block special file\n"
                                             "disk\nnull\npass.kss\n");
    // Seen from outside the namespace, the mount point is the plain empty folder again.
    EXPECT_EQ(NamesIn(space.path()), std::vector<std::string>{}) << "the tmpfs went with its namespace";
}

} // namespace
