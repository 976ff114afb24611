#pragma once

// Frames for the archive tests: beacons and other frames of any call sign.

#include "../support/beacon_builder.h"

#include "archive/archive_store.h"
#include "archive/frame_satellite.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mardo::test {

// A beacon of call whose bytes differ by serial; 150 bytes unless length says.
inline std::string ArchiveBeacon(std::string_view call, std::uint32_t serial, int length = 150)
{
    BeaconBuilder beacon(length, call);
    beacon.put32(20, serial);
    const auto& bytes = beacon.bytes();
    return {bytes.begin(), bytes.end()};
}

inline archive::ArchiveFrame Received(std::string bytes, std::optional<std::int64_t> ms, std::string observer = {})
{
    return {std::move(bytes), ms, std::move(observer)};
}

} // namespace mardo::test

#include "../support/kiss_bytes.h"

#include <algorithm>
#include <vector>

namespace mardo::test {

struct LogFrame {
    std::string bytes;
    std::optional<std::int64_t> ms;
};

// 2026-12-14 00:00:00 UTC
constexpr std::int64_t ArchiveDayMs = 1797206400000;

// A KISS log of the frames in order, each after a binary time stamp when it has a time.
inline std::string KissLogOf(const std::vector<LogFrame>& frames)
{
    std::string log;
    for (const LogFrame& frame : frames) {
        if (frame.ms)
            log += F + KissBinaryTimeStamp(static_cast<std::uint64_t>(*frame.ms)) + F;
        log += F + KissDataFrame(std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.end())) + F;
    }
    return log;
}

// count distinct frames a second apart from firstMs (with milliseconds of
// their own), serials from firstSerial: beacons of both lengths of two
// satellites, short frames of a third and beacons of a station that is no
// MARDO satellite.
inline std::vector<LogFrame> StationFrames(int count, std::uint32_t firstSerial = 0,
                                           std::int64_t firstMs = ArchiveDayMs + 123)
{
    std::vector<LogFrame> frames;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t serial = firstSerial + static_cast<std::uint32_t>(i);
        std::string bytes;
        switch (serial % 5) {
        case 0:
            bytes = ArchiveBeacon("T1OFK", serial);
            break;
        case 1:
            bytes = ArchiveBeacon("T1OFK", serial, 112);
            break;
        case 2:
            bytes = ArchiveBeacon("T2YRC", serial);
            break;
        case 3:
            bytes = ArchiveBeacon("T3TYB", serial).substr(0, 30 + serial % 40);
            break;
        default:
            bytes = ArchiveBeacon("DL1ABC", serial);
            break;
        }
        frames.push_back({bytes, firstMs + 1000LL * serial});
    }
    return frames;
}

inline long long MardoFrames(const std::vector<LogFrame>& frames)
{
    return std::count_if(frames.begin(), frames.end(), [](const LogFrame& frame) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.bytes.data()),
                                                  frame.bytes.size());
        return archive::MardoFrameCall(bytes).has_value();
    });
}

} // namespace mardo::test
