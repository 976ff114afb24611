#pragma once

// Frames for the archive tests: beacons and other frames of any call sign.

#include "../support/beacon_builder.h"

#include "archive/archive_store.h"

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
