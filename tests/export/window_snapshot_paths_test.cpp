/*
 * Checks SnapshotPathsFor, which turns an image folder and an input file path into the BMP and PNG
 * paths of a window snapshot. The first test runs a table of folder and input pairs and expects
 * only the file name to be reworked, while the folder is kept as given and joined as a plain
 * prefix. The second writes real inputs into a temporary folder and expects a "-snapshot" suffix
 * on both names whenever the plain BMP or PNG name would be the input file itself.
 */
#include "export/window_snapshot_paths.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mardo;
using mardo::test::TempDir;

namespace {

// Each row pairs a folder and an input with the two expected paths. "kss_pass.kss" expects
// "bmp_pass.bmp" and "bmp_pass.png", so each "kss" of the file name becomes "bmp". The PNG path
// differs from the BMP path only at its last "bmp". A name with no extension or a leading dot gets
// ".bmp" appended.
TEST(SnapshotPaths, NameFromTheInputFileOnly)
{
    struct Case {
        const char* imageDirectory;
        const char* input;
        const char* bmp;
        const char* png;
    };
    const Case cases[] = {
        {"/tools/", "/logs/pass.kss", "/tools/pass.bmp", "/tools/pass.png"},
        {"/tools/", "kss_pass.kss", "/tools/bmp_pass.bmp", "/tools/bmp_pass.png"},       // every "kss" of the name
        {"/kss-tools/", "/logs/pass.kss", "/kss-tools/pass.bmp", "/kss-tools/pass.png"}, // never in the folder
        {"/bmp-shots/", "/logs/pass.kss", "/bmp-shots/pass.bmp", "/bmp-shots/pass.png"}, // only the last "bmp"
        {"/tools/", "/logs/kss/beacons.txt", "/tools/beacons.bmp", "/tools/beacons.png"},
        {"/tools/", "/logs/DATA.KSS", "/tools/DATA.bmp", "/tools/DATA.png"},
        {"/tools/", "/logs/satnogs-1234.csv", "/tools/satnogs-1234.bmp", "/tools/satnogs-1234.png"},
        {"/tools/", "/logs/pass.2022.csv", "/tools/pass.2022.bmp", "/tools/pass.2022.png"},
        {"/tools/", "/logs/beacons", "/tools/beacons.bmp", "/tools/beacons.png"},
        {"/tools/", "/logs/.beacons", "/tools/.beacons.bmp", "/tools/.beacons.png"},
        {"/shots", "/logs/beacons.kss", "/shotsbeacons.bmp", "/shotsbeacons.png"}, // a plain prefix
        {"/my shots/", "/logs/a;b $(x).kss", "/my shots/a;b $(x).bmp", "/my shots/a;b $(x).png"},
    };
    for (const Case& c : cases) {
        const SnapshotPaths paths = SnapshotPathsFor(c.imageDirectory, c.input);
        // The input is streamed into the failure message so a failing row can be told from the
        // others.
        EXPECT_EQ(paths.bmp, c.bmp) << c.input;
        EXPECT_EQ(paths.png, c.png) << c.input;
    }
}

TEST(SnapshotPaths, NeverTheInputFile)
{
    TempDir dir;
    // The trailing slash matters, because the first test shows the folder is joined to the name as
    // a plain prefix.
    const std::string folder = dir.path().string() + "/";
    struct Case {
        const char* input;
        const char* bmp;
        const char* png;
        const char* elsewhere; // the PNG in another folder
    };
    // Each input lies in the snapshot folder itself. "pass.bmp" collides with the BMP, and
    // "pass.png" and "bmp.png" collide with the PNG. In each case both outputs take the suffix,
    // not just the colliding one.
    const Case cases[] = {
        {"pass.bmp", "pass-snapshot.bmp", "pass-snapshot.png", "/tools/pass.png"}, // the BMP would replace it
        {"pass.png", "pass-snapshot.bmp", "pass-snapshot.png", "/tools/pass.png"}, // the converter would
        {"bmp.png", "bmp-snapshot.bmp", "bmp-snapshot.png", "/tools/bmp.png"},
    };
    for (const Case& c : cases) {
        // The input must exist as a real file inside the folder, so the plain snapshot name would
        // name that very file.
        const std::string input = dir.write(c.input, "beacons");
        const SnapshotPaths paths = SnapshotPathsFor(folder, input);
        EXPECT_EQ(paths.bmp, folder + c.bmp) << c.input;
        EXPECT_EQ(paths.png, folder + c.png) << c.input;
        // In another folder the plain name is free.
        EXPECT_EQ(SnapshotPathsFor("/tools/", input).png, c.elsewhere) << c.input;
    }
}

} // namespace
