#pragma once

#include "archive_opening.h"
#include "decode_worker.h"
#include "satellite_shelf.h"

#include "sources/input_format.h"

#include <QObject>
#include <QStringList>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace mardo {

class ConstellationOverview;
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
// after the other on the decode worker, every satellite of the list at once;
// a file that cannot be read ends the run, and the status line names it.
// A satellite change shows the records kept for it. Input files are only
// ever read.
class FileCommands : public QObject {
    Q_OBJECT
public:
    explicit FileCommands(MainWindow& window);
    ~FileCommands() override;

    void openKissFiles(OpenFileDialog& dialog, const PassHooks& pass = {});
    void openSatnogsFiles(OpenFileDialog& dialog, const PassHooks& pass = {});
    // Files from outside the dialog (the command line, a drop), decoded as a
    // choice in it would be; each file's reader by its name, else by its
    // first bytes.
    void openPaths(const QStringList& paths);

    // An archive's range becomes the input, opened for the satellite of
    // opening: the view starts empty and the run decodes the range. The
    // run's end says so on the status line.
    void openArchive(ArchiveInput input, ArchiveOpening opening);
    // The input is an archive's range (a live pass then joins its records).
    bool archiveShown() const { return archive_.has_value(); }

    // The records of the satellite now in Combo1, as a decode of the last
    // file for it shows them. A live recording is decoded again, an
    // archive's range opened for that satellite.
    void changeSatellite();
    // The reader that decoded CurrentInputPath last.
    InputFormat lastFormat() const { return lastFormat_; }

    // A KISS log that is being written (a live recording) becomes the input:
    // a satellite change decodes it again with the KISS reader. An archive's
    // range shown stays the input: the pass's records join its own, and a
    // satellite change opens the range (which the pass joins) again.
    void takeGrowingKissLog(const std::string& path);

    // Whether a run is going on: being read, or what it read not yet all shown.
    bool decoding() const { return worker_->running() || !events_.empty(); }
    // Escape or Cancel: the run stops, keeping what it decoded.
    void cancelDecode();
    // The window closes: the run stops, and nothing it still reports is shown.
    void stopForGood();
    DecodeWorker& worker() { return *worker_; }
    // How long the GUI thread works through what a decode reported before it
    // lets other events in (at least one step each time).
    void setTurnLength(std::chrono::nanoseconds length) { turnLength_ = length; }

signals:
    // A run begins over a new input (not a satellite change).
    void inputBegins();
    // "Decoding NAME: 42 %" while a run reads a file.
    void progress(const QString& text, int percent);
    // A run is over: every file read, stopped or failed.
    void runFinished();
    // Every beacon of the run's input, for the Overview.
    void overviewDecoded(std::shared_ptr<ConstellationOverview> overview);

private:
    void open(InputFormat format, OpenFileDialog& dialog, const PassHooks& pass);
    // The files of the next run, in the list's order.
    void setFileList(const QStringList& paths);
    void startFromNoRecords();
    void decodeArchive(ArchiveOpening opening);
    // List3's files in order on the worker, each through the reader of
    // format, or of the format its name or content shows when none is given.
    void decodeFileList(std::optional<InputFormat> format);
    void startRun(std::vector<DecodeJob> jobs);
    // What the worker reported, in order; whole: all of it now (a run that
    // was stopped, before the next begins).
    void takeEvents(bool whole = false);
    // As much of it as a short turn allows; the rest in the next turn.
    void applyEvents(bool whole = false);
    // False while records of the batch are left for the next step.
    bool applySomeRecords(decode_event::Records& records);
    void apply(DecodeEvent& event);
    void fileStarting(const decode_event::FileStarting& event);
    void fileDone(const decode_event::FileDone& event);
    void stopped(int percent);
    std::string shownSatellite() const;
    // The browse range from `from` records to the records now held.
    void growBrowseRange(int from);

    MainWindow& window_;
    std::unique_ptr<DecodeWorker> worker_;
    SatelliteShelf shelf_;
    std::deque<DecodeEvent> events_; // taken, not yet applied
    bool applying_ = false;
    bool continuationPosted_ = false;
    std::chrono::nanoseconds turnLength_ = std::chrono::milliseconds(8);
    std::vector<std::size_t> recordsApplied_;    // of the batch in front, per satellite
    InputFormat lastFormat_ = InputFormat::Kiss; // the reader of the file shown
    bool growingLog_ = false;                    // the input is a live recording, not the list
    QString fileName_;                           // of the file being read
    // The last file's own log when a run read several: what a satellite
    // change shows, as a decode of that file alone would.
    std::optional<std::string> lastFileLog_;
    bool lastFileRefreshed_ = false;        // the reader brought the view up to date
    QString lastFileFailure_;               // why the last file could not be read
    bool longFile_ = false;                 // the file being read is long enough to show records early
    std::optional<ArchiveInput> archive_;   // the input, when it is an archive's range
    std::optional<ArchiveOpening> opening_; // of the satellite shown
};

} // namespace mardo
