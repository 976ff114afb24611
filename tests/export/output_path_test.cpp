/*
 * Tests ExportPathFor. Only the file name counts: it is cut at its first point and the given
 * extension is appended. When the result would name the input itself, "-decoded" is added before
 * the extension.
 */
#include "export/output_path.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mardo;
using mardo::test::TempDir;

namespace {

TEST(ExportPath, CutsTheFileNameAtItsFirstPoint)
{
    struct Case {
        const char* input;
        const char* extension;
        const char* output;
    };
    // "pass.2022.kss" is cut at its first point to "pass", giving "pass.csv".
    // "satnogs-1234-decoded.csv" would again be the input, so "-decoded" is added a second time.
    // "a.csv.kss" gives "a.csv", which differs from the input, so it keeps no suffix.
    const Case cases[] = {
        {"/logs/pass.kss", "csv", "/logs/pass.csv"},
        {"/logs/2022.02.17/pass.kss", "csv", "/logs/2022.02.17/pass.csv"}, // folder names never count
        {"/logs/2022.02.17/pass.kss", "tlm", "/logs/2022.02.17/pass.tlm"},
        {"/logs/pass.2022.kss", "csv", "/logs/pass.csv"},
        {"/logs.d/pass", "csv", "/logs.d/pass.csv"}, // no point: the extension is appended
        {"pass.kss", "tlm", "pass.tlm"},
        {"/logs/satnogs-1234.csv", "csv", "/logs/satnogs-1234-decoded.csv"}, // never the input itself
        {"/logs/satnogs-1234.csv", "tlm", "/logs/satnogs-1234.tlm"},
        {"satnogs-1234-decoded.csv", "csv", "satnogs-1234-decoded-decoded.csv"},
        {"/logs/a.csv.kss", "csv", "/logs/a.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPathFor(c.input, c.extension), c.output) << c.input;
}

TEST(ExportPath, AnotherNameOfTheInputFileIsNotUsed)
{
    // As on a file system that ignores letter case: pass.csv is PASS.CSV.
    TempDir dir;
    const std::string input = dir.write("PASS.CSV", "x");
    // "PASS.CSV" cut at its point gives "PASS" plus ".csv", that is "PASS.csv". That name is the
    // link to the input, so the expected result is "PASS-decoded.csv".
    std::filesystem::create_symlink(input, dir.path() / "PASS.csv");
    EXPECT_EQ(ExportPathFor(input, "csv"), dir.file("PASS-decoded.csv"));
}

} // namespace
