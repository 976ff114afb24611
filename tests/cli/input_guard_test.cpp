// The guard of the bad-input tests must see every way a command could damage
// an input, or those tests would pass over the damage.

#include "tests/support/input_guard.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace mardo::test;
namespace fs = std::filesystem;

namespace {

// Checks that InputGuard, set to watch a folder, reports exactly the path of pass.kss whenever
// that file's bytes, length, identity, permissions or presence change, and nothing when it is only
// read or a new file appears beside it. Each case gets a fresh TempDir and guard, and watch() runs
// after the file is written and before the action. The changed() result is compared with a list
// that is either empty or holds only that one path.
TEST(InputGuard, NamesEveryChangedInputAndNoNewFile)
{
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> act;
        bool changed;
    };
    const Case cases[] = {
        {"left alone", [](const TempDir&) {}, false},
        {"read", [](const TempDir& d) { ReadBytes(d.file("pass.kss")); }, false},
        {"a new file beside it", [](const TempDir& d) { d.write("pass.csv", "export"); }, false},
        {"one byte changed", [](const TempDir& d) { d.write("pass.kss", "frameS"); }, true},
        {"appended to", [](const TempDir& d) { std::ofstream(d.file("pass.kss"), std::ios::app) << "\r\n"; }, true},
        {"the same bytes renamed over it",
         [](const TempDir& d) {
             // The bytes are the same as the old file's, so the guard must notice that a different
             // file now has the name, not just compare contents.
             d.write("copy", "frames");
             fs::rename(d.file("copy"), d.file("pass.kss"));
         },
         true},
        {"made read-only",
         [](const TempDir& d) {
             // Only a permission bit changes; the content stays "frames".
             fs::permissions(d.file("pass.kss"), fs::perms::owner_write, fs::perm_options::remove);
         },
         true},
        {"removed", [](const TempDir& d) { fs::remove(d.file("pass.kss")); }, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("pass.kss", "frames");
        InputGuard guard;
        guard.watch(dir.path());
        c.act(dir);
        const std::vector<std::string> expected =
            c.changed ? std::vector<std::string>{dir.file("pass.kss")} : std::vector<std::string>{};
        EXPECT_EQ(guard.changed(), expected) << c.name;
    }
}

} // namespace
