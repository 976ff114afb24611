#pragma once

#include "forward_settings.h"
#include "outbox.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace mardo::net {

// The call signs of the MARDO satellites: the network wants the beacons of all.
inline constexpr const char* MardoCallSigns[] = {"T1OFK", "T2YRC", "T3TYB", "T4ATA",
                                                 "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

// The MARDO call sign of an AX.25 frame (no KISS type byte) of one of the two
// beacon lengths, or nothing for any other frame.
std::optional<std::string> MardoBeaconCall(std::string_view ax25);

// True when a SatNOGS observer ("XX9TST-GF05tj") names another station
// than callsign: its part before the first "-" differs, letter case
// ignored. An empty observer is this station's.
bool IsOtherStation(std::string_view observer, std::string_view callsign);

// "T3TYB is not forwarded: no NORAD_T3TYB in conf.ini", or of several
// "T3TYB, T5SNG are not forwarded: no NORAD_T3TYB, NORAD_T5SNG in conf.ini".
std::string NotForwardedText(const std::set<std::string>& calls);

// Turns received frames into beacons to queue: MARDO beacons whose satellite
// has a NORAD number. Of a satellite without one it says so once.
class BeaconSelector {
public:
    BeaconSelector(const ForwardSettings& settings, std::function<void(const std::string&)> say)
        : settings_(settings), say_(std::move(say))
    {
    }
    std::optional<QueuedBeacon> select(std::string_view ax25, std::int64_t receivedMs);
    // The satellites met without a NORAD number.
    const std::set<std::string>& notForwarded() const { return told_; }

private:
    const ForwardSettings& settings_;
    std::function<void(const std::string&)> say_;
    std::set<std::string> told_;
};

} // namespace mardo::net
