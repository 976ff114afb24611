/*
 * Opens a satellite's range of the archive as the window's input. open runs ask through the
 * window's runCommand. ask takes the dialog's choice, fixes it to times with the clock and folder,
 * and reads the range with OpenArchiveRange; only then does it signal fileOpening, set the
 * satellite list and hand the opening to FileCommands. The constructor also gives the live session
 * a callback that asks FileCommands whether the archive is shown.
 */
#include "archive_open_command.h"

#include "archive_opening.h"
#include "file_commands.h"
#include "live_session.h"
#include "window_commands.h"

#include "core/decoder_host.h"
#include "core/wall_clock.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>

namespace mardo {

ArchiveOpenCommand::ArchiveOpenCommand(ArchiveOpenParts parts, QObject* parent)
    : QObject(parent), w_(std::move(parts)), dialog_(std::make_unique<QtArchiveOpenDialog>()), clock_(WallClockMs)
{
    setObjectName("ArchiveOpenCommand");
    connect(w_.action, &QAction::triggered, this, &ArchiveOpenCommand::open);
    FileCommands& files = w_.commands.files();
    // The lambda holds a reference to FileCommands, which must outlive the live session's use of
    // it.
    w_.live.setKeepShownRecords([&files] { return files.archiveShown(); });
}

ArchiveOpenCommand::~ArchiveOpenCommand() = default;

void ArchiveOpenCommand::setDialog(std::unique_ptr<ArchiveOpenDialog> dialog)
{
    dialog_ = std::move(dialog);
}

void ArchiveOpenCommand::open()
{
    w_.commands.runCommand([this] { ask(); });
}

void ArchiveOpenCommand::ask()
{
    const std::optional<ArchiveChoice> choice =
        dialog_->ask(w_.dialogParent, QString::fromStdString(w_.host.satelliteText()));
    if (!choice)
        return;
    // An empty setting falls back to Documents. mkpath creates the folder so exports can be
    // written there.
    QString folder = documents_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    // The clock is read once, so the relative range is fixed at this moment.
    ArchiveInput input = ArchiveInputOf(*choice, w_.archiveFile(), folder, clock_());
    const std::string satellite = choice->satellite.toStdString();
    std::optional<ArchiveOpening> opening;
    try {
        opening = OpenArchiveRange(input, satellite);
    } catch (const archive::ArchiveError& error) {
        emit message(QString::fromStdString(error.what()));
        // The return comes before fileOpening, so the current input and view are untouched.
        return; // what is shown stays
    }
    // A live pass ends as for a file chosen.
    emit w_.commands.fileOpening();
    QComboBox* list = w_.satellites;
    if (const int listed = list->findText(choice->satellite); listed >= 0)
        list->setCurrentIndex(listed);
    // The edit text is set even when the call is not listed, so an unlisted satellite still shows.
    list->setEditText(choice->satellite);
    w_.commands.files().openArchive(std::move(input), std::move(*opening));
}

} // namespace mardo
