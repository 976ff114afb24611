#include "startup.h"

#include "settings_location.h"

#include <QDir>
#include <QFile>

namespace mardo {

namespace {

// The directory followed by the platform's separator.
std::string directoryPrefix(const QString& directory)
{
    QString prefix = QDir::toNativeSeparators(directory);
    if (!prefix.endsWith(QDir::separator()))
        prefix += QDir::separator();
    return QFile::encodeName(prefix).toStdString();
}

void readSettingsFile(const QString& path, StartupSettings& settings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // optional: the defaults stay
    const QByteArray text = file.readAll();
    ApplySettingsText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), settings);
}

} // namespace

StartupSettings ReadStartupSettings(const QString& programDirectory)
{
    StartupSettings settings;
    const std::string programFolder = directoryPrefix(programDirectory);
    settings.ImageDirectory = programFolder;
    readSettingsFile(SettingsFilePath(programDirectory), settings);
    // An installed copy lives in a folder its users cannot write to.
    if (settings.ImageDirectory == programFolder && !FolderIsWritable(programDirectory))
        settings.ImageDirectory = directoryPrefix(FallbackImageFolder());
    return settings;
}

} // namespace mardo
