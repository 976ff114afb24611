#pragma once

#include <qcustomplot.h>

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace mardo {

// Minimum, maximum and mean of a series over the records in view.
struct SeriesStatistics {
    int count = 0; // finite values seen; the rest is meaningless when 0
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
};

// Over values[first] to values[last - 1]; values that are not finite are
// passed over.
SeriesStatistics StatisticsOf(const QVector<double>& values, qsizetype first, qsizetype last);

// Minimum, maximum, sum and count of every block of BlockRows rows of a
// column, so that figures over a million rows in view take a few thousand
// steps instead of a million.
class BlockSummary {
public:
    static constexpr qsizetype BlockRows = 256;

    void build(const QVector<double>& values);
    // A summary built on values, to be shared by whatever draws them.
    static std::shared_ptr<const BlockSummary> builtOn(const QVector<double>& values);
    // The same as StatisticsOf(values, first, last) for the values built on;
    // only the sum may differ in its last bits.
    SeriesStatistics over(const QVector<double>& values, qsizetype first, qsizetype last) const;

private:
    struct Block {
        double lowest;
        double highest;
        double sum;
        int count;
    };
    std::vector<Block> blocks_;
};

// A legend entry that writes the statistics after the series' name; the
// plottable's name stays the bare caption.
class StatisticsLegendItem : public QCPPlottableLegendItem {
    Q_OBJECT
public:
    StatisticsLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable);

    void setStatistics(const QString& text) { statistics_ = text; }
    const QString& statistics() const { return statistics_; }

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    QFont statisticsFont() const;
    QString statistics_;
};

} // namespace mardo
