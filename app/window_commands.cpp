#include "window_commands.h"

#include "file_path_text.h"

#include "export_commands.h"
#include "main_window.h"
#include "open_file_dialog.h"
#include "snapshot_canvas.h"
#include "window_snapshot_surface.h"

#include "view/bottom_line.h"
#include "view/chart_area.h"
#include "view/record_line.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace mardo {

WindowCommands::WindowCommands(MainWindow& window)
    : QObject(&window), window_(window),
      dialog_(std::make_unique<QtOpenFileDialog>([&window] { return FilePathText(window.state().CurrentInputPath); })),
      files_(window)
{
    setObjectName("WindowCommands");
    const MenuActions& actions = window.actions();
    connect(actions.MenuFileOpen, &QAction::triggered, this, &WindowCommands::openKissFiles);
    connect(actions.MnuOpenServerlog, &QAction::triggered, this, &WindowCommands::openSatnogsFiles);
    connect(actions.WriteCSVFile, &QAction::triggered, this, &WindowCommands::writeCsvFile);
    connect(actions.WriteTLMFile, &QAction::triggered, this, &WindowCommands::writeTlmFile);
    connect(window.recordLine(), &RecordLine::satelliteChanged, this, &WindowCommands::changeSatellite);
    connect(window.bottomLine()->snapshotButton(), &QPushButton::clicked, this, &WindowCommands::takeSnapshot);
    connect(&files_, &FileCommands::runFinished, this, &WindowCommands::commandFinished);
}

WindowCommands::~WindowCommands() = default;

void WindowCommands::setOpenDialog(std::unique_ptr<OpenFileDialog> dialog)
{
    dialog_ = std::move(dialog);
}

template <class Command> void WindowCommands::run(Command command)
{
    if (running_)
        return; // a command's dialog is open
    emit commandStarting();
    running_ = true;
    command();
    running_ = false;
    if (!files_.decoding())
        emit commandFinished();
}

PassHooks WindowCommands::passHooks()
{
    return {passRunning_ && passRunning_(), [this] { emit fileOpening(); }};
}

void WindowCommands::openKissFiles()
{
    run([this] { files_.openKissFiles(*dialog_, passHooks()); });
}

void WindowCommands::openSatnogsFiles()
{
    run([this] { files_.openSatnogsFiles(*dialog_, passHooks()); });
}

void WindowCommands::openFiles(const QStringList& paths)
{
    // Dropped files end a live reception as the open dialog does.
    if (!running_)
        emit fileOpening();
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
    if (!files_.decoding())
        run([this] { WriteCsvFileCommand(window_); });
}

void WindowCommands::writeTlmFile()
{
    if (!files_.decoding())
        run([this] { WriteTlmFileCommand(window_); });
}

void WindowCommands::takeSnapshot()
{
    if (files_.decoding())
        return;
    run([this] {
        BottomLine& bottom = *window_.bottomLine();
        const SnapshotWidgets widgets{*window_.clientArea(), *window_.snapshotCanvas(),
                                      *window_.chartArea()->styleBox(), *bottom.snapshotButton(), *bottom.statusLine()};
        WindowSnapshotSurface surface(widgets, window_);
        TakeWindowSnapshot(surface, window_.state().CurrentInputPath, window_.settings().ImageDirectory);
    });
}

} // namespace mardo
