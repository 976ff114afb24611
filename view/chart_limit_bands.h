#pragma once

#include "core/channel_limits.h"

#include <QObject>

#include <optional>

namespace mardo {

class ChartPlot;

// The bands of the charted channel behind its chart (light amber beyond the
// yellow bounds, red beyond the red ones, a line at each bound) and a mark
// on each point out of limits, in front. Drawn on layers of their own, so
// the chart's series, items and statistics know nothing of them.
class ChartLimitBands : public QObject {
    Q_OBJECT
public:
    explicit ChartLimitBands(ChartPlot& chart);

    // The bounds of the channel in series 1; nothing: no bands, no marks.
    void show(const std::optional<ChannelBounds>& bounds);
    const std::optional<ChannelBounds>& bounds() const { return bounds_; }

    // Points of series 1 out of yellow and out of red, at the last drawing.
    int yellowMarks() const { return yellowMarks_; }
    int redMarks() const { return redMarks_; }

private:
    friend class LimitBandsLayerable;
    friend class LimitMarksLayerable;

    ChartPlot& chart_;
    std::optional<ChannelBounds> bounds_;
    int yellowMarks_ = 0;
    int redMarks_ = 0;
};

} // namespace mardo
