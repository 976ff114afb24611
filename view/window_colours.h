#pragma once

#include <QColor>

namespace mardo {

// Colours of the main window.
inline const QColor WindowBackground{240, 240, 240};
inline const QColor CaptionGrey{128, 128, 128};
inline const QColor PathTextBlue{0, 0, 192};
inline const QColor ValueHighlight{255, 255, 192};
inline const QColor ValueNormal{255, 255, 255};

} // namespace mardo
