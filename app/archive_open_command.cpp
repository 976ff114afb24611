#include "archive_open_command.h"

#include "archive_opening.h"
#include "file_commands.h"
#include "live_session.h"
#include "main_window.h"
#include "window_commands.h"

#include "core/wall_clock.h"
#include "view/record_line.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>

namespace mardo {

ArchiveOpenCommand::ArchiveOpenCommand(MainWindow& window, std::function<std::string()> archiveFile, QObject* parent)
    : QObject(parent), window_(window), archiveFile_(std::move(archiveFile)),
      dialog_(std::make_unique<QtArchiveOpenDialog>()), clock_(WallClockMs)
{
    action_ = new QAction("Open Arc&hive\u2026", this);
    action_->setObjectName("MnuFileOpenArchive");
    connect(action_, &QAction::triggered, this, &ArchiveOpenCommand::open);
    FileCommands& files = window_.commands().files();
    window_.live().setKeepShownRecords([&files] { return files.archiveShown(); });
}

ArchiveOpenCommand::~ArchiveOpenCommand() = default;

void ArchiveOpenCommand::setDialog(std::unique_ptr<ArchiveOpenDialog> dialog)
{
    dialog_ = std::move(dialog);
}

void ArchiveOpenCommand::open()
{
    window_.commands().runCommand([this] { ask(); });
}

void ArchiveOpenCommand::ask()
{
    const std::optional<ArchiveChoice> choice = dialog_->ask(&window_, QString::fromStdString(window_.satelliteText()));
    if (!choice)
        return;
    QString folder = documents_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    ArchiveInput input = ArchiveInputOf(*choice, archiveFile_(), folder, clock_());
    const std::string satellite = choice->satellite.toStdString();
    std::optional<ArchiveOpening> opening;
    try {
        opening = OpenArchiveRange(input, satellite);
    } catch (const archive::ArchiveError& error) {
        window_.showStatus(QString::fromStdString(error.what()));
        return; // what is shown stays
    }
    // A live pass ends as for a file chosen.
    emit window_.commands().fileOpening();
    QComboBox* list = window_.recordLine()->satelliteList();
    if (const int listed = list->findText(choice->satellite); listed >= 0)
        list->setCurrentIndex(listed);
    list->setEditText(choice->satellite);
    window_.commands().files().openArchive(std::move(input), std::move(*opening));
}

} // namespace mardo
