/*
 * Implements the window's side of a snapshot. copyClientAreaAsBmp hides the style box and the
 * button, paints a grab of the client area into the canvas's persistent picture, and encodes the
 * picture as BMP bytes. The other members put status text in the status line, start a program
 * detached, and show a message box when the converter is not found. Paths and arguments pass
 * through FilePathText on their way to Qt.
 */
#include "window_snapshot_surface.h"

#include "file_path_text.h"
#include "snapshot_canvas.h"

#include "core/decoder_host.h"

#include <QBuffer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>

namespace mardo {

namespace {

// The controls hidden for the life of the object, shown again on every way out.
class HiddenWhileCopying {
public:
    // Each widget's own hidden flag is saved before hiding, so a widget that was already hidden
    // stays hidden when the object ends.
    HiddenWhileCopying(QWidget& first, QWidget& second)
        : first_(first), second_(second), firstShown_(!first.isHidden()), secondShown_(!second.isHidden())
    {
        first_.hide();
        second_.hide();
    }
    // Runs when the copying scope is left, either by return or by exception.
    ~HiddenWhileCopying()
    {
        first_.setVisible(firstShown_);
        second_.setVisible(secondShown_);
    }
    HiddenWhileCopying(const HiddenWhileCopying&) = delete;
    HiddenWhileCopying& operator=(const HiddenWhileCopying&) = delete;

private:
    QWidget& first_;
    QWidget& second_;
    bool firstShown_;
    bool secondShown_;
};

void copyClientArea(const SnapshotWidgets& w)
{
    QPixmap& picture = w.canvas.picture();
    const QSize size = w.canvas.innerSize();
    // A picture of the wrong size is replaced by a new one of the canvas size. The grab drawn next
    // covers all of it.
    if (picture.size() != size) // a canvas never prepared
        picture = QPixmap(size);
    QPainter painter(&picture);
    // The grab takes the rectangle of the canvas's size from the client area's origin. The picture
    // therefore matches the canvas's pixels.
    painter.drawPixmap(0, 0, w.clientArea.grab(QRect(QPoint(0, 0), size)));
}

std::string bmpBytes(const QPixmap& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives an empty string, not partial bytes.
    if (!picture.save(&buffer, "BMP"))
        return {};
    return bytes.toStdString();
}

} // namespace

std::string WindowSnapshotSurface::copyClientAreaAsBmp()
{
    // The two controls stay hidden while the grab is taken and the picture is encoded. They come
    // back when this function returns.
    HiddenWhileCopying hidden(widgets_.styleBox, widgets_.button); // grab() paints without them
    copyClientArea(widgets_);
    return bmpBytes(widgets_.canvas.picture());
}

void WindowSnapshotSurface::showStatus(std::string_view text)
{
    widgets_.statusLine.setText(FilePathText(text));
}

bool WindowSnapshotSurface::startDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << FilePathText(argument);
    return QProcess::startDetached(FilePathText(program), list);
}

void WindowSnapshotSurface::showConverterMissing()
{
    // The box is parented to the client area's top-level window, and exec blocks until OK is
    // pressed.
    QMessageBox box(QMessageBox::Information, "Error", "nconvert.exe not found", QMessageBox::Ok,
                    widgets_.clientArea.window());
    box.exec();
}

} // namespace mardo
