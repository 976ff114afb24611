#pragma once

#include <QPixmap>
#include <QWidget>

namespace mardo {

// Picture2: the invisible canvas laid over the whole client area. Its picture
// persists and is measured in pixels; the window snapshot copies the client
// area into it and saves it.
class SnapshotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotCanvas(QWidget* parent = nullptr);

    // Invisible, with a picture of its own as large as the canvas.
    void prepare();
    // Moves and sizes the canvas; its picture follows the size.
    void setCanvasGeometry(const QRect& rect);

    QPixmap& picture() { return picture_; }
    const QPixmap& picture() const { return picture_; }
    QSize innerSize() const { return size(); }

private:
    void fitPicture();

    QPixmap picture_;
};

} // namespace mardo
