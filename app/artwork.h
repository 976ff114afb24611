#pragma once

#include <QIcon>
#include <QPixmap>

namespace mardo {

// The about box's picture: a small satellite over the Earth, sending its
// beacon to a ground station. Drawn here, at any size.
QPixmap DrawArtwork(const QSize& size);

// The program's icon, shared by the main window and the about box.
QIcon ProgramIcon();

} // namespace mardo
