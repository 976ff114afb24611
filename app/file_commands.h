#pragma once

#include "archive_opening.h"
#include "decode_worker.h"
#include "satellite_shelf.h"

#include "sources/input_format.h"

#include <QObject>
#include <QStringList>

class QWidget;

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace mardo {

class ConstellationOverview;
class DecoderHost;
class OpenFileDialog;
class RecordView;
class SortedPathList;
struct StartupSettings;
struct TelemetryState;

// What the File commands work with: the records and their view, List3, and
// the window as the decode's host (log, progress, busy pointer, the view at
// the end of a run) and as the parent of the open dialog.
struct FileParts {
    TelemetryState& state;
    const StartupSettings& settings;
    RecordView& view;
    SortedPathList& fileList;
    DecoderHost& host;
    QWidget* dialogParent;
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
    explicit FileCommands(FileParts parts, QObject* parent = nullptr);
    ~FileCommands() override;

    // While a live pass runs (passRunning), nothing changes until a file is
    // chosen (fileChosen ends the pass before the view empties), and a cancel
    // decodes nothing.
    void openKissFiles(OpenFileDialog& dialog, bool passRunning = false);
    void openSatnogsFiles(OpenFileDialog& dialog, bool passRunning = false);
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
    // its records arrive through liveRecords(), and a satellite change shows
    // those kept for it (once the pass is over, a satellite whose oldest
    // records made room has its recording decoded again). An archive's range
    // shown stays the input: the pass's records join its own, and a satellite
    // change opens the range (which the pass joins) again.
    void takeGrowingKissLog(const std::string& path);
    // A live pass begins: no records for anyone.
    void beginLivePass();
    // Records of a live pass as they arrive, per satellite in list order.
    void liveRecords(std::vector<std::vector<TelemetryRecord>> bySatellite);
    // The satellites whose records are kept, in list order.
    const std::vector<std::string>& satellites() const { return shelf_.satellites(); }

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
    // For the status line: the input, the end of a run, why a file failed.
    void message(const QString& text);
    // Files were chosen in the open dialog while a live pass ran.
    void fileChosen();
    // A satellite change showed the records kept of a live recording: the
    // Decoder Log becomes what a decode of the recording logs.
    void liveRecordsShown();

private:
    void open(InputFormat format, OpenFileDialog& dialog, bool passRunning);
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

    FileParts w_;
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
