/*
 * Connects the window's menu actions, the satellite list and the snapshot button to commands that
 * all go through run. run refuses to start while another command is inside its call, and emits
 * commandStarting before the command. It emits commandFinished right after the command, unless the
 * command left a decode running; then FileCommands' runFinished, passed on as commandFinished,
 * ends it later. The exports and the snapshot return without doing anything while a decode runs,
 * and FileCommands' messages and file choices are passed on as this object's signals.
 */
#include "window_commands.h"

#include "file_path_text.h"

#include "export_commands.h"
#include "open_file_dialog.h"
#include "settings_file.h"

#include "core/telemetry_state.h"
#include "view/record_line.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace mardo {

WindowCommands::WindowCommands(CommandParts parts, QObject* parent)
    : QObject(parent), recordLine_(parts.recordLine), grid_(parts.grid), snapshot_(parts.snapshot),
      state_(parts.files.state), settings_(parts.files.settings), host_(parts.files.host),
      dialog_(parts.openDialog ? std::move(parts.openDialog) : std::make_unique<QtOpenFileDialog>([this] {
          // The default dialog gets a function rather than a value, so each call reads state_
          // again and gives the current input path as text.
          return FilePathText(state_.CurrentInputPath);
      })),
      files_(parts.files)
{
    setObjectName("WindowCommands");
    connect(parts.openKiss, &QAction::triggered, this, &WindowCommands::openKissFiles);
    connect(parts.openSatnogs, &QAction::triggered, this, &WindowCommands::openSatnogsFiles);
    connect(parts.writeCsv, &QAction::triggered, this, &WindowCommands::writeCsvFile);
    connect(parts.writeTlm, &QAction::triggered, this, &WindowCommands::writeTlmFile);
    connect(&recordLine_, &RecordLine::satelliteChanged, this, &WindowCommands::changeSatellite);
    // The button is held as a plain QWidget, so it is cast to reach QPushButton's clicked signal.
    connect(qobject_cast<QPushButton*>(&snapshot_.button), &QPushButton::clicked, this, &WindowCommands::takeSnapshot);
    // A decode that outlives run reports its end here, which gives the later commandFinished that
    // run held back.
    connect(&files_, &FileCommands::runFinished, this, &WindowCommands::commandFinished);
    connect(&files_, &FileCommands::message, this, &WindowCommands::message);
    connect(&files_, &FileCommands::fileChosen, this, &WindowCommands::fileOpening);
}

WindowCommands::~WindowCommands() = default;

void WindowCommands::setOpenDialog(std::unique_ptr<OpenFileDialog> dialog)
{
    dialog_ = std::move(dialog);
}

template <class Command> void WindowCommands::run(Command command)
{
    // running_ is set only for the length of the command's own call, so a second command started
    // from inside a modal dialog's event loop is dropped here.
    if (running_)
        return; // a command's dialog is open
    emit commandStarting();
    running_ = true;
    command();
    running_ = false;
    // Example: an open command that starts a decode returns while files_.decoding() is true, so
    // nothing is emitted here and commandFinished comes through runFinished. A satellite change
    // that starts no decode gets commandFinished at once.
    if (!files_.decoding())
        emit commandFinished();
}

void WindowCommands::openKissFiles()
{
    run([this] { files_.openKissFiles(*dialog_, passRunning_); });
}

void WindowCommands::openSatnogsFiles()
{
    run([this] { files_.openSatnogsFiles(*dialog_, passRunning_); });
}

// fileOpening is sent only when run will accept the command, so a drop that run refuses leaves a
// live reception going.
void WindowCommands::openFiles(const QStringList& paths)
{
    // Dropped files end a live reception as the open dialog does.
    if (!running_)
        emit fileOpening();
    // paths is captured by reference. The lambda runs inside run, before openFiles returns.
    run([this, &paths] { files_.openPaths(paths); });
}

void WindowCommands::changeSatellite()
{
    run([this] { files_.changeSatellite(); });
}

void WindowCommands::runCommand(const std::function<void()>& command)
{
    run(command);
}

void WindowCommands::cancelDecode()
{
    files_.cancelDecode();
}

void WindowCommands::writeCsvFile()
{
    // While a decode runs, the export is not queued: the click just does nothing.
    if (!files_.decoding())
        run([this] { emit message(WriteCsvFileCommand(state_)); });
}

void WindowCommands::writeTlmFile()
{
    if (!files_.decoding())
        run([this] { emit message(WriteTlmFileCommand(state_, grid_, *recordLine_.satelliteList())); });
}

void WindowCommands::takeSnapshot()
{
    // The snapshot is also refused while a decode runs, before run is entered, so no
    // commandStarting is sent.
    if (files_.decoding())
        return;
    run([this] {
        // A surface is built for each snapshot around the snapshot widgets and the decoder host.
        // TakeWindowSnapshot then does the work through it.
        WindowSnapshotSurface surface(snapshot_, host_);
        TakeWindowSnapshot(surface, state_.CurrentInputPath, settings_.ImageDirectory);
    });
}

} // namespace mardo
