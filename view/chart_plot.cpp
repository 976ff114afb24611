/*
 * ChartPlot is a QCustomPlot that draws a ChartTable of at most MaxSeries series against either
 * row numbers or receive times. showTable copies the table, builds one block summary per column
 * and calls redraw, which removes all plottables and hands over to drawRows (bars, pixel strokes
 * for many rows, or lines) or drawTime (graphs keyed by receive seconds, whose time-ordered
 * columns are made once per table). Every change of the key axis' range reruns updateRowTicks and
 * updateStatistics, which relabel the rows in view and write each series' minimum, maximum and
 * mean into its legend item. clearTable resets all per-table state, and takeColumns returns the
 * column memory after removing the plottables that share it.
 */
#include "chart_plot.h"

#include "chart_statistics.h"
#include "column_strokes.h"
#include "decimal_separator.h"
#include "summary_graph.h"
#include "twips.h"
#include "ui_fonts.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace mardo {

namespace {

// Series colours until a chart sets its own.
const std::array<QColor, ChartPlot::MaxSeries> StartColours{QColor(40, 80, 200), QColor(200, 60, 40),
                                                            QColor(230, 150, 0)};

// Space the row axis keeps free around each vertical label.
constexpr int LabelGap = 2;
// Rough width of the value axis and margins beside the plot area.
constexpr int AxisMargins = 70;

// Empty receive times used while no times are held, so timeOrder and keyOfRow can return
// references without a null check.
const RowTimes NoRowTimes;

} // namespace

// Reads each row's seconds one at a time: row r goes to index r - 1, and an unreadable time
// becomes NaN, so the order is built from all rows at once.
std::shared_ptr<const RowTimes> ChartRecords::rowTimes(int rows) const
{
    auto times = std::make_shared<RowTimes>();
    times->rowSeconds.resize(rows);
    for (int row = 1; row <= rows; ++row) {
        const auto seconds = receiveSeconds(row);
        times->rowSeconds[row - 1] = seconds ? static_cast<double>(*seconds) : NAN;
    }
    times->order = OrderByReceiveTime(times->rowSeconds);
    return times;
}

// The starting colours apply once; colours set later stay from table to table.
ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent), colours_(StartColours)
{
    setObjectName("MSChart1");

    // Plain, fast drawing: a thousand bars must redraw in a few milliseconds.
    // Each series says for itself (smooth lines, sharp bars).
    setAntialiasedElements(QCP::aeNone);
    // Everything is first marked not antialiased, then plottables are taken off that list, so each
    // series' own setAntialiased decides for it.
    setNotAntialiasedElements(QCP::aeAll);
    setNotAntialiasedElement(QCP::aePlottables, false);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);

    // Tick numbers are formatted in the C locale, whatever the system locale is.
    setLocale(QLocale::c());
    const QFont labelFont = WindowFont(Px8_25pt - 1);
    xAxis->setTickLabelFont(labelFont);
    yAxis->setTickLabelFont(labelFont);
    xAxis->setTickLabelRotation(-90);
    xAxis->grid()->setVisible(false);

    // The row axis uses text ticks that only updateRowTicks fills; drawTime swaps in the time
    // ticker.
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
    // The new top row of the plot layout holds the legend; a stretch factor of 0.001 keeps it at
    // its minimum height.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legendRow);
    plotLayout()->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, legend);
    // This plain element takes all width beyond the legend's minimum, because the legend's column
    // stretch is 0.001.
    legendRow->addElement(0, 1, new QCPLayoutElement(this));
    legendRow->setColumnStretchFactor(0, 0.001);

    timeTicker_ = UtcTimeTicker();
    yAxis->setLabelFont(labelFont);
    yAxis->setLabelPadding(2);
    // Our own legend items carry the statistics.
    setAutoAddPlottableToLegend(false);
    // Zoom, pan and every setRange all arrive here.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        updateRowTicks();
        updateStatistics();
    });

    // Grey note in the plot area's top right corner; only drawTime shows it, when rows had no
    // readable time.
    leftOutText_ = new QCPItemText(this);
    leftOutText_->position->setType(QCPItemPosition::ptAxisRectRatio);
    leftOutText_->position->setCoords(1, 0);
    leftOutText_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    leftOutText_->setPadding(QMargins(3, 2, 3, 2));
    leftOutText_->setFont(labelFont);
    leftOutText_->setColor(QColor(128, 128, 128));
    leftOutText_->setVisible(false);

    barsGroup_ = new QCPBarsGroup(this);
    // Spacing 0 in plot coordinates: the bars of a group touch each other within their row.
    barsGroup_->setSpacingType(QCPBarsGroup::stPlotCoords);
    barsGroup_->setSpacing(0);

    hint_ = new QCPItemText(this);
    hint_->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint_->position->setCoords(0.5, 0.5);
    hint_->setPositionAlignment(Qt::AlignCenter);
    hint_->setFont(WindowFont());
    hint_->setColor(QColor(128, 128, 128));
    hint_->setClipToAxisRect(false);
    // The constructor leaves the chart in the empty state, showing the opening hint.
    clearTable("Open a KISS log or a SatNOGS export from the File menu to chart its telemetry.");
}

void ChartPlot::keepLowerRightClearFrom(int x)
{
    clearFromX_ = x;
    keepLowerRightClear();
}

void ChartPlot::keepLowerRightClear()
{
    // A negative value means keepLowerRightClearFrom was never called, so the margins are left as
    // they are.
    if (clearFromX_ < 0)
        return;
    // The last label is centred on its tick, half a label beside it: a
    // row's label stands on end, a time's date lies along the axis.
    const QFontMetrics metrics(xAxis->tickLabelFont());
    const int halfLabel =
        axis_ == ChartAxis::Rows ? (metrics.height() + 1) / 2 : (metrics.horizontalAdvance("00.00.0000") + 1) / 2;
    // Example: width 800, clearFromX_ 700, font height 13 on the row axis: halfLabel 7, right
    // margin 100 + 7 + 2 = 109 pixels.
    const int right = std::max(0, width() - clearFromX_) + halfLabel + LabelGap;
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
    // The top and right axes are shown bare only without data, closing the empty frame.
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
    // series - 1 because series counts from 1 here; at() throws std::out_of_range outside 1 to
    // MaxSeries.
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
    // Rows times the label pitch, divided by the usable width and rounded up. Example: 500 rows,
    // pitch 15, width 870: available 800, (7500 + 799) / 800 = 10, a label every 10 rows. The max
    // calls keep both the divisor and the result at least 1.
    return std::max(1, (rows * pitch + available - 1) / available);
}

void ChartPlot::addSeries(const ChartTable& table, int index, QCPBarsGroup* group)
{
    // index counts from 0 and must stay below MaxSeries.
    const QColor colour = colours_.at(static_cast<std::size_t>(index));
    // Twips are turned into whole pixels, never below one.
    const double penWidth = std::max(1.0, std::round(static_cast<double>(seriesPenTwips_) / TwipsPerPixel));
    const QVector<double>& values = table.columns.at(index);
    QCPAbstractPlottable* plottable = nullptr;
    // Bars of more than StrokedBarsAbove rows become ColumnStrokes, fewer rows become QCPBars, and
    // lines always use SummaryGraph.
    if (style_ == ChartStyle::Bars && table.rows > StrokedBarsAbove) {
        auto* strokes = new ColumnStrokes(xAxis, yAxis);
        strokes->setData(1, values, rowSummaries_.at(static_cast<std::size_t>(index)));
        // As a bars group stands them: side by side within the row.
        const auto seriesCount = static_cast<double>(table.columns.size());
        const double width = seriesCount > 1 ? 0.8 / seriesCount : 0.7;
        // Example: three series give width 0.8 / 3 ≈ 0.267 and offsets −0.267, 0 and +0.267 around
        // the row's key; one series gives width 0.7 and offset 0.
        strokes->setBarShape(width, (index - (seriesCount - 1) / 2) * width);
        strokes->setGroupSlot(index, static_cast<int>(seriesCount));
        strokes->setBrush(colour);
        strokes->setAntialiased(false);
        plottable = strokes;
    } else if (style_ == ChartStyle::Bars) {
        auto* bars = new QCPBars(xAxis, yAxis);
        const int seriesCount = static_cast<int>(table.columns.size());
        bars->setWidth(seriesCount > 1 ? 0.8 / seriesCount : 0.7);
        // A lone bar series stays out of the group, so it stands centred on its key.
        if (seriesCount > 1)
            bars->setBarsGroup(group);
        QVector<double> keys(values.size());
        // Keys 1 to n make a bar's x position its row number; the true passed to setData says the
        // keys are already sorted.
        std::iota(keys.begin(), keys.end(), 1.0);
        bars->setData(keys, values, true);
        bars->setBrush(colour);
        bars->setAntialiased(false);
        bars->setAntialiasedFill(false);
        plottable = bars;
    } else {
        auto* graph = new SummaryGraph(xAxis, yAxis);
        graph->setRows(values, rowSummaries_.at(static_cast<std::size_t>(index)));
        graph->setLineStyle(QCPGraph::lsLine);
        // Shared, not copied: the old graphs are gone, so the next chart
        // refills the same memory.
        QVector<QCPGraphData>& points = points_.at(static_cast<std::size_t>(index));
        points.resize(values.size());
        for (qsizetype row = 0; row < values.size(); ++row)
            points[row] = QCPGraphData(static_cast<double>(row + 1), values[row]);
        graph->data()->set(points, true);
        graph->setAntialiased(true);
        // Many rows per pixel column are drawn as their extremes there.
        graph->setAdaptiveSampling(true);
        plottable = graph;
    }
    plottable->setPen(QPen(colour, penWidth));
    // value() gives an empty name when there are fewer legends than series.
    plottable->setName(table.legends.value(index));
    addLegendItem(plottable);
}

void ChartPlot::addLegendItem(QCPAbstractPlottable* plottable)
{
    auto* item = new StatisticsLegendItem(legend, plottable);
    legend->addItem(item);
    // Pointers are kept in drawing order, so legendItems_[i] belongs to series i when
    // updateStatistics writes its figures.
    legendItems_.push_back(item);
}

void ChartPlot::setValueRange()
{
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    // Each series is summarised over all its rows, half-open from 0 to rows_; series without a
    // finite value are skipped.
    for (std::size_t series = 0; series < rowSummaries_.size(); ++series) {
        const SeriesStatistics all =
            rowSummaries_[series]->over(table_.columns.at(static_cast<qsizetype>(series)), 0, rows_);
        if (all.count > 0) {
            lowest = std::min(lowest, all.minimum);
            highest = std::max(highest, all.maximum);
        }
    }
    // lowest is still +infinity when no series had a value, so the range falls back to 0.
    if (lowest > highest) // no finite value at all
        lowest = highest = 0;
    if (style_ == ChartStyle::Bars) { // bars grow from zero
        lowest = std::min(lowest, 0.0);
        highest = std::max(highest, 0.0);
    }
    double margin = (highest - lowest) * 0.05;
    if (margin == 0)
        margin = std::max(1.0, std::abs(highest) * 0.05);
    // Example: values 2 to 12 as lines give margin 0.5 and range 1.5 to 12.5; as bars, lowest
    // becomes 0, the margin is 0.6 and the range is 0 to 12.6, with no space below the baseline. A
    // constant 3 as lines gives margin max(1, 0.15) = 1 and range 2 to 4.
    yAxis->setRange(lowest - (lowest < 0 || style_ == ChartStyle::Lines ? margin : 0), highest + margin);
}

void ChartPlot::showTable(const ChartTable& table)
{
    table_ = table;
    // Receive times and time columns belong to the old table; drawTime makes them again only if
    // the time axis is shown.
    times_.reset();
    timeColumnsMade_ = false;
    timeSummaries_.clear();
    rowSummaries_.clear();
    for (const QVector<double>& column : table.columns)
        rowSummaries_.push_back(BlockSummary::builtOn(column));
    rows_ = table.rows;
    labelSpacing_ = table.labelSpacing;
    // A given spacing is kept; otherwise it is worked out once, for the widget's width at this
    // moment.
    drawnSpacing_ = labelSpacing_ > 0 ? labelSpacing_ : automaticSpacing(rows_);
    redraw();
}

QVector<QVector<double>> ChartPlot::takeColumns()
{
    // The graphs and strokes share the columns: they go first, so the
    // columns are no longer shared and can be written in place.
    clearPlottables();
    legendItems_.clear();
    statistics_.clear();
    rowSummaries_.clear();
    // The table is emptied after the move, so the chart holds no data until the next showTable.
    QVector<QVector<double>> columns = std::move(table_.columns);
    table_ = {};
    rows_ = 0;
    return columns;
}

void ChartPlot::setChartAxis(ChartAxis axis)
{
    // Asking for the axis already shown does nothing; otherwise the margin is refitted, because
    // the half label differs between the two axes.
    if (axis == axis_)
        return;
    axis_ = axis;
    keepLowerRightClear();
    if (rows_ > 0)
        redraw();
}

void ChartPlot::redraw()
{
    clearPlottables();
    legendItems_.clear();
    // One statistics slot per drawn series (at most MaxSeries), emptied before drawing, for
    // updateStatistics to fill.
    statistics_.assign(static_cast<std::size_t>(std::min<qsizetype>(table_.columns.size(), MaxSeries)), {});
    if (axis_ == ChartAxis::Rows)
        drawRows();
    else
        drawTime();

    QStringList units;
    for (const QString& unit : table_.units)
        if (!unit.isEmpty() && !units.contains(unit))
            units << unit;
    // Distinct non-empty units in series order, e.g. "V, mA"; the label is empty when no series
    // has a unit.
    yAxis->setLabel(units.join(", "));
    showAxes(true);
    legend->setVisible(plottableCount() > 0);
    // showFullView does nothing without rows.
    showFullView();
    // Also when the full view's range is the one before:
    updateRowTicks();
    updateStatistics();
    emit redrawn();
}

void ChartPlot::drawRows()
{
    leftOutText_->setVisible(false);
    // Columns beyond MaxSeries are never drawn.
    for (int index = 0; index < static_cast<int>(table_.columns.size()) && index < MaxSeries; ++index)
        addSeries(table_, index, barsGroup_);

    xAxis->setTicker(rowTicker_);
    xAxis->setTickLabelRotation(-90);
}

void ChartPlot::updateRowTicks()
{
    // Also stops without a spacing, as after clearTable, which guards the division below.
    if (axis_ != ChartAxis::Rows || rows_ == 0 || drawnSpacing_ < 1)
        return;
    // The whole table keeps its rule; zoomed in, the rows in view are
    // labelled as densely as they leave room for, never less than in full.
    const QCPRange view = xAxis->range();
    const int first = static_cast<int>(std::clamp(std::ceil(view.lower), 1.0, static_cast<double>(rows_)));
    // The first and last whole rows inside the view, clamped to 1 to rows_.
    const int last = static_cast<int>(std::clamp(std::floor(view.upper), 1.0, static_cast<double>(rows_)));
    int spacing = drawnSpacing_;
    if (first > 1 || last < rows_)
        spacing = std::min(spacing, automaticSpacing(std::max(1, last - first + 1)));
    // From row 1 on multiples of the spacing, so that labels stay put while
    // panning; only those in view are asked for their label.
    QMap<double, QString> ticks;
    // Example: spacing 10 and first row 37: 1 + 36 / 10 * 10 = 31, then 41, 51, the same grid of
    // 1, 11, 21 that the full view uses.
    for (int row = 1 + (first - 1) / spacing * spacing; row <= last; row += spacing)
        ticks.insert(row, table_.records ? table_.records->rowLabel(row) : QString());
    rowTicker_->setTicks(ticks);
}

void ChartPlot::drawTime()
{
    const int seriesCount = static_cast<int>(std::min<qsizetype>(table_.columns.size(), MaxSeries));
    // Times are read once per table and kept across axis switches; without records, timeOrder
    // gives the empty order.
    if (!times_ && table_.records)
        times_ = table_.records->rowTimes(rows_);
    const TimeOrder& order = timeOrder();
    // The time-ordered columns and their summaries are built once per table; the points are
    // rebuilt on every redraw, as they depend on the style.
    if (!timeColumnsMade_) {
        timeSummaries_.clear();
        for (int index = 0; index < seriesCount; ++index) {
            InTimeOrder(table_.columns[index], order, timeColumns_[static_cast<std::size_t>(index)]);
            timeSummaries_.push_back(BlockSummary::builtOn(timeColumns_[static_cast<std::size_t>(index)]));
        }
        timeColumnsMade_ = true;
    }

    const double penWidth = std::max(1.0, std::round(static_cast<double>(seriesPenTwips_) / TwipsPerPixel));
    for (int index = 0; index < seriesCount; ++index) {
        const auto at = static_cast<std::size_t>(index);
        QVector<QCPGraphData>& points = points_[at];
        auto* graph = new SummaryGraph(xAxis, yAxis);
        if (style_ == ChartStyle::Bars) {
            // A bar of a row has no width in time: a stem from zero.
            graph->setLineStyle(QCPGraph::lsImpulse);
            TimePoints(order, timeColumns_[at], points);
            graph->setKeyedRows(order.keys, timeColumns_[at], timeSummaries_.at(at), 0);
            graph->setAntialiased(false);
            // Example: three series with a 1-pixel pen get offsets −2, 0 and +2 pixels, so their
            // stems stand side by side.
            graph->setPixelOffset((index - (seriesCount - 1) / 2.0) * (penWidth + 1));
        } else {
            graph->setLineStyle(QCPGraph::lsLine);
            LineWithGaps(order, timeColumns_[at], points);
            graph->setKeyedRows(order.keys, timeColumns_[at], timeSummaries_.at(at), LineGapSeconds);
            graph->setAntialiased(true);
        }
        // Shared, not copied: the old graphs are gone, so the next chart
        // refills the same memory.
        graph->data()->set(points, true);
        graph->setAdaptiveSampling(true);
        graph->setPen(QPen(colours_.at(at), penWidth));
        graph->setName(table_.legends.value(index));
        addLegendItem(graph);
    }
    xAxis->setTicker(timeTicker_);
    xAxis->setTickLabelRotation(0);
    leftOutText_->setText(QString("%1 %2 without a readable receive time left out")
                              .arg(order.leftOut)
                              .arg(order.leftOut == 1 ? "record" : "records"));
    // The note names the count, e.g. "1 record without a readable receive time left out", and is
    // shown only when some were left out.
    leftOutText_->setVisible(order.leftOut > 0);
}

void ChartPlot::setKeyRangeToAll()
{
    if (axis_ == ChartAxis::Rows) {
        // Half a row beyond each end keeps the outermost bars whole.
        xAxis->setRange(0.5, rows_ + 0.5);
        return;
    }
    const QVector<double>& keys = timeOrder().keys;
    if (keys.isEmpty()) {
        xAxis->setRange(0, 1);
        return;
    }
    // Keys are taken as ascending, as the binary search in rowNearest needs them.
    const double first = keys.first();
    const double last = keys.last();
    const double margin = std::max(30.0, (last - first) * 0.02);
    // Example: keys spanning 3600 s get a 72 s margin; a single record, spanning 0 s, gets 30 s on
    // each side.
    xAxis->setRange(first - margin, last + margin);
}

void ChartPlot::showFullView()
{
    if (rows_ == 0)
        return;
    setKeyRangeToAll();
    setValueRange();
    // Queued, so several changes in a row give one later replot.
    replot(rpQueuedReplot);
}

int ChartPlot::rowNearest(double key) const
{
    if (rows_ == 0 || !std::isfinite(key))
        return 0;
    if (axis_ == ChartAxis::Rows)
        return static_cast<int>(std::clamp(std::round(key), 1.0, static_cast<double>(rows_)));
    const TimeOrder& order = timeOrder();
    const QVector<double>& keys = order.keys;
    if (keys.isEmpty())
        return 0;
    // lower_bound finds the first key not below key; the step back is taken past the end, or when
    // the previous key is at least as close, so a tie goes to the earlier record. Example: keys
    // 100 and 160, key 130: both are 30 away, so row of 100.
    auto after = std::lower_bound(keys.cbegin(), keys.cend(), key);
    if (after == keys.cend() || (after != keys.cbegin() && key - *(after - 1) <= *after - key))
        --after;
    // The position in time order maps back to the table's row number.
    return order.rows.at(after - keys.cbegin());
}

double ChartPlot::keyOfRow(int row) const
{
    if (row < 1 || row > rows_)
        return NAN;
    if (axis_ == ChartAxis::Rows)
        return row;
    // Index row - 1 of the receive times; NaN when the time is unreadable or no times have been
    // read.
    return (times_ ? times_->rowSeconds : NoRowTimes.rowSeconds).value(row - 1, NAN);
}

const TimeOrder& ChartPlot::timeOrder() const
{
    return (times_ ? *times_ : NoRowTimes).order;
}

double ChartPlot::valueOf(int series, int row) const
{
    // Series out of range and rows outside the column give NaN.
    if (series < 0 || series >= table_.columns.size())
        return NAN;
    return table_.columns[series].value(row - 1, NAN);
}

double ChartPlot::seriesPixelOffset(int series) const
{
    // value() gives nullptr for a series with no plottable, and each kind of plottable measures
    // its own offset.
    const QCPAbstractPlottable* drawn = mPlottables.value(series);
    if (const auto* graph = qobject_cast<const SummaryGraph*>(drawn))
        return graph->pixelOffset();
    if (const auto* strokes = qobject_cast<const ColumnStrokes*>(drawn))
        return xAxis->coordToPixel(1 + strokes->barOffset()) - xAxis->coordToPixel(1);
    // Only grouped bars are shifted; ungrouped or empty bars fall through to 0.
    if (const auto* bars = qobject_cast<const QCPBars*>(drawn); bars && bars->barsGroup() && !bars->data()->isEmpty())
        return bars->dataPixelPosition(0).x() - xAxis->coordToPixel(bars->data()->constBegin()->key);
    return 0;
}

const SeriesStatistics& ChartPlot::statistics(int series) const
{
    // at() throws for a series with no statistics slot, as in the empty state.
    return statistics_.at(static_cast<std::size_t>(series));
}

QString ChartPlot::seriesStatisticsText(int series) const
{
    const SeriesStatistics& figures = statistics(series);
    // Without records there is no way to format values, so the text is the same as for no value in
    // view.
    if (figures.count == 0 || !table_.records)
        return "no value in view";
    const ChartRecords& records = *table_.records;
    // The mean always to two decimals: more digits would only say how many
    // rows there are.
    QString mean = QString::number(figures.mean, 'f', 2);
    // The mean is formatted with '.' and then given the separator from DecimalSeparator; minimum
    // and maximum are formatted by the records themselves.
    mean.replace('.', QChar::fromLatin1(DecimalSeparator()));
    return QString("min %1  max %2  mean %3")
        .arg(records.valueText(series, figures.minimum), records.valueText(series, figures.maximum), mean);
}

void ChartPlot::updateStatistics()
{
    const QCPRange view = xAxis->range();
    for (std::size_t series = 0; series < statistics_.size(); ++series) {
        if (axis_ == ChartAxis::Rows) {
            const auto first = static_cast<qsizetype>(std::max(1.0, std::ceil(view.lower))) - 1;
            // Half-open index range: rows ceil(lower) to floor(upper) become indices first to last
            // − 1. Example: view 0.5 to 100.5 gives 0 to 100, all of 100 rows.
            const auto last = static_cast<qsizetype>(std::min<double>(rows_, std::floor(view.upper)));
            statistics_[series] =
                rowSummaries_.at(series)->over(table_.columns.at(static_cast<qsizetype>(series)), first, last);
        } else if (series < timeSummaries_.size()) {
            // Positions in time order of the keys inside the view, used on the time-ordered
            // columns.
            const auto [first, last] = KeysWithin(timeOrder().keys, view.lower, view.upper);
            statistics_[series] = timeSummaries_.at(series)->over(timeColumns_[series], first, last);
        }
        if (series < legendItems_.size())
            legendItems_[series]->setStatistics(seriesStatisticsText(static_cast<int>(series)));
    }
    fitLegend();
}

void ChartPlot::fitLegend()
{
    // The series side by side where their figures fit the chart's width,
    // else one series per line.
    const QMargins margins = legend->margins();
    int needed = margins.left() + margins.right();
    for (const StatisticsLegendItem* item : legendItems_)
        needed += static_cast<const QCPLayoutElement*>(item)->minimumOuterSizeHint().width() + legend->columnSpacing();
    // A wrap of 1 puts one item on each line; 0 keeps them all on one line.
    const int wrap = needed > width() ? 1 : 0;
    if (legend->wrap() != wrap) {
        legend->setWrap(wrap);
        // The true rearranges the items already in the legend to the new wrap.
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    }
}

void ChartPlot::clearTable(const QString& hint)
{
    hint_->setText(hint);
    // Hides ticks, numbers and grid and shows the hint, before the data goes.
    showAxes(false);
    clearPlottables();
    legendItems_.clear();
    statistics_.clear();
    table_ = {};
    times_.reset();
    timeColumnsMade_ = false;
    rowSummaries_.clear();
    timeSummaries_.clear();
    leftOutText_->setVisible(false);
    yAxis->setLabel({});
    // Back to the row ticker, whose ticks are cleared below, so the empty frame shows no time
    // labels.
    xAxis->setTicker(rowTicker_);
    xAxis->setTickLabelRotation(-90);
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
