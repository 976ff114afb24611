#include "limits_commands.h"

#include "file_path_text.h"
#include "main_window.h"

#include "core/config_location.h"
#include "core/file_error.h"
#include "core/limits_file_edit.h"
#include "export/atomic_file.h"
#include "view/limits_dialog.h"
#include "view/record_view.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mardo {

namespace {

// The file's text, empty when there is none yet.
std::optional<std::string> readText(const QString& path, QString& failure)
{
    QFile file(path);
    if (!file.exists())
        return std::string();
    if (!file.open(QIODevice::ReadOnly)) {
        failure = "could not read " + path + ": " + file.errorString();
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

} // namespace

LimitsCommands::LimitsCommands(MainWindow& window) : QObject(&window), window_(window)
{
    action_ = new QAction("Set Limits\u2026", this);
    action_->setObjectName("SetLimits");
    connect(action_, &QAction::triggered, this, [this] { setLimitsCommand(); });
}

void LimitsCommands::load(const QString& path)
{
    path_ = path;
    file_.reset();
    tally_.reset();
    if (!QFileInfo::exists(path)) {
        // Nothing to read: a first "Set Limits…" makes the user's own file.
        path_ = FilePathText(LimitsFilePath({}));
        return;
    }
    QString failure;
    const std::optional<std::string> text = readText(path, failure);
    if (!text) {
        window_.showStatus(failure);
        return;
    }
    file_ = ParseLimits(*text, QFileInfo(path).fileName().toStdString());
    if (!file_->warnings.empty()) {
        QString status = QString::fromStdString(file_->warnings.front());
        if (file_->warningCount() > 1)
            status += QString(" (and %1 more)").arg(file_->warningCount() - 1);
        window_.showStatus(status);
    }
}

void LimitsCommands::applyToView()
{
    satellite_ = window_.satelliteText();
    window_.view().setLimits(file_ ? &file_->table.forSatellite(satellite_) : nullptr);
}

QString LimitsCommands::recordsOutText()
{
    if (!file_)
        return {};
    return QString::fromStdString(
        RecordsOutOfLimitsText(tally_.update(window_.state(), file_->table.forSatellite(window_.satelliteText()))));
}

LimitsDialog* LimitsCommands::setLimitsCommand()
{
    const int channel = window_.view().SelectedChannel();
    const std::string satellite = window_.satelliteText();
    const LimitsTable table = file_ ? file_->table : LimitsTable();
    auto* dialog = new LimitsDialog(channel, table.forSatellite(satellite)[static_cast<std::size_t>(channel)],
                                    QString::fromStdString(satellite), table.sectionSets(satellite, channel), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, channel] { saveLimits(channel, dialog->bounds(), dialog->forAllSatellites()); });
    dialog->open();
    return dialog;
}

bool LimitsCommands::saveLimits(int channel, const ChannelBounds& bounds, bool forAllSatellites)
{
    QString failure;
    const std::optional<std::string> text = readText(path_, failure);
    if (!text) {
        window_.showStatus(failure);
        return false;
    }
    const std::string satellite = window_.satelliteText();
    const std::string written = WithChannelBounds(*text, forAllSatellites ? "" : satellite, channel, bounds);
    try {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        WriteFileAtomically(FilePathBytes(path_), written);
    } catch (const FileError& error) {
        window_.showStatus(FilePathText(error.what()));
        return false;
    }
    file_ = ParseLimits(written, QFileInfo(path_).fileName().toStdString());
    tally_.reset();
    applyToView();
    emit limitsChanged();
    QString status = path_ + " has been written";
    if (forAllSatellites && file_->table.sectionSets(satellite, channel))
        status += QString::fromStdString("; " + satellite + " keeps its own line for this channel");
    window_.showStatus(status);
    return true;
}

} // namespace mardo
