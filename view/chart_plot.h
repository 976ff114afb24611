#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace mardo {

enum class ChartStyle { Bars, Lines };

// What one chart shows: one row per record, one column per series.
struct ChartTable {
    QVector<double> keys;             // row numbers 1 to rows
    QVector<QVector<double>> columns; // one per series, each with one value per row
    QStringList legends;              // one per series
    QVector<QString> rowLabels;       // one per row, may repeat or be empty
    int labelSpacing = 0;             // a label and a tick every this many rows; 0: automatic
};

// The chart of the chart frame (MSChart1). Like the chart control it stands
// for, it keeps its style, series colours and first-series pen from one
// table to the next; a new table changes only the rows, series, legends and
// labels.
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

    // Replaces what the chart shows, in one go, and queues a redraw.
    void showTable(const ChartTable& table);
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

private:
    int automaticSpacing(int rows) const;
    void addSeries(const ChartTable& table, int index, QCPBarsGroup* group);
    void setValueRange(const ChartTable& table);
    void showAxes(bool shown);

    ChartStyle style_ = ChartStyle::Bars;
    std::array<QColor, MaxSeries> colours_;
    float seriesPenTwips_ = 1;
    int rows_ = 0;
    int labelSpacing_ = 0;
    int drawnSpacing_ = 0;
    QSharedPointer<QCPAxisTickerText> rowTicker_;
    QCPBarsGroup* barsGroup_ = nullptr;
    QCPItemText* hint_ = nullptr;
};

} // namespace mardo
