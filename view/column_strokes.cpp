#include "column_strokes.h"

#include <algorithm>
#include <cmath>

namespace mardo {

ColumnStrokes::ColumnStrokes(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
}

void ColumnStrokes::setData(double firstKey, const QVector<double>& values)
{
    firstKey_ = firstKey;
    values_ = values;
}

std::vector<ColumnStrokes::Stroke> ColumnStrokes::strokes() const
{
    std::vector<Stroke> result;
    const QCPAxis* keys = keyAxis();
    if (!keys)
        return result;
    // Keys rise by one a row, so the rows of one column follow each other.
    const double left = keys->range().lower;
    const double right = keys->range().upper;
    for (int row = 0; row < static_cast<int>(values_.size()); ++row) {
        const double key = firstKey_ + row;
        const double value = values_[row];
        if (key < left || key > right || !std::isfinite(value))
            continue;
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
    if (!values)
        return;
    QPen pen = mPen;
    pen.setWidth(1);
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
    return QCPRange(firstKey_, firstKey_ + std::max<qsizetype>(0, values_.size() - 1));
}

QCPRange ColumnStrokes::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    double lowest = 0;
    double highest = 0;
    for (double value : values_) {
        if (std::isfinite(value)) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    foundRange = !values_.isEmpty();
    return QCPRange(lowest, highest);
}

} // namespace mardo
