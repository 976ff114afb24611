/*
 * Feeds KISS byte streams to KissStreamReader in arbitrary segments and checks that the records it
 * hands to the state's sink match what ReadKissLog makes of the same frames given whole. LiveRun
 * wires a reader to its own state and RecordingHost and collects records, and fileRecords does the
 * same for the file reader over a MemorySource. Both record lists are turned into text by valuesOf
 * before they are compared, and host log lines are checked by substring. Further tests cover a
 * dropped connection and how receive times come from the arrival passed with each segment.
 */
#include "sources/kiss_stream_reader.h"

#include "sources/byte_source.h"
#include "sources/kiss_log_reader.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

constexpr std::uint64_t Arrival = 0x0000017F072A1359; // 17.02.2022 10:11:12.345 UTC

// The voltage field lands in the escaped bytes when it holds 0xC0 or 0xDB.
std::string beaconFrame(std::uint16_t voltage)
{
    // With put16 little-endian, voltage 0xDBC0 puts 0xC0 at byte 25 and 0xDB at byte 26, which
    // KissDataFrame escapes to DB DC DB DD.
    return KissDataFrame(BeaconBuilder(112).put16(25, voltage).bytes());
}

struct LiveRun {
    TelemetryState state;
    RecordingHost host;
    std::vector<TelemetryRecord> records;
    // Declared after state and host because members are built in declaration order and the reader
    // is given both at construction.
    KissStreamReader reader{state, host};

    LiveRun()
    {
        state.recordLimit = 0;
        // Each record handed to the sink is appended to records, so a test sees them in the order
        // the reader produced them.
        state.sink = [this](int, const TelemetryRecord& record) { records.push_back(record); };
    }
    void feed(const std::string& bytes, std::uint64_t arrival = Arrival)
    {
        reader.feed(bytes.data(), bytes.size(), arrival);
    }
};

// What the file reader makes of these bytes in one piece.
std::vector<TelemetryRecord> fileRecords(const std::string& bytes)
{
    TelemetryState state;
    RecordingHost host;
    std::vector<TelemetryRecord> records;
    state.recordLimit = 0;
    state.sink = [&records](int, const TelemetryRecord& record) { records.push_back(record); };
    MemorySource source(bytes);
    ReadKissLog(source, state, host);
    return records;
}

std::vector<std::string> valuesOf(const std::vector<TelemetryRecord>& records)
{
    std::vector<std::string> out;
    for (const TelemetryRecord& record : records) {
        // A record becomes its PathText followed by each value in std::to_string form, so two
        // lists compare equal only when every path and value matches in order.
        std::string text = record.PathText;
        for (double value : record.Values)
            text += " " + std::to_string(value);
        out.push_back(text);
    }
    return out;
}

// The stream cut after every occurrence of byte, and before the next byte.
std::vector<std::string> cutAfterEach(const std::string& stream, char byte)
{
    // Starts with one empty piece; each occurrence of byte closes the current piece, so with FESC
    // the escape's second byte begins the next segment, and a stream ending in byte leaves a
    // trailing empty piece.
    std::vector<std::string> pieces(1);
    for (char c : stream) {
        pieces.back() += c;
        if (c == byte)
            pieces.emplace_back();
    }
    return pieces;
}

std::vector<std::string> byteByByte(const std::string& stream)
{
    std::vector<std::string> pieces;
    for (char c : stream)
        pieces.emplace_back(1, c);
    return pieces;
}

} // namespace

TEST(KissStreamReader, DecodesFramesHoweverTheSegmentsCutThem)
{
    const std::string a = beaconFrame(4012), escaped = beaconFrame(0xDBC0), c = beaconFrame(3900);
    ASSERT_NE(escaped.find('\xDB'), std::string::npos);
    // A type byte plus 300 bytes makes a body of 301, which the reader logs as longer than 256 and
    // skips.
    const std::string longFrame = std::string(1, '\0') + std::string(300, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        std::string expected; // the same frames in one piece, as a file reads them
        std::string logPart;
    };
    const std::string three = F + a + F + escaped + F + c + F;
    // An empty logPart is found at position zero, so only three cases check the log; in the
    // garbage case "noise\xDB" ends with an escape completed by the next segment before any FEND,
    // and "xyz" becomes a 3-byte frame logged with type byte 120, the code of 'x'.
    const Case cases[] = {
        {"several frames in one segment", {three}, three, "0 | len:  | 113\r\n0 | len:  | 113\r\n"},
        {"frames split across segments",
         {F + a.substr(0, 50), a.substr(50) + F + escaped.substr(0, 7), escaped.substr(7) + F},
         F + a + F + escaped + F,
         ""},
        {"byte by byte", byteByByte(three), three, ""},
        {"escapes split between segments", cutAfterEach(three, '\xDB'), three, ""},
        {"FEND runs", {F + F + F + a + F + F, F + F + c + F + F + F}, F + a + F + c + F, ""},
        {"garbage before the first FEND and between frames",
         {"noise\xDB", "\xDD" + F + a + F + "xyz" + F + c + F},
         F + a + F + c + F,
         "120 | len:  | 3\r\n"},
        {"an over-long frame is skipped, reading goes on",
         {F + a + F + longFrame.substr(0, 100), longFrame.substr(100) + F + c + F},
         F + a + F + c + F,
         "0 | len:  | 301 | longer than 256 bytes, skipped\r\n0 | len:  | 113\r\n"},
    };
    for (const Case& k : cases) {
        LiveRun run;
        for (const std::string& segment : k.segments)
            run.feed(segment);
        const std::vector<TelemetryRecord> expected = fileRecords(k.expected);
        // Keeps the comparison from passing vacuously when neither reader yields a record.
        ASSERT_FALSE(expected.empty()) << k.name;
        EXPECT_EQ(valuesOf(run.records), valuesOf(expected)) << k.name;
        EXPECT_NE(run.host.log.find(k.logPart), std::string::npos) << k.name << "\n" << run.host.log;
    }
}

TEST(KissStreamReader, AFrameCutOffByTheConnectionIsDropped)
{
    const std::string a = beaconFrame(4012), b = beaconFrame(4013), c = beaconFrame(4014);
    struct Case {
        const char* name;
        std::string afterReconnection;
    };
    const Case cases[] = {
        {"new connection starts with FEND", F + c + F},
        {"new connection starts in the middle of a frame", b.substr(60) + F + c + F},
    };
    for (const Case& k : cases) {
        LiveRun run;
        // The connection drops 60 bytes into b; after reconnected() that partial frame must be
        // lost, and in the second case the tail of b arriving before the first FEND is dropped
        // too, so only a and c decode.
        run.feed(F + a + F + b.substr(0, 60));
        run.reader.reconnected();
        run.feed(k.afterReconnection);
        EXPECT_EQ(valuesOf(run.records), valuesOf(fileRecords(F + a + F + c + F))) << k.name;
    }
}

TEST(KissStreamReader, TheReceiveTimeIsTheArrivalOfTheFramesEnd)
{
    const std::string a = beaconFrame(4012), b = beaconFrame(4013);
    LiveRun run;
    // The peer's own time stamps do not count: the arrival does.
    run.feed(F + KissBinaryTimeStamp(0) + F + a + F + b.substr(0, 10), Arrival);
    // The text follows the arrival passed with the segment, to the millisecond, while the binary
    // time stamp holding 0 leaves it alone.
    EXPECT_EQ(run.state.RxTimeText, "17.02.2022 10:11:12.345 UTC");
    // b ends only in this later segment, so its record takes that arrival, 61 000 ms later, shown
    // to the second in RxTime.
    run.feed(b.substr(10) + F, Arrival + 61'000);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].RxTime, "17.02.2022 10:11:12");
    EXPECT_EQ(run.records[1].RxTime, "17.02.2022 10:12:13");
    // The time-stamp frame counts as a frame alongside the two data frames.
    EXPECT_EQ(run.reader.counts().frames, 3);
    EXPECT_EQ(run.reader.counts().timeStamps, 1);
}
