#pragma once

#include "chart_statistics.h"
#include "chart_time_axis.h"

#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mardo {

enum class ChartStyle { Bars, Lines };
// Rows: one row per record, evenly spaced; Time: each record at its receive time.
enum class ChartAxis { Rows, Time };

// What the chart asks of the records behind its rows (rows count from 1).
class ChartRecords {
public:
    virtual ~ChartRecords() = default;
    virtual QString receiveTime(int row) const = 0;
    // The label of the row axis at row.
    virtual QString rowLabel(int row) const = 0;
    // Seconds since 1970 (UTC); none when the time cannot be read.
    virtual std::optional<std::int64_t> receiveSeconds(int row) const = 0;
    // A value of the series as the channel grid writes it (no unit).
    virtual QString valueText(int series, double value) const = 0;
    // The receive times of rows 1 to rows. Read from receiveSeconds unless
    // the records keep them between charts.
    virtual std::shared_ptr<const RowTimes> rowTimes(int rows) const;
};

// What one chart shows: one row per record, one column per series. Rows are
// numbered 1 to rows; only the rows with a tick ask the records for a label.
struct ChartTable {
    int rows = 0;
    QVector<QVector<double>> columns; // one per series, each with one value per row
    QStringList legends;              // one per series
    int labelSpacing = 0;             // a label and a tick every this many rows; 0: automatic
    QStringList units;                // one per series, may be empty
    std::shared_ptr<const ChartRecords> records;
};

// The chart of the chart frame (object name MSChart1). It keeps its style,
// series colours and first-series pen from one table to the next; a new
// table changes only the rows, series, legends and labels.
class ChartPlot : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int MaxSeries = 3;
    // Bars of more rows are drawn as one stroke per pixel column.
    static constexpr int StrokedBarsAbove = 4000;

    explicit ChartPlot(QWidget* parent = nullptr);

    void setChartStyle(ChartStyle style) { style_ = style; }
    ChartStyle chartStyle() const { return style_; }

    // series counts from 1.
    void setSeriesColour(int series, const QColor& colour);
    QColor seriesColour(int series) const;

    // Pen of the series in twips: thin outlines for bars, a bolder line for
    // lines. Every series of a chart is drawn with it.
    void setSeriesPenTwips(float twips) { seriesPenTwips_ = twips; }
    float seriesPenTwips() const { return seriesPenTwips_; }

    // Replaces what the chart shows, in one go, and queues a redraw, in the
    // full view.
    void showTable(const ChartTable& table);
    const ChartTable& table() const { return table_; }
    // The columns of the table shown, handed over so that the next table
    // refills their memory instead of faulting in fresh pages; the chart is
    // empty until the next showTable.
    QVector<QVector<double>> takeColumns();

    // The row axis; a new one redraws what is shown.
    void setChartAxis(ChartAxis axis);
    ChartAxis chartAxis() const { return axis_; }
    // Rows the time axis leaves out: their receive time cannot be read.
    int leftOutOfTime() const { return axis_ == ChartAxis::Time ? timeOrder().leftOut : 0; }

    // Both axes back to all the rows and values.
    void showFullView();
    // The row whose key lies nearest to key, 0 without rows.
    int rowNearest(double key) const;
    // Where row sits on the row axis; NaN when it is not charted.
    double keyOfRow(int row) const;
    // Series counts from 0 here; row from 1.
    double valueOf(int series, int row) const;
    // Pixels from where a row's key lies to where the series draws it: the
    // series of a group stand side by side.
    double seriesPixelOffset(int series) const;
    // Of the rows within the row axis' range, after the last redraw or zoom.
    const SeriesStatistics& statistics(int series) const;
    // An empty frame with a one-line hint instead of a chart.
    void clearTable(const QString& hint);
    QString hint() const;

    // Keeps the plot's labels clear of a widget laid over the chart's
    // lower right corner from x (chart pixels) on.
    void keepLowerRightClearFrom(int x);

    int rowCount() const { return rows_; }
    int seriesCount() const { return plottableCount(); }
    // As given in the table: 0 for automatic labelling.
    int labelSpacing() const { return labelSpacing_; }
    // Rows between two labels as drawn (automatic labelling included).
    int drawnLabelSpacing() const { return drawnSpacing_; }

signals:
    // A table or an axis has been drawn anew, in the full view.
    void redrawn();

private:
    int automaticSpacing(int rows) const;
    void keepLowerRightClear();
    void addSeries(const ChartTable& table, int index, QCPBarsGroup* group);
    void setValueRange();
    void showAxes(bool shown);
    void redraw();
    void addLegendItem(QCPAbstractPlottable* plottable);
    void drawRows();
    // The row axis' labels and ticks for the rows in view.
    void updateRowTicks();
    void drawTime();
    void setKeyRangeToAll();
    void updateStatistics();
    void fitLegend();
    QString seriesStatisticsText(int series) const;
    const TimeOrder& timeOrder() const;

    ChartStyle style_ = ChartStyle::Bars;
    std::array<QColor, MaxSeries> colours_;
    float seriesPenTwips_ = 1;
    int rows_ = 0;
    int labelSpacing_ = 0;
    int drawnSpacing_ = 0;
    QSharedPointer<QCPAxisTickerText> rowTicker_;
    QCPBarsGroup* barsGroup_ = nullptr;
    QCPItemText* hint_ = nullptr;
    int clearFromX_ = -1; // see keepLowerRightClearFrom

    ChartTable table_;
    ChartAxis axis_ = ChartAxis::Rows;
    // The time axis' view of the table, made when first needed. The columns
    // and points keep their memory from chart to chart.
    std::shared_ptr<const RowTimes> times_;
    bool timeColumnsMade_ = false;
    std::array<QVector<double>, MaxSeries> timeColumns_;
    // Points of the graphs; their memory is refilled from chart to chart.
    std::array<QVector<QCPGraphData>, MaxSeries> points_;
    std::vector<std::shared_ptr<const BlockSummary>> rowSummaries_;
    std::vector<std::shared_ptr<const BlockSummary>> timeSummaries_;
    std::vector<SeriesStatistics> statistics_;
    std::vector<StatisticsLegendItem*> legendItems_;
    QSharedPointer<QCPAxisTickerDateTime> timeTicker_;
    QCPItemText* leftOutText_ = nullptr;
};

} // namespace mardo
