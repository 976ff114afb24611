/*
 * Adds input files, live frames and fetch exports to the archive. add and addFetched queue Jobs in
 * waiting_; startNext takes them one at a time and runs each on the run_ thread, which writes
 * every input through an ArchiveWriter. When the thread is done it sets done_ and queues ended on
 * this object's thread, which reports the result and starts the next job. done_ is the only state
 * the thread writes for the owner; running() combines it with run_'s joinability. Live frames go
 * through a LiveArchiveTap placed in front of the session's tap, begun and ended with each
 * session.
 */
#include "archive_commands.h"

#include "fetch_command.h"
#include "file_commands.h"
#include "file_path_text.h"
#include "live_archive_tap.h"
#include "live_session.h"
#include "sorted_path_list.h"

#include "archive/archive_settings.h"
#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "core/file_error.h"
#include "core/telemetry_state.h"
#include "sources/input_format.h"
#include "sources/tap_input.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>

#include <vector>

namespace mardo {

namespace {

// Example: 1240 becomes "1,240". DefaultNumberOptions keeps the group separator in the text.
QString withThousands(long long number)
{
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return english.toString(number);
}

} // namespace

// The references in parts are stored as they are, so the state, list, files and session must
// outlive this object.
ArchiveCommands::ArchiveCommands(ArchiveParts parts, QObject* parent)
    : QObject(parent), state_(parts.state), fileList_(parts.fileList), files_(parts.files), session_(parts.live),
      settingsFile_(std::move(parts.settingsFile)), defaultArchive_(std::move(parts.defaultArchive)),
      addToArchive_(parts.addToArchive)
{
    setObjectName("ArchiveCommands");
    connect(addToArchive_, &QAction::triggered, this, &ArchiveCommands::add);
    // Before whatever saw the live frames so far (forwarding).
    liveTap_ = std::make_unique<LiveArchiveTap>(session_.frameTap());
    // A tap failure is always reported, even though live additions are otherwise silent.
    connect(liveTap_.get(), &LiveArchiveTap::failed, this,
            [this](const QString& reason) { emit message(reason + "; the session goes on without the archive"); });
    // The new tap was given the old tap, so installing it here keeps the earlier receiver fed.
    session_.setFrameTap(liveTap_.get());
    connect(&session_, &LiveSession::liveChanged, this, &ArchiveCommands::liveChanged);
    FetchCommand* fetch = &parts.fetch;
    connect(fetch, &FetchCommand::finished, this, [this, fetch](const QString& error) {
        // An empty error means the fetch succeeded. The export path is read from the fetch at that
        // moment.
        if (error.isEmpty())
            addFetched(fetch->exportPath());
    });
}

// The tap is ended first. The earlier tap is restored only if ours is still installed, so a tap
// placed in front later is left alone. The join keeps the worker, which captures this, from
// outliving the object.
ArchiveCommands::~ArchiveCommands()
{
    liveTap_->end();
    if (session_.frameTap() == liveTap_.get())
        session_.setFrameTap(liveTap_->next());
    if (run_.joinable())
        run_.join();
}

void ArchiveCommands::add()
{
    // A second request while a run is active is refused, not queued.
    if (running()) {
        emit message("adding to the archive is under way");
        return;
    }
    // The list's files, or the live recording that is the input.
    Job job;
    for (const QString& path : fileList_.paths())
        job.inputs.push_back(path.toStdString());
    // The recorded input is used only when the file list is empty.
    if (job.inputs.empty() && !state_.CurrentInputPath.empty())
        job.inputs.push_back(state_.CurrentInputPath);
    if (job.inputs.empty()) {
        emit message("no input file");
        return;
    }
    emit message("adding to the archive");
    // Source stays empty and quiet false: each file is its own source and the sum is always shown.
    waiting_.push_back(std::move(job));
    startNext();
}

// conf.ini read as each session begins.
void ArchiveCommands::liveChanged(bool live)
{
    if (!live) {
        liveTap_->end();
        return;
    }
    // Settings are read at every session start, so a conf.ini change takes effect at the next
    // session. A disabled archive gives the tap no path.
    const archive::ArchiveSettings settings = archive::ReadArchiveSettings(settingsFile_);
    liveTap_->begin(settings.enabled ? std::optional(archivePath(settings)) : std::nullopt,
                    "live " + session_.address().text());
}

// The fetch's export, which the window decodes meanwhile.
void ArchiveCommands::addFetched(const QString& exportPath)
{
    if (!archive::ReadArchiveSettings(settingsFile_).enabled || exportPath.isEmpty())
        return;
    // Source "SatNOGS DB" with quiet set: success stays silent, only failure is shown.
    waiting_.push_back({{FilePathBytes(exportPath)}, "SatNOGS DB", true});
    startNext();
}

void ArchiveCommands::startNext()
{
    if (running() || waiting_.empty())
        return;
    // A finished thread is still joinable, and assigning to a joinable std::thread terminates the
    // program, so it is joined first.
    if (run_.joinable())
        run_.join();
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // The path and the last format are resolved here, on the owner's thread, and copied into the
    // worker.
    const std::string storePath = archivePath(archive::ReadArchiveSettings(settingsFile_));
    const InputFormat lastFormat = files_.lastFormat();
    // Cleared before the thread starts, so running() is true immediately.
    done_ = false;
    run_ = std::thread([this, job, storePath, lastFormat] {
        QString status;
        try {
            archive::Archive store(storePath);
            long long frames = 0;
            long long added = 0;
            for (const std::string& input : job.inputs) {
                // The format comes from the file name, else from sniffing the content, else from
                // the last run's reader.
                const InputFormat format = FormatOfName(input).value_or(SniffFormat(input).value_or(lastFormat));
                archive::ArchiveWriter writer(store, job.source.empty() ? input : job.source);
                TapInput(format, input, writer);
                writer.flush();
                frames += writer.frames();
                added += writer.added();
            }
            // Example: three inputs give "3 files"; one gives its file name without folder.
            const QString name = job.inputs.size() == 1
                                     ? QFileInfo(QString::fromStdString(job.inputs.front())).fileName()
                                     : QString("%1 files").arg(job.inputs.size());
            status = QString("%1: %2 frames, %3 new -> archive").arg(name, withThousands(frames), withThousands(added));
        } catch (const archive::ArchiveError& error) {
            status = QString::fromStdString(error.what());
        } catch (const FileError& error) {
            status = QString::fromStdString(error.what());
        }
        // A quiet job stays quiet only when the status is the success line.
        const bool quiet = job.quiet && status.endsWith(" -> archive");
        done_ = true;
        // The queued call runs ended on this object's thread, not on the worker.
        QMetaObject::invokeMethod(
            this, [this, status, quiet] { ended(status, quiet); }, Qt::QueuedConnection);
    });
}

std::string ArchiveCommands::archiveInForce() const
{
    return archivePath(archive::ReadArchiveSettings(settingsFile_));
}

std::string ArchiveCommands::archivePath(const archive::ArchiveSettings& settings) const
{
    const bool named = settings.file.has_value();
    // defaultArchive_ is passed only when conf.ini names no file and it is non-empty; otherwise
    // ArchivePath chooses alone.
    return archive::ArchivePath(named || defaultArchive_.empty() ? std::nullopt : std::optional(defaultArchive_),
                                settings);
}

void ArchiveCommands::ended(const QString& said, bool quiet)
{
    if (!quiet)
        emit message(said);
    // By now done_ is set, so the join only waits for the thread's last step.
    if (run_.joinable())
        run_.join();
    startNext();
}

} // namespace mardo
