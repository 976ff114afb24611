#pragma once

#include "chart_statistics.h"

#include <qcustomplot.h>

#include <QVector>

#include <memory>

namespace mardo {

// A line or impulse graph over many rows. With many blocks of rows to a pixel
// column, each column is drawn from its first and last row and the extremes
// of the block summary between: the pixels the plot's own sampling would
// draw, without visiting every row in view on each frame of a zoom or pan.
// Otherwise, and for what it is not told about, it is the plot's own graph.
class SummaryGraph : public QCPGraph {
    Q_OBJECT
public:
    SummaryGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

    // Row i of values sits at key i + 1; summary is built on values.
    void setRows(const QVector<double>& values, std::shared_ptr<const BlockSummary> summary);
    // Row i of values sits at keys[i] (rising); rows further apart than
    // gapKeys are not joined (0: all are).
    void setKeyedRows(const QVector<double>& keys, const QVector<double>& values,
                      std::shared_ptr<const BlockSummary> summary, double gapKeys);

    // Drawn this many pixels to the right of its keys: stems of a group's
    // series at one time stand side by side instead of on each other.
    void setPixelOffset(double pixels) { pixelOffset_ = pixels; }
    double pixelOffset() const { return pixelOffset_; }

protected:
    void draw(QCPPainter* painter) override;
    void getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    double keyOf(qsizetype row) const { return keys_.isEmpty() ? static_cast<double>(row + 1) : keys_[row]; }
    // The rows [first, last) within the key axis' range.
    std::pair<qsizetype, qsizetype> rowsInView() const;

    QVector<double> keys_; // empty: row numbers
    QVector<double> values_;
    std::shared_ptr<const BlockSummary> summary_;
    double gapKeys_ = 0;
    double pixelOffset_ = 0;
};

} // namespace mardo
