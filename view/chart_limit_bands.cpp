#include "chart_limit_bands.h"

#include "chart_plot.h"
#include "limit_colours.h"

#include <cmath>

namespace mardo {

namespace {

// A layer of its own just above the one named, made once per chart.
QString layerAbove(ChartPlot& chart, const QString& name, const QString& below)
{
    if (!chart.layer(name))
        chart.addLayer(name, chart.layer(below), QCustomPlot::limAbove);
    return name;
}

// The pixel row of a bound, kept within the plot so that an endless band
// ends at the plot's edge.
double pixelOf(const QCPAxis& axis, double value, const QRect& plot)
{
    if (std::isinf(value))
        return value < 0 ? plot.bottom() + 1 : plot.top() - 1;
    return std::clamp(axis.coordToPixel(value), double(plot.top() - 1), double(plot.bottom() + 1));
}

} // namespace

class LimitBandsLayerable : public QCPLayerable {
public:
    LimitBandsLayerable(ChartLimitBands& bands, ChartPlot& chart)
        : QCPLayerable(&chart, layerAbove(chart, "limitBands", "background")), bands_(bands)
    {
    }

protected:
    QRect clipRect() const override { return parentPlot()->axisRect()->rect(); }
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        applyAntialiasingHint(painter, false, QCP::aeOther);
    }
    void draw(QCPPainter* painter) override
    {
        if (!bands_.bounds_ || parentPlot()->plottableCount() == 0)
            return;
        const ChannelBounds& b = *bands_.bounds_;
        const QRect plot = parentPlot()->axisRect()->rect();
        const QCPAxis& values = *parentPlot()->yAxis;
        const auto band = [&](double low, double high, const QColor& colour) {
            if (!(low < high))
                return;
            const double top = pixelOf(values, high, plot);
            const double bottom = pixelOf(values, low, plot);
            if (bottom > top)
                painter->fillRect(QRectF(plot.left(), top, plot.width(), bottom - top), colour);
        };
        band(-ChannelBounds::None, b.redLow, RedBand);
        band(b.redLow, b.yellowLow, YellowBand);
        band(b.yellowHigh, b.redHigh, YellowBand);
        band(b.redHigh, ChannelBounds::None, RedBand);
        for (const auto& [bound, colour] : {std::pair{b.redLow, RedMark},
                                            {b.yellowLow, YellowMark},
                                            {b.yellowHigh, YellowMark},
                                            {b.redHigh, RedMark}}) {
            if (std::isinf(bound))
                continue;
            const double y = values.coordToPixel(bound);
            if (y < plot.top() || y > plot.bottom())
                continue;
            painter->setPen(QPen(colour, 1, Qt::DashLine));
            painter->drawLine(QLineF(plot.left(), y, plot.right(), y));
        }
    }

private:
    ChartLimitBands& bands_;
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
        applyAntialiasingHint(painter, true, QCP::aeScatters);
    }
    // One mark per pixel column and band at most: a million records cost a
    // pass over the values, not a million drawings.
    void draw(QCPPainter* painter) override
    {
        bands_.yellowMarks_ = bands_.redMarks_ = 0;
        const ChartTable& table = chart_.table();
        if (!bands_.bounds_ || table.columns.isEmpty() || chart_.plottableCount() == 0)
            return;
        const QVector<double>& values = table.columns.front();
        const QCPAxis& keys = *chart_.xAxis;
        const QCPAxis& valueAxis = *chart_.yAxis;
        const QCPRange shown = keys.range();
        constexpr double Radius = 3;
        double lastX[2] = {-1e9, -1e9};
        for (int row = 1; row <= values.size(); ++row) {
            const LimitCheck check = CheckLimits(*bands_.bounds_, values[row - 1]);
            if (!check.outside())
                continue;
            const double key = chart_.keyOfRow(row);
            if (std::isnan(key) || !shown.contains(key))
                continue;
            const bool red = check.level == LimitLevel::Red;
            (red ? bands_.redMarks_ : bands_.yellowMarks_)++;
            const double x = std::round(keys.coordToPixel(key));
            if (x == lastX[red])
                continue;
            lastX[red] = x;
            const double y = valueAxis.coordToPixel(values[row - 1]);
            painter->setPen(QPen(red ? RedMark : Qt::black, 1));
            painter->setBrush(red ? RedMark : YellowBoxBackground);
            painter->drawEllipse(QPointF(x, y), Radius, Radius);
        }
    }

private:
    ChartLimitBands& bands_;
    ChartPlot& chart_;
};

ChartLimitBands::ChartLimitBands(ChartPlot& chart) : QObject(&chart), chart_(chart)
{
    new LimitBandsLayerable(*this, chart); // owned by the chart
    new LimitMarksLayerable(*this, chart);
}

void ChartLimitBands::show(const std::optional<ChannelBounds>& bounds)
{
    const bool shown = bounds && bounds->any();
    if (!shown && !bounds_)
        return;
    bounds_ = shown ? bounds : std::nullopt;
    chart_.replot(QCustomPlot::rpQueuedReplot);
}

} // namespace mardo
