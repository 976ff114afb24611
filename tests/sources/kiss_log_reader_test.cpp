/*
 * Runs ReadKissLog over bytes written to a temporary file and checks what it leaves in a
 * TelemetryState (records, receive time text, the last frame's bytes) and what it reports to an
 * OrderedHost (log lines, counts, ordered events, refreshes). Each case builds its stream from
 * FEND bytes (F), KISS data frames wrapping BeaconBuilder beacons, and text or binary time stamp
 * frames. KissRun bundles a directory, state and host so that every case starts empty. Expected
 * log lines read "type | len:  | length", where the length includes the frame's leading type byte.
 */
#include "sources/kiss_log_reader.h"

#include "core/file_error.h"
#include "ordered_host.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

// Puts batteryVoltage as a 16-bit value at beacon offset 25; the tests at 449 and 472 show that
// this value comes back as Values[0] of the decoded record.
std::string beacon112(std::uint16_t batteryVoltage = 4012, std::uint8_t type = 0)
{
    return KissDataFrame(BeaconBuilder(112).put16(25, batteryVoltage).bytes(), type);
}

// A fresh KissRun per case keeps the state and host from one case out of the next; read writes the
// bytes as log.kss and overwrites that file when called again on the same run.
struct KissRun {
    TempDir dir;
    TelemetryState state;
    OrderedHost host;

    void read(const std::string& bytes) { ReadKissLog(dir.write("log.kss", bytes), state, host); }
    std::string frameBytes(std::size_t count) const
    {
        // Copies the first count bytes of state.frame, which after a read holds the last frame
        // with its escapes undone, type byte first.
        return std::string(reinterpret_cast<const char*>(state.frame.data()), count);
    }
};

// Only bytes closed by a FEND on both sides are read as a frame; bytes before the first FEND or
// after the last are dropped, and the host is refreshed once even for an empty file.
TEST(KissLogReader, SplitsAtFendAndReadsOnlyPiecesBetweenTwoFends)
{
    const std::string b = beacon112();
    struct Case {
        const char* name;
        std::string bytes;
        std::string log;
        int records;
    };
    // Type 0, then 113 bytes: one type byte plus the 112-byte beacon.
    const std::string line = "0 | len:  | 113\r\n";
    // In each case with a FEND, the count in the first log line equals the number of FEND bytes,
    // for example 4 for F b F F b F; an empty file logs -1 and a file without a FEND logs 0.
    const Case cases[] = {
        {"empty file", "", "kiss frames: -1\r\n", 0},
        {"no FEND at all", b, "kiss frames: 0\r\n", 0},
        {"one frame", F + b + F, "kiss frames: 2\r\n" + line, 1},
        {"frame before the first FEND", b + F + b + F, "kiss frames: 2\r\n" + line, 1},
        {"no closing FEND", F + b + F + b, "kiss frames: 2\r\n" + line, 1},
        {"one FEND between", F + b + F + b + F, "kiss frames: 3\r\n" + line + line, 2},
        {"two FENDs between", F + b + F + F + b + F, "kiss frames: 4\r\n" + line + line, 2},
    };
    for (const Case& c : cases) {
        KissRun run;
        run.read(c.bytes);
        EXPECT_EQ(run.host.log, c.log) << c.name;
        EXPECT_EQ(run.state.RecordCount, c.records) << c.name;
        EXPECT_EQ(run.host.refreshes, 1) << c.name;
    }
}

TEST(KissLogReader, UndoesEscapesInOnePass)
{
    // In the last case the first FESC is followed by another FESC, so it is no escape and stays;
    // the second FESC and TFEND then make 0xC0.
    const std::pair<std::string, std::string> cases[] = {
        {"\xDB\xDC", "\xC0"},         // FESC TFEND
        {"\xDB\xDD", "\xDB"},         // FESC TFESC
        {"\xDB\xDD\xDC", "\xDB\xDC"}, // an escaped byte never starts another escape
        {"\xDB\x41", "\xDB\x41"},     // FESC before another byte stays
        {"\x41\xDB", "\x41\xDB"},     // FESC at the end of the frame stays
        {"\xDB\xDB\xDC", "\xDB\xC0"},
    };
    for (const auto& [escaped, plain] : cases) {
        KissRun run;
        // The type byte 5 comes first so that the escape sits inside the frame. A frame of that
        // type is not decoded as a beacon, so only the log line and the frame buffer are checked.
        run.read(F + '\x05' + escaped + F);
        EXPECT_EQ(run.frameBytes(1 + plain.size()), '\x05' + plain);
        EXPECT_EQ(run.host.log, "kiss frames: 2\r\n5 | len:  | " + std::to_string(1 + plain.size()) + "\r\n");
    }
}

TEST(KissLogReader, TimeStampFramesSetTheReceiveTime)
{
    // Text stamps holding "UTC" are kept as they are. Other stamps are read as binary milliseconds
    // since 1970 and formatted, for example 1007 gives 01.01.1970 00:00:01.007 UTC.
    const std::pair<std::string, std::string> cases[] = {
        {KissTextTimeStamp("2022-02-17 09:58:01 UTC"), "2022-02-17 09:58:01 UTC"},
        {KissTextTimeStamp("UTC 17.02.2022 10:00:00"), "UTC 17.02.2022 10:00:00"},
        {KissBinaryTimeStamp(0x0000017F072A1359), "17.02.2022 10:11:12.345 UTC"},
        {KissBinaryTimeStamp(1007, 2), "01.01.1970 00:00:01.007 UTC"},
        {KissBinaryTimeStamp(0, 1), "01.01.1970 00:00:00.000 UTC"},
        // "utc" in lower case only: five bytes of milliseconds
        {KissTextTimeStamp("1 utc"), "08.09.1976 02:32:45.923 UTC"},
        // beyond the date range: no date, the milliseconds stay
        {KissBinaryTimeStamp(0xFFFFFFFFFFFFFFFF), ".615 UTC"},
        // eight bytes, the width of a binary stamp: "UTC" at its first and
        // last place makes a text; its letters apart or cut off do not
        {KissTextTimeStamp("UTC12345"), "UTC12345"},
        {KissTextTimeStamp("12345UTC"), "12345UTC"},
        {KissTextTimeStamp("UT-CUTxC"), ".587 UTC"},
        {KissTextTimeStamp("CxxxxxUT"), ".156 UTC"},
    };
    for (const auto& [stamp, text] : cases) {
        KissRun run;
        run.read(F + stamp + F + beacon112() + F);
        EXPECT_EQ(run.state.RxTimeText, text);
        EXPECT_EQ(run.host.log, "kiss frames: 3\r\n0 | len:  | 113\r\n") << "a time stamp writes no log line";
        ASSERT_EQ(run.state.RecordCount, 1);
        // A record's RxTime is the first 19 characters of the receive time text, so "17.02.2022
        // 10:11:12.345 UTC" gives "17.02.2022 10:11:12".
        EXPECT_EQ(run.state.store.slot(1).RxTime, text.substr(0, 19));
    }
}

// Binary stamps share the date text of their day: a stamp of another day,
// later or earlier, must bring its own.
TEST(KissLogReader, BinaryStampsAcrossMidnight)
{
    // The first stamp falls one millisecond before midnight and the second at midnight. The third
    // falls at the end of the next day, the fourth back on the 17th, and the fifth one millisecond
    // past the same midnight, so a date text kept from an earlier stamp would give a wrong day.
    const std::pair<std::uint64_t, std::string> stamps[] = {{1645142399999, "17.02.2022 23:59:59"},
                                                            {1645142400000, "18.02.2022 00:00:00"},
                                                            {1645228799000, "18.02.2022 23:59:59"},
                                                            {1645092672345, "17.02.2022 10:11:12"},
                                                            {1645142400001, "18.02.2022 00:00:00"}};
    std::vector<std::string> frames;
    for (const auto& stamp : stamps) {
        frames.push_back(KissBinaryTimeStamp(stamp.first));
        frames.push_back(beacon112());
    }
    KissRun run;
    run.read(KissStream(frames));
    ASSERT_EQ(run.state.RecordCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run.state.store.slot(i + 1).RxTime, stamps[i].second) << i;
    // Only the last stamp remains, with its milliseconds.
    EXPECT_EQ(run.state.RxTimeText, "18.02.2022 00:00:00.001 UTC");
}

TEST(KissLogReader, TheLastTimeStampHoldsWhateverFramesFollowIt)
{
    const std::string a = KissBinaryTimeStamp(0x0000017F072A1359); // 17.02.2022 10:11:12.345 UTC
    const std::string aText = "17.02.2022 10:11:12.345 UTC";
    const std::string later = KissBinaryTimeStamp(1007, 2);
    const std::string laterText = "01.01.1970 00:00:01.007 UTC";
    const std::string other = KissDataFrame(BeaconBuilder(112, "T2YRC").bytes());
    const std::string noBeacon = KissDataFrame(std::vector<std::uint8_t>(20, 0x41));
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::string receiveTime; // RxTimeText after the file
        std::string recordTime;  // RxTime of record 1, when there is one
    };
    // An empty recordTime means no record is expected: a beacon built with "T2YRC", or 20 bytes of
    // 0x41, leaves the receive time as it is and adds no record.
    const Case cases[] = {
        {"binary stamp, beacon of another satellite", {a, other}, aText, ""},
        {"binary stamp, then a text stamp", {a, KissTextTimeStamp("B UTC")}, "B UTC", ""},
        {"text stamp, binary stamp, no beacon", {KissTextTimeStamp("B UTC"), a, noBeacon}, aText, ""},
        {"binary stamp, another satellite, the satellite", {a, other, beacon112()}, aText, aText.substr(0, 19)},
        {"binary stamp, the satellite, binary stamp", {a, beacon112(), later}, laterText, aText.substr(0, 19)},
    };
    for (const Case& c : cases) {
        KissRun run;
        run.read(KissStream(c.frames));
        EXPECT_EQ(run.state.RxTimeText, c.receiveTime) << c.name;
        EXPECT_EQ(run.state.RecordCount, c.recordTime.empty() ? 0 : 1) << c.name;
        if (run.state.RecordCount == 1) {
            EXPECT_EQ(run.state.store.slot(1).RxTime, c.recordTime) << c.name;
        }
    }
}

TEST(KissLogReader, ReceiveTimeStartsEmptyInEachFile)
{
    // The same run reads twice. The second file has no stamp, so its beacon gets an empty RxTime
    // even though the state still holds a receive time from the first file.
    KissRun run;
    run.read(F + KissTextTimeStamp("2022-02-17 09:58:01 UTC") + F);
    ASSERT_FALSE(run.state.RxTimeText.empty());
    run.read(F + beacon112() + F);
    ASSERT_EQ(run.state.RecordCount, 1);
    EXPECT_EQ(run.state.store.slot(1).RxTime, "");
}

TEST(KissLogReader, DataFramesAreDecodedByLengthWhateverTheirType)
{
    struct Case {
        std::uint8_t type;
        int axLength; // AX.25 bytes after the type byte
        bool decoded;
    };
    // Only 112 or 150 AX.25 bytes are decoded, whatever the type byte; 111, 113, 149 and 0 bytes
    // are not, yet every frame still gets a log line.
    const Case cases[] = {
        {0x00, 112, true},  {0x10, 112, true},  {0x0F, 150, true}, {0x00, 111, false},
        {0x00, 149, false}, {0x00, 113, false}, {0x00, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> ax25 = BeaconBuilder(c.axLength >= 150 ? 150 : 112).bytes();
        // Cuts the built beacon to axLength, or pads it with spaces, so a beacon's content is
        // checked at lengths it was not built for.
        ax25.resize(static_cast<std::size_t>(c.axLength), 0x20);
        KissRun run;
        run.read(F + KissDataFrame(ax25, c.type) + F);
        EXPECT_EQ(run.state.RecordCount, c.decoded ? 1 : 0) << int(c.type) << " " << c.axLength;
        EXPECT_EQ(run.host.log, "kiss frames: 2\r\n" + std::to_string(c.type) + " | len:  | " +
                                    std::to_string(c.axLength + 1) + "\r\n");
    }
}

TEST(KissLogReader, TextTimeStampsOfAnyLengthSetTheReceiveTime)
{
    // "UTC" anywhere, also only past the first 256 bytes or across them, and
    // escapes in the stamp; the receive time keeps the stamp's first bytes.
    const std::string time = "2024-03-10 09:53:03";
    const std::string padding(300, ' ');
    const std::string escaped = "\xC0\xDB"; // travel as escapes
    // Counted with the type byte of the stamp frame, the 19-byte time plus 234 dots puts U at byte
    // 255, T at 256 and C at 257, just past the 256-byte frame buffer.
    const std::string cases[] = {
        time + " UTC" + padding,
        time + padding + " UTC",
        time + std::string(234, '.') + "UTC", // U and T kept, C the 257th byte
        time + std::string(235, '.') + "UTC", // U kept, T and C past
        time + escaped + padding + "UTC" + std::string(5000, '-'),
    };
    for (const std::string& text : cases) {
        KissRun run;
        // A first stamp comes before each long one, so the check shows that the long stamp
        // replaced it.
        run.read(F + KissTextTimeStamp("00:00 UTC") + F + KissTextTimeStamp(text) + F + beacon112() + F);
        // The receive time holds at most 255 text bytes: the 256-byte frame buffer less the type
        // byte.
        EXPECT_EQ(run.state.RxTimeText, text.substr(0, 255)) << text.size();
        EXPECT_EQ(run.host.log, "kiss frames: 4\r\n0 | len:  | 113\r\n") << text.size();
        ASSERT_EQ(run.state.RecordCount, 1);
        EXPECT_EQ(run.state.store.slot(1).RxTime, time);
    }
    // Without "UTC" a long stamp is binary and too long: skipped.
    KissRun binary;
    // The second stamp's frame is 1 + 19 + 300 + 4 = 324 bytes without "UTC", so it is taken as
    // binary, skipped as too long, and "kept UTC" stays.
    binary.read(F + KissTextTimeStamp("kept UTC") + F + KissTextTimeStamp(time + padding + "UT C") + F);
    EXPECT_EQ(binary.state.RxTimeText, "kept UTC");
    EXPECT_EQ(binary.host.log, "kiss frames: 3\r\n9 | len:  | 324 | longer than 256 bytes, skipped\r\n");
}

TEST(KissLogReader, TellsTheHostWhatTheFileHeld)
{
    struct Case {
        std::string bytes;
        long long frames;
        long long timeStamps;
        std::uint64_t after;
    };
    // The third case counts its two beacons and one stamp as three frames; the empty piece between
    // two FENDs does not count. The fourth case leaves one whole beacon after the last FEND, and
    // "no frame end" leaves all 12 bytes.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"no frame end", 0, 0, 12},
        {F + beacon112() + F + F + KissTextTimeStamp("x UTC") + F + beacon112() + F, 3, 1, 0},
        {"lost" + F + beacon112() + F + beacon112(), 1, 0, beacon112().size()},
    };
    for (const Case& c : cases) {
        KissRun run;
        run.read(c.bytes);
        EXPECT_EQ(run.host.countReports, 1);
        EXPECT_EQ(run.host.counts.frames, c.frames) << c.bytes.size();
        EXPECT_EQ(run.host.counts.timeStamps, c.timeStamps) << c.bytes.size();
        EXPECT_EQ(run.host.counts.bytesAfterLastFrame, c.after) << c.bytes.size();
    }
}

TEST(KissLogReader, MalformedFramesAreSkippedWithALogLineAndReadingGoesOn)
{
    KissRun run;
    const std::string tooLong = std::string(1, '\x07') + std::string(256, 'x'); // 257 bytes
    // The lone 0x09 is a binary stamp with no bytes, and 0x09 with nine bytes has one byte too
    // many. Together with the 257-byte frame, each is logged and skipped, and the beacon after
    // them is still decoded.
    run.read(F + KissTextTimeStamp("kept UTC") + F + "\x09" + F + "\x09" + std::string(9, '\x01') + F + tooLong + F +
             beacon112(4100) + F);
    EXPECT_EQ(run.host.log, "kiss frames: 6\r\n"
                            "9 | len:  | 1 | binary time stamp needs 1 to 8 bytes, skipped\r\n"
                            "9 | len:  | 10 | binary time stamp needs 1 to 8 bytes, skipped\r\n"
                            "7 | len:  | 257 | longer than 256 bytes, skipped\r\n"
                            "0 | len:  | 113\r\n");
    EXPECT_EQ(run.state.RxTimeText, "kept UTC");
    ASSERT_EQ(run.state.RecordCount, 1);
    EXPECT_EQ(run.state.store.slot(1).Values[0], 4100);
    EXPECT_EQ(run.host.refreshes, 1);

    // 256 bytes still fit the frame buffer.
    KissRun fits;
    // 256 bytes, type byte included, is the largest frame that is kept; frame[255] is its last
    // byte.
    fits.read(F + std::string(256, '\x01') + F);
    EXPECT_EQ(fits.host.log, "kiss frames: 2\r\n1 | len:  | 256\r\n");
    EXPECT_EQ(fits.state.frame[255], 1);
}

TEST(KissLogReader, FramesAcrossChunkBoundariesAndHugeFramesAreHandled)
{
    // The FESC of the first beacon's escaped 0xC0 is the last byte of the
    // first 1 MiB read, its TFEND the first byte of the second.
    const std::string escaped = KissDataFrame(BeaconBuilder(112).put16(25, 0x00C0).bytes());
    ASSERT_EQ(escaped.substr(25, 2), "\xDB\xDC");
    const std::size_t mebibyte = std::size_t{1} << 20;
    // F plus the filler is 2^20 - 27 bytes, so the escaped frame starts after the next F at 2^20 -
    // 26. Its FESC at offset 25 is then byte 2^20 - 1, the last of the first MiB, and its TFEND is
    // byte 2^20.
    const std::string filler(mebibyte - 28, 'A');
    const std::string huge(3 * mebibyte, 'B'); // no FEND for three reads

    KissRun run;
    run.read(F + filler + F + escaped + F + huge + F + beacon112(4200) + F);
    ASSERT_EQ(run.state.RecordCount, 2);
    EXPECT_EQ(run.state.store.slot(1).Values[0], 0x00C0);
    EXPECT_EQ(run.state.store.slot(2).Values[0], 4200);
    const auto skipped = [](char type, std::size_t length) {
        return std::to_string(int(type)) + " | len:  | " + std::to_string(length) +
               " | longer than 256 bytes, skipped\r\n";
    };
    const std::string beaconLine = "0 | len:  | 113\r\n";
    // A frame too long to keep is logged with its first byte as the type, 'A' or 'B', and its full
    // length.
    EXPECT_EQ(run.host.log,
              "kiss frames: 5\r\n" + skipped('A', filler.size()) + beaconLine + skipped('B', huge.size()) + beaconLine);
}

TEST(KissLogReader, UnreadableFileThrowsWithTheViewLeftAsItWas)
{
    // One name does not exist and "." is a directory; both must throw a read FileError whose
    // message starts with "could not read " and the path.
    for (const char* name : {"missing.kss", "."}) {
        KissRun run;
        const std::string path = run.dir.file(name);
        try {
            ReadKissLog(path, run.state, run.host);
            ADD_FAILURE() << name << " was read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileError::Kind::Read);
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(std::string(error.what()).rfind("could not read " + path + ": ", 0), 0u) << error.what();
        }
        // After the throw the host must not be left busy and must not have been refreshed.
        EXPECT_FALSE(run.host.busy) << name;
        EXPECT_EQ(run.host.refreshes, 0) << name;
    }
}

TEST(KissLogReader, ClosingStepsRunInOrderAndReportIgnoredBeacons)
{
    KissRun run;
    // With room for one record and a sink that keeps nothing, two of the three beacons are
    // ignored. The report of them comes after "normal" and before "refresh", and it is absent when
    // no beacon is ignored.
    run.state.recordLimit = 1;
    run.state.sink = [](int, const TelemetryRecord&) {};
    run.read(F + beacon112() + F + beacon112() + F + beacon112() + F);
    const std::vector<std::string> expected = {"busy", "events", "normal", "ignored 2", "refresh"};
    EXPECT_EQ(run.host.events, expected);

    KissRun quiet;
    quiet.read(F + beacon112() + F);
    const std::vector<std::string> withoutReport = {"busy", "events", "normal", "refresh"};
    EXPECT_EQ(quiet.host.events, withoutReport);
}

TEST(KissLogReader, AHostWithoutLogGetsTheSameRecordsAndNoLogLine)
{
    // The sample log has text and binary time stamps, beacons of every
    // satellite in both lengths and frames that are no beacon.
    const std::string sample = ReadBytes(MARDO_SAMPLES "/sample.kss");
    // A host that wants no log must get the same events, records, receive time and frame buffer as
    // the logging host; only its log stays empty.
    struct QuietHost : OrderedHost {
        bool wantsLog() const override { return false; }
    };
    KissRun logged;
    logged.read(sample);
    TempDir dir;
    TelemetryState state;
    QuietHost quiet;
    ReadKissLog(dir.write("log.kss", sample), state, quiet);

    EXPECT_EQ(quiet.log, "");
    EXPECT_NE(logged.host.log, "");
    EXPECT_EQ(quiet.events, logged.host.events);
    ASSERT_GT(logged.state.RecordCount, 1);
    ASSERT_EQ(state.RecordCount, logged.state.RecordCount);
    for (int n = 1; n <= state.RecordCount; ++n) {
        const TelemetryRecord& a = state.store.slot(n);
        const TelemetryRecord& b = logged.state.store.slot(n);
        EXPECT_EQ(a.Values, b.Values) << n;
        EXPECT_EQ(a.PathText, b.PathText) << n;
        EXPECT_EQ(a.RxTime, b.RxTime) << n;
        EXPECT_EQ(a.ObcTime, b.ObcTime) << n;
    }
    EXPECT_EQ(state.RxTimeText, logged.state.RxTimeText);
    // The frame buffer is compared too, so both hosts must end on the same last frame.
    EXPECT_EQ(state.frame, logged.state.frame);
}

} // namespace
