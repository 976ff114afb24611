#include "summary_graph.h"

#include "pixel_columns.h"

#include <cmath>

namespace mardo {

void SummaryGraph::setRows(const QVector<double>& values, std::shared_ptr<const BlockSummary> summary)
{
    keys_.clear();
    values_ = values;
    summary_ = std::move(summary);
    gapKeys_ = 0;
}

void SummaryGraph::setKeyedRows(const QVector<double>& keys, const QVector<double>& values,
                                std::shared_ptr<const BlockSummary> summary, double gapKeys)
{
    keys_ = keys;
    values_ = values;
    summary_ = std::move(summary);
    gapKeys_ = gapKeys;
}

std::pair<qsizetype, qsizetype> SummaryGraph::rowsInView() const
{
    const QCPRange view = keyAxis()->range();
    if (!keys_.isEmpty()) {
        const auto first = std::lower_bound(keys_.cbegin(), keys_.cend(), view.lower);
        return {first - keys_.cbegin(), std::upper_bound(first, keys_.cend(), view.upper) - keys_.cbegin()};
    }
    const auto first = static_cast<qsizetype>(std::clamp(std::ceil(view.lower - 1), 0.0, 1.0 * values_.size()));
    const auto last = static_cast<qsizetype>(std::clamp(std::floor(view.upper), 0.0, 1.0 * values_.size()));
    return {first, std::max(first, last)};
}

void SummaryGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                        const QCPGraphDataContainer::const_iterator& begin,
                                        const QCPGraphDataContainer::const_iterator& end) const
{
    const QCPAxis* keys = keyAxis();
    const bool summarised = mAdaptiveSampling && summary_ && keys && !values_.isEmpty() && PlainKeyAxis(*keys);
    const auto [first, last] = summarised ? rowsInView() : std::pair<qsizetype, qsizetype>{0, 0};
    if (!summarised || last - first < 2 * BlockSummary::BlockRows * keys->axisRect()->width()) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    lineData->clear();
    // Rows further apart than a gap are not joined; a gap inside one pixel
    // column cannot be seen and is drawn over, as the plot's own sampling does.
    qsizetype lastRow = -1;
    const auto joinTo = [&](qsizetype row) {
        if (gapKeys_ > 0 && lastRow >= 0 && keyOf(row) - keyOf(lastRow) > gapKeys_)
            lineData->append(QCPGraphData((keyOf(row) + keyOf(lastRow)) / 2, NAN));
    };
    const auto add = [&](double key, double value) { lineData->append(QCPGraphData(key, value)); };
    // The line comes in from the row before the view and goes on to the one
    // after it, as the plot draws it.
    if (first > 0) {
        add(keyOf(first - 1), values_[first - 1]);
        lastRow = first - 1;
    }
    const auto column = [&](qsizetype row, qsizetype next, int) {
        const SeriesStatistics rows = summary_->over(values_, row, next);
        if (rows.count == 0) {
            add(keyOf(row), NAN); // a column without values breaks the line
            lastRow = next - 1;
            return;
        }
        // All at the column's pixel: the segment from the column before to
        // the first row, the stroke over the extremes, on from the last row.
        joinTo(row);
        if (std::isfinite(values_[row]))
            add(keyOf(row), values_[row]);
        const double middle = keyOf(row + (next - row) / 2);
        add(middle, rows.minimum);
        add(middle, rows.maximum);
        if (std::isfinite(values_[next - 1]))
            add(keyOf(next - 1), values_[next - 1]);
        lastRow = next - 1;
    };
    if (keys_.isEmpty())
        ForEachPixelColumn(*keys, 1.0, values_.size(), column);
    else
        ForEachPixelColumnOfKeys(*keys, keys_, column);
    if (last < values_.size()) {
        joinTo(last);
        add(keyOf(last), values_[last]);
    }
}

void SummaryGraph::draw(QCPPainter* painter)
{
    if (pixelOffset_ == 0) {
        QCPGraph::draw(painter);
        return;
    }
    painter->save();
    painter->translate(pixelOffset_, 0);
    QCPGraph::draw(painter);
    painter->restore();
}

} // namespace mardo
