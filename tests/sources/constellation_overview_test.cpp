// The overview of all satellites, collected while a reader decodes one of
// them, against a separate decode of each satellite.

#include "core/constellation_overview.h"
#include "core/receive_time.h"
#include "sources/read_input.h"

#include "tests/support/beacon_builder.h"
#include "tests/support/kiss_bytes.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mardo {
namespace {

using test::BeaconBuilder;

constexpr int BatteryVoltage = 0;

std::vector<std::string> satellites()
{
    return {MardoSatellites.begin(), MardoSatellites.end()};
}

// A beacon of satellite whose every overview channel carries marker-based values.
BeaconBuilder beaconOf(std::string_view satellite, int length, int marker)
{
    BeaconBuilder beacon(length, satellite);
    const auto& voltage = ChannelCatalogue[BatteryVoltage];
    beacon.put16(length == 112 ? voltage.offset112 : voltage.offset150, static_cast<std::uint16_t>(3000 + marker));
    for (const char* caption : {"MCU Temp", "Battery Temp"}) {
        const auto& channel = ChannelCatalogue[static_cast<std::size_t>(*ChannelByCaption(caption))];
        beacon.put32(length == 112 ? channel.offset112 : channel.offset150, static_cast<std::uint32_t>(marker * 512));
    }
    const auto& resets = ChannelCatalogue[static_cast<std::size_t>(*ChannelByCaption("Number of Resets"))];
    beacon.put16(length == 112 ? resets.offset112 : resets.offset150, static_cast<std::uint16_t>(marker));
    return beacon;
}

// Seven satellites in one KISS log, T8GBS missing, T4ATA with a single
// beacon; the beacons of a satellite are not in receive-time order, and
// the satellites alternate, the two beacon lengths mixed.
std::string constellationLog()
{
    std::vector<std::string> frames;
    const std::uint64_t start = 1'797'217'200'000; // 14.12.2026 03:00:00
    // Per beacon round, the minute each satellite's beacon was received.
    const int minutes[] = {5, 9, 1};
    for (int round = 0; round < 3; ++round)
        for (int index = 0; index < 7; ++index) {
            if (index == 3 && round > 0)
                continue;
            const int marker = 100 * index + minutes[round];
            frames.push_back(test::KissBinaryTimeStamp(start + (minutes[round] * 60'000ULL) + index * 1000ULL));
            frames.push_back(test::KissDataFrame(
                beaconOf(MardoSatellites[static_cast<std::size_t>(index)], index % 2 ? 150 : 112, marker).bytes()));
        }
    return test::KissStream(frames);
}

struct Decode {
    TelemetryState state;
    test::RecordingHost host;

    Decode(const std::string& path, std::string_view satellite, BeaconTap* tap = nullptr)
    {
        host.satellite = satellite;
        host.wantsLogLines = false;
        state.recordLimit = 0;
        state.allBeacons = tap;
        ReadInput(InputFormat::Kiss, path, state, host);
    }

    // The record received last; of equal times the one decoded later.
    const TelemetryRecord* newest() const
    {
        const TelemetryRecord* newest = nullptr;
        for (int n = 1; n <= state.RecordCount; ++n) {
            const TelemetryRecord& record = state.store.slot(n);
            if (!newest || *ReceiveTimeSeconds(record.RxTime) >= *ReceiveTimeSeconds(newest->RxTime))
                newest = &record;
        }
        return newest;
    }
};

TEST(ConstellationOverview, MatchesADecodeOfEachSatelliteFromTheSamePass)
{
    test::TempDir dir;
    const std::string log = dir.write("constellation.kss", constellationLog());
    const std::vector<int> channels = OverviewChannels(DefaultOverviewChannels);
    ASSERT_EQ(channels.size(), 4u);

    ConstellationOverview overview(satellites(), channels);
    const Decode chosen(log, "T3TYB", &overview);
    const Decode alone(log, "T3TYB");
    EXPECT_EQ(chosen.state.RecordCount, alone.state.RecordCount) << "the chosen satellite decodes as without it";
    EXPECT_EQ(chosen.newest()->Values, alone.newest()->Values);

    ASSERT_EQ(overview.rows().size(), 8u);
    for (std::size_t i = 0; i < MardoSatellites.size(); ++i) {
        const SatelliteOverview& row = overview.rows()[i];
        SCOPED_TRACE(row.callSign);
        EXPECT_EQ(row.callSign, MardoSatellites[i]);
        const Decode single(log, MardoSatellites[i]);
        EXPECT_EQ(row.beacons, single.state.RecordCount);
        if (single.state.RecordCount == 0) {
            EXPECT_FALSE(row.hasBeacon());
            EXPECT_TRUE(row.values.empty());
            continue;
        }
        const TelemetryRecord& newest = *single.newest();
        EXPECT_EQ(row.newestRxTime.substr(0, 19), std::string(newest.RxTime));
        ASSERT_EQ(row.values.size(), channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c)
            EXPECT_EQ(row.values[c], newest.Values[static_cast<std::size_t>(channels[c])]) << c;
    }
    // The fixture as meant: the newest is the minute-9 beacon, not the last one read.
    EXPECT_EQ(overview.rows()[0].beacons, 3);
    EXPECT_EQ(overview.rows()[0].values[0], 3009);
    EXPECT_EQ(overview.rows()[3].beacons, 1);
    EXPECT_EQ(overview.rows()[3].values[0], 3305);
    EXPECT_FALSE(overview.rows()[7].hasBeacon());
}

// Text and binary time stamps by turns, times within one second, stamps
// that name no date, and many other call signs between the satellites'
// beacons: the newest is the one of the latest second, of equal seconds
// (or of none readable) the later one, with its receive time as decoded.
TEST(ConstellationOverview, TheNewestWhateverTheFormOfTheTimeStamps)
{
    const std::uint64_t start = 1'797'217'200'000;                 // 14.12.2026 03:00:00
    const std::uint64_t undated = (std::uint64_t{1} << 31) * 1000; // beyond what a date is written for
    struct Beacon {
        std::string_view satellite;
        std::string stamp;
        int marker;
    };
    const std::vector<Beacon> beacons = {
        {"T1OFK", test::KissTextTimeStamp("2026-12-14 03:05:00 UTC"), 1},
        {"T1OFK", test::KissBinaryTimeStamp(start + 300'900), 2}, // the same second, later: newer
        {"T1OFK", test::KissBinaryTimeStamp(start + 300'100), 3}, // the same second again
        {"T1OFK", test::KissTextTimeStamp("2026-12-14 03:04:59 UTC"), 4},
        {"T2YRC", test::KissBinaryTimeStamp(start), 1},
        {"T2YRC", test::KissBinaryTimeStamp(undated), 2}, // no date: not newer than a dated one
        {"T3TYB", test::KissBinaryTimeStamp(undated + 5), 5},
        {"T3TYB", test::KissBinaryTimeStamp(start + 60'000), 6}, // dated after undated: newer
    };
    std::vector<std::string> frames;
    int other = 0;
    for (const Beacon& beacon : beacons) {
        // More other call signs than the overview keeps answers for.
        for (int i = 0; i < 40; ++i, ++other) {
            frames.push_back(test::KissBinaryTimeStamp(start + 999'000'000));
            frames.push_back(test::KissDataFrame(beaconOf("X" + std::to_string(other), 150, 99).bytes()));
        }
        frames.push_back(beacon.stamp);
        frames.push_back(test::KissDataFrame(beaconOf(beacon.satellite, 112, beacon.marker).bytes()));
    }
    test::TempDir dir;
    const std::string log = dir.write("stamps.kss", test::KissStream(frames));
    ConstellationOverview overview(satellites(), OverviewChannels("Battery Voltage"));
    const Decode chosen(log, "T2YRC", &overview);

    struct Expected {
        std::size_t row;
        long long beacons;
        double voltage;
        std::string_view rxTime;
    };
    for (const Expected& expected :
         {Expected{0, 4, 3003, "14.12.2026 03:05:00.100 UTC"}, Expected{1, 2, 3001, "14.12.2026 03:00:00.000 UTC"},
          Expected{2, 2, 3006, "14.12.2026 03:01:00.000 UTC"}}) {
        const SatelliteOverview& row = overview.rows()[expected.row];
        SCOPED_TRACE(row.callSign);
        EXPECT_EQ(row.beacons, expected.beacons);
        ASSERT_EQ(row.values.size(), 1u);
        EXPECT_EQ(row.values[0], expected.voltage);
        EXPECT_EQ(row.newestRxTime, expected.rxTime);
    }
    for (std::size_t row = 3; row < 8; ++row)
        EXPECT_FALSE(overview.rows()[row].hasBeacon()) << row;
}

// The newest receive time is shown as the reader gave it, whatever its
// length: a satellite's two beacons carry texts of different lengths (none
// a readable time, so the later beacon is the newer), short after long and
// long after short.
TEST(ConstellationOverview, TheNewestTimeTextWhateverItsLength)
{
    const std::string longText = "received " + std::string(150, '#') + " UTC";
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"1 UTC", "some time UTC"},                                                // under 16
        {"2026-12-14 0 UTC", "2026-12-14 03:05:00 UTC x"},                         // 16 and 25
        {"2026-12-14 03:05:00.123 UTC / 32", "2026-12-14 03:05:00.123456789 UTC"}, // 32 and 33
        {std::string(44, '7') + " UTC", std::string(45, '8') + " UTC"},            // 48 and 49
        {longText, "short UTC"},
        {"short UTC", longText},
    };
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (const std::string& text : {texts[i].first, texts[i].second}) {
            frames.push_back(test::KissTextTimeStamp(text));
            frames.push_back(test::KissDataFrame(beaconOf(MardoSatellites[i], 112, 1).bytes()));
        }
    test::TempDir dir;
    const std::string log = dir.write("texts.kss", test::KissStream(frames));
    ConstellationOverview overview(satellites(), OverviewChannels("Battery Voltage"));
    const Decode chosen(log, "T1OFK", &overview);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const SatelliteOverview& row = overview.rows()[i];
        EXPECT_EQ(row.beacons, 2) << row.callSign;
        EXPECT_EQ(row.newestRxTime, texts[i].second) << row.callSign;
    }
}

TEST(ConstellationOverview, ClassifiesTheNewestValuesByEachSatellitesLimits)
{
    test::TempDir dir;
    const std::string log = dir.write("constellation.kss", constellationLog());
    // T1OFK's newest voltage is 3009 (red), T2YRC's 3109 (yellow by its own section), T3TYB's 3209 (inside).
    const LimitsFile limits = ParseLimits("Battery Voltage = 3100, 3150, 4000, 4200\n"
                                          "[T2YRC]\nBattery Voltage = 3000, 3200, 4000, 4200\n",
                                          "limits.ini");
    ConstellationOverview overview(satellites(), OverviewChannels("Battery Voltage, No Such Channel"), &limits.table);
    const Decode chosen(log, "T1OFK", &overview);

    ASSERT_EQ(overview.channels(), std::vector<int>{BatteryVoltage});
    EXPECT_EQ(overview.rows()[0].levels, std::vector<LimitLevel>{LimitLevel::Red});
    EXPECT_EQ(overview.rows()[1].levels, std::vector<LimitLevel>{LimitLevel::Yellow});
    EXPECT_EQ(overview.rows()[2].levels, std::vector<LimitLevel>{LimitLevel::Inside});
}

TEST(ConstellationOverview, ASatnogsExportCountsEachBeaconOnce)
{
    test::TempDir dir;
    auto hex = [](const BeaconBuilder& beacon) {
        std::string text;
        for (std::uint8_t b : beacon.bytes()) {
            text += "0123456789ABCDEF"[b >> 4];
            text += "0123456789ABCDEF"[b & 0x0F];
        }
        return text;
    };
    const std::string copy = hex(beaconOf("T5SNG", 150, 7));
    // Newest first, as exported; the same beacon from two stations is one.
    const std::string path =
        dir.write("export.csv", "2024-03-10 09:53:03|" + copy + "\n" + "2024-03-10 09:52:00|" +
                                    hex(beaconOf("T2YRC", 112, 4)) + "\n" + "2024-03-10 09:51:00|" + copy + "\n");
    ConstellationOverview overview(satellites(), OverviewChannels(DefaultOverviewChannels));
    TelemetryState state;
    test::RecordingHost host;
    state.allBeacons = &overview;
    ReadInput(InputFormat::Satnogs, path, state, host);

    EXPECT_EQ(overview.rows()[1].beacons, 1);
    EXPECT_EQ(overview.rows()[1].newestRxTime, "2024-03-10 09:52:00");
    EXPECT_EQ(overview.rows()[4].beacons, 1);
    EXPECT_EQ(overview.rows()[4].values[0], 3007);
    EXPECT_EQ(overview.rows()[0].beacons, 0);
}

} // namespace
} // namespace mardo
