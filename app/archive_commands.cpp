#include "archive_commands.h"

#include "archive_open_command.h"
#include "fetch_command.h"
#include "file_commands.h"
#include "file_path_text.h"
#include "live_archive_tap.h"
#include "live_session.h"
#include "main_window.h"
#include "sorted_path_list.h"
#include "window_commands.h"

#include "archive/archive_settings.h"
#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "core/file_error.h"
#include "sources/input_format.h"
#include "sources/tap_input.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace mardo {

namespace {

QString withThousands(long long number)
{
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return english.toString(number);
}

} // namespace

ArchiveCommands::ArchiveCommands(MainWindow& window, std::string settingsFile)
    : window_(window), settingsFile_(std::move(settingsFile))
{
    addToArchive_ = new QAction("Add to &Archive", this);
    addToArchive_->setObjectName("MnuFileAddToArchive");
    // In the File menu after the commands that open inputs (the last of them
    // the fetch); the entries above Exit stay where they are.
    if (auto* file = window_.menuBar()->findChild<QMenu*>("MnuFile")) {
        const QList<QAction*> items = file->actions();
        qsizetype after = items.indexOf(window_.actions().MnuOpenServerlog);
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i]->objectName() == "MnuFetchSatnogs")
                after = i;
        file->insertAction(after >= 0 && after + 1 < items.size() ? items[after + 1] : nullptr, addToArchive_);
    }
    open_ = new ArchiveOpenCommand(
        window_, [this] { return archive::ArchivePath(std::nullopt, archive::ReadArchiveSettings(settingsFile_)); },
        this);
    if (auto* file = window_.menuBar()->findChild<QMenu*>("MnuFile")) {
        const QList<QAction*> items = file->actions();
        const qsizetype at = items.indexOf(addToArchive_);
        file->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, open_->action());
    }
    connect(addToArchive_, &QAction::triggered, this, &ArchiveCommands::add);
    // Before whatever saw the live frames so far (forwarding).
    liveTap_ = std::make_unique<LiveArchiveTap>(window_.live().frameTap());
    liveTap_->failed = [this](const std::string& reason) {
        window_.showStatus(QString::fromStdString(reason) + "; the session goes on without the archive");
    };
    window_.live().setFrameTap(liveTap_.get());
    connect(&window_.live(), &LiveSession::liveChanged, this, &ArchiveCommands::liveChanged);
    if (auto* fetch = window_.findChild<FetchCommand*>())
        connect(fetch, &FetchCommand::finished, this, [this, fetch](const QString& error) {
            if (error.isEmpty())
                addFetched(fetch->exportPath());
        });
}

ArchiveCommands::~ArchiveCommands()
{
    liveTap_->end();
    if (window_.live().frameTap() == liveTap_.get())
        window_.live().setFrameTap(liveTap_->next());
    if (run_.joinable())
        run_.join();
}

void ArchiveCommands::add()
{
    if (running()) {
        window_.showStatus("adding to the archive is under way");
        return;
    }
    // The list's files, or the live recording that is the input.
    Job job;
    for (const QString& path : window_.fileList()->paths())
        job.inputs.push_back(path.toStdString());
    if (job.inputs.empty() && !window_.state().CurrentInputPath.empty())
        job.inputs.push_back(window_.state().CurrentInputPath);
    if (job.inputs.empty()) {
        window_.showStatus("no input file");
        return;
    }
    window_.showStatus("adding to the archive");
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
    const archive::ArchiveSettings settings = archive::ReadArchiveSettings(settingsFile_);
    std::string error;
    if (!liveTap_->begin(settings.enabled ? std::optional(archive::ArchivePath(std::nullopt, settings)) : std::nullopt,
                         "live " + window_.live().address().text(), error))
        liveTap_->failed(error);
}

// The fetch's export, which the window decodes meanwhile.
void ArchiveCommands::addFetched(const QString& exportPath)
{
    if (!archive::ReadArchiveSettings(settingsFile_).enabled || exportPath.isEmpty())
        return;
    waiting_.push_back({{FilePathBytes(exportPath)}, "SatNOGS DB", true});
    startNext();
}

void ArchiveCommands::startNext()
{
    if (running() || waiting_.empty())
        return;
    if (run_.joinable())
        run_.join();
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    const std::string archivePath = archive::ArchivePath(std::nullopt, archive::ReadArchiveSettings(settingsFile_));
    const InputFormat lastFormat = window_.commands().files().lastFormat();
    done_ = false;
    run_ = std::thread([this, job, archivePath, lastFormat] {
        QString status;
        try {
            archive::Archive store(archivePath);
            long long frames = 0;
            long long added = 0;
            for (const std::string& input : job.inputs) {
                const InputFormat format = FormatOfName(input).value_or(SniffFormat(input).value_or(lastFormat));
                archive::ArchiveWriter writer(store, job.source.empty() ? input : job.source);
                TapInput(format, input, writer);
                writer.flush();
                frames += writer.frames();
                added += writer.added();
            }
            const QString name = job.inputs.size() == 1
                                     ? QFileInfo(QString::fromStdString(job.inputs.front())).fileName()
                                     : QString("%1 files").arg(job.inputs.size());
            status = QString("%1: %2 frames, %3 new -> archive").arg(name, withThousands(frames), withThousands(added));
        } catch (const archive::ArchiveError& error) {
            status = QString::fromStdString(error.what());
        } catch (const FileError& error) {
            status = QString::fromStdString(error.what());
        }
        const bool quiet = job.quiet && status.endsWith(" -> archive");
        done_ = true;
        QMetaObject::invokeMethod(
            this, [this, status, quiet] { ended(status, quiet); }, Qt::QueuedConnection);
    });
}

void ArchiveCommands::ended(const QString& status, bool quiet)
{
    if (!quiet)
        window_.showStatus(status);
    if (run_.joinable())
        run_.join();
    startNext();
}

} // namespace mardo
