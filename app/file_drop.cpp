#include "file_drop.h"

#include "window_commands.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace mardo {

namespace {

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr)
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

FileDrop::FileDrop(QWidget& window, WindowCommands& commands) : QObject(&window), window_(window), commands_(commands)
{
    window.setAcceptDrops(true);
    // A drag that a text box under the pointer refuses (they are read-only)
    // comes up to the window.
    window.installEventFilter(this);
}

bool FileDrop::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        // After the drop returns, so the program the files came from is not
        // held while they are decoded.
        QTimer::singleShot(0, &window_, [this, files] { commands_.openFiles(files); });
        return true;
    }
    return false;
}

} // namespace mardo
