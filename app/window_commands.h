#pragma once

#include "file_commands.h"

#include <QObject>

#include <functional>
#include <memory>

namespace mardo {

class MainWindow;
class OpenFileDialog;

// Connects the menu commands, the satellite list and the snapshot button to
// their commands, and runs one command at a time: a decode run lets pending
// events through, and a command that arrives then (a queued call, say) must
// not start inside it. A satellite change that arrives then runs once the
// command in progress is over; any other command is dropped.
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
    // The last run's whole input decoded again (see FileCommands).
    void decodeWholeInput();
    void writeCsvFile();
    void writeTlmFile();
    void takeSnapshot();

    bool commandRunning() const { return running_; }
    // Whether a live pass is being received: the File-open commands then end
    // it only once a file is chosen.
    void setPassRunning(std::function<bool()> running) { passRunning_ = std::move(running); }
    FileCommands& files() { return files_; }

signals:
    // A command begins (what a live session shows may change under it).
    void commandStarting();
    // Files to open have been chosen (a live pass ends first).
    void fileOpening();
    // A command and the satellite changes that waited for it are over.
    void commandFinished();

private:
    template <class Command> void runAlone(Command command);
    PassHooks passHooks();

    MainWindow& window_;
    std::unique_ptr<OpenFileDialog> dialog_;
    std::function<bool()> passRunning_;
    FileCommands files_;
    bool running_ = false;
    bool satelliteChangePending_ = false;
};

} // namespace mardo
