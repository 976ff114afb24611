/*
 * Locates conf.ini, checks folders for write access as the effective user, and picks a snapshot
 * folder when the program's own cannot be written.
 */
#include "settings_location.h"

#include "file_path_text.h"

#include "core/config_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace mardo {

QString SettingsFilePath(const QString& programDirectory)
{
    return FilePathText(ConfigFilePath(FilePathBytes(programDirectory), "conf.ini"));
}

bool FolderIsWritable(const QString& folder)
{
    // The effective user's rights: QFileInfo asks for the real user's.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString FallbackImageFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    // mkpath also creates any missing parent folders.
    QDir().mkpath(pictures);
    return pictures;
}

} // namespace mardo
