/*
 * Checks how frames of 112 and 150 bytes are decoded into telemetry records. The Decoder helper
 * copies a BeaconBuilder frame into a TelemetryState and calls the layout that matches its length,
 * with a RecordingHost in place of the host. Tests first set state fields such as the satellite
 * filter, recordLimit, sink and RxTimeText, then decode and read the stored records, RecordCount,
 * ignoredBeacons and the host's browseMaximum. Calling beginFile between decodes starts a new
 * file: records count again from 1, and reused slots must come back cleared.
 */
#include "core/beacon_decoder.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mardo;
using mardo::test::BeaconBuilder;
using mardo::test::RecordingHost;

namespace {

// Any length other than BeaconLength112 takes the 150-byte layout.
struct Decoder {
    TelemetryState state;
    RecordingHost host;

    void decode(const BeaconBuilder& beacon)
    {
        beacon.copyTo(state.frame);
        if (beacon.bytes().size() == BeaconLength112)
            BeaconLayout112(state, host);
        else
            BeaconLayout150(state, host);
    }
    // Records are numbered from 1; asking for a slot beyond those allocated throws
    // std::out_of_range.
    const TelemetryRecord& record(int n) const { return state.store.slot(n); }
};

// Blanks on either side of the call are trimmed, and the comparison is case sensitive. An empty
// filter accepted the all-blank call but not "T1OFK ". browseMaximum stays -1 while nothing has
// been accepted.
TEST(BeaconDecoder, SatelliteFilterComparesTheTrimmedSourceCallExactly)
{
    struct Case {
        const char* source;
        const char* satellite;
        bool accepted;
    };
    const Case cases[] = {
        {"T1OFK ", "T1OFK", true},    {"T1OFK ", "t1ofk", false}, {"T1OFK ", "T1OFK ", false},
        {"T1OFK ", "T1OFK-0", false}, {" T2YRC", "T2YRC", true},  {"      ", "", true},
        {"T1OFK ", "", false},        {"T8GBS ", "T1OFK", false},
    };
    for (const Case& c : cases) {
        Decoder d;
        d.host.satellite = c.satellite;
        d.decode(BeaconBuilder(112, c.source));
        EXPECT_EQ(d.state.RecordCount, c.accepted ? 1 : 0) << '"' << c.source << "\" vs \"" << c.satellite << '"';
        EXPECT_EQ(d.host.browseMaximum, c.accepted ? 1 : -1);
    }
}

TEST(BeaconDecoder, RejectedFrameChangesNothing)
{
    Decoder d;
    d.decode(BeaconBuilder(112).put16(25, 4012));
    const TelemetryRecord before = d.record(1);
    // This frame is rejected, as RecordCount staying at 1 shows. It must neither alter record 1
    // nor leave text in slot 2.
    d.decode(BeaconBuilder(150, "T2YRC").put16(29, 1));
    EXPECT_EQ(d.state.RecordCount, 1);
    EXPECT_EQ(d.host.browseMaximum, 1);
    EXPECT_EQ(d.record(1).Values, before.Values);
    EXPECT_EQ(d.record(2).PathText, "");
}

TEST(BeaconDecoder, PathTextKeepsBlanksAndDecodesSsids)
{
    Decoder d;
    BeaconBuilder beacon(112, "T1OFK", "ABCDEF");
    d.decode(beacon);
    // The second address keeps its blank padding, hence "T1OFK -0".
    EXPECT_EQ(d.record(1).PathText, "ABCDEF-0 -> T1OFK -0");

    // Each pair is a byte and the SSID it must read as. The 0x61 case checks that the byte's low
    // bit does not change the number, and 0x7E gives the largest SSID, 15.
    const std::pair<std::uint8_t, const char*> ssids[] = {{0x60, "0"}, {0x61, "0"}, {0x6E, "7"}, {0x7E, "15"}};
    for (auto [byte, text] : ssids) {
        beacon.at(7) = byte;
        beacon.at(14) = byte;
        d.decode(beacon);
        const std::string expected = std::string("ABCDEF-") + text + " -> T1OFK -" + text;
        EXPECT_EQ(d.record(d.state.RecordCount).PathText, expected);
    }
}

TEST(BeaconDecoder, AStreamedRecordGetsEachBeaconsOwnPathText)
{
    // One record is refilled for every beacon: its path text must follow
    // the addresses whatever the text before it.
    Decoder d;
    std::vector<std::string> paths;
    d.state.recordLimit = 0;
    d.state.sink = [&](int, const TelemetryRecord& r) { paths.push_back(r.PathText); };
    BeaconBuilder beacon(112, "T1OFK", "ABCDEF");
    // The text lengthens, shortens and repeats, so stale characters left over from a longer text
    // would show.
    const std::pair<std::uint8_t, std::uint8_t> ssidBytes[] = {
        {0x7E, 0x7E}, {0x60, 0x60}, {0x60, 0x60}, {0x60, 0x74}, {0x7E, 0x60}};
    for (auto [destination, source] : ssidBytes) {
        beacon.at(7) = destination;
        beacon.at(14) = source;
        d.decode(beacon);
    }
    // The character is written shifted left one bit, the way address characters are stored.
    beacon.at(1) = 'B' << 1; // the same length, one character changed
    d.decode(beacon);
    const std::vector<std::string> expected = {"ABCDEF-15 -> T1OFK -15", "ABCDEF-0 -> T1OFK -0",
                                               "ABCDEF-0 -> T1OFK -0",   "ABCDEF-0 -> T1OFK -10",
                                               "ABCDEF-15 -> T1OFK -0",  "BBCDEF-15 -> T1OFK -0"};
    EXPECT_EQ(paths, expected);
}

TEST(BeaconDecoder, OddAddressBytesRoundToEven)
{
    // Halving with ties to even: 0x61 is 48.5 and becomes 48 (0x30), 0x63 is 49.5 and becomes 50
    // (0x32), and 0xA8 halves exactly to 'T'.
    EXPECT_EQ(AddressCharacter(0x61), 0x30);
    EXPECT_EQ(AddressCharacter(0x63), 0x32);
    EXPECT_EQ(AddressCharacter(0xA8), 'T');
}

// The 16-bit channels 0 to 9 sit two bytes apart from offset 25. Temperatures are signed 32-bit
// fixed point with 10 fractional bits: 0xFFFFF800 is -2048, which divided by 1024 gives -2, and
// 0x1600 is 5632, giving 5.5.
TEST(BeaconDecoder, Layout112ReadsEveryChannelWithItsScale)
{
    Decoder d;
    BeaconBuilder b(112);
    for (int ch = 0; ch <= 9; ++ch)
        b.put16(25 + 2 * ch, static_cast<std::uint16_t>(1000 + ch));
    b.put32(45, 0xFFFFF800u); // -2 C
    b.put32(49, 0x00006400u); // 25 C
    b.put32(65, 0x00001600u); // 5.5 C in channel 15
    b.put32(69, 1645094000u); // on-board time
    b.put32(73, 0xC0000000u); // 3 GB free
    for (int ch = 18; ch <= 26; ++ch)
        b.put32(77 + 4 * (ch - 18), static_cast<std::uint32_t>(ch * 11));
    b.put32(97, 4294967295u); // channel 23 sits between 22 and 24
    d.decode(b);

    const TelemetryRecord& r = d.record(1);
    for (int ch = 0; ch <= 9; ++ch)
        EXPECT_EQ(r.Values[ch], 1000 + ch);
    EXPECT_EQ(r.Values[10], -2);
    EXPECT_EQ(r.Values[11], 25);
    EXPECT_EQ(r.Values[15], 5.5);
    EXPECT_EQ(r.Values[16], 1645094000);
    EXPECT_EQ(r.ObcTime, "17.02.2022 10:33:20");
    // 0xC0000000 is 3 × 2^30 bytes, so it reads as 3.
    EXPECT_EQ(r.Values[17], 3);
    EXPECT_EQ(r.Values[22], 22 * 11);
    // Channel 23 keeps the full unsigned value rather than reading as -1.
    EXPECT_EQ(r.Values[23], 4294967295.0);
    EXPECT_EQ(r.Values[24], 24 * 11);
    EXPECT_EQ(r.Values[26], 26 * 11);
    // The 112-byte layout writes no channels 27 to 32, so they stay 0.
    for (int ch = 27; ch <= 32; ++ch)
        EXPECT_EQ(r.Values[ch], 0);
}

// Currents are in thousandths: 0x04D2 is 1234 and reads as 1.234, and 1 in channel 32 reads as
// 0.001. Free space is bytes expressed in GB, so 1 reads as 2^-30.
TEST(BeaconDecoder, Layout150ReadsEveryChannelWithItsScale)
{
    Decoder d;
    BeaconBuilder b(150);
    b.put32(25, 0); // on-board time 1970-01-01 00:00:00
    b.put16(29, 4012);
    b.put16(53, 7000);
    b.put16(55, 0x04D2); // 1.234 mA
    b.put16(63, 1);
    b.put32(65, 0xFFFFF800u);
    b.put32(105, 1); // 2^-30 GB
    b.put16(113, 9);
    b.put16(115, 65535);
    b.put32(101, 77);
    d.decode(b);

    const TelemetryRecord& r = d.record(1);
    EXPECT_EQ(r.Values[0], 4012);
    EXPECT_EQ(r.Values[27], 7000);
    EXPECT_EQ(r.Values[28], 1.234);
    EXPECT_EQ(r.Values[32], 0.001);
    EXPECT_EQ(r.Values[10], -2);
    EXPECT_EQ(r.Values[17], std::ldexp(1.0, -30));
    EXPECT_EQ(r.Values[19], 9);
    EXPECT_EQ(r.Values[26], 65535);
    EXPECT_EQ(r.Values[25], 77);
    EXPECT_EQ(r.ObcTime, "01.01.1970 00:00:00");
}

// 2147483648 is one past the largest signed 32-bit number, so no time is formatted; the largest
// value itself gives 19.01.2038 03:14:07.
TEST(BeaconDecoder, ObcTimeIsEmptyBeyondTheSigned32BitRange)
{
    Decoder d;
    d.decode(BeaconBuilder(112).put32(69, 2147483648u));
    d.decode(BeaconBuilder(112).put32(69, 2147483647u));
    EXPECT_EQ(d.record(1).ObcTime, "");
    EXPECT_EQ(d.record(2).ObcTime, "19.01.2038 03:14:07");
}

// "17.02.2022 10:11:12" is exactly 19 characters; shorter text is kept whole, and empty text stays
// empty.
TEST(BeaconDecoder, RxTimeKeepsTheFirstNineteenCharacters)
{
    Decoder d;
    for (const char* rx : {"17.02.2022 10:11:12.345 UTC", "10:11", ""}) {
        d.state.RxTimeText = rx;
        d.decode(BeaconBuilder(112));
    }
    EXPECT_EQ(d.record(1).RxTime, "17.02.2022 10:11:12");
    EXPECT_EQ(d.record(2).RxTime, "10:11");
    EXPECT_EQ(d.record(3).RxTime, "");
}

TEST(BeaconDecoder, ANewRecordStartsFromAClearedSlot)
{
    Decoder d;
    BeaconBuilder wide(150);
    wide.put16(53, 1111).put16(29, 1);
    d.decode(wide);
    BeaconBuilder narrow(112);
    narrow.put32(65, 0x400).put32(85, 99);
    d.decode(narrow);
    // The 150-byte frame set channel 27, and the 112-byte one set channels 15 and 20 (offsets 65
    // and 85). Each layout therefore left values in its slot that the other layout does not write.
    ASSERT_EQ(d.record(1).Values[27], 1111);

    // A second file: the 112-byte beacon must not inherit MPPT values from the
    // earlier file's slot, nor the 150-byte one channels 15 and 20.
    d.state.beginFile();
    d.decode(BeaconBuilder(112));
    d.decode(BeaconBuilder(150));
    EXPECT_EQ(d.record(1).Values[27], 0);
    EXPECT_EQ(d.record(2).Values[15], 0);
    EXPECT_EQ(d.record(2).Values[20], 0);
}

// The default store holds 1000 records. Later beacons only raise ignoredBeacons, and beginFile
// resets that count.
TEST(BeaconDecoder, BeaconsBeyondTheStoreAreCountedNotStored)
{
    Decoder d;
    for (int i = 1; i <= 1005; ++i)
        d.decode(BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(i)));
    EXPECT_EQ(d.state.RecordCount, 1000);
    EXPECT_EQ(d.state.ignoredBeacons, 5);
    EXPECT_EQ(d.host.browseMaximum, 1000);
    EXPECT_EQ(d.record(1000).Values[0], 1000);
    d.state.beginFile();
    EXPECT_EQ(d.state.ignoredBeacons, 0);
}

// With recordLimit 0, the store grows in blocks: 2500 records allocate 3000 slots and slot 3001
// throws. Record 1's address never changes as blocks are added.
TEST(BeaconDecoder, AStoreWithoutLimitGrowsWithoutMovingItsRecords)
{
    Decoder d;
    d.state.recordLimit = 0;
    d.decode(BeaconBuilder(112).put16(25, 1));
    const TelemetryRecord* first = &d.record(1);
    for (int i = 2; i <= 2500; ++i)
        d.decode(BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(i)));
    EXPECT_EQ(d.state.RecordCount, 2500);
    EXPECT_EQ(d.state.ignoredBeacons, 0);
    EXPECT_EQ(d.host.browseMaximum, 2500);
    EXPECT_EQ(&d.record(1), first);
    for (int n : {1, 1000, 1001, 2000, 2001, 2500})
        EXPECT_EQ(d.record(n).Values[0], n) << n;
    EXPECT_THROW(d.record(3001), std::out_of_range);

    // A second file reuses the slots: none is allocated twice.
    d.state.beginFile();
    d.decode(BeaconBuilder(112).put16(25, 7));
    EXPECT_EQ(&d.record(1), first);
    EXPECT_EQ(d.state.store.allocatedSlots(), 3000);
}

// With a sink and recordLimit 0, every record goes to the sink, numbered from 1, and record 1 of
// the store keeps 0. A recordLimit of 3 also caps what the sink receives, and the rest are counted
// as ignored.
TEST(BeaconDecoder, ASinkReceivesRecordsWithoutTheStoreLimit)
{
    Decoder d;
    std::vector<double> seen;
    d.state.recordLimit = 0;
    d.state.sink = [&](int n, const TelemetryRecord& r) {
        EXPECT_EQ(n, static_cast<int>(seen.size()) + 1);
        seen.push_back(r.Values[0]);
    };
    for (int i = 1; i <= 1500; ++i)
        d.decode(BeaconBuilder(112).put16(25, static_cast<std::uint16_t>(i)));
    ASSERT_EQ(seen.size(), 1500u);
    EXPECT_EQ(seen.back(), 1500);
    EXPECT_EQ(d.state.RecordCount, 1500);
    EXPECT_EQ(d.record(1).Values[0], 0); // the store was left alone

    d.state.beginFile();
    d.state.recordLimit = 3;
    seen.clear();
    for (int i = 1; i <= 5; ++i)
        d.decode(BeaconBuilder(112));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(d.state.ignoredBeacons, 2);
}

} // namespace
