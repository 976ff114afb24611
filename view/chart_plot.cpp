#include "chart_plot.h"

#include "column_strokes.h"
#include "twips.h"
#include "ui_fonts.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mardo {

namespace {

// Series colours until a chart sets its own.
const std::array<QColor, ChartPlot::MaxSeries> StartColours{QColor(40, 80, 200), QColor(200, 60, 40),
                                                            QColor(230, 150, 0)};

// Space the row axis keeps free around each vertical label.
constexpr int LabelGap = 2;
// Rough width of the value axis and margins beside the plot area.
constexpr int AxisMargins = 70;

} // namespace

ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent), colours_(StartColours)
{
    setObjectName("MSChart1");
    setToolTip("graphical value");

    // Plain, fast drawing: a thousand bars must redraw in a few milliseconds.
    // Each series says for itself (smooth lines, sharp bars).
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAll);
    setNotAntialiasedElement(QCP::aePlottables, false);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);

    setLocale(QLocale::c());
    const QFont labelFont = WindowFont(Px8_25pt - 1);
    xAxis->setTickLabelFont(labelFont);
    yAxis->setTickLabelFont(labelFont);
    xAxis->setTickLabelRotation(-90);
    xAxis->grid()->setVisible(false);

    rowTicker_ = QSharedPointer<QCPAxisTickerText>::create();
    xAxis->setTicker(rowTicker_);
    xAxis->setSubTicks(false);
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);

    // The legend gets a row of its own above the plot, so it hides no data.
    legend->setFont(WindowFont());
    legend->setIconSize(12, 10);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(4, 2, 4, 0));
    // A filler beside it keeps an empty legend from narrowing the plot.
    axisRect()->insetLayout()->take(legend);
    auto* legendRow = new QCPLayoutGrid;
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legendRow);
    plotLayout()->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, legend);
    legendRow->addElement(0, 1, new QCPLayoutElement(this));
    legendRow->setColumnStretchFactor(0, 0.001);

    barsGroup_ = new QCPBarsGroup(this);
    barsGroup_->setSpacingType(QCPBarsGroup::stPlotCoords);
    barsGroup_->setSpacing(0);

    hint_ = new QCPItemText(this);
    hint_->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint_->position->setCoords(0.5, 0.5);
    hint_->setPositionAlignment(Qt::AlignCenter);
    hint_->setFont(WindowFont());
    hint_->setColor(QColor(128, 128, 128));
    hint_->setClipToAxisRect(false);
    clearTable("Open a KISS log or a SatNOGS export from the File menu to chart its telemetry.");
}

void ChartPlot::keepLowerRightClearFrom(int x)
{
    // The last row's label is centred on its tick, half a label beside it.
    const int halfLabel = (QFontMetrics(xAxis->tickLabelFont()).height() + 1) / 2;
    const int right = std::max(0, width() - x) + halfLabel + LabelGap;
    axisRect()->setMinimumMargins(QMargins(0, 0, right, 0));
}

void ChartPlot::showAxes(bool shown)
{
    // Without data: the bare frame of the plot area, no ticks, numbers or grid.
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTicks(shown);
        axis->setTickLabels(shown);
    }
    yAxis->grid()->setVisible(shown);
    xAxis2->setVisible(!shown);
    yAxis2->setVisible(!shown);
    xAxis2->setTicks(false);
    yAxis2->setTicks(false);
    xAxis2->setTickLabels(false);
    yAxis2->setTickLabels(false);
    hint_->setVisible(!shown);
}

QString ChartPlot::hint() const
{
    return hint_->visible() ? hint_->text() : QString();
}

void ChartPlot::setSeriesColour(int series, const QColor& colour)
{
    colours_.at(static_cast<std::size_t>(series - 1)) = colour;
}

QColor ChartPlot::seriesColour(int series) const
{
    return colours_.at(static_cast<std::size_t>(series - 1));
}

int ChartPlot::automaticSpacing(int rows) const
{
    const int pitch = QFontMetrics(xAxis->tickLabelFont()).height() + LabelGap;
    const int available = std::max(1, width() - AxisMargins);
    return std::max(1, (rows * pitch + available - 1) / available);
}

void ChartPlot::addSeries(const ChartTable& table, int index, QCPBarsGroup* group)
{
    const QColor colour = colours_.at(static_cast<std::size_t>(index));
    const double penWidth = std::max(1.0, std::round(static_cast<double>(seriesPenTwips_) / TwipsPerPixel));
    const QVector<double>& values = table.columns.at(index);
    QCPAbstractPlottable* plottable = nullptr;
    if (style_ == ChartStyle::Bars && table.keys.size() > StrokedBarsAbove) {
        auto* strokes = new ColumnStrokes(xAxis, yAxis);
        strokes->setData(table.keys.value(0, 1), values);
        strokes->setBrush(colour);
        strokes->setAntialiased(false);
        plottable = strokes;
    } else if (style_ == ChartStyle::Bars) {
        auto* bars = new QCPBars(xAxis, yAxis);
        const int seriesCount = static_cast<int>(table.columns.size());
        bars->setWidth(seriesCount > 1 ? 0.8 / seriesCount : 0.7);
        if (seriesCount > 1)
            bars->setBarsGroup(group);
        bars->setData(table.keys, values, true);
        bars->setBrush(colour);
        bars->setAntialiased(false);
        bars->setAntialiasedFill(false);
        plottable = bars;
    } else {
        QCPGraph* graph = addGraph(xAxis, yAxis);
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setData(table.keys, values, true);
        graph->setAntialiased(true);
        // Many rows per pixel column are drawn as their extremes there.
        graph->setAdaptiveSampling(true);
        plottable = graph;
    }
    plottable->setPen(QPen(colour, penWidth));
    plottable->setName(table.legends.value(index));
}

void ChartPlot::setValueRange(const ChartTable& table)
{
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (const QVector<double>& column : table.columns) {
        for (double value : column) {
            if (std::isfinite(value)) {
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
        }
    }
    if (lowest > highest) // no finite value at all
        lowest = highest = 0;
    if (style_ == ChartStyle::Bars) { // bars grow from zero
        lowest = std::min(lowest, 0.0);
        highest = std::max(highest, 0.0);
    }
    double margin = (highest - lowest) * 0.05;
    if (margin == 0)
        margin = std::max(1.0, std::abs(highest) * 0.05);
    yAxis->setRange(lowest - (lowest < 0 || style_ == ChartStyle::Lines ? margin : 0), highest + margin);
}

void ChartPlot::showTable(const ChartTable& table)
{
    clearPlottables();
    rows_ = static_cast<int>(table.keys.size());
    labelSpacing_ = table.labelSpacing;
    drawnSpacing_ = labelSpacing_ > 0 ? labelSpacing_ : automaticSpacing(rows_);

    for (int index = 0; index < static_cast<int>(table.columns.size()) && index < MaxSeries; ++index)
        addSeries(table, index, barsGroup_);

    QMap<double, QString> ticks;
    for (int row = 0; row < rows_; row += drawnSpacing_)
        ticks.insert(table.keys.at(row), table.rowLabels.value(row));
    rowTicker_->setTicks(ticks);

    xAxis->setRange(0.5, rows_ + 0.5);
    setValueRange(table);
    showAxes(true);
    legend->setVisible(plottableCount() > 0);
    replot(rpQueuedReplot);
}

void ChartPlot::clearTable(const QString& hint)
{
    hint_->setText(hint);
    showAxes(false);
    clearPlottables();
    rows_ = 0;
    labelSpacing_ = 0;
    drawnSpacing_ = 0;
    rowTicker_->clear();
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);
    legend->setVisible(false);
    replot(rpQueuedReplot);
}

} // namespace mardo
