#pragma once

#include "chart_statistics.h"

#include <qcustomplot.h>

#include <QVector>

#include <memory>

namespace mardo {

// The line of a chart whose row i sits at key i + 1. With many blocks of rows
// to a pixel column, each column is drawn from its first and last row and the
// extremes of the block summary between: the pixels the plot's own sampling
// would draw, without visiting every row in view on each frame of a zoom or
// pan. Otherwise it is the plot's own graph.
class RowLine : public QCPGraph {
    Q_OBJECT
public:
    RowLine(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

    // values are the graph's values in row order, summary built on them.
    void setSummary(const QVector<double>& values, std::shared_ptr<const BlockSummary> summary);

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

private:
    QVector<double> values_;
    std::shared_ptr<const BlockSummary> summary_;
};

} // namespace mardo
