#include "window_commands.h"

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
    : QObject(&window), window_(window), dialog_(std::make_unique<QtOpenFileDialog>()), files_(window)
{
    setObjectName("WindowCommands");
    const MenuActions& actions = window.actions();
    connect(actions.MenuFileOpen, &QAction::triggered, this, &WindowCommands::openKissFiles);
    connect(actions.MnuOpenServerlog, &QAction::triggered, this, &WindowCommands::openSatnogsFiles);
    connect(actions.WriteCSVFile, &QAction::triggered, this, &WindowCommands::writeCsvFile);
    connect(actions.WriteTLMFile, &QAction::triggered, this, &WindowCommands::writeTlmFile);
    connect(window.recordLine(), &RecordLine::satelliteChanged, this, &WindowCommands::changeSatellite);
    connect(window.bottomLine()->snapshotButton(), &QPushButton::clicked, this, &WindowCommands::takeSnapshot);
}

WindowCommands::~WindowCommands() = default;

void WindowCommands::setOpenDialog(std::unique_ptr<OpenFileDialog> dialog)
{
    dialog_ = std::move(dialog);
}

namespace {

// Marks a command as running for the life of the object.
class Running {
public:
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

} // namespace

template <class Command> void WindowCommands::runAlone(Command command)
{
    if (running_)
        return;
    emit commandStarting();
    {
        const Running running(running_);
        command();
    }
    // Combo1 got a new text while the command ran: decode for it now.
    while (satelliteChangePending_) {
        satelliteChangePending_ = false;
        const Running running(running_);
        files_.changeSatellite();
    }
    emit commandFinished();
}

PassHooks WindowCommands::passHooks()
{
    return {passRunning_ && passRunning_(), [this] { emit fileOpening(); }};
}

void WindowCommands::openKissFiles()
{
    runAlone([this] { files_.openKissFiles(*dialog_, passHooks()); });
}

void WindowCommands::openSatnogsFiles()
{
    runAlone([this] { files_.openSatnogsFiles(*dialog_, passHooks()); });
}

void WindowCommands::openFiles(const QStringList& paths)
{
    // Dropped files end a live reception as the open dialog does.
    if (!running_)
        emit fileOpening();
    runAlone([this, &paths] { files_.openPaths(paths); });
}

void WindowCommands::changeSatellite()
{
    if (running_) {
        satelliteChangePending_ = true;
        return;
    }
    runAlone([this] { files_.changeSatellite(); });
}

void WindowCommands::decodeWholeInput()
{
    runAlone([this] { files_.decodeWholeInput(); });
}

void WindowCommands::writeCsvFile()
{
    runAlone([this] { WriteCsvFileCommand(window_); });
}

void WindowCommands::writeTlmFile()
{
    runAlone([this] { WriteTlmFileCommand(window_); });
}

void WindowCommands::takeSnapshot()
{
    runAlone([this] {
        BottomLine& bottom = *window_.bottomLine();
        const SnapshotWidgets widgets{*window_.clientArea(), *window_.snapshotCanvas(),
                                      *window_.chartArea()->styleBox(), *bottom.snapshotButton(), *bottom.statusLine()};
        WindowSnapshotSurface surface(widgets, window_);
        TakeWindowSnapshot(surface, window_.state().CurrentInputPath, window_.settings().ImageDirectory);
    });
}

} // namespace mardo
