// What the readers hand a frame tap: every data frame, with the receive time
// decoding gives it.

#include "core/frame_tap.h"
#include "sources/kiss_log_reader.h"
#include "sources/satnogs_csv_reader.h"

#include "ordered_host.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::test;

namespace {

// A tapped frame, copied: bytes as a string, the time as text or "ms N", "-" for none.
struct Seen {
    std::string bytes;
    std::string time;
    std::string observer;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.bytes.size() << " bytes, " << seen.time << ", " << seen.observer << "}";
}

class SeenFrames : public FrameTap {
public:
    std::vector<Seen> seen;
    void frame(const TappedFrame& frame) override
    {
        std::string time = "-";
        if (frame.hasTime)
            time = frame.time.binary ? "ms " + std::to_string(frame.time.milliseconds) : std::string(frame.time.text);
        seen.push_back({std::string(frame.bytes.begin(), frame.bytes.end()), time, std::string(frame.observer)});
    }
};

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

const std::string ours = text(BeaconBuilder(112).put16(25, 4012).bytes());
const std::string other = text(BeaconBuilder(150, "T5SNG").bytes());

TEST(FrameTap, KissLogFramesWithTheTimesDecodingGivesThem)
{
    const std::string longStamp = "2022-02-17 10:23:54 UTC" + std::string(300, '.');
    const std::string longFrame(300, '\xC0'); // escaped in the log
    TempDir dir;
    const std::string log = KissStream({
        KissEscape('\0' + ours),                // before any stamp
        KissBinaryTimeStamp(1645093434000),     //
        KissEscape('\0' + other),               // another satellite
        KissEscape("\x05\x01\x02"),             // no beacon, another type
        KissEscape("\x09"),                     // an empty stamp: the time stays
        KissBinaryTimeStamp(1645093499000, 10), // too long for a number: the time stays
        KissEscape('\0' + ours),                //
        KissTextTimeStamp(longStamp),           // any length of text
        KissEscape('\0' + ours),                //
        KissEscape('\0' + longFrame),           // longer than decoding takes, still a frame
        std::string(1, '\0'),                   // a type byte alone
    });
    TelemetryState state;
    SeenFrames tap;
    state.allFrames = &tap;
    OrderedHost host;
    ReadKissLog(dir.write("log.kss", log), state, host);

    const std::string kept = longStamp.substr(0, 255); // all a frame buffer holds
    const std::vector<Seen> expected = {
        {ours, "-", ""},
        {other, "ms 1645093434000", ""},
        {"\x01\x02", "ms 1645093434000", ""},
        {ours, "ms 1645093434000", ""},
        {ours, kept, ""},
        {longFrame, kept, ""},
        {"", kept, ""},
    };
    EXPECT_EQ(tap.seen, expected);
    // Decoding gave the beacons of T1OFK the same times.
    ASSERT_EQ(state.RecordCount, 3);
    EXPECT_EQ(state.store.slot(1).RxTime, "");
    EXPECT_EQ(state.store.slot(2).RxTime, "17.02.2022 10:23:54");
    EXPECT_EQ(state.store.slot(3).RxTime, longStamp.substr(0, 19));
}

TEST(FrameTap, SatnogsLinesLastFirstWithTheirObserversCopiesIncluded)
{
    const std::string export_ = "2022-02-17 10:23:54|" + hex(ours) + "|123456|XX9TST-GF05tj\n" +
                                "2022-02-17 10:23:55|" + hex(ours) + "|123457|OBS0-abc|42\r\n" +
                                "2022-02-17 10:23:56|" + hex(other) + "\n" + //
                                "2022-02-17 10:23:57|0102ab||\n" +           //
                                "2022-02-17 10:23:58\n";                     // no frame
    TempDir dir;
    TelemetryState state;
    SeenFrames tap;
    state.allFrames = &tap;
    OrderedHost host;
    ReadSatnogsCsv(dir.write("export.csv", export_), state, host);

    const std::vector<Seen> expected = {
        {"\x01\x02\xAB", "2022-02-17 10:23:57", ""},
        {other, "2022-02-17 10:23:56", ""},
        {ours, "2022-02-17 10:23:55", "OBS0-abc"},
        {ours, "2022-02-17 10:23:54", "XX9TST-GF05tj"},
    };
    EXPECT_EQ(tap.seen, expected);
    EXPECT_EQ(state.RecordCount, 1); // the copy is decoded once, as without a tap
}

} // namespace
