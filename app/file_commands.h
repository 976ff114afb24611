#pragma once

#include "sources/input_format.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace mardo {

class MainWindow;
class OpenFileDialog;

// How an open dialog's answer meets a live pass: while one runs, nothing
// changes until a file is chosen, and a cancel decodes nothing.
struct PassHooks {
    bool passRunning = false;
    std::function<void()> fileChosen; // ends the pass before the view empties
};

// "Open Kissfile", "Open SatNOGS CSV" and the satellite change. The chosen
// files go into List3, sorted without regard to case, and are decoded one
// after the other; a file that cannot be read ends the command, and the
// status line names it. Input files are only ever read.
class FileCommands {
public:
    explicit FileCommands(MainWindow& window) : window_(window) {}

    void openKissFiles(OpenFileDialog& dialog, const PassHooks& pass = {});
    void openSatnogsFiles(OpenFileDialog& dialog, const PassHooks& pass = {});
    // Files from outside the dialog (the command line, a drop), decoded as a
    // choice in it would be; each file's reader by its name, else by its
    // first bytes.
    void openPaths(const QStringList& paths);

    // Decodes CurrentInputPath again, for the satellite now in Combo1, with
    // the reader that decoded it last. Nothing without an input file.
    void changeSatellite();
    // The reader that decoded CurrentInputPath last.
    InputFormat lastFormat() const { return lastFormat_; }

    // A KISS log that is being written (a live recording) becomes the input:
    // a satellite change decodes it again with the KISS reader.
    void takeGrowingKissLog(const std::string& path);

    // The whole input of the last run again: every file of the list, or the
    // live recording. Nothing without an input file.
    void decodeWholeInput();
    // Runs as a run over the whole input begins (not at a satellite change,
    // which decodes only the file read last).
    void setInputBeginsHook(std::function<void()> hook) { inputBegins_ = std::move(hook); }

private:
    void open(InputFormat format, OpenFileDialog& dialog, const PassHooks& pass);
    // The files of the next run, in the list's order.
    void setFileList(const QStringList& paths);
    void startFromNoRecords();
    // List3's files in order, each through the reader of format, or of the
    // format its name or content shows when none is given; ends at the
    // first failure.
    void decodeFileList(std::optional<InputFormat> format);
    // False when the file failed; the status line then says so.
    bool decodeCurrentInput(InputFormat format);

    MainWindow& window_;
    InputFormat lastFormat_ = InputFormat::Kiss;
    std::optional<InputFormat> listFormat_; // the reader of the list's files, when one was chosen
    bool growingLog_ = false;               // the input is a live recording, not the list
    std::function<void()> inputBegins_;
};

} // namespace mardo
