#pragma once

#include "caption_frame.h"

class QCheckBox;

namespace mardo {

class ChartPlot;

// The chart frame Frame1: the chart and the style check box Check1 "B"
// (checked: bars, unchecked: lines). Its title names the selected channel.
class ChartArea : public CaptionFrame {
    Q_OBJECT
public:
    explicit ChartArea(QWidget* parent = nullptr);

    ChartPlot* chart() const { return chart_; }
    QCheckBox* styleBox() const { return check1_; }
    // Room beyond the window's default size: the frame and the chart take it
    // all, the check box stays in the chart's lower right corner.
    void setExtraSize(QSize extra);

private:
    ChartPlot* chart_ = nullptr;
    QCheckBox* check1_ = nullptr;
};

} // namespace mardo
