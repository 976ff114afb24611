#pragma once

#include "core/telemetry_state.h"

#include <QColor>

#include <array>
#include <memory>

namespace mardo {

class ChannelGrid;
class ChartArea;
struct RowTimes;

// Series colours of the three-channel chart.
inline const std::array<QColor, 3> GroupColours{QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96)};
// The colour of a chart of one channel, whatever was charted before.
inline const QColor SingleChartColour(40, 80, 200);

// Charts channels over records 1 to RecordCount: one row per record labelled
// with its time of day, one series per channel with the selector's caption as
// legend text.
class ChannelCharts {
public:
    ChannelCharts(const TelemetryState& state, const ChannelGrid& grid, ChartArea& area)
        : state_(state), grid_(grid), area_(area)
    {
    }

    // One channel, in the style that Check1 chooses. Without records the chart
    // stays as it is and false is returned.
    bool chartChannel(int channel);
    // Three channels in the group colours, in the style of the last single
    // chart. Without records nothing changes and false is returned.
    bool chartChannelGroup(int first, int second, int third);
    // The empty chart of a run without records, with a hint.
    void clear();
    // The records are new or changed: receive times are read anew.
    void recordsChanged() { rowTimes_.reset(); }

private:
    template <std::size_t N> void draw(const std::array<int, N>& channels, int labelSpacing);

    const TelemetryState& state_;
    const ChannelGrid& grid_;
    ChartArea& area_;
    std::shared_ptr<const RowTimes> rowTimes_;
};

} // namespace mardo
