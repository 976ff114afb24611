#include "chart_statistics.h"

#include <algorithm>
#include <cmath>

namespace mardo {

namespace {

// Space between the name and the figures.
constexpr int StatisticsGap = 6;

} // namespace

SeriesStatistics StatisticsOf(const QVector<double>& values, qsizetype first, qsizetype last)
{
    SeriesStatistics result;
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, values.size());
    double sum = 0;
    double lowest = INFINITY;
    double highest = -INFINITY;
    int count = 0;
    for (const double* value = values.constData() + first; value < values.constData() + last; ++value) {
        if (!std::isfinite(*value))
            continue;
        lowest = std::min(lowest, *value);
        highest = std::max(highest, *value);
        sum += *value;
        ++count;
    }
    if (count > 0)
        result = {count, lowest, highest, sum / count};
    return result;
}

StatisticsLegendItem::StatisticsLegendItem(QCPLegend* legend, QCPAbstractPlottable* plottable)
    : QCPPlottableLegendItem(legend, plottable)
{
}

QFont StatisticsLegendItem::statisticsFont() const
{
    QFont font = getFont();
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() - 1));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

void StatisticsLegendItem::draw(QCPPainter* painter)
{
    QCPPlottableLegendItem::draw(painter);
    if (statistics_.isEmpty() || !mPlottable)
        return;
    const int nameWidth = QFontMetrics(getFont()).horizontalAdvance(mPlottable->name());
    const int x = mRect.x() + mParentLegend->iconSize().width() + mParentLegend->iconTextPadding() + nameWidth +
                  StatisticsGap;
    painter->setFont(statisticsFont());
    painter->setPen(QPen(QColor(90, 90, 90)));
    painter->drawText(QRect(x, mRect.y(), mRect.right() - x + 1, mRect.height()),
                      Qt::TextDontClip | Qt::AlignLeft | Qt::AlignVCenter, statistics_);
}

QSize StatisticsLegendItem::minimumOuterSizeHint() const
{
    QSize size = QCPPlottableLegendItem::minimumOuterSizeHint();
    if (!statistics_.isEmpty())
        size.rwidth() += StatisticsGap + QFontMetrics(statisticsFont()).horizontalAdvance(statistics_);
    return size;
}

} // namespace mardo
