#pragma once

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace mardo {

// Keys map to pixels by the plain linear formula: a bottom axis, linear, not
// reversed.
inline bool PlainKeyAxis(const QCPAxis& keys)
{
    return keys.axisType() == QCPAxis::atBottom && keys.scaleType() == QCPAxis::stLinear && !keys.rangeReversed();
}

// Row i of a chart sits at key firstKey + i, rows 0 to rows - 1. Cuts the rows
// in view at the pixel-column edges of a plain key axis and calls
// visit(first, next, column) with each column's rows [first, next), left to
// right. Keys rise by one a row, so each column's rows are found from its
// edges: the cost is that of the columns, not of the rows.
template <class Visit> void ForEachPixelColumn(const QCPAxis& keys, double firstKey, qsizetype rows, Visit visit)
{
    const double left = keys.range().lower;
    const double right = keys.range().upper;
    const auto first = static_cast<qsizetype>(std::max(0.0, std::ceil(left - firstKey)));
    const auto last = static_cast<qsizetype>(std::min(static_cast<double>(rows - 1), std::floor(right - firstKey)));
    const double pixelLeft = keys.axisRect()->left();
    const double pixelWidth = keys.axisRect()->width();
    const double size = keys.range().size();
    const auto pixelOf = [&](qsizetype row) {
        return std::floor(pixelLeft + (firstKey + static_cast<double>(row) - left) / size * pixelWidth);
    };
    for (qsizetype row = first; row <= last;) {
        const double column = pixelOf(row);
        auto next = static_cast<qsizetype>(std::ceil((column + 1 - pixelLeft) / pixelWidth * size + left - firstKey));
        next = std::clamp(next, row + 1, last + 1);
        while (next > row + 1 && pixelOf(next - 1) > column)
            --next;
        while (next <= last && pixelOf(next) == column)
            ++next;
        visit(row, next, static_cast<int>(column));
        row = next;
    }
}

// The same for rows at rising keys (keys[i] of row i, any spacing): each
// column's rows found by a binary search for its right edge.
template <class Visit> void ForEachPixelColumnOfKeys(const QCPAxis& axis, const QVector<double>& keys, Visit visit)
{
    const auto begin = keys.cbegin();
    const auto end = std::upper_bound(begin, keys.cend(), axis.range().upper);
    auto at = std::lower_bound(begin, end, axis.range().lower);
    const auto pixelOf = [&](double key) { return std::floor(axis.coordToPixel(key)); };
    while (at != end) {
        const double column = pixelOf(*at);
        auto next = std::lower_bound(at + 1, end, axis.pixelToCoord(column + 1));
        while (next > at + 1 && pixelOf(*(next - 1)) > column)
            --next;
        while (next != end && pixelOf(*next) == column)
            ++next;
        visit(at - begin, next - begin, static_cast<int>(column));
        at = next;
    }
}

} // namespace mardo
