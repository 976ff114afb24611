#include "snapshot_canvas.h"

namespace mardo {

SnapshotCanvas::SnapshotCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName("Picture2");
}

void SnapshotCanvas::prepare()
{
    hide();
    fitPicture();
}

void SnapshotCanvas::setCanvasGeometry(const QRect& rect)
{
    setGeometry(rect);
    if (!picture_.isNull()) // prepared: the picture keeps the canvas's size
        fitPicture();
}

void SnapshotCanvas::fitPicture()
{
    // A hidden widget gets no resize events, so the picture follows here.
    if (picture_.size() == size())
        return;
    picture_ = QPixmap(size());
    picture_.fill(Qt::white);
}

} // namespace mardo
