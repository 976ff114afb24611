#include "row_line.h"

#include "pixel_columns.h"

#include <cmath>

namespace mardo {

void RowLine::setSummary(const QVector<double>& values, std::shared_ptr<const BlockSummary> summary)
{
    values_ = values;
    summary_ = std::move(summary);
}

void RowLine::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                   const QCPGraphDataContainer::const_iterator& begin,
                                   const QCPGraphDataContainer::const_iterator& end) const
{
    const QCPAxis* keys = keyAxis();
    if (!mAdaptiveSampling || !summary_ || !keys || values_.isEmpty() || !PlainKeyAxis(*keys) ||
        keys->range().size() < 2 * BlockSummary::BlockRows * keys->axisRect()->width()) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    lineData->clear();
    const auto add = [&](qsizetype row, double value) {
        lineData->append(QCPGraphData(static_cast<double>(row + 1), value));
    };
    // The line comes in from the row before the view and goes on to the one
    // after it, as the plot draws it.
    const auto firstInView = static_cast<qsizetype>(std::max(0.0, std::ceil(keys->range().lower - 1)));
    if (firstInView > 0 && firstInView <= values_.size())
        add(firstInView - 1, values_[firstInView - 1]);
    qsizetype after = firstInView;
    ForEachPixelColumn(*keys, 1.0, values_.size(), [&](qsizetype row, qsizetype next, int) {
        const SeriesStatistics rows = summary_->over(values_, row, next);
        if (rows.count == 0) {
            add(row, NAN); // a column without values breaks the line
        } else {
            // All at the column's pixel: the segment from the column before
            // to the first row, the stroke over the extremes, and on from the
            // last row.
            if (std::isfinite(values_[row]))
                add(row, values_[row]);
            const qsizetype middle = row + (next - row) / 2;
            add(middle, rows.minimum);
            add(middle, rows.maximum);
            if (std::isfinite(values_[next - 1]))
                add(next - 1, values_[next - 1]);
        }
        after = next;
    });
    if (after < values_.size())
        add(after, values_[after]);
}

} // namespace mardo
