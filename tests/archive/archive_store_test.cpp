/*
 * Tests the archive store without the command line: frames stored once with their earliest time
 * and counted copies, two frames sharing a key, which frames belong to the constellation, time
 * ranges that include their start and leave out their end, and the KISS bytes of a range. It also
 * covers refusing files that are no archive, and the archive settings taken from conf.ini and the
 * environment. Each test works in its own TempDir. rangeOf collects, in order, what Archive::visit
 * yields for a range.
 */
#include "archive_frames.h"

#include "../support/kiss_bytes.h"
#include "../support/temp_dir.h"

#include "archive/archive_log_source.h"
#include "archive/archive_settings.h"
#include "archive/frame_satellite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace mardo::test {
namespace {

using archive::Archive;
using archive::ArchiveError;
using archive::ArchiveFrame;
using archive::ArchiveRange;

// Pairs of frame bytes and receive time, in the order visit yields them: the untimed frames first,
// then ascending time, as the range test shows.
std::vector<std::pair<std::string, std::optional<std::int64_t>>> rangeOf(Archive& store, const ArchiveRange& range)
{
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> frames;
    store.visit(range, [&](std::string_view bytes, std::optional<std::int64_t> ms) { frames.emplace_back(bytes, ms); });
    return frames;
}

// Reads a whole file as bytes, so a refused file can be compared byte for byte before and after.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The SatNOGS DB source carries an earlier time for one (4000 < 5000), which replaces it; for two
// the earlier 6000 stays over 9000. SatNOGS DB is counted once although it is added twice, and
// live is counted once, so each frame has two copies: 4.
TEST(ArchiveStore, KeepsEachFrameOnceWithTheEarliestTimeAndCountsOtherSources)
{
    TempDir dir;
    const std::string path = dir.file("a/archive.sqlite");
    const std::string one = ArchiveBeacon("T1OFK", 1);
    const std::string two = ArchiveBeacon("T1OFK", 2, 112);
    {
        Archive store(path);
        const std::vector<ArchiveFrame> first = {Received(one, 5000), Received(two, 6000)};
        EXPECT_EQ(store.add("pass.kss", first), 2);
        // The same source again: nothing new, no copy.
        EXPECT_EQ(store.add("pass.kss", first), 0);
        // Another station received it earlier; a third source later.
        const std::vector<ArchiveFrame> fetched = {Received(one, 4000, "station-7"), Received(two, 9000)};
        EXPECT_EQ(store.add("SatNOGS DB", fetched), 0);
        EXPECT_EQ(store.add("live 127.0.0.1:8001", fetched), 0);
        EXPECT_EQ(store.add("SatNOGS DB", fetched), 0);
    }
    // Opened again, read-only, after the writer is destroyed, so the checks see what was written
    // to the file.
    Archive reopened(path, Archive::Access::ReadOnly);
    const auto frames = rangeOf(reopened, {});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::pair(one, std::optional<std::int64_t>(4000)));
    EXPECT_EQ(frames[1], std::pair(two, std::optional<std::int64_t>(6000)));
    const auto facts = reopened.facts();
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].satellite, "T1OFK");
    EXPECT_EQ(facts[0].frames, 2);
    EXPECT_EQ(facts[0].beacons, 2);
    EXPECT_EQ(facts[0].firstMs, 4000);
    EXPECT_EQ(facts[0].lastMs, 6000);
    EXPECT_EQ(facts[0].copies, 4); // each frame: SatNOGS DB and live, once each
}

// Two different frames whose rows share one key must both be stored, so the store has to compare
// bytes, not keys alone. The UPDATE gives the only row, the first frame, the second frame's key.
TEST(ArchiveStore, TwoFramesWithOneKeyAreBothKept)
{
    TempDir dir;
    const std::string path = dir.file("archive.sqlite");
    const std::string first = ArchiveBeacon("T1OFK", 1);
    const std::string second = ArchiveBeacon("T1OFK", 2);
    Archive store(path);
    store.add("a.kss", std::vector<ArchiveFrame>{Received(first, 1000)});
    // The first frame made to hold the second one's key, as a collision would.
    const auto keyOf = [](const std::string& bytes) {
        return static_cast<sqlite3_int64>(archive::FrameKey(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    };
    const std::string collide = "UPDATE frames SET key = " + std::to_string(keyOf(second));
    ASSERT_EQ(sqlite3_exec(store.connection(), collide.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

    // First round: second alone is new (1), then adds nothing (0). Second round: it is already
    // stored, so a batch holding it twice adds 0.
    for (const bool copies : {false, true}) { // the second is looked up first after a copy
        std::vector<ArchiveFrame> frames;
        if (copies)
            frames.push_back(Received(second, 2000));
        frames.push_back(Received(second, 2000));
        EXPECT_EQ(store.add("b.kss", frames), copies ? 0 : 1);
        EXPECT_EQ(store.add("b.kss", frames), 0);
    }
    EXPECT_EQ(rangeOf(store, {}).size(), 2u);
}

TEST(ArchiveStore, KeepsEveryFrameOfTheConstellationAndNoOther)
{
    TempDir dir;
    Archive store(dir.file("archive.sqlite"));
    // Of the five frames, three are kept. A 40-byte and a 14-byte frame of constellation calls are
    // kept, the 13-byte cut of the latter is not, OTHER is not, and a T8GBS beacon without a time
    // is kept.
    std::string command = ArchiveBeacon("T3TYB", 0).substr(0, 40); // a short frame of any kind
    std::string shortest = ArchiveBeacon("T2YRC", 0).substr(0, 14);
    const std::vector<ArchiveFrame> frames = {Received(ArchiveBeacon("OTHER", 1), 1), Received(command, 2),
                                              Received(shortest, 3), Received(shortest.substr(0, 13), 4),
                                              Received(ArchiveBeacon("T8GBS", 5), std::nullopt)};
    EXPECT_EQ(store.add("mixed.kss", frames), 3);
    EXPECT_EQ(rangeOf(store, {"T3TYB", {}, {}}).size(), 1u);
    EXPECT_EQ(rangeOf(store, {"T2YRC", {}, {}}).size(), 1u);
    EXPECT_EQ(rangeOf(store, {"T8GBS", {}, {}}).front().second, std::nullopt);
    EXPECT_TRUE(rangeOf(store, {"OTHER", {}, {}}).empty());
}

// A range includes since and excludes until, and untimed frames appear only when neither bound is
// given. For example, 0 to 1000 is empty while 4000 to 4001 yields 4000. The T2YRC frame at 2000
// never shows, because each range names T1OFK.
TEST(ArchiveStore, RangesIncludeTheirStartAndLeaveOutTheirEnd)
{
    TempDir dir;
    Archive store(dir.file("archive.sqlite"));
    std::vector<ArchiveFrame> frames;
    // Added out of order; one without a receive time.
    for (const std::int64_t ms : {3000, 1000, 2000, 4000})
        frames.push_back(Received(ArchiveBeacon("T1OFK", static_cast<std::uint32_t>(ms)), ms));
    frames.push_back(Received(ArchiveBeacon("T1OFK", 9), std::nullopt));
    frames.push_back(Received(ArchiveBeacon("T2YRC", 2000), 2000));
    store.add("in.kss", frames);

    const auto times = [&](ArchiveRange range) {
        std::vector<std::optional<std::int64_t>> result;
        for (const auto& frame : rangeOf(store, range))
            result.push_back(frame.second);
        return result;
    };
    using Times = std::vector<std::optional<std::int64_t>>;
    const std::optional<std::int64_t> none;
    const struct {
        std::optional<std::int64_t> since, until;
        Times expected;
    } cases[] = {
        {none, none, {none, 1000, 2000, 3000, 4000}}, // all: the untimed first
        {2000, none, {2000, 3000, 4000}},
        {none, 3000, {1000, 2000}},
        {2000, 3000, {2000}},
        {2001, 3000, {}},
        {0, 1000, {}},
        {4000, 4001, {4000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(times({"T1OFK", c.since, c.until}), c.expected)
            << c.since.value_or(-1) << " to " << c.until.value_or(-1);
}

TEST(ArchiveStore, ARangeReadsAsAKissLogOfStampedFrames)
{
    TempDir dir;
    Archive store(dir.file("archive.sqlite"));
    // The serial puts FEND (0xC0) and FESC (0xDB) bytes into the frame, and the time carries them
    // too, so the expected bytes test KISS escaping in both. The untimed frame comes first and has
    // no stamp before it.
    std::string escaped = ArchiveBeacon("T1OFK", 0xC0DBC0DB); // FEND and FESC in the frame
    const std::int64_t ms = 0x0102C0DB0506;                   // and in the stamp
    const std::vector<ArchiveFrame> frames = {Received(escaped, ms), Received(ArchiveBeacon("T1OFK", 1), std::nullopt)};
    store.add("in.kss", frames);
    const std::string untimed = ArchiveBeacon("T1OFK", 1);
    const auto data = [](const std::string& bytes) {
        return F + KissDataFrame(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) + F;
    };
    const std::string expected = data(untimed) + F + KissBinaryTimeStamp(ms) + F + data(escaped);
    EXPECT_EQ(archive::ArchiveLogBytes(store, {}), expected);
}

// Each of five bad files, opened read-write and read-only, must throw ArchiveError naming its path
// and its reason, and must keep its bytes.
TEST(ArchiveStore, NamesAFileThatIsNoArchiveAndLeavesItAsItIs)
{
    TempDir dir;
    const std::string text = dir.write("notes.txt", "not a database at all, but long enough to look at it\n");
    const std::string empty = dir.write("empty.sqlite", "");
    // Another program's SQLite file.
    const std::string other = dir.file("other.sqlite");
    {
        sqlite3* db = nullptr;
        sqlite3_open(other.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE frames (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // A newer archive, and one cut short.
    const std::string newer = dir.file("newer.sqlite");
    const std::string cut = dir.file("cut.sqlite");
    {
        Archive store(newer);
        std::vector<ArchiveFrame> frames;
        for (std::uint32_t i = 0; i < 2000; ++i)
            frames.push_back(Received(ArchiveBeacon("T1OFK", i), i));
        store.add("in.kss", frames);
        Archive second(cut);
        second.add("in.kss", frames);
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(newer.c_str(), &db);
        // A higher user_version than the program writes makes the file read as an archive of a
        // newer mardo-telemetry.
        sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);

    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {text, "is damaged or is no archive"}, {empty, "is not an archive"}, {other, "is not an archive"},
        {newer, "newer mardo-telemetry"},      {cut, "is damaged"},
    };
    for (const auto& c : cases) {
        const std::string before = fileBytes(c.path);
        for (const auto access : {Archive::Access::ReadWrite, Archive::Access::ReadOnly}) {
            try {
                Archive store(c.path, access);
                // Reached only when opening did not throw; either the open or the add may throw.
                store.add("x.kss", std::vector<ArchiveFrame>{Received(ArchiveBeacon("T1OFK", 7), 7)});
                ADD_FAILURE() << c.path << " opened";
            } catch (const ArchiveError& error) {
                const std::string what = error.what();
                EXPECT_NE(what.find(c.path), std::string::npos) << what;
                EXPECT_NE(what.find(c.says), std::string::npos) << what;
            }
        }
        EXPECT_EQ(fileBytes(c.path), before) << c.path;
    }
}

// A relative ARCHIVE_FILE is taken from the directory of conf.ini, "archive = no" turns adding
// off, and a path given explicitly wins over both. A missing conf.ini gives enabled defaults. An
// absolute XDG_DATA_HOME is used, while a relative one is passed over for HOME/.local/share. The
// environment is reset at the end.
TEST(ArchiveSettings, ConfIniNamesTheFileAndTurnsTheWindowsAddingOff)
{
    TempDir dir;
    const std::string conf = dir.write("conf.ini", "ARCHIVE_FILE = station/arch.sqlite\narchive = no\n");
    const auto settings = archive::ReadArchiveSettings(conf);
    EXPECT_EQ(settings.file, (dir.path() / "station/arch.sqlite").string());
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(archive::ArchivePath(std::string("given.sqlite"), settings), "given.sqlite");

    const auto defaults = archive::ReadArchiveSettings(dir.file("missing.ini"));
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_TRUE(defaults.enabled);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(archive::ArchivePath(std::nullopt, defaults), "/data/mardo-telemetry/archive.sqlite");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/station", 1);
    EXPECT_EQ(archive::DefaultArchivePath(), "/home/station/.local/share/mardo-telemetry/archive.sqlite");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
}

} // namespace
} // namespace mardo::test
