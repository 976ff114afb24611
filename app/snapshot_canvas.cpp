#include "snapshot_canvas.h"

#include <QResizeEvent>

namespace mardo {

SnapshotCanvas::SnapshotCanvas(QWidget* parent) : QWidget(parent) { setObjectName("Picture2"); }

void SnapshotCanvas::prepare()
{
    hide();
    if (picture_.size() != size()) {
        picture_ = QPixmap(size());
        picture_.fill(Qt::white);
    }
}

void SnapshotCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!picture_.isNull() && picture_.size() != event->size()) {
        QPixmap resized(event->size());
        resized.fill(Qt::white);
        picture_ = resized;
    }
}

} // namespace mardo
