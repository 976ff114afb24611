#pragma once

#include "core/channel_limits.h"

#include <QColor>

namespace mardo {

// Value boxes out of limits: amber for yellow, dark red with white text for
// red. The two differ in brightness as well as in hue, so that people who do
// not tell red from green tell them apart, and both stand out from the white
// and pale-yellow boxes of the grid.
inline const QColor YellowBoxBackground{255, 200, 0};
inline const QColor RedBoxBackground{170, 0, 0};
inline const QColor RedBoxText{255, 255, 255};

// The chart's bands beyond the bounds: light amber and a darker, greyer red.
inline const QColor YellowBand{255, 232, 150};
inline const QColor RedBand{214, 140, 140};
// Points out of limits on the chart.
inline const QColor YellowMark{230, 160, 0};
inline const QColor RedMark{150, 0, 0};

inline QColor LimitBackground(LimitLevel level, const QColor& inside)
{
    switch (level) {
    case LimitLevel::Yellow:
        return YellowBoxBackground;
    case LimitLevel::Red:
        return RedBoxBackground;
    case LimitLevel::Inside:
        break;
    }
    return inside;
}

inline QColor LimitText(LimitLevel level)
{
    return level == LimitLevel::Red ? RedBoxText : QColor(Qt::black);
}

} // namespace mardo
