// The snapshot's own work without a window: which file it writes, what it
// reports, and how it starts the converter.

#include "export/window_snapshot.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace mardo;
using mardo::test::TempDir;

namespace {

// Plays the window for TakeWindowSnapshot. It hands out a fixed picture, records each status text
// and the last command line started, and lets a test make the converter fail to start or the
// picture come back empty.
struct FakeSurface : SnapshotSurface {
    std::string picture = "BM picture bytes";
    bool converterStarts = true;
    std::vector<std::string> statuses;
    std::vector<std::string> started; // program, then its arguments
    bool missingShown = false;

    // The second test clears picture so this returns an empty string, which stands for a picture
    // that could not be encoded.
    std::string copyClientAreaAsBmp() override { return picture; }
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override
    {
        // started is reset on each call, so it holds the program and arguments of the most recent
        // start only.
        started = {program};
        started.insert(started.end(), arguments.begin(), arguments.end());
        return converterStarts;
    }
    void showConverterMissing() override { missingShown = true; }
};

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WindowSnapshot, SavesTheBmpAndStartsTheConverterOnIt)
{
    TempDir dir;
    FakeSurface surface;
    const std::string shots = dir.path().string() + "/";
    // The input name carries a blank, ';' and '$(x)'. The expected command line shows the BMP path
    // stays one whole argument.
    TakeWindowSnapshot(surface, "/logs/pass 1;$(x).kss", shots);

    const std::string bmp = shots + "pass 1;$(x).bmp";
    EXPECT_EQ(contentOf(bmp), surface.picture);
    // The converter is started as "nconvert" with its options first and the BMP path as the last
    // argument.
    EXPECT_EQ(surface.started,
              (std::vector<std::string>{"nconvert", "-out", "png", "-colors", "256", "-quiet", "-D", bmp}));
    // Two statuses are expected in order: the BMP saved, then the PNG path, named from the same
    // stem, reported as converted.
    EXPECT_EQ(surface.statuses,
              (std::vector<std::string>{bmp + " saved", shots + "pass 1;$(x).png converted and saved"}));
    EXPECT_FALSE(surface.missingShown);
}

TEST(WindowSnapshot, ReportsEveryWayItStopsShort)
{
    TempDir dir;
    const std::string shots = dir.path().string() + "/";
    const std::string bmp = shots + "pass.bmp";
    {
        FakeSurface surface; // nothing decoded yet
        // An empty input path stops before any file is written or any program is started.
        TakeWindowSnapshot(surface, "", shots);
        EXPECT_EQ(surface.statuses, std::vector<std::string>{"no input file"});
        EXPECT_TRUE(surface.started.empty());
    }
    {
        FakeSurface surface;
        surface.picture.clear(); // the picture could not be encoded
        TakeWindowSnapshot(surface, "/logs/pass.kss", shots);
        EXPECT_EQ(surface.statuses,
                  std::vector<std::string>{"could not write " + bmp + ": the picture could not be encoded"});
        EXPECT_FALSE(std::filesystem::exists(bmp));
        EXPECT_TRUE(surface.started.empty());
    }
    {
        FakeSurface surface; // a folder that does not exist
        // Only the start of the message is compared, because the reason after the colon comes from
        // the system.
        TakeWindowSnapshot(surface, "/logs/pass.kss", shots + "gone/");
        ASSERT_EQ(surface.statuses.size(), 1u);
        EXPECT_EQ(surface.statuses[0].rfind("could not write " + shots + "gone/pass.bmp: ", 0), 0u);
        EXPECT_TRUE(surface.started.empty());
    }
    {
        FakeSurface surface;
        // A converter that fails to start leaves the BMP on disk and only its "saved" status. The
        // missing converter is shown through showConverterMissing instead.
        surface.converterStarts = false; // no converter on PATH: the BMP stays
        TakeWindowSnapshot(surface, "/logs/pass.kss", shots);
        EXPECT_EQ(surface.statuses, std::vector<std::string>{bmp + " saved"});
        EXPECT_TRUE(surface.missingShown);
        EXPECT_EQ(contentOf(bmp), surface.picture);
    }
}

} // namespace
