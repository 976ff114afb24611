#pragma once

#include "file_commands.h"
#include "window_snapshot_surface.h"

#include <QObject>

#include <memory>

namespace mardo {

class ChannelGrid;
class OpenFileDialog;
class RecordLine;

// What the window's commands work with: their menu items, the satellite
// list, the grid the TLM report prints, the snapshot's widgets, and what the
// File commands work with.
struct CommandParts {
    QAction* openKiss;    // "Open Kissfile"
    QAction* openSatnogs; // "Open SatNOGS CSV"
    QAction* writeCsv;    // "Write CSV File"
    QAction* writeTlm;    // "Write TLM File"
    RecordLine& recordLine;
    const ChannelGrid& grid;
    SnapshotWidgets snapshot;
    FileParts files;
    std::unique_ptr<OpenFileDialog> openDialog; // both File-open commands; null: Qt's
};

// Connects the menu commands, the satellite list and the snapshot button to
// their commands. Decoding runs beside the window: a new input ends a run
// still going on, a satellite change shows the records kept for it at once,
// and the exports and the snapshot wait for the run to end (they are not
// started while one runs).
class WindowCommands : public QObject {
    Q_OBJECT
public:
    WindowCommands(CommandParts parts, QObject* parent);
    ~WindowCommands() override;

    // The open dialog of both File commands; Qt's own unless replaced.
    void setOpenDialog(std::unique_ptr<OpenFileDialog> dialog);

    void openKissFiles();
    void openSatnogsFiles();
    // Files from the command line or dropped on the window.
    void openFiles(const QStringList& paths);
    void changeSatellite();
    void writeCsvFile();
    void writeTlmFile();
    void takeSnapshot();
    // Escape or Cancel while a file is decoded.
    void cancelDecode();
    // A command of another menu that opens an input, run as these are.
    void runCommand(const std::function<void()>& command);

    // A command in progress or a decode running.
    bool commandRunning() const { return running_ || files_.decoding(); }
    // Whether a live pass is being received: the File-open commands then end
    // it only once a file is chosen.
    void setPassRunning(bool running) { passRunning_ = running; }
    FileCommands& files() { return files_; }

signals:
    // A command begins (what a live session shows may change under it).
    void commandStarting();
    // Files to open have been chosen (a live pass ends first).
    void fileOpening();
    // A command, or the decode it started, is over.
    void commandFinished();
    // For the status line: what a command or its decode says.
    void message(const QString& text);

private:
    // A command that may start a decode: commandFinished comes when the
    // decode is over, or at once without one.
    template <class Command> void run(Command command);

    RecordLine& recordLine_;
    const ChannelGrid& grid_;
    SnapshotWidgets snapshot_;
    TelemetryState& state_;
    const StartupSettings& settings_;
    DecoderHost& host_;
    std::unique_ptr<OpenFileDialog> dialog_;
    bool passRunning_ = false;
    FileCommands files_;
    bool running_ = false; // a dialog of a command is open
};

} // namespace mardo
