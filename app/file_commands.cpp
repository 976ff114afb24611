#include "file_commands.h"

#include "file_path_text.h"
#include "main_window.h"
#include "open_file_dialog.h"
#include "program_texts.h"
#include "sorted_path_list.h"

#include "core/file_error.h"
#include "sources/input_format.h"
#include "sources/read_input.h"
#include "view/bottom_line.h"
#include "view/record_view.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <exception>
#include <fstream>
#include <utility>

namespace mardo {

namespace {

// Logs of other KISS tools often end in .kiss.
constexpr std::string_view KissFilter =
    "Log Files (*.kss *.kiss)|*.kss;*.kiss|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr std::string_view SatnogsFilter = "Log Files (*.csv)|*.csv|All Files (*.*)|*.*";
// The longest answer the dialog may give, in characters.
constexpr qsizetype LongestAnswer = 2048;

void showTooManyFiles(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"),
                    QMessageBox::Ok, parent);
    box.exec();
}

// The format of a file from outside the dialog. A file that cannot be opened
// goes to the KISS reader, whose failure names the reason as for any input;
// nothing when the file is readable but neither kind.
std::optional<InputFormat> formatOf(const std::string& path)
{
    if (const auto format = FormatOfFile(path))
        return format;
    if (!std::ifstream(path, std::ios::binary).is_open())
        return InputFormat::Kiss;
    return std::nullopt;
}

} // namespace

void FileCommands::openKissFiles(OpenFileDialog& dialog, const PassHooks& pass)
{
    open(InputFormat::Kiss, dialog, pass);
}

void FileCommands::openSatnogsFiles(OpenFileDialog& dialog, const PassHooks& pass)
{
    open(InputFormat::Satnogs, dialog, pass);
}

void FileCommands::startFromNoRecords()
{
    ResetStoreAndGrid(window_.state(), window_); // RecordCount 0 too
    window_.view().clearValueBoxes();
}

void FileCommands::open(InputFormat format, OpenFileDialog& dialog, const PassHooks& pass)
{
    // Before the dialog, so that a cancel starts from an empty view too;
    // a pass being received keeps its view until a file is chosen.
    if (!pass.passRunning)
        startFromNoRecords();

    const OpenDialogAnswer answer =
        dialog.ask(&window_, QtNameFilters(format == InputFormat::Kiss ? KissFilter : SatnogsFilter));
    if (pass.passRunning) {
        if (!answer.chosen)
            return; // the pass goes on
        if (pass.fileChosen)
            pass.fileChosen();
        startFromNoRecords();
    }
    if (answer.chosen) {
        if (AnswerLength(answer.paths) > LongestAnswer) {
            showTooManyFiles(&window_);
            return;
        }
        setFileList(answer.paths);
    }
    // A cancel decodes the files of the last confirmed choice again.
    decodeFileList(format);
}

void FileCommands::openPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    startFromNoRecords();
    setFileList(paths);
    decodeFileList(std::nullopt);
}

void FileCommands::setFileList(const QStringList& paths)
{
    SortedPathList* list3 = window_.fileList();
    list3->clear();
    for (const QString& path : paths)
        list3->addPath(path);
}

void FileCommands::decodeFileList(std::optional<InputFormat> format)
{
    listFormat_ = format;
    growingLog_ = false;
    if (inputBegins_)
        inputBegins_();
    TelemetryState& state = window_.state();
    for (const QString& path : window_.fileList()->paths()) {
        state.CurrentInputPath = FilePathBytes(path);
        window_.showStatus(path);
        // A name given outside the dialogs (command line, drop) may be a folder.
        if (!format && QFileInfo(path).isDir()) {
            window_.showStatus(path + " is a folder");
            return;
        }
        const std::optional<InputFormat> fileFormat = format ? format : formatOf(state.CurrentInputPath);
        if (!fileFormat) {
            window_.showStatus("could not read " + path + ": neither a KISS log nor a SatNOGS export");
            return;
        }
        if (*fileFormat == InputFormat::Kiss)
            window_.letEventsRun();
        if (!decodeCurrentInput(*fileFormat))
            return;
    }
}

void FileCommands::changeSatellite()
{
    if (window_.state().CurrentInputPath.empty())
        return;
    window_.clearLog();
    // Whatever an earlier run reported (beacons it ignored) is not this run's.
    window_.showStatus(FilePathText(window_.state().CurrentInputPath));
    window_.setBusy(true);
    window_.letEventsRun();
    {
        // Every beacon of the file has passed whoever sees all beacons
        // already, when the whole input was read: not twice.
        TelemetryState& state = window_.state();
        BeaconTap* const tap = std::exchange(state.allBeacons, nullptr);
        decodeCurrentInput(lastFormat_);
        state.allBeacons = tap;
    }
    window_.setBusy(false);
}

void FileCommands::takeGrowingKissLog(const std::string& path)
{
    window_.state().CurrentInputPath = path;
    lastFormat_ = InputFormat::Kiss;
    growingLog_ = true;
}

void FileCommands::decodeWholeInput()
{
    if (window_.state().CurrentInputPath.empty())
        return;
    window_.clearLog();
    window_.setBusy(true);
    window_.letEventsRun();
    if (growingLog_) {
        if (inputBegins_)
            inputBegins_();
        window_.showStatus(FilePathText(window_.state().CurrentInputPath));
        decodeCurrentInput(InputFormat::Kiss);
    } else {
        decodeFileList(listFormat_);
    }
    window_.setBusy(false);
}

bool FileCommands::decodeCurrentInput(InputFormat format)
{
    TelemetryState& state = window_.state();
    lastFormat_ = format;
    QString failure;
    try {
        ReadInput(format, state.CurrentInputPath, state, window_);
        return true;
    } catch (const FileError& error) {
        failure = FilePathText(error.what());
    } catch (const std::exception& error) {
        failure =
            "could not read " + FilePathText(state.CurrentInputPath) + ": " + QString::fromLocal8Bit(error.what());
    }
    window_.showStatus(failure);
    window_.setBusy(false);
    return false;
}

} // namespace mardo
