#include "window_snapshot.h"

#include "window_snapshot_paths.h"

#include "app/path_text.h"
#include "app/snapshot_canvas.h"
#include "core/decoder_host.h"
#include "core/file_error.h"
#include "export/atomic_file.h"

#include <QBuffer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>

namespace mardo {

namespace {

const QString ConverterProgram = QStringLiteral("nconvert");

// PNG output, 256 colours, no console messages, the BMP deleted once converted.
QStringList converterArguments(const QString& bmpPath)
{
    return {"-out", "png", "-colors", "256", "-quiet", "-D", bmpPath};
}

// The controls hidden for the life of the object, shown again on every way out.
class HiddenWhileCopying {
public:
    HiddenWhileCopying(QWidget& first, QWidget& second)
        : first_(first), second_(second), firstShown_(!first.isHidden()), secondShown_(!second.isHidden())
    {
        first_.hide();
        second_.hide();
    }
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
    if (picture.size() != size) // a canvas never prepared
        picture = QPixmap(size);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, w.clientArea.grab(QRect(QPoint(0, 0), size)));
}

std::string bmpBytes(const QPixmap& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP"))
        return {};
    return bytes.toStdString();
}

} // namespace

void TakeWindowSnapshot(const SnapshotWidgets& w, DecoderHost& host, const std::string& inputPath,
                        const std::string& imageDirectory)
{
    if (inputPath.empty()) {
        w.statusLine.setText("no input file");
        return;
    }
    const SnapshotPaths paths = SnapshotPathsFor(imageDirectory, inputPath);
    {
        HiddenWhileCopying hidden(w.styleBox, w.button);
        host.letEventsRun(); // repainted without the two controls
        copyClientArea(w);
        try {
            const std::string bytes = bmpBytes(w.canvas.picture());
            if (bytes.empty())
                throw FileError(FileError::Kind::Write, paths.bmp, "the picture could not be encoded");
            WriteFileAtomically(paths.bmp, bytes, inputPath);
        } catch (const FileError& error) {
            w.statusLine.setText(PathText(error.what()));
            return;
        }
        w.statusLine.setText(PathText(paths.bmp) + " saved");
    }

    if (QProcess::startDetached(ConverterProgram, converterArguments(PathText(paths.bmp)))) {
        w.statusLine.setText(PathText(paths.png) + " converted and saved");
        return;
    }
    QMessageBox box(QMessageBox::Information, "Error", "nconvert.exe not found", QMessageBox::Ok,
                    w.clientArea.window());
    box.exec();
}

} // namespace mardo
