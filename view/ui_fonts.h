#pragma once

#include <QFont>
#include <QStringList>

class QLabel;
class QLineEdit;

namespace mardo {

// Point sizes of the layout, as pixel sizes at 96 dots per inch, so the fixed
// layout does not depend on the screen's resolution.
constexpr int Px8_25pt = 11;
constexpr int Px9_75pt = 13;
constexpr int Px13_5pt = 18;

// "MS Sans Serif" where installed, else Arial, else a close sans-serif.
QFont WindowFont(int pixelSize = Px8_25pt, bool bold = false);
// Arial where installed, else a close sans-serif.
QFont ArialFont(int pixelSize = Px8_25pt);

// The value boxes' face: a narrow one at the window font's size, so that
// its digits stand as tall as the captions' letters. Where the widest of
// `widest` does not fit `room` pixels so, the face is drawn narrower still,
// and only below half its width smaller.
QFont ValueFont(int room, const QStringList& widest);
// Pixels a line edit has for its text, as it lays the text out.
int LineEditTextRoom(const QLineEdit& box);

// Where the font that stands in is wider than the one the layout was made
// for: makes the label's font smaller until its text fits the label.
void ShrinkFontToFit(QLabel* label);

} // namespace mardo
