/*
 * Draws the limits of the charted channels onto a ChartPlot through two layerables that
 * ChartLimitBands creates in its constructor and hands to the chart. One sits on a layer just
 * above "background" and shades bands and dashed bound lines behind the series. The other sits
 * just above "main" and draws marks on out-of-limit points in front of them. show() keeps the
 * per-series bounds that hold any limit and queues a replot only when they change. Both layerables
 * read bounds_ through friendship at every drawing, and the marks layerable refills marks_ each
 * time, so the mark counts describe the last drawing only.
 */
#include "chart_limit_bands.h"

#include "chart_plot.h"
#include "limit_colours.h"

#include <algorithm>
#include <cmath>

namespace mardo {

namespace {

// The layerables use the same index for bounds_, marks_ and the chart's series, so the two limits
// must agree.
static_assert(ChartLimitBands::MaxSeries == ChartPlot::MaxSeries);

// A layer of its own just above the one named, made once per chart.
QString layerAbove(ChartPlot& chart, const QString& name, const QString& below)
{
    // The layer is looked up first, so only the first layerable to ask adds it and later ones join
    // it.
    if (!chart.layer(name))
        chart.addLayer(name, chart.layer(below), QCustomPlot::limAbove);
    return name;
}

// The pixel row of a bound, kept within the plot so that an endless band
// ends at the plot's edge.
double pixelOf(const QCPAxis& axis, double value, const QRect& plot)
{
    // An infinite bound lands one pixel past the edge, and so does a finite bound far off screen
    // through the clamp, so a fill reaches the edge and the clip trims it. Pixel rows grow
    // downward, so the low end goes below the bottom.
    if (std::isinf(value))
        return value < 0 ? plot.bottom() + 1 : plot.top() - 1;
    return std::clamp(axis.coordToPixel(value), double(plot.top() - 1), double(plot.bottom() + 1));
}

// The series drawn: the plot's plottables, at most as many as bounds.
int seriesDrawn(const ChartPlot& chart)
{
    // Capped so that more plottables than MaxSeries never index past bounds_ or marks_.
    return std::min(chart.plottableCount(), ChartLimitBands::MaxSeries);
}

} // namespace

std::vector<BandSpan> ShownBands(const ChannelBounds& bounds, double lowest, double highest)
{
    std::vector<BandSpan> spans;
    const auto add = [&](double low, double high, bool red) {
        low = std::max(low, lowest);
        high = std::min(high, highest);
        // Strict, so a band that the cut leaves empty or inverted is never shaded.
        if (low < high)
            spans.push_back({low, high, red});
    };
    // Four candidates, low to high; the stretch from yellowLow to yellowHigh lies within limits
    // and is never a band.
    add(-ChannelBounds::None, bounds.redLow, true);
    add(bounds.redLow, bounds.yellowLow, false);
    add(bounds.yellowHigh, bounds.redHigh, false);
    add(bounds.redHigh, ChannelBounds::None, true);
    return spans;
}

class LimitBandsLayerable : public QCPLayerable {
public:
    LimitBandsLayerable(ChartLimitBands& bands, ChartPlot& chart)
        : QCPLayerable(&chart, layerAbove(chart, "limitBands", "background")), bands_(bands), chart_(chart)
    {
    }

protected:
    // Clipped to the axis rect, so bands and lines never spill over the axes or margins.
    QRect clipRect() const override { return parentPlot()->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        // No antialiasing, so fills and one-pixel lines stay sharp on whole pixel rows.
        applyAntialiasingHint(painter, false, QCP::aeOther);
    }
    void draw(QCPPainter* painter) override
    {
        if (seriesDrawn(chart_) == 0)
            return;
        // Bounds shared by every limited series are shaded as bands. Otherwise each series gets
        // its own lines, with series + 1 because seriesColour is asked for the series counted from
        // 1.
        if (const std::optional<ChannelBounds> shared = bands_.bandBounds()) {
            drawBands(painter, *shared);
            return;
        }
        for (int series = 0; series < seriesDrawn(chart_); ++series)
            if (const auto& bounds = bands_.bounds_[static_cast<std::size_t>(series)])
                drawLines(painter, *bounds, chart_.seriesColour(series + 1));
    }

private:
    void drawBands(QCPPainter* painter, const ChannelBounds& b)
    {
        const QRect plot = chart_.axisRect()->rect();
        const QCPAxis& values = *chart_.yAxis;
        // Over the values of the rows in view, of every series.
        double lowest = ChannelBounds::None;
        double highest = -ChannelBounds::None;
        for (int series = 0; series < seriesDrawn(chart_); ++series) {
            const SeriesStatistics& shown = chart_.statistics(series);
            // Only series with rows in view narrow the range, so an empty series never stretches a
            // band.
            if (shown.count > 0) {
                lowest = std::min(lowest, shown.minimum);
                highest = std::max(highest, shown.maximum);
            }
        }
        for (const BandSpan& span : ShownBands(b, lowest, highest)) {
            const double top = pixelOf(values, span.high, plot);
            const double bottom = pixelOf(values, span.low, plot);
            // top is the pixel of the higher value and lies above bottom on screen; a span that
            // both ends clamp to the same edge pixel draws nothing.
            if (bottom > top)
                painter->fillRect(QRectF(plot.left(), top, plot.width(), bottom - top),
                                  span.red ? RedBand : YellowBand);
        }
        // The lines come after the fills, so each bound's dash lies on top of its band.
        for (const auto& [bound, colour] : {std::pair{b.redLow, RedMark},
                                            {b.yellowLow, YellowMark},
                                            {b.yellowHigh, YellowMark},
                                            {b.redHigh, RedMark}})
            drawLine(painter, bound, QPen(colour, 1, Qt::DashLine));
    }

    // One series' bounds among others': lines in its colour, long dashes
    // at the red bounds, short ones at the yellow.
    void drawLines(QCPPainter* painter, const ChannelBounds& b, const QColor& colour)
    {
        QPen red(colour, 1, Qt::DashLine);
        QPen yellow(colour, 1, Qt::DotLine);
        for (const auto& [bound, pen] :
             {std::pair{b.redLow, red}, {b.yellowLow, yellow}, {b.yellowHigh, yellow}, {b.redHigh, red}})
            drawLine(painter, bound, pen);
    }

    void drawLine(QCPPainter* painter, double bound, const QPen& pen)
    {
        const QRect plot = chart_.axisRect()->rect();
        // Unlike pixelOf, an infinite bound or one outside the plot's rows is skipped rather than
        // clamped, so no false line appears at the edge.
        if (std::isinf(bound))
            return;
        const double y = chart_.yAxis->coordToPixel(bound);
        if (y < plot.top() || y > plot.bottom())
            return;
        painter->setPen(pen);
        painter->drawLine(QLineF(plot.left(), y, plot.right(), y));
    }

    ChartLimitBands& bands_;
    ChartPlot& chart_;
};

class LimitMarksLayerable : public QCPLayerable {
public:
    LimitMarksLayerable(ChartLimitBands& bands, ChartPlot& chart)
        : QCPLayerable(&chart, layerAbove(chart, "limitMarks", "main")), bands_(bands), chart_(chart)
    {
    }

protected:
    QRect clipRect() const override { return parentPlot()->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        // Antialiased, so the small circles stay round.
        applyAntialiasingHint(painter, true, QCP::aeScatters);
    }
    void draw(QCPPainter* painter) override
    {
        // Reset on each draw, so a series with no bounds, or a point no longer in view, counts
        // zero.
        bands_.marks_ = {};
        // Also limited by the table's columns, so columns[series] is always valid.
        const int drawn = std::min<int>(seriesDrawn(chart_), static_cast<int>(chart_.table().columns.size()));
        for (int series = 0; series < drawn; ++series)
            if (const auto& bounds = bands_.bounds_[static_cast<std::size_t>(series)])
                drawMarks(painter, series, *bounds, drawn > 1);
    }

private:
    // One mark per pixel column and band at most: a million records cost a
    // pass over the values, not a million drawings.
    void drawMarks(QCPPainter* painter, int series, const ChannelBounds& bounds, bool ringed)
    {
        const QVector<double>& values = chart_.table().columns[series];
        const QCPAxis& keys = *chart_.xAxis;
        const QCPAxis& valueAxis = *chart_.yAxis;
        const QCPRange shown = keys.range();
        const double offset = chart_.seriesPixelOffset(series);
        const QColor ring = chart_.seriesColour(series + 1);
        std::array<int, 2>& counts = bands_.marks_[static_cast<std::size_t>(series)];
        constexpr double Radius = 3;
        // One last column per level (0 yellow, 1 red). A point in the same rounded column as the
        // previous drawn mark of its level is counted but not drawn again.
        double lastX[2] = {-1e9, -1e9};
        // Rows count from 1 for keyOfRow, while values are indexed from 0.
        for (int row = 1; row <= values.size(); ++row) {
            const LimitCheck check = CheckLimits(bounds, values[row - 1]);
            if (!check.outside())
                continue;
            const double key = chart_.keyOfRow(row);
            // A row with no key, or one outside the keys in view, is neither counted nor drawn.
            if (std::isnan(key) || !shown.contains(key))
                continue;
            const bool red = check.level == LimitLevel::Red;
            ++counts[red];
            // Rounding to a whole pixel lets the column test match. The series' pixel offset puts
            // the mark on that series' drawn point.
            const double x = std::round(keys.coordToPixel(key) + offset);
            if (x == lastX[red])
                continue;
            lastX[red] = x;
            const double y = valueAxis.coordToPixel(values[row - 1]);
            const QColor fill = red ? RedMark : YellowBoxBackground;
            // In a group the mark is a pixel larger and ringed in the series colour; alone it has
            // a black or dark red edge.
            if (ringed) {
                painter->setPen(QPen(ring, 2));
                painter->setBrush(fill);
                painter->drawEllipse(QPointF(x, y), Radius + 1, Radius + 1);
            } else {
                painter->setPen(QPen(red ? RedMark : Qt::black, 1));
                painter->setBrush(fill);
                painter->drawEllipse(QPointF(x, y), Radius, Radius);
            }
        }
    }

    ChartLimitBands& bands_;
    ChartPlot& chart_;
};

// Parented to the chart, so this object is deleted along with it.
ChartLimitBands::ChartLimitBands(ChartPlot& chart) : QObject(&chart), chart_(chart)
{
    new LimitBandsLayerable(*this, chart); // owned by the chart
    new LimitMarksLayerable(*this, chart);
}

void ChartLimitBands::show(const SeriesBounds& bounds)
{
    SeriesBounds kept;
    for (std::size_t series = 0; series < bounds.size(); ++series)
        if (bounds[series] && bounds[series]->any())
            kept[series] = bounds[series];
    // Unchanged bounds cost no replot. A queued replot merges with others pending.
    if (kept == bounds_)
        return;
    bounds_ = kept;
    chart_.replot(QCustomPlot::rpQueuedReplot);
}

bool ChartLimitBands::shown() const
{
    return std::any_of(bounds_.begin(), bounds_.end(), [](const auto& bounds) { return bounds.has_value(); });
}

std::optional<ChannelBounds> ChartLimitBands::bandBounds() const
{
    // Example: series 1 and 3 with equal bounds and series 2 with none give those bounds.
    // Differing bounds give nullopt, and so does no series with bounds.
    std::optional<ChannelBounds> shared;
    for (const std::optional<ChannelBounds>& bounds : bounds_) {
        if (!bounds)
            continue;
        if (shared && *shared != *bounds)
            return std::nullopt;
        shared = bounds;
    }
    return shared;
}

int ChartLimitBands::yellowMarks() const
{
    int sum = 0;
    for (const auto& counts : marks_)
        sum += counts[0];
    return sum;
}

int ChartLimitBands::redMarks() const
{
    int sum = 0;
    for (const auto& counts : marks_)
        sum += counts[1];
    return sum;
}

} // namespace mardo
