/*
 * Tests of writing a file whole or not at all. AtomicFileWriter and WriteFileAtomically write into
 * a temporary file beside the target, holding a lock file while they do. Only commit puts the
 * result in the target's place. A writer dropped without commit leaves the old file, and
 * RemovePendingFiles clears every write still open. Failures throw FileError naming the target and
 * the reason, and a target that is the input file is refused.
 */
#include "export/atomic_file.h"
#include "export/pending_files.h"

#include "core/file_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace mardo;
using mardo::test::NamesIn;
using mardo::test::ReadBytes;
using mardo::test::TempDir;

namespace {

TEST(AtomicFile, ReplacesTheTargetOnlyOnCommit)
{
    TempDir dir;
    const std::string target = dir.write("out.csv", "old");
    {
        // The writer stays in its own scope, so the check after the braces sees the folder after
        // the writer is gone.
        AtomicFileWriter writer(target);
        writer.write("new ");
        writer.write("content");
        EXPECT_EQ(ReadBytes(target), "old") << "nothing replaced before commit";
        // Three names: out.csv, the temporary file and the lock file.
        EXPECT_EQ(NamesIn(dir.path()).size(), 3u) << "the temporary file and the lock file lie beside the target";
        writer.commit();
    }
    EXPECT_EQ(ReadBytes(target), "new content");
    // After commit and destruction only the target is left, so neither the temporary file nor the
    // lock file outlives the writer.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(AtomicFile, ABigFileHandedToTheDiskInStepsArrivesWhole)
{
    TempDir dir;
    const std::string target = dir.file("big.csv");
    std::string expected;
    {
        AtomicFileWriter writer(target);
        // The loop runs until 20 << 20 = 20971520 bytes (20 MiB) are written. Piece i is i in
        // decimal, then i % 70000 'x's, then CR LF, so pieces grow to just under 70 kB, e.g. piece
        // 3 is "3xxx\r\n".
        for (int i = 0; expected.size() < (std::size_t{20} << 20); ++i) {
            const std::string piece =
                std::to_string(i) + std::string(static_cast<std::size_t>(i % 70000), 'x') + "\r\n";
            writer.write(piece);
            expected += piece;
        }
        writer.commit();
    }
    // The comparison goes through == so that a mismatch does not print two 20 MiB strings.
    EXPECT_EQ(ReadBytes(target) == expected, true) << "20 MiB written in pieces of up to 70 kB";
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"big.csv"});
}

TEST(AtomicFile, AnUncommittedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir.write("out.csv", "good");
    {
        AtomicFileWriter writer(target);
        writer.write("half a fi");
    } // e.g. the input failed half-way
    // The old content survives a writer that never commits.
    EXPECT_EQ(ReadBytes(target), "good");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(AtomicFile, TheTemporaryFilesOfUnfinishedWritesCanBeRemovedAtOnce)
{
    // What a Ctrl-C does in mardo-decode: files being written go, finished ones stay.
    TempDir dir;
    const std::string done = dir.file("done.csv");
    // This write is finished and committed before the other writers start, so it is not pending.
    WriteFileAtomically(done, "finished");
    AtomicFileWriter first(dir.file("a.csv"));
    AtomicFileWriter second(dir.file("b.csv"));
    first.write("half");
    // Five names: done.csv plus a temporary file and a lock file for each writer. The second
    // writer counts although nothing was written to it, because the files exist from construction
    // on.
    ASSERT_EQ(NamesIn(dir.path()).size(), 5u) << "two temporary files, two lock files";
    RemovePendingFiles();
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"done.csv"});
    EXPECT_EQ(ReadBytes(done), "finished");
}

TEST(AtomicFile, FailuresNameTheTargetAndTheReason)
{
    TempDir dir;
    const std::string missingFolder = dir.file("no-such-folder/out.csv");
    try {
        WriteFileAtomically(missingFolder, "x");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::Write);
        // The expected text has the form "could not write <target>: <system reason>".
        EXPECT_STREQ(error.what(), ("could not write " + missingFolder + ": No such file or directory").c_str());
    }

    // A folder in the target's place: the rename fails, the temporary file goes.
    std::filesystem::create_directory(dir.path() / "taken");
    std::filesystem::create_directory(dir.path() / "taken" / "child");
    EXPECT_THROW(WriteFileAtomically(dir.file("taken"), "x"), FileError);
    // Only the folder remains, so the failed rename left no temporary file and no lock file.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, RefusesToWriteOverTheInput)
{
    TempDir dir;
    const std::string input = dir.write("satnogs.csv", "frames");
    // The second spelling, with "./", names the same file, so the check must not be a plain text
    // comparison.
    for (const std::string& target : {input, dir.file("./satnogs.csv")}) {
        try {
            // The third argument is the input file that the write must not replace.
            WriteFileAtomically(target, "export", input);
            ADD_FAILURE() << target << " was written";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), ("could not write " + target + ": it is an input file").c_str());
        }
    }
    EXPECT_EQ(ReadBytes(input), "frames");
    // With the same input given, a different target is written normally.
    WriteFileAtomically(dir.file("other.csv"), "export", input);
    EXPECT_EQ(ReadBytes(dir.file("other.csv")), "export");
}

} // namespace
