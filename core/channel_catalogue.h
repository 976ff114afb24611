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
    std::string_view unit; // empty for channels without a unit
    DisplayFormat format;
    int offset112; // FrameBuffer offset in the 112-byte beacon, -1 when not carried
    int offset150; // FrameBuffer offset in the 150-byte beacon, -1 when not carried
};

// The 33 telemetry channels, indexed by channel index. Known when compiling,
// so the beacon layouts read their fields at fixed offsets.
inline constexpr std::array<ChannelInfo, ChannelCount> ChannelCatalogue = [] {
    constexpr auto G = DisplayFormat::General;
    constexpr auto F2 = DisplayFormat::TwoDecimals;
    constexpr auto F4 = DisplayFormat::FourDecimals;
    return std::array<ChannelInfo, ChannelCount>{{
        {"Battery Voltage", "mV", G, 25, 29},
        {"5V Bus Voltage", "mV", G, 27, 33},
        {"3V3 Bus Voltage", "mV", G, 29, 35},
        {"Charging Power", "mW", G, 31, 37},
        {"Consumed Power", "mW", G, 33, 39},
        {"Battery Current", "mA", G, 35, 41},
        {"3V3 Current", "mA", G, 37, 45},
        {"5V Current", "mA", G, 39, 47},
        {"MCU Temp", "", G, 41, 49},
        {"Battery Temp", "", G, 43, 51},
        {"Temp Solar #1", "C", F2, 45, 65},
        {"Temp Solar #2", "C", F2, 49, 69},
        {"Temp Solar #3", "C", F2, 53, 73},
        {"Temp Solar #4", "C", F2, 57, 77},
        {"Temp Solar #5", "C", F2, 61, 81},
        {"Temp Solar #6", "C", F2, 65, -1},
        {"Sat Time", "", G, 69, 25},
        {"Free memory", "GB", F4, 73, 105},
        {"Corrupt Bytes", "B", G, 77, 109},
        {"Number of Resets", "", G, 81, 113},
        {"Uptime", "s", G, 85, -1},
        {"Photo Diodel #1", "mV", G, 89, 85},
        {"Photo Diodel #2", "mV", G, 93, 89},
        {"Photo Diodel #3", "mV", G, 97, 93},
        {"Photo Diodel #4", "mV", G, 101, 97},
        {"Photo Diodel #5", "mV", G, 105, 101},
        {"Cmd Resets", "", G, 109, 115},
        {"MPPT #1 Volt In", "mV", G, -1, 53},
        {"MPPT #1 Curr In", "mA", G, -1, 55},
        {"MPPT #2 Volt In", "mV", G, -1, 57},
        {"MPPT #2 Curr In", "mA", G, -1, 59},
        {"MPPT #3 Volt In", "mV", G, -1, 61},
        {"MPPT #3 Curr In", "mA", G, -1, 63},
    }};
}();

} // namespace mardo
