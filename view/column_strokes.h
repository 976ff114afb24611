#pragma once

#include "chart_statistics.h"

#include <qcustomplot.h>

#include <QVector>

#include <memory>
#include <vector>

namespace mardo {

// Bars of more rows than the plot has pixel columns: every pixel column gets
// one stroke from zero over the lowest and highest value of its rows, so the
// chart keeps the shape of its bars at the cost of one line per column.
class ColumnStrokes : public QCPAbstractPlottable {
    Q_OBJECT
public:
    struct Stroke {
        int column;    // pixel column of the plot
        double lowest; // of the rows drawn in it
        double highest;
    };

    ColumnStrokes(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Row i of values sits at key firstKey + i. A summary already built on
    // values is shared; without one the strokes build their own.
    void setData(double firstKey, const QVector<double>& values, std::shared_ptr<const BlockSummary> summary = nullptr);
    int rowCount() const { return static_cast<int>(values_.size()); }
    // Where rows are wide enough to be told apart, they are drawn as bars of
    // this width in rows, their centres offset from the row's key (a series
    // of a group stands beside the others).
    void setBarShape(double width, double offset);
    double barOffset() const { return barOffset_; }
    // A series of a group of `slotCount`: as strokes, the pixel columns are taken
    // in blocks of `slotCount`, and this series draws the rows of each block in
    // the block's column `slot` (from 0). The series of a group then stand
    // side by side instead of the last covering the others.
    void setGroupSlot(int slot, int slotCount);
    // Pixels from one row to the next, below which rows are strokes.
    static constexpr double BarsFromPixelsPerRow = 3;

    // The strokes for the axes as they stand, left to right; rows without a
    // finite value draw nothing.
    std::vector<Stroke> strokes() const;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    // One stroke per pixel column, whatever the group.
    std::vector<Stroke> columnStrokes() const;
    void drawBars(QCPPainter* painter);

    double firstKey_ = 1;
    double barWidth_ = 0.7;
    double barOffset_ = 0;
    int slot_ = 0;
    int slots_ = 1;
    QVector<double> values_;
    std::shared_ptr<const BlockSummary> summary_;
};

} // namespace mardo
