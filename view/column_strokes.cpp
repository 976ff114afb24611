/*
 * A QCustomPlot plottable that draws a column of values in one of two ways. When zoomed in to at
 * least 3 pixels per row it draws bars from zero. Otherwise it draws one 1-pixel line per pixel
 * column, spanning the lowest and highest value of the rows that fall in it. setData stores the
 * values and a block summary, shared or built here, which serves both the strokes and the value
 * range. setBarShape places the bars, and setGroupSlot makes the series of a group share pixel
 * columns. Strokes are worked out afresh from the axes at every draw.
 */
#include "column_strokes.h"

#include "pixel_columns.h"

#include <algorithm>
#include <cmath>

namespace mardo {

ColumnStrokes::ColumnStrokes(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis) {}

void ColumnStrokes::setData(double firstKey, const QVector<double>& values, std::shared_ptr<const BlockSummary> summary)
{
    firstKey_ = firstKey;
    values_ = values;
    // A summary is built here when none is given, so summary_ is never null after setData; a given
    // summary must have been built on these values.
    summary_ = summary ? std::move(summary) : BlockSummary::builtOn(values_);
}

void ColumnStrokes::setBarShape(double width, double offset)
{
    barWidth_ = width;
    barOffset_ = offset;
}

void ColumnStrokes::setGroupSlot(int slot, int slotCount)
{
    // slotCount is at least 1 and slot is clamped into it: slot 5 of 3 becomes 2.
    slots_ = std::max(1, slotCount);
    slot_ = std::clamp(slot, 0, slots_ - 1);
}

std::vector<ColumnStrokes::Stroke> ColumnStrokes::strokes() const
{
    std::vector<Stroke> columns = columnStrokes();
    if (slots_ == 1)
        return columns;
    std::vector<Stroke> result;
    for (const Stroke& stroke : columns) {
        // Floor division puts negative columns into the block below as well: with 3 slots, column
        // -1 falls in block -3 and column 4 in block 3.
        const int block = static_cast<int>(std::floor(static_cast<double>(stroke.column) / slots_)) * slots_;
        const int column = block + slot_;
        // Neighbouring strokes that land in the same group column are merged into one span of
        // lowest and highest.
        if (!result.empty() && result.back().column == column) {
            result.back().lowest = std::min(result.back().lowest, stroke.lowest);
            result.back().highest = std::max(result.back().highest, stroke.highest);
        } else {
            result.push_back({column, stroke.lowest, stroke.highest});
        }
    }
    return result;
}

std::vector<ColumnStrokes::Stroke> ColumnStrokes::columnStrokes() const
{
    std::vector<Stroke> result;
    const QCPAxis* keys = keyAxis();
    if (!keys || values_.isEmpty())
        return result;
    if (PlainKeyAxis(*keys)) {
        // Only the rows in view are visited, a column's extremes taken from
        // the block summary where it spans blocks: a chart of a million rows
        // costs what it shows.
        ForEachPixelColumn(*keys, firstKey_, values_.size(), [&](qsizetype row, qsizetype next, int column) {
            // Each pixel column's rows are summed up through the block summary, which scans only
            // their edge rows.
            const SeriesStatistics rows = summary_->over(values_, row, next);
            if (rows.count > 0)
                result.push_back({column, rows.minimum, rows.maximum});
        });
        return result;
    }
    // Otherwise every row whose key lies inside the range is visited. With firstKey 1 and range
    // 2.5 to 7.2, rows 2 to 6 are visited (keys 3 to 7).
    const auto first = static_cast<qsizetype>(std::max(0.0, std::ceil(keys->range().lower - firstKey_)));
    const auto last = static_cast<qsizetype>(
        std::min(static_cast<double>(values_.size() - 1), std::floor(keys->range().upper - firstKey_)));
    for (qsizetype row = first; row <= last; ++row) {
        const double key = firstKey_ + static_cast<double>(row);
        const double value = values_[row];
        if (!std::isfinite(value))
            continue;
        // The column is the floor of the key's pixel position; neighbouring rows that land in the
        // same column widen its stroke.
        const int column = static_cast<int>(std::floor(keys->coordToPixel(key)));
        if (!result.empty() && result.back().column == column) {
            result.back().lowest = std::min(result.back().lowest, value);
            result.back().highest = std::max(result.back().highest, value);
        } else {
            result.push_back({column, value, value});
        }
    }
    return result;
}

void ColumnStrokes::draw(QCPPainter* painter)
{
    const QCPAxis* values = valueAxis();
    if (!values || !keyAxis())
        return;
    // Zoomed in to a few rows, each is a bar of its own.
    if (std::abs(keyAxis()->coordToPixel(1) - keyAxis()->coordToPixel(0)) >= BarsFromPixelsPerRow) {
        drawBars(painter);
        return;
    }
    QPen pen = mPen;
    pen.setWidth(1);
    // The strokes take the brush colour because they stand for filled bars.
    pen.setColor(mBrush.color());
    painter->setPen(pen);
    applyDefaultAntialiasingHint(painter);
    const std::vector<Stroke> columns = strokes();
    QVector<QLineF> lines;
    lines.reserve(static_cast<qsizetype>(columns.size()));
    for (const Stroke& stroke : columns) {
        // Bars grow from zero: the stroke covers what the column's bars would.
        const double from = values->coordToPixel(std::min(stroke.lowest, 0.0));
        const double to = values->coordToPixel(std::max(stroke.highest, 0.0));
        const double x = stroke.column;
        lines.push_back(QLineF(x, from, x, to));
    }
    painter->drawLines(lines);
}

void ColumnStrokes::drawBars(QCPPainter* painter)
{
    const QCPAxis* keys = keyAxis();
    const QCPAxis* values = valueAxis();
    // floor and ceil take in one more row at each end, so a bar only partly in view is still
    // drawn.
    const auto first = static_cast<qsizetype>(std::max(0.0, std::floor(keys->range().lower - firstKey_)));
    const auto last = static_cast<qsizetype>(
        std::min(static_cast<double>(values_.size() - 1), std::ceil(keys->range().upper - firstKey_)));
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    applyDefaultAntialiasingHint(painter);
    const double zero = values->coordToPixel(0);
    for (qsizetype row = first; row <= last; ++row) {
        const double value = values_[row];
        if (!std::isfinite(value))
            continue;
        const double centre = firstKey_ + static_cast<double>(row) + barOffset_;
        const double left = keys->coordToPixel(centre - barWidth_ / 2);
        const double right = keys->coordToPixel(centre + barWidth_ / 2);
        // normalized gives a rectangle of positive size for negative values, whose top lies below
        // the zero line.
        painter->drawRect(QRectF(QPointF(left, values->coordToPixel(value)), QPointF(right, zero)).normalized());
    }
}

void ColumnStrokes::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    painter->drawRect(rect.adjusted(2, 2, -2, -2));
}

double ColumnStrokes::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1; // charts are not selectable
}

QCPRange ColumnStrokes::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !values_.isEmpty();
    // Keys run from firstKey to firstKey + size - 1; with no values the range is (firstKey,
    // firstKey) and foundRange is false.
    return QCPRange(firstKey_, firstKey_ + std::max<qsizetype>(0, values_.size() - 1));
}

QCPRange ColumnStrokes::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    // Before setData there is no summary and count stays 0. The range always includes zero: values
    // 3 to 8 give 0 to 8.
    const SeriesStatistics all = summary_ ? summary_->over(values_, 0, values_.size()) : SeriesStatistics{};
    foundRange = !values_.isEmpty();
    // Bars grow from zero.
    return all.count > 0 ? QCPRange(std::min(all.minimum, 0.0), std::max(all.maximum, 0.0)) : QCPRange(0, 0);
}

} // namespace mardo
