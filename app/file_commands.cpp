#include "file_commands.h"

#include "file_path_text.h"
#include "open_file_dialog.h"
#include "program_texts.h"
#include "settings_file.h"
#include "sorted_path_list.h"

#include "core/constellation_overview.h"
#include "core/decoder_host.h"
#include "core/telemetry_state.h"
#include "sources/input_format.h"
#include "view/record_view.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <span>
#include <utility>

namespace mardo {

namespace {

// Logs of other KISS tools often end in .kiss.
constexpr std::string_view KissFilter =
    "Log Files (*.kss *.kiss)|*.kss;*.kiss|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr std::string_view SatnogsFilter = "Log Files (*.csv)|*.csv|All Files (*.*)|*.*";
// The longest answer the dialog may give, in characters.
constexpr qsizetype LongestAnswer = 2048;
// How many records the GUI thread moves in one step.
constexpr std::size_t RecordsPerStep = 2048;
// A file this long is read long enough to show its first records before the rest.
constexpr std::uint64_t LongFile = std::uint64_t{1} << 20;

void showTooManyFiles(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"),
                    QMessageBox::Ok, parent);
    box.exec();
}

std::vector<std::string> mardoSatellites()
{
    return {MardoSatellites.begin(), MardoSatellites.end()};
}

} // namespace

FileCommands::FileCommands(FileParts parts, QObject* parent)
    : QObject(parent), w_(parts), worker_(std::make_unique<DecodeWorker>()), shelf_(parts.state, mardoSatellites())
{
    connect(worker_.get(), &DecodeWorker::eventsArrived, this, [this] { takeEvents(); });
}

FileCommands::~FileCommands()
{
    stopForGood();
}

void FileCommands::openKissFiles(OpenFileDialog& dialog, bool passRunning)
{
    open(InputFormat::Kiss, dialog, passRunning);
}

void FileCommands::openSatnogsFiles(OpenFileDialog& dialog, bool passRunning)
{
    open(InputFormat::Satnogs, dialog, passRunning);
}

void FileCommands::startFromNoRecords()
{
    ResetStoreAndGrid(w_.state, w_.host); // RecordCount 0 too
    shelf_.beginFile();                   // and no other satellite's records
    w_.view.clearValueBoxes();
}

void FileCommands::open(InputFormat format, OpenFileDialog& dialog, bool passRunning)
{
    // A run still going on has lost its input.
    if (decoding()) {
        worker_->thread().stopAndWait();
        takeEvents(true);
    }
    // Before the dialog, so that a cancel starts from an empty view too;
    // a pass being received keeps its view until a file is chosen.
    if (!passRunning)
        startFromNoRecords();

    const OpenDialogAnswer answer =
        dialog.ask(w_.dialogParent, QtNameFilters(format == InputFormat::Kiss ? KissFilter : SatnogsFilter));
    if (passRunning) {
        if (!answer.chosen)
            return; // the pass goes on
        emit fileChosen();
        startFromNoRecords();
    }
    if (answer.chosen) {
        if (AnswerLength(answer.paths) > LongestAnswer) {
            showTooManyFiles(w_.dialogParent);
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
    if (decoding()) {
        worker_->thread().stopAndWait();
        takeEvents(true);
    }
    startFromNoRecords();
    setFileList(paths);
    decodeFileList(std::nullopt);
}

void FileCommands::setFileList(const QStringList& paths)
{
    SortedPathList* list3 = &w_.fileList;
    list3->clear();
    for (const QString& path : paths)
        list3->addPath(path);
}

void FileCommands::openArchive(ArchiveInput input, ArchiveOpening opening)
{
    if (decoding()) {
        worker_->thread().stopAndWait();
        takeEvents(true);
    }
    startFromNoRecords();
    w_.fileList.clear(); // no file is the input now
    archive_ = std::move(input);
    growingLog_ = false;
    emit inputBegins();
    decodeArchive(std::move(opening));
}

void FileCommands::decodeArchive(ArchiveOpening opening)
{
    lastFileLog_.reset();
    DecodeJob job = opening.job;
    opening_ = std::move(opening);
    startRun({std::move(job)});
}

void FileCommands::decodeFileList(std::optional<InputFormat> format)
{
    growingLog_ = false;
    archive_.reset();
    opening_.reset();
    std::vector<DecodeJob> jobs;
    for (const QString& path : w_.fileList.paths())
        jobs.push_back({FilePathBytes(path), format});
    if (jobs.empty())
        return;
    emit inputBegins();
    startRun(std::move(jobs));
}

void FileCommands::startRun(std::vector<DecodeJob> jobs)
{
    if (decoding()) {
        worker_->thread().stopAndWait();
        takeEvents(true);
    }
    shelf_.show(shownSatellite());
    w_.host.setBusy(true);
    DecodeRunSettings settings;
    settings.satellites = shelf_.satellites();
    // A recording read again keeps its newest records: the shelf lets the
    // oldest go, so the worker keeps them all.
    settings.recordLimit = w_.state.dropOldestWhenFull ? 0 : w_.state.recordLimit;
    const std::string& chosen = w_.settings.overviewChannels;
    settings.overviewChannels = OverviewChannels(chosen.empty() ? DefaultOverviewChannels : std::string_view(chosen));
    worker_->thread().start(std::move(jobs), std::move(settings));
}

void FileCommands::changeSatellite()
{
    TelemetryState& state = w_.state;
    shelf_.show(shownSatellite());
    if (archive_) {
        // The range holds one satellite's frames: read it for this one.
        try {
            ArchiveOpening opening = OpenArchiveRange(*archive_, shownSatellite());
            startFromNoRecords();
            decodeArchive(std::move(opening));
        } catch (const archive::ArchiveError& error) {
            emit message(QString::fromStdString(error.what()));
        }
        return;
    }
    if (state.CurrentInputPath.empty())
        return;
    if (growingLog_)
        w_.host.clearLog();
    // Whatever an earlier run reported (beacons it ignored) is not this run's.
    emit message(FilePathText(state.CurrentInputPath));
    if (growingLog_) {
        // The records of a pass are all here, unless the oldest made room
        // for newer ones: a decode of the recording keeps its first ones.
        if (!state.dropOldestWhenFull && state.droppedRecords > 0) {
            startRun({{state.CurrentInputPath, InputFormat::Kiss}});
            return;
        }
        growBrowseRange(0);
        emit liveRecordsShown();
        w_.host.refreshView();
        return;
    }
    growBrowseRange(0);
    if (decoding()) {
        w_.view.refreshAfterRun(); // the rest follows as it is read
        return;
    }
    // The last file's log, report and failure, as reading it for this
    // satellite gives them.
    if (lastFileLog_) { // the log holds the files before it too
        w_.host.clearLog();
        w_.host.appendLog(*lastFileLog_);
    }
    if (lastFileRefreshed_) {
        if (state.ignoredBeacons > 0)
            w_.host.reportIgnoredBeacons(state.ignoredBeacons);
        w_.host.refreshView();
    }
    if (!lastFileFailure_.isEmpty())
        emit message(lastFileFailure_);
}

void FileCommands::takeGrowingKissLog(const std::string& path)
{
    if (archive_)
        return;
    w_.state.CurrentInputPath = path;
    lastFormat_ = InputFormat::Kiss;
    growingLog_ = true;
    lastFileLog_.reset();
}

void FileCommands::beginLivePass()
{
    shelf_.beginFile();
}

void FileCommands::liveRecords(std::vector<std::vector<TelemetryRecord>> bySatellite)
{
    for (std::size_t i = 0; i < bySatellite.size(); ++i)
        shelf_.append(i, bySatellite[i]);
}

void FileCommands::cancelDecode()
{
    if (decoding())
        worker_->thread().stop();
}

void FileCommands::stopForGood()
{
    worker_->thread().stopAndWait();
    worker_->thread().takeEvents();
    events_.clear();
    recordsApplied_.clear();
}

void FileCommands::growBrowseRange(int from)
{
    // The range grows record by record as a reader adds them: the first
    // record of a file brings the position back to 1.
    const int count = w_.state.RecordCount;
    if (from == 0 && count > 0)
        w_.host.setBrowseMaximum(1);
    w_.host.setBrowseMaximum(count);
}

std::string FileCommands::shownSatellite() const
{
    return w_.host.satelliteText();
}

void FileCommands::takeEvents(bool whole)
{
    for (DecodeEvent& event : worker_->thread().takeEvents())
        events_.push_back(std::move(event));
    applyEvents(whole);
}

void FileCommands::applyEvents(bool whole)
{
    // A message box of a step below may let the next batch in: it waits
    // for the steps before it.
    if (applying_)
        return;
    applying_ = true;
    QElapsedTimer turn;
    turn.start();
    bool first = true;
    while (!events_.empty()) {
        if (!whole && !std::exchange(first, false) && std::chrono::nanoseconds(turn.nsecsElapsed()) >= turnLength_) {
            // The rest after whatever else waits (input above all).
            if (!continuationPosted_) {
                continuationPosted_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        continuationPosted_ = false;
                        applyEvents();
                    },
                    Qt::QueuedConnection);
            }
            break;
        }
        if (auto* records = std::get_if<decode_event::Records>(&events_.front())) {
            if (!applySomeRecords(*records))
                continue;
            recordsApplied_.clear();
            events_.pop_front();
            continue;
        }
        DecodeEvent event = std::move(events_.front());
        events_.pop_front();
        apply(event);
    }
    applying_ = false;
}

bool FileCommands::applySomeRecords(decode_event::Records& records)
{
    TelemetryState& state = w_.state;
    const int before = state.RecordCount;
    recordsApplied_.resize(records.bySatellite.size());
    bool all = true;
    std::size_t room = RecordsPerStep;
    for (std::size_t i = 0; i < records.bySatellite.size(); ++i) {
        std::vector<TelemetryRecord>& batch = records.bySatellite[i];
        std::size_t& applied = recordsApplied_[i];
        const std::size_t count = std::min(batch.size() - applied, room);
        room -= count;
        shelf_.append(i, std::span(batch).subspan(applied, count));
        worker_->thread().shown(count);
        applied += count;
        all = all && applied == batch.size();
    }
    if (state.RecordCount != before) {
        growBrowseRange(before);
        if (longFile_ && before == 0)
            w_.view.refreshAfterRun(); // the first records while the rest are read
    }
    return all;
}

void FileCommands::apply(DecodeEvent& event)
{
    using namespace decode_event;
    if (auto* starting = std::get_if<FileStarting>(&event)) {
        fileStarting(*starting);
    } else if (auto* log = std::get_if<Log>(&event)) {
        w_.host.appendLog(log->text);
        if (lastFileLog_)
            lastFileLog_->append(log->text);
    } else if (std::holds_alternative<ClearLog>(event)) {
        w_.host.clearLog();
        if (lastFileLog_)
            lastFileLog_->clear();
    } else if (auto* counter = std::get_if<Counter>(&event)) {
        w_.host.showProgress(counter->text);
    } else if (auto* progress = std::get_if<Progress>(&event)) {
        emit this->progress(QString("Decoding %1: %2 %").arg(fileName_).arg(progress->percent), progress->percent);
    } else if (auto* done = std::get_if<FileDone>(&event)) {
        fileDone(*done);
    } else if (auto* failed = std::get_if<Failed>(&event)) {
        lastFileFailure_ = failed->pathText ? FilePathText(failed->text) : QString::fromLocal8Bit(failed->text);
        emit message(lastFileFailure_);
    } else if (auto* stoppedAt = std::get_if<Stopped>(&event)) {
        stopped(stoppedAt->percent);
    } else if (auto* finished = std::get_if<Finished>(&event)) {
        w_.host.setBusy(false);
        emit this->progress({}, -1);
        emit overviewDecoded(std::move(finished->overview));
        emit runFinished();
    }
}

void FileCommands::fileStarting(const decode_event::FileStarting& event)
{
    TelemetryState& state = w_.state;
    state.CurrentInputPath = event.path;
    const QString path = FilePathText(event.path);
    emit message(path);
    lastFileRefreshed_ = false;
    lastFileFailure_.clear();
    if (!event.reading)
        return;
    lastFormat_ = event.format;
    shelf_.beginFile();
    fileName_ = QFileInfo(path).fileName();
    longFile_ = event.size >= LongFile;
    if (event.severalFiles && event.last)
        lastFileLog_.emplace();
    else
        lastFileLog_.reset();
    emit progress(QString("Decoding %1: 0 %").arg(fileName_), 0);
}

void FileCommands::fileDone(const decode_event::FileDone& event)
{
    TelemetryState& state = w_.state;
    for (std::size_t i = 0; i < event.tallies.size(); ++i)
        shelf_.setIgnored(i, event.tallies[i].ignored);
    if (state.ignoredBeacons > 0)
        w_.host.reportIgnoredBeacons(state.ignoredBeacons);
    w_.host.refreshView();
    lastFileRefreshed_ = true;
    if (opening_)
        emit message(opening_->statusLine(state.RecordCount));
}

void FileCommands::stopped(int percent)
{
    const QString records = QLocale(QLocale::English).toString(w_.state.RecordCount);
    emit message(
        QString("stopped at %1 %: %2 records of %3").arg(percent).arg(records, QString::fromLatin1(shownSatellite())));
}

} // namespace mardo
