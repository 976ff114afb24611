#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

class QPainter;

namespace mardo {

// The about box's picture: a small satellite over the Earth, sending its
// beacon to a ground station. Drawn here, at any size.
QPixmap DrawArtwork(const QSize& size);

// The program's icon, shared by the main window and the about box, and
// rendered at build time for the desktop's icon theme.
QIcon ProgramIcon();

// The icon painted on any device, filling a square of `side` from (0, 0).
void PaintProgramIcon(QPainter& painter, double side);

// The icon as a transparent square image.
QImage ProgramIconImage(int side);

} // namespace mardo
