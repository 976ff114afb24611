/*
 * Computes the count, minimum, maximum and mean of the finite values in a row range of a column.
 * It can do this by scanning the range directly, or through a summary of 256-row blocks. The
 * summary is built once and then answers any range by scanning only the partial blocks at its
 * edges and adding whole-block totals. build must run on the same values that are later passed to
 * over; builtOn does this and hands back a shared read-only summary. The legend item draws the
 * statistics text its owner sets after the plottable's name, in a slightly smaller grey font, and
 * widens its size hint to fit.
 */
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
    // Out-of-range bounds shrink to the valid rows; when first is not below last the loop does not
    // run and the zeroed default comes back.
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, values.size());
    double sum = 0;
    double lowest = INFINITY;
    double highest = -INFINITY;
    int count = 0;
    for (const double* value = values.constData() + first; value < values.constData() + last; ++value) {
        // NaN and infinities are skipped: {1, NaN, 3} gives count 2, minimum 1, maximum 3, mean 2.
        if (!std::isfinite(*value))
            continue;
        lowest = std::min(lowest, *value);
        highest = std::max(highest, *value);
        sum += *value;
        ++count;
    }
    // With no finite value the result keeps count 0 and zero figures.
    if (count > 0)
        result = {count, lowest, highest, sum / count};
    return result;
}

void BlockSummary::build(const QVector<double>& values)
{
    const qsizetype size = values.size();
    // Rounded-up division: 600 rows give (600 + 255) / 256 = 3 blocks, the last holding rows 512
    // to 599.
    blocks_.resize(static_cast<std::size_t>((size + BlockRows - 1) / BlockRows));
    const double* const data = values.constData();
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        const qsizetype first = static_cast<qsizetype>(block) * BlockRows;
        const qsizetype last = std::min(size, first + BlockRows);
        // Without a jump per row: a value that is not finite adds nothing.
        double lowest = INFINITY;
        double highest = -INFINITY;
        double sum = 0;
        int count = 0;
        for (qsizetype row = first; row < last; ++row) {
            const double value = data[row];
            const bool finite = std::isfinite(value);
            // INFINITY and -INFINITY leave min and max unchanged, so a block with no finite value
            // keeps lowest INFINITY, highest -INFINITY and count 0.
            lowest = std::min(lowest, finite ? value : INFINITY);
            highest = std::max(highest, finite ? value : -INFINITY);
            sum += finite ? value : 0.0;
            count += finite ? 1 : 0;
        }
        blocks_[block] = {lowest, highest, sum, count};
    }
}

std::shared_ptr<const BlockSummary> BlockSummary::builtOn(const QVector<double>& values)
{
    auto summary = std::make_shared<BlockSummary>();
    summary->build(values);
    return summary;
}

SeriesStatistics BlockSummary::over(const QVector<double>& values, qsizetype first, qsizetype last) const
{
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, values.size());
    // The first block is rounded up and the last down, so only whole blocks are taken: first 100
    // and last 1000 give blocks 1 and 2 (rows 256 to 767), with rows 100 to 255 and 768 to 999
    // scanned directly.
    const qsizetype firstBlock = (first + BlockRows - 1) / BlockRows;
    const qsizetype lastBlock = last / BlockRows; // blocks [firstBlock, lastBlock) lie inside
    // Fewer than two whole blocks save little, and a summary built on fewer rows than values holds
    // cannot cover lastBlock, so both cases scan directly.
    if (lastBlock - firstBlock < 2 || static_cast<std::size_t>(lastBlock) > blocks_.size())
        return StatisticsOf(values, first, last);
    double lowest = INFINITY;
    double highest = -INFINITY;
    double sum = 0;
    int count = 0;
    const auto add = [&](double blockLowest, double blockHighest, double blockSum, int blockCount) {
        // An empty part reports minimum 0 or an infinite extreme; skipping it keeps that out of
        // lowest and highest.
        if (blockCount == 0)
            return;
        lowest = std::min(lowest, blockLowest);
        highest = std::max(highest, blockHighest);
        sum += blockSum;
        count += blockCount;
    };
    // An edge's sum is recovered as mean times count, which is why the result's sum may differ
    // from a direct scan in its last bits.
    for (const SeriesStatistics& edge :
         {StatisticsOf(values, first, firstBlock * BlockRows), StatisticsOf(values, lastBlock * BlockRows, last)})
        add(edge.minimum, edge.maximum, edge.mean * edge.count, edge.count);
    for (qsizetype block = firstBlock; block < lastBlock; ++block) {
        const Block& b = blocks_[static_cast<std::size_t>(block)];
        add(b.lowest, b.highest, b.sum, b.count);
    }
    SeriesStatistics result;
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
    // A pixel-sized font loses one pixel but never goes below 1; a point-sized one shrinks to 90
    // %, so 10 pt becomes 9 pt.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() - 1));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

void StatisticsLegendItem::draw(QCPPainter* painter)
{
    QCPPlottableLegendItem::draw(painter);
    // After the base item's drawing, nothing more is drawn without statistics text or without a
    // plottable.
    if (statistics_.isEmpty() || !mPlottable)
        return;
    const int nameWidth = QFontMetrics(getFont()).horizontalAdvance(mPlottable->name());
    // The text starts where the base item's name ends: icon width, icon-to-text padding, the
    // name's width in the item's own font, then the gap.
    const int x =
        mRect.x() + mParentLegend->iconSize().width() + mParentLegend->iconTextPadding() + nameWidth + StatisticsGap;
    painter->setFont(statisticsFont());
    painter->setPen(QPen(QColor(90, 90, 90)));
    // The rectangle runs to the item's right edge; TextDontClip lets a longer text run past it.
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
