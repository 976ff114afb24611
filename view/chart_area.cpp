/*
 * Builds Frame1, holding the chart plot and the "B" style check box, at twip rectangles. The check
 * box is raised over the chart's lower right corner, and the chart is told to keep clear from the
 * box's left edge. setExtraSize grows the frame and the chart by the same size and shifts the box
 * by it.
 */
#include "chart_area.h"

#include "chart_plot.h"
#include "twips.h"
#include "ui_fonts.h"
#include "window_colours.h"

#include <QCheckBox>

namespace mardo {

ChartArea::ChartArea(QWidget* parent) : CaptionFrame({}, parent)
{
    setObjectName("Frame1");
    setGeometry(TwipsRect(120, 3960, 10095, 5055));
    setFont(WindowFont(Px9_75pt, true));

    chart_ = new ChartPlot(this);
    chart_->setGeometry(TwipsRect(120, 240, 9855, 4695));
    chart_->setFont(WindowFont());

    // The check box sits over the chart's lower right corner.
    check1_ = new QCheckBox("B", this);
    check1_->setObjectName("Check1");
    check1_->setGeometry(TwipsRect(9480, 4680, 375, 255));
    check1_->setFont(WindowFont());
    check1_->setStyleSheet("QCheckBox { spacing: 2px; }"); // the caption fits beside the box
    check1_->setAutoFillBackground(true);
    QPalette palette = check1_->palette();
    palette.setColor(QPalette::Window, WindowBackground);
    check1_->setPalette(palette);
    // Checked at start: the first single chart is drawn as bars.
    check1_->setChecked(true);
    check1_->raise();
    // The distance from the chart's left edge to the box, both taken in frame coordinates.
    chart_->keepLowerRightClearFrom(check1_->x() - chart_->x());
}

void ChartArea::setExtraSize(QSize extra)
{
    const auto grown = [&](QRect rect) { return QRect(rect.topLeft(), rect.size() + extra); };
    setGeometry(grown(TwipsRect(120, 3960, 10095, 5055)));
    chart_->setGeometry(grown(TwipsRect(120, 240, 9855, 4695)));
    // The box is moved, not grown, by the same extra that widens the chart, so it keeps its place
    // in the corner.
    check1_->setGeometry(TwipsRect(9480, 4680, 375, 255).translated(extra.width(), extra.height()));
}

} // namespace mardo
