#pragma once

#include "core/channel_limits.h"

#include <QObject>

#include <array>
#include <optional>
#include <vector>

namespace mardo {

class ChartPlot;

// A stretch of the value axis shaded as a band.
struct BandSpan {
    double low;
    double high;
    bool red; // else yellow
    bool operator==(const BandSpan&) const = default;
};

// The bands of bounds, each cut to the values from lowest to highest: a band
// is shaded only over values the chart shows, so a chart whose values all
// lie inside their limits shows no band (bars from zero would otherwise put
// most of the plot in the band below the low bounds). Low to high.
std::vector<BandSpan> ShownBands(const ChannelBounds& bounds, double lowest, double highest);

// The limits of the charted channels on the chart, on layers of their own,
// so the chart's series, items and statistics know nothing of them.
// - Behind the series, the bands: light amber beyond the yellow bounds, red
//   beyond the red ones, a dashed line at each bound. They are drawn when
//   every charted channel that has limits has the same ones (one channel
//   charted, or a group of like channels). A group whose channels differ
//   gets no bands, which would belong to one channel and cover the others:
//   each channel's bounds are a dashed line in its series colour instead
//   (long dashes for red bounds, short ones for yellow).
// - In front, a mark on each point out of limits: amber for yellow, dark red
//   for red; in a group ringed in the series colour, so the mark says whose
//   point it is as well as how far out it lies.
class ChartLimitBands : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxSeries = 3;
    // The bounds of each series (index 0 for series 1); nothing: no limits.
    using SeriesBounds = std::array<std::optional<ChannelBounds>, MaxSeries>;

    explicit ChartLimitBands(ChartPlot& chart);

    // Bands and marks for the series' bounds; all empty: none.
    void show(const SeriesBounds& bounds);
    // The bounds of one channel charted alone.
    void showOne(const std::optional<ChannelBounds>& bounds) { show({bounds}); }
    const SeriesBounds& bounds() const { return bounds_; }
    // Whether any series has limits drawn.
    bool shown() const;
    // The bounds drawn as bands: those of every series with limits, when
    // they are the same.
    std::optional<ChannelBounds> bandBounds() const;

    // Points out of yellow and out of red at the last drawing, of one series
    // (from 0) or of all.
    int yellowMarks(int series) const { return marks_[static_cast<std::size_t>(series)][0]; }
    int redMarks(int series) const { return marks_[static_cast<std::size_t>(series)][1]; }
    int yellowMarks() const;
    int redMarks() const;

private:
    friend class LimitBandsLayerable;
    friend class LimitMarksLayerable;

    ChartPlot& chart_;
    SeriesBounds bounds_;
    std::array<std::array<int, 2>, MaxSeries> marks_{}; // yellow, red
};

} // namespace mardo
