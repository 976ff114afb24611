#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace mardo {

// The row axis labels itself up to this many rows; above, one label and one
// tick every rows / divisor rows (rounded half to even).
struct RowLabelRule {
    int automaticUpTo;
    int divisor;
};
constexpr RowLabelRule SingleChartLabels{100, 50};
constexpr RowLabelRule GroupChartLabels{40, 40};

// numerator / denominator rounded to the nearest integer, halves to even
// (both positive).
int RoundHalfToEven(int numerator, int denominator);

// Rows between two labels, or 0 for automatic labelling.
int RowLabelSpacing(int rows, RowLabelRule rule);

// The three channels charted together when `channel` is selected with the
// group modifier held; none for channels outside the four groups.
std::optional<std::array<int, 3>> ChannelGroup(int channel);

// Characters 12 to 19 of a receive time: its time of day. Shorter texts give
// what is there (possibly nothing).
std::string RowLabel(std::string_view rxTime);

// The name Save Chart proposes, without extension: the input's file name up
// to its first ".", then the first channel's caption in lower case with
// every run of other characters as one "-", and "-group" for a group chart
// ("pass-battery-voltage"). Without an input, the caption alone.
std::string ChartFileStem(std::string_view inputPath, std::string_view caption, bool group);

} // namespace mardo
