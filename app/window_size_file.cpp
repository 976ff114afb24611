/*
 * Stores the main window's size and maximized flag between runs in an INI file read and written
 * with QSettings, under the user's config folder.
 */
#include "window_size_file.h"

#include "core/config_location.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace mardo {

QString WindowSizeFilePath()
{
    return QDir(QFile::decodeName(QByteArray::fromStdString(UserFolder("XDG_CONFIG_HOME", ".config"))))
        .filePath("mardo-telemetry/window.ini");
}

std::optional<RememberedWindow> ReadWindowSize(const QString& path)
{
    // A missing file gives nothing, the same as a file that holds no usable size.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    const QSize size = file.value("window/size").toSize();
    // A size with a zero or negative side counts as no size. For example, a stored 0x600 is empty
    // and gives nothing.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return RememberedWindow{size, file.value("window/maximized").toBool()};
}

void WriteWindowSize(const QString& path, const RememberedWindow& window)
{
    // The folder is made first so that QSettings can write the file when it syncs.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue("window/size", window.size);
    file.setValue("window/maximized", window.maximized);
}

} // namespace mardo
