#pragma once

#include "file_commands.h"

#include <QObject>

#include <functional>
#include <memory>

namespace mardo {

class MainWindow;
class OpenFileDialog;

// Connects the menu commands, the satellite list and the snapshot button to
// their commands. Decoding runs beside the window: a new input ends a run
// still going on, a satellite change shows the records kept for it at once,
// and the exports and the snapshot wait for the run to end (they are not
// started while one runs).
class WindowCommands : public QObject {
    Q_OBJECT
public:
    explicit WindowCommands(MainWindow& window);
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
    void setPassRunning(std::function<bool()> running) { passRunning_ = std::move(running); }
    FileCommands& files() { return files_; }

signals:
    // A command begins (what a live session shows may change under it).
    void commandStarting();
    // Files to open have been chosen (a live pass ends first).
    void fileOpening();
    // A command, or the decode it started, is over.
    void commandFinished();

private:
    // A command that may start a decode: commandFinished comes when the
    // decode is over, or at once without one.
    template <class Command> void run(Command command);
    PassHooks passHooks();

    MainWindow& window_;
    std::unique_ptr<OpenFileDialog> dialog_;
    std::function<bool()> passRunning_;
    FileCommands files_;
    bool running_ = false; // a dialog of a command is open
};

} // namespace mardo
