#pragma once

#include "telemetry_state.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mardo {

class DecoderHost;

// AX.25 frame lengths of the two telemetry beacons.
constexpr int BeaconLength112 = 112;
constexpr int BeaconLength150 = 150;

// Decode the beacon in state.frame (index 1 = first AX.25 byte) into the next
// record when its source call sign equals host.satelliteText(); any other
// frame changes nothing.
void BeaconLayout112(TelemetryState& state, DecoderHost& host);
void BeaconLayout150(TelemetryState& state, DecoderHost& host);

// The same for a frame that the caller has already found to be the selected
// satellite's with IsBeaconOf: readers that ask for the satellite text once
// per file rather than once per beacon.
void DecodeMatchedBeacon112(TelemetryState& state, DecoderHost& host);
void DecodeMatchedBeacon150(TelemetryState& state, DecoderHost& host);

// The lowest and highest value a channel can take in either beacon layout
// (a channel a layout does not carry reads 0 there).
struct ChannelValueRange {
    double lowest = 0;
    double highest = 0;
};
ChannelValueRange ValueRangeOf(int channel);

// Where the source call sign's six address bytes start in the frame buffer.
constexpr std::size_t SourceCallIndex = 8;
// The six address bytes of a word read from there, whole: equal words,
// equal call signs.
constexpr std::uint64_t SourceCallMask =
    std::endian::native == std::endian::little ? (std::uint64_t{1} << 48) - 1 : ~std::uint64_t{0} << 16;

// The call sign character of an address byte (the byte halved, halves to even).
char AddressCharacter(std::uint8_t byte);

// The source call sign of the frame (indices 8 to 13, blanks at both ends
// removed) equals satellite exactly: the test a layout makes before anything
// else. Readers may use it to skip work for frames the decoder would drop.
bool IsBeaconOf(const FrameBuffer& frame, std::string_view satellite);

} // namespace mardo
