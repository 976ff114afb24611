// An export that cannot be written leaves the file it would have replaced
// whole, leaves no temporary file, and says which file and why.

#include "core/file_error.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "tests/support/input_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// Files this process writes stop growing at limit bytes, as on a full disk;
// the write fails instead of the process ending.
class FileSizeLimit {
public:
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. Ignoring it first
    // makes the write fail with "File too large" instead.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft limit back.
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: first the limit, then the signal handler.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(FailedExport, LeavesThePreviousFileWholeAndSaysWhy)
{
    TelemetryState state;
    // The input lies in a folder outside the test folder, so no target here is the input.
    state.CurrentInputPath = "/nowhere/pass.kss";
    // 200 zeroed records make the CSV far longer than the 256-byte limit used below.
    state.RecordCount = 200;
    const ChannelTexts texts{};

    struct Export {
        const char* name;
        std::function<void(const std::string& target)> write;
        std::string earlier; // an earlier export of the kind, which the export may replace
    };
    // Each export comes with an earlier file of its kind. The full-disk case puts that file at the
    // target, to check that it survives whole.
    const Export exports[] = {
        {"CSV", [&](const std::string& target) { WriteCsvExport(target, state, '.'); },
         CsvHeaderLine() + "yesterday;\r\n"},
        {"TLM", [&](const std::string& target) { WriteTlmReport(target, "T1OFK", texts, state.CurrentInputPath); },
         TlmReportText("yesterday", texts)},
    };

    struct Failure {
        const char* name;
        std::function<void(const TempDir&, const std::string& earlier)> setup; // the folder before the export
        const char* target;
        rlim_t sizeLimit; // 0: none
        const char* reason;
    };
    // "it is a folder" is the export's own wording. The other reasons are the system's error texts
    // for the failing call.
    const Failure failures[] = {
        {"a full disk", [](const TempDir& d, const std::string& earlier) { d.write("pass.csv", earlier); }, "pass.csv",
         256, "File too large"},
        {"a folder in the target's place",
         [](const TempDir& d, const std::string&) {
             fs::create_directory(d.path() / "pass.csv");
             // A file inside keeps the folder non-empty and gives the guard content to watch.
             d.write("pass.csv/notes.txt", "kept");
         },
         "pass.csv", 0, "it is a folder"},
        {"a regular file in the folder's place",
         [](const TempDir& d, const std::string&) { d.write("logs", "a file, not a folder"); }, "logs/pass.csv", 0,
         "Not a directory"},
        {"a folder that is gone", [](const TempDir&, const std::string&) {}, "gone/pass.csv", 0,
         "No such file or directory"},
    };

    // 2 exports times 4 failures give 8 runs, each in a fresh folder.
    for (const auto& [exportName, write, earlier] : exports) {
        for (const Failure& failure : failures) {
            // Every expectation that fails below carries the export and failure names.
            SCOPED_TRACE(std::string(exportName) + ", " + failure.name);
            TempDir dir;
            failure.setup(dir, earlier);
            // All names below the folder, taken before the export, to compare afterwards.
            const std::vector<std::string> before = NamesBelow(dir.path());
            InputGuard guard;
            // After the export, guard.changed() must list nothing in this folder.
            guard.watch(dir.path());
            const std::string target = dir.file(failure.target);
            try {
                if (failure.sizeLimit > 0) {
                    // The limit lives only for the write. Its destructor restores the old limit
                    // and handler even when the write throws and the stack unwinds.
                    FileSizeLimit limit(failure.sizeLimit);
                    write(target);
                } else {
                    write(target);
                }
                // Reached only when the write returned without throwing.
                ADD_FAILURE() << "no failure reported";
            } catch (const FileError& error) {
                EXPECT_STREQ(error.what(), ("could not write " + target + ": " + failure.reason).c_str());
            }
            EXPECT_EQ(guard.changed(), std::vector<std::string>{});
            // Any temporary or lock file left behind would show up as an extra name here.
            EXPECT_EQ(NamesBelow(dir.path()), before) << "no temporary file left";
        }
    }
}

} // namespace
