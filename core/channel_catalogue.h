#pragma once

#include <array>
#include <string_view>

namespace mardo {

constexpr int ChannelCount = 33;

// How the record view and the TLM report write a channel's value.
enum class DisplayFormat {
    General,     // up to 15 significant digits, no trailing zeros
    TwoDecimals, // pattern "#.00"
    FourDecimals // pattern "#.0000"
};

struct ChannelInfo {
    std::string_view caption;
    std::string_view unit;  // empty for channels without a unit
    DisplayFormat format;
    int offset112;          // FrameBuffer offset in the 112-byte beacon, -1 when not carried
    int offset150;          // FrameBuffer offset in the 150-byte beacon, -1 when not carried
};

// The 33 telemetry channels, indexed by channel index.
extern const std::array<ChannelInfo, ChannelCount> ChannelCatalogue;

} // namespace mardo
