// mardo-decode with the archive: files, a fetch and a live pass added,
// ranges decoded back, a run killed while adding, two runs adding at once,
// files that are no archive.

#include "archive_frames.h"

#include "tests/cli/kiss_server.h"
#include "tests/cli/live_decoder.h"
#include "tests/net/telemetry_pages.h"
#include "tests/support/temp_dir.h"

#include "archive/archive_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace mardo::test {
namespace {

using archive::Archive;

// Builds the exact line a run writes to standard error after adding one input to the archive, so
// tests compare whole lines of err rather than fragments.
std::string addedLine(const std::string& name, long long frames, long long added)
{
    // Puts a comma before each digit whose count of digits to its right is a multiple of three,
    // never before the first: for 48000, size 5, the comma goes before index 2, giving "48,000",
    // while 100 stays "100".
    const auto thousands = [](long long n) {
        std::string digits = std::to_string(n), text;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                text += ',';
            text += digits[i];
        }
        return text;
    };
    return name + ": " + thousands(frames) + " frames, " + thousands(added) + " new -> archive\n";
}

// Sums the frame counts of every satellite in the archive's facts. It opens the archive read-only
// so it can poll while another run is still adding, and lets ArchiveError reach the caller.
long long storedFrames(const std::string& path)
{
    long long frames = 0;
    Archive store(path, Archive::Access::ReadOnly);
    for (const auto& satellite : store.facts())
        frames += satellite.frames;
    return frames;
}

// Each test gets a fresh directory. run puts --archive with the fixture's path in front of the
// given arguments, so every run of a test shares one archive file below station/.
class ArchiveCli : public ::testing::Test {
protected:
    DecoderRun run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"--archive", archive_});
        return RunDecoder(dir_.path(), arguments);
    }

    TempDir dir_;
    // Declared after dir_ so that dir_ is constructed first and file() can be called in this
    // initializer.
    const std::string archive_ = dir_.file("station/archive.sqlite");
};

// Adding the same log twice counts all its constellation frames as new the first time and none the
// second. Each read of the archive must then print exactly what decoding the whole log, or its
// slice, prints.
TEST_F(ArchiveCli, ARangeDecodesAsTheLogOfItsFramesWould)
{
    // Serials 0 to 2999, one kind per serial % 5, with every fifth frame (DL1ABC) outside the
    // constellation, so mardo is 2400.
    const auto frames = StationFrames(3000);
    const std::string log = dir_.write("pass.kss", KissLogOf(frames));
    const long long mardo = MardoFrames(frames);

    DecoderRun added = run({"--to-archive", "pass.kss"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, addedLine("pass.kss", mardo, mardo));
    added = run({"--to-archive", "pass.kss"});
    EXPECT_EQ(added.err, addedLine("pass.kss", mardo, 0));

    // The whole history, a range, the TLM report of a record.
    const std::vector<LogFrame> range(frames.begin() + 1000, frames.begin() + 1500);
    const std::string part = dir_.write("part.kss", KissLogOf(range));
    // Frame n is received at n seconds plus 123 ms after midnight. The since time, 00:16:40, is
    // 1000 s, so frame 999 (999.123 s) falls before it and frame 1000 is inside. The until time,
    // 1500 s, shuts out frame 1500, which leaves the same 500 frames as part.kss.
    const std::string since = "2026-12-14T00:16:40", until = "2026-12-14T00:25:00"; // frames 1000 to 1499
    // Each case pairs archive arguments with the equivalent decode of a log. The log side passes
    // --max-records 0 wherever the archive side gives no limit, and 7 where it gives 7.
    const struct {
        std::vector<std::string> fromArchive;
        std::vector<std::string> fromLog;
    } cases[] = {
        {{"--from-archive"}, {"--csv", "-", "--max-records", "0", log}},
        {{"--from-archive", "--satellite", "T2YRC"}, {"--satellite", "T2YRC", "--csv", "-", "--max-records", "0", log}},
        {{"--from-archive", "--since", since, "--until", until}, {"--csv", "-", part}},
        {{"--from-archive", "--tlm", "250"}, {"--tlm", "250", "--tlm-out", "-", "--max-records", "0", log}},
        {{"--from-archive", "--max-records", "7"}, {"--csv", "-", "--max-records", "7", log}},
    };
    for (const auto& c : cases) {
        const DecoderRun fromArchive = run(c.fromArchive);
        const DecoderRun fromLog = RunDecoder(dir_.path(), c.fromLog);
        ASSERT_EQ(fromArchive.status, 0) << fromArchive.err;
        // More than five lines keeps two empty outputs from comparing equal. A failure names the
        // case by its last archive argument.
        EXPECT_GT(lineCount(fromArchive.out), 5u);
        EXPECT_EQ(fromArchive.out, fromLog.out) << c.fromArchive.back();
    }
}

// The same frames arrive untimed, timed, and in two SatNOGS exports stamped a minute earlier. Only
// the first source adds frames; every other distinct source counts once as a copy, and the stored
// time is the earliest one seen.
TEST_F(ArchiveCli, CopiesFromOtherSourcesAreCountedOnceEachAndKeepTheEarliestTime)
{
    const auto frames = StationFrames(100);
    dir_.write("pass.kss", KissLogOf(frames));
    // The same frames without time stamps, and an export of some of them
    // received a minute earlier by another station.
    std::vector<LogFrame> untimed = frames;
    // untimed.kss is added first, so its rows start with no time. The info output below shows
    // times taken from the later sources.
    for (LogFrame& frame : untimed)
        frame.ms.reset();
    dir_.write("untimed.kss", KissLogOf(untimed));
    std::string text;
    for (std::size_t i = 0; i < 50; ++i) {
        // A minute before the frame's receive time, in whole seconds: frame 0 is ArchiveDayMs +
        // 123 ms, which becomes 2026-12-13 23:59:00 once the milliseconds are dropped by the
        // division.
        const std::time_t seconds = static_cast<std::time_t>(*frames[i].ms / 1000 - 60);
        std::tm fields{};
        gmtime_r(&seconds, &fields);
        char when[24];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &fields);
        std::string hex;
        for (const unsigned char c : frames[i].bytes) {
            constexpr char Digits[] = "0123456789ABCDEF";
            hex += Digits[c >> 4];
            hex += Digits[c & 15];
        }
        // Matches the line shape ReadSatnogsCsv takes: 19-character time, one separator, hex up to
        // the next "|", further fields, CRLF.
        text += std::string(when) + "|" + hex + "||DL0ABC-JO62\r\n";
    }
    dir_.write("satnogs-1.csv", text);
    dir_.write("satnogs-2.csv", text);

    const long long mardo = MardoFrames(frames);
    // Frames 0 to 49 hold 40 constellation frames.
    const long long mardoOfExport = MardoFrames({frames.begin(), frames.begin() + 50});
    // satnogs-1.csv and pass.kss come twice; a repeated source name adds no frames and no copies.
    const DecoderRun added =
        run({"--to-archive", "untimed.kss", "pass.kss", "satnogs-1.csv", "satnogs-2.csv", "satnogs-1.csv", "pass.kss"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, addedLine("untimed.kss", mardo, mardo) + addedLine("pass.kss", mardo, 0) +
                             addedLine("satnogs-1.csv", mardoOfExport, 0) +
                             addedLine("satnogs-2.csv", mardoOfExport, 0) +
                             addedLine("satnogs-1.csv", mardoOfExport, 0) + addedLine("pass.kss", mardo, 0));

    // Of T1OFK: 40 frames, 20 of them in the exports; each frame is a copy
    // once from pass.kss, those 20 twice more.
    const DecoderRun info = run({"--archive-info"});
    ASSERT_EQ(info.status, 0) << info.err;
    // T1OFK has serials ≡ 0 or 1 (mod 5): 40 of 100, both lengths counted as beacons. T3TYB frames
    // are cut short, so it has 0 beacons. Each T2YRC and T3TYB frame counts once from pass.kss,
    // and the 10 of each in the exports count twice more: 20 + 20 = 40. First times come from the
    // exports (serial 2 becomes 23:59:02); last times come from pass.kss (serial 97 is 00:01:37).
    EXPECT_EQ(info.out, "T1OFK: 40 frames, 40 beacons, 2026-12-13 23:59:00 - 2026-12-14 00:01:36 UTC, 80 copies\n"
                        "T2YRC: 20 frames, 20 beacons, 2026-12-13 23:59:02 - 2026-12-14 00:01:37 UTC, 40 copies\n"
                        "T3TYB: 20 frames, 0 beacons, 2026-12-13 23:59:03 - 2026-12-14 00:01:38 UTC, 40 copies\n");

    // The earlier time of the export: the first frame's row says 23:59:00.
    const DecoderRun decoded = run({"--from-archive"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    // A decoded row starts with the receive time as day.month.year and a semicolon.
    EXPECT_NE(decoded.out.find("\n13.12.2026 23:59:00;"), std::string::npos) << decoded.out.substr(0, 400);
}

// Frame 0 carries no time stamp in the log. The whole history prints a header and four rows, while
// the --since range leaves out only that untimed frame's row.
TEST_F(ArchiveCli, FramesWithoutATimeShowOnlyInTheWholeHistory)
{
    std::vector<LogFrame> frames = StationFrames(10);
    frames[0].ms.reset();
    dir_.write("pass.kss", KissLogOf({frames[0]}) + KissLogOf({frames.begin() + 1, frames.end()}));
    ASSERT_EQ(run({"--to-archive", "pass.kss"}).status, 0);
    const DecoderRun all = run({"--from-archive"});
    const DecoderRun range = run({"--from-archive", "--since", "2026-12-01"});
    EXPECT_EQ(lineCount(all.out), 1u + 4u);
    EXPECT_EQ(lineCount(range.out), 1u + 3u);
}

// Every refused command line exits with status 2 and a message containing its says text, and none
// of them may create the archive file.
TEST_F(ArchiveCli, WrongCommandLinesAreRefused)
{
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"--from-archive", "--since", "2026-12-14", "--until", "2026-12-13"}, "--until must come after --since"},
        {{"--from-archive", "--since", "yesterday"}, "--since needs"},
        {{"--from-archive", "pass.kss"}, "no input file too"},
        {{"--to-archive"}, "--to-archive needs input files"},
        {{"--to-archive", "--csv", "x.csv", "pass.kss"}, "takes no"},
    };
    for (const auto& c : cases) {
        const DecoderRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, 2) << c.says;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(std::filesystem::exists(archive_));
}

// A file that is no database is refused with status 1 when adding, decoding and showing info. Its
// bytes stay as they were, and no -wal file appears beside it.
TEST_F(ArchiveCli, AFileThatIsNoArchiveIsNamedAndLeftAsItIs)
{
    dir_.write("pass.kss", KissLogOf(StationFrames(20)));
    const std::string notes = dir_.write("notes.txt", std::string(3000, 'x'));
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--archive", notes, "--to-archive", "pass.kss"},
             {"--archive", notes, "--from-archive"},
             {"--archive", notes, "--archive-info"},
         }) {
        const DecoderRun refused = RunDecoder(dir_.path(), arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(notes + " is damaged or is no archive"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(readFile(notes), std::string(3000, 'x'));
    // The directory still holds entries (the inputs) after the refusals.
    EXPECT_EQ(std::filesystem::directory_iterator(dir_.path()) == std::filesystem::directory_iterator(), false);
    EXPECT_FALSE(std::filesystem::exists(notes + "-wal"));
}

// A decoder killed while adding leaves a database that passes integrity_check. It holds only whole
// committed batches, forming a prefix of the log's constellation frames, and a second add stores
// exactly the rest.
TEST_F(ArchiveCli, AKilledAddKeepsEveryCommittedTransactionAndTheNextAddCompletesIt)
{
    // 200000 constellation frames; the EXPECT_LT below fails if the add had already ended before
    // the kill.
    const auto frames = StationFrames(250000);
    dir_.write("big.kss", KissLogOf(frames));
    const long long mardo = MardoFrames(frames);
    {
        LiveDecoder adding(dir_, {"--archive", archive_, "--to-archive", "big.kss"});
        // Polls until a read-only open sees at least one stored frame; an ArchiveError while the
        // file is still being set up counts as not yet.
        ASSERT_TRUE(waitUntil([&] {
            try {
                return std::filesystem::exists(archive_) && storedFrames(archive_) > 0;
            } catch (const archive::ArchiveError&) {
                return false;
            }
        }));
        adding.signal(SIGKILL);
        EXPECT_EQ(adding.wait(), 128 + SIGKILL);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    // Whole transactions, in the order of the log.
    const long long kept = storedFrames(archive_);
    // Only committed batches are visible, so the stored count is a multiple of the writer's batch
    // size.
    EXPECT_EQ(kept % static_cast<long long>(archive::ArchiveWriter::DefaultBatch), 0);
    EXPECT_LT(kept, mardo) << "the add ended before it was killed";
    std::set<std::string> stored;
    {
        Archive store(archive_, Archive::Access::ReadOnly);
        for (const char* satellite : {"T1OFK", "T2YRC", "T3TYB"})
            store.visit({satellite, {}, {}},
                        [&](std::string_view bytes, std::optional<std::int64_t>) { stored.emplace(bytes); });
    }
    // Walks the log's constellation frames in order and counts how many, from the first on, are
    // stored. Frames of other stations are skipped because the archive never keeps them. Together
    // with stored.size() equal to kept, this proves the archive holds exactly the first kept
    // frames.
    long long prefix = 0; // MARDO frames from the first on
    for (const LogFrame& frame : frames) {
        if (MardoFrames({frame}) == 0)
            continue;
        if (!stored.count(frame.bytes))
            break;
        ++prefix;
    }
    EXPECT_EQ(static_cast<long long>(stored.size()), kept);
    EXPECT_EQ(prefix, kept);

    const DecoderRun rest = run({"--to-archive", "big.kss"});
    ASSERT_EQ(rest.status, 0) << rest.err;
    // The second add reads all frames again and reports only those the kill left out as new.
    EXPECT_EQ(rest.err, addedLine("big.kss", mardo, mardo - kept));
}

// Two decoders add overlapping logs to one archive at the same time, and both exit with 0. The
// first has serials 0 to 59999 and the second 30000 to 89999, so the archive must hold the
// constellation frames of serials 0 to 89999: 72000.
TEST_F(ArchiveCli, TwoRunsAddingAtOnceBothComplete)
{
    const auto first = StationFrames(60000);
    const auto second = StationFrames(60000, 30000); // half of them the first one's
    dir_.write("first.kss", KissLogOf(first));
    dir_.write("second.kss", KissLogOf(second));
    // Serials 0 to 4 lie inside the first log's range, so this seed changes none of the counts
    // checked below.
    ASSERT_EQ(run({"--to-archive", dir_.write("seed.kss", KissLogOf(StationFrames(5)))}).status, 0);
    // The second decoder runs in a directory of its own and names its input by full path.
    TempDir otherDir; // its own standard files
    LiveDecoder one(dir_, {"--archive", archive_, "--to-archive", "first.kss"});
    LiveDecoder two(otherDir, {"--archive", archive_, "--to-archive", dir_.file("second.kss")});
    EXPECT_EQ(one.wait(), 0) << one.err();
    EXPECT_EQ(two.wait(), 0) << two.err();
    // Each log holds 60000 frames, four fifths of them constellation frames, hence 48,000 in both
    // lines.
    EXPECT_EQ(storedFrames(archive_), MardoFrames(StationFrames(90000)));
    EXPECT_NE(one.err().find("first.kss: 48,000 frames, "), std::string::npos) << one.err();
    EXPECT_NE(two.err().find("second.kss: 48,000 frames, "), std::string::npos) << two.err();
}

// A fetch adds frames to the archive. A live KISS pass then brings those frames again plus ten
// fresh ones and stores only the fresh constellation frames. Adding the pass's recording stores
// nothing.
TEST_F(ArchiveCli, AFetchAndALivePassJoinIt)
{
    // A fetch of the SatNOGS DB stand-in: its frames cycle through a few
    // beacons, so most are copies within the export.
    const auto telemetry = SampleTelemetry(100, MARDO_SAMPLES);
    TelemetryPages pages(telemetry, "key");
    SidsServer server([&](const SidsRequest& request, int) { return pages.answer(request, server.url()); });
    // SATNOGS_DB_URL is the server's URL cut before its "/api/" path.
    const std::string url = server.url().substr(0, server.url().find("/api/"));
    const std::string conf = dir_.write("conf.ini", "SATNOGS_DB_URL = " + url +
                                                        "\r\nSATNOGS_API_KEY = key\r\nNORAD_T1OFK = 12345\r\n"
                                                        "ARCHIVE_FILE = station/archive.sqlite\r\n");
    const DecoderRun fetched = RunDecoder(dir_.path(), {"--config", conf, "--fetch", "T1OFK", "--since", "2026-12-13",
                                                        "--out", "t1ofk.csv", "--no-decode", "--to-archive"});
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    const auto lineOf = [](const std::string& err, const std::string& start) {
        const auto at = err.find(start);
        return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
    };
    const std::string fetchLine = lineOf(fetched.err, "t1ofk.csv: ");
    ASSERT_FALSE(fetchLine.empty()) << fetched.err;
    const long long afterFetch = storedFrames(archive_);
    EXPECT_GT(afterFetch, 0);
    EXPECT_NE(fetchLine.find(" new -> archive"), std::string::npos);

    // A live pass brings the same frames again and new ones.
    std::vector<LogFrame> live;
    // Turns each fetched frame's hex back into bytes, two digits per byte; value() throws if a
    // frame has no hex.
    for (const TelemetryFrame& frame : telemetry) {
        const std::string& hex = frame.hex.value();
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        live.push_back({bytes, std::nullopt});
    }
    const auto fresh = StationFrames(10, 500000);
    live.insert(live.end(), fresh.begin(), fresh.end());
    KissServer kiss;
    LiveDecoder decoder(dir_, {"--config", conf, "--kiss-tcp", kiss.address(), "--to-archive", "--record", "live.kss"});
    ASSERT_TRUE(kiss.accept());
    // Sent without time stamps, like a station's live KISS stream.
    std::vector<LogFrame> untimed = live;
    for (LogFrame& frame : untimed)
        frame.ms.reset();
    ASSERT_TRUE(kiss.send(KissLogOf(untimed)));
    const long long expected = afterFetch + MardoFrames(fresh);
    // The archive must grow by exactly the fresh constellation frames, which shows every fetched
    // frame was taken as a copy. Closing the client afterwards ends the live run.
    ASSERT_TRUE(waitUntil([&] { return storedFrames(archive_) == expected; })) << storedFrames(archive_);
    kiss.closeClient();
    EXPECT_EQ(decoder.wait(), 0);
    const long long liveMardo = MardoFrames(live);
    EXPECT_NE(decoder.err().find(addedLine("live " + kiss.address(), liveMardo, MardoFrames(fresh))), std::string::npos)
        << decoder.err();

    // Every frame of the live pass is one of the archive's now: its
    // recording added adds nothing.
    const DecoderRun again = RunDecoder(dir_.path(), {"--config", conf, "--to-archive", "live.kss"});
    EXPECT_EQ(again.err, addedLine("live.kss", liveMardo, 0));
}

// When --archive names a file that is no archive, a live run reports it and goes on without the
// archive. It still records the pass and leaves the file's bytes as they were.
TEST_F(ArchiveCli, ALivePassWithoutItsArchiveStillRecords)
{
    const std::string notes = dir_.write("notes.txt", std::string(3000, 'x'));
    KissServer kiss;
    LiveDecoder decoder(dir_,
                        {"--archive", notes, "--kiss-tcp", kiss.address(), "--to-archive", "--record", "live.kss"});
    ASSERT_TRUE(kiss.accept());
    const auto frames = StationFrames(10);
    ASSERT_TRUE(kiss.send(KissLogOf(frames)));
    kiss.closeClient();
    EXPECT_EQ(decoder.wait(), 0) << decoder.err();
    EXPECT_NE(decoder.err().find(notes + " is damaged or is no archive"), std::string::npos) << decoder.err();
    EXPECT_NE(decoder.err().find("the run goes on without the archive"), std::string::npos) << decoder.err();
    EXPECT_GT(readFile(dir_.file("live.kss")).size(), 1000u);
    EXPECT_EQ(readFile(notes), std::string(3000, 'x'));
}

} // namespace
} // namespace mardo::test
