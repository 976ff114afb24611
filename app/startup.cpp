#include "startup.h"

#include "file_drop.h"
#include "file_path_text.h"
#include "limits_commands.h"
#include "main_window.h"
#include "settings_file.h"
#include "settings_location.h"
#include "snapshot_canvas.h"

#include "core/config_location.h"
#include "view/bottom_line.h"
#include "view/chart_area.h"
#include "view/chart_plot.h"
#include "view/record_line.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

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

void RunStartUp(MainWindow& window, const QString& programDirectory)
{
    ResetStoreAndGrid(window.state(), window);

    StartupSettings& settings = window.settings();
    const std::string programFolder = directoryPrefix(programDirectory);
    settings.ImageDirectory = programFolder;
    readSettingsFile(SettingsFilePath(programDirectory), settings);
    window.limits().load(FilePathText(LimitsFilePath(FilePathBytes(programDirectory))));
    // An installed copy lives in a folder its users cannot write to.
    if (settings.ImageDirectory == programFolder && !FolderIsWritable(programDirectory))
        settings.ImageDirectory = directoryPrefix(FallbackImageFolder());
    window.bottomLine()->snapshotButton()->setVisible(settings.screenshotButtonVisible);
    window.state().recordLimit = settings.maxRecords.value_or(RecordStore::Capacity);
    window.chartArea()->chart()->setChartAxis(settings.chartTimeAxis ? ChartAxis::Time : ChartAxis::Rows);

    QComboBox* satellites = window.recordLine()->satelliteList();
    for (const char* callSign : SatelliteList)
        satellites->addItem(callSign);
    satellites->setCurrentIndex(0);
    satellites->setEditText(SatelliteList[0]);

    window.snapshotCanvas()->prepare();
    new FileDrop(window); // owned by the window
}

} // namespace mardo
