/*
 * Runs a SatNOGS DB fetch for one satellite and time range. The dialog's accept calls start, which
 * reads the settings file, names the export, shows a progress dialog and runs
 * net::FetchTelemetryToFile on a std::thread. The worker reports back only through signals that
 * are connected queued, so onPage, the wait texts and onEnded run on this object's thread. cancel_
 * and wait_ let the GUI cut the worker short. onEnded joins the thread and keeps or removes the
 * files. openFetched hands the export to WindowCommands and adds the decode's last message to the
 * summary once that command finishes.
 */
#include "fetch_command.h"

#include "file_path_text.h"

#include "fetch_dialog.h"
#include "message_log.h"
#include "window_commands.h"

#include "net/forward_settings.h"
#include "net/retry_policy.h"
#include "net/satnogs_fetch.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

namespace mardo {

namespace {

QString fileTime(const QDateTime& when)
{
    // This compact form goes into the export's file name and holds no colons, which Windows file
    // names cannot contain.
    return when.toUTC().toString("yyyyMMdd'T'HHmmss");
}

QString shownTime(const QDateTime& when)
{
    return when.toUTC().toString("yyyy-MM-dd HH:mm:ss");
}

std::string isoTime(const QDateTime& when)
{
    return when.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss'Z'").toStdString();
}

} // namespace

FetchCommand::FetchCommand(FetchParts parts, QObject* parent) : QObject(parent), parts_(std::move(parts))
{
    setObjectName("FetchCommand");
    connect(parts_.action, &QAction::triggered, this, &FetchCommand::showDialog);
    // Queued explicitly, so these slots always run on this object's thread and never on the
    // worker.
    connect(this, &FetchCommand::pageFetched, this, &FetchCommand::onPage, Qt::QueuedConnection);
    connect(this, &FetchCommand::fetchEnded, this, &FetchCommand::onEnded, Qt::QueuedConnection);
    const auto showWait = [this](const QString& text) {
        // progress_ is a QPointer and becomes null once onEnded deletes the dialog, while a queued
        // wait text may still arrive after that.
        if (progress_)
            progress_->setLabelText(text);
    };
    connect(this, &FetchCommand::waitSaid, this, showWait, Qt::QueuedConnection);
    connect(this, &FetchCommand::retrying, this, showWait, Qt::QueuedConnection);
}

FetchCommand::~FetchCommand()
{
    // The flag and the wait are both cut first, or the join could block until the whole fetch and
    // any pending pause had run out.
    cancel_ = true;
    wait_.cancel();
    if (worker_.joinable())
        worker_.join();
}

void FetchCommand::showDialog()
{
    // Only one dialog and one fetch at a time. dialog_ turns null again when WA_DeleteOnClose
    // deletes the dialog.
    if (running() || dialog_)
        return;
    const QString shown = QString::fromStdString(parts_.satelliteList->currentText().toLatin1().toStdString());
    dialog_ = new FetchDialog(shown, parts_.dialogParent);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The choices are read on accepted, while the dialog still exists.
    connect(dialog_, &QDialog::accepted, this, [this] { start(dialog_->satellite(), dialog_->from(), dialog_->to()); });
    dialog_->open();
}

QString FetchCommand::start(const QString& call, const QDateTime& from, const QDateTime& to)
{
    // Starting nothing returns an empty path.
    if (running())
        return {};
    const std::string settingsFile = FilePathBytes(parts_.settingsFile);
    const net::ForwardSettings settings = net::ReadForwardSettings(settingsFile);
    const auto norad = settings.noradOf(call.toStdString());
    // Both gaps are reported together. For example, call XY without a key gives "no NORAD_XY,
    // SATNOGS_API_KEY".
    if (!norad || settings.apiKey.empty()) {
        QStringList keys;
        if (!norad)
            keys << "NORAD_" + call;
        if (settings.apiKey.empty())
            keys << "SATNOGS_API_KEY";
        const QString missing = keys.join(", ");
        emit message("cannot fetch: no " + missing + " in " + FilePathText(settingsFile));
        emit finished("no " + missing);
        return {};
    }

    QString folder = parts_.documentsFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    call_ = call;
    range_ = "from " + shownTime(from) + " to " + shownTime(to);
    // The times are in UTC and in the compact form, so fetches of different ranges get different
    // files.
    target_ = QDir(folder).filePath("satnogs-" + call + "-" + fileTime(from) + "-" + fileTime(to) + ".csv");

    net::FetchRequest request{settings.satnogsDbUrl, settings.apiKey, *norad, isoTime(from), isoTime(to)};
    net::FetchTuning tuning;
    tuning.http.caFile = settings.caFile;
    // Runs on the worker thread, so it reads the atomic flag.
    tuning.http.cancelled = [this] { return cancel_.load(); };
    // Each wait is shown: the one the server asks for as it says, any other
    // as a retry of a server that did not answer, counted per page.
    auto retries = std::make_shared<int>(0);
    // These are shared pointers because tuning is copied into the thread: the copied lambdas must
    // still share one counter and one flag.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    tuning.progress = [this, retries](int page, long long frames) {
        *retries = 0;
        emit pageFetched(page, frames);
    };
    tuning.say = [this, asked](const std::string& text) {
        *asked = true;
        emit waitSaid(QString::fromStdString(text));
    };
    tuning.pause = [this, retries, asked](std::chrono::milliseconds wait) {
        // A pause announced by say is shown with the server's text and not counted. exchange
        // consumes the flag, so the next unannounced pause counts as a retry.
        if (!asked->exchange(false)) {
            ++*retries;
            // Adding 500 ms rounds to the nearest second: 1499 ms shows as 1 s and 1500 ms as 2 s.
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::milliseconds(500));
            emit retrying(QString("no answer, trying again in %1 s (%2 of %3)")
                              .arg(seconds.count())
                              .arg(*retries)
                              .arg(net::FetchRetry.retries));
        }
        // False means the wait was cut short. With an injected pause, a Cancel made during it also
        // gives false.
        return parts_.pause ? parts_.pause(wait) && !cancel_ : wait_.waitFor(wait);
    };

    // A range of 0 to 0 makes the bar a busy indicator, since the number of pages is not known.
    progress_ = new QProgressDialog("Fetching the frames of " + call + " from SatNOGS DB\u2026", "Cancel", 0, 0,
                                    parts_.dialogParent);
    progress_->setObjectName("FetchProgress");
    progress_->setWindowTitle("Fetch from SatNOGS DB");
    progress_->setMinimumDuration(0);
    // The dialog stays up until onEnded deletes it.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        cancel_ = true;
        wait_.cancel();
    });
    progress_->show();
    parts_.action->setEnabled(false);

    // The flag and the wait are cleared before the thread starts, since a Cancel of an earlier
    // fetch left them set.
    cancel_ = false;
    wait_.reset();
    // request, tuning and the path bytes are copied into the thread. this must outlive it, which
    // the destructor's join and onEnded's join ensure.
    worker_ = std::thread([this, request, tuning, target = FilePathBytes(target_)] {
        const net::FetchFileResult fetch = net::FetchTelemetryToFile(request, target, tuning);
        // fetchEnded is the worker's last act. An empty reason is what onEnded takes as success.
        emit fetchEnded(FilePathText(fetch.reason()), fetch.fetched.frames);
    });
    return target_;
}

void FetchCommand::onPage(int page, qlonglong frames)
{
    if (progress_)
        progress_->setLabelText(QString("page %1: %2 frames").arg(page).arg(frames));
}

void FetchCommand::onEnded(const QString& error, qlonglong frames)
{
    // running() stays true until this join, so showDialog and start refuse a new fetch until here.
    if (worker_.joinable())
        worker_.join();
    if (progress_)
        progress_->deleteLater();
    parts_.action->setEnabled(true);

    const QString& reason = error;
    if (!reason.isEmpty()) {
        // The exact text "stopped" is replaced by a sentence; any other reason is shown as it is.
        const QString why = reason == "stopped" ? "the fetch was stopped" : reason;
        const QString partial = target_ + ".partial";
        if (frames == 0) {
            // Nothing came: nothing is kept.
            QFile::remove(partial);
            emit message(call_ + ": " + why);
        } else {
            emit message(call_ + ": " + why + "; the " + QString::number(frames) + " frames fetched are kept in " +
                         partial);
        }
        emit finished(reason);
        return;
    }
    if (frames == 0) {
        // An empty export would empty the view: what is shown stays.
        QFile::remove(target_);
        emit message("no frames of " + call_ + " " + range_);
        emit finished("no frames"); // nothing opened, nothing for the archive
        return;
    }
    // For example: "XY: 120 frames fetched -> …/satnogs-XY-….csv".
    openFetched(call_ + ": " + QString::number(frames) + " frames fetched -> " + target_);
    emit finished({});
}

void FetchCommand::openFetched(const QString& summary)
{
    emit message(summary);
    QComboBox* list = parts_.satelliteList;
    if (const int listed = list->findText(call_); listed >= 0)
        list->setCurrentIndex(listed);
    else
        list->setEditText(call_);
    // Connected before openFiles so that this open's finish is caught; single-shot so that later
    // commands do not repeat it.
    connect(
        &parts_.commands, &WindowCommands::commandFinished, this,
        [this, summary] {
            const QString decoded = parts_.messages.newest();
            // If the decode's last word is the export path alone, the summary replaces it; any
            // other text follows the summary.
            if (decoded != summary)
                emit message(decoded == target_ ? summary : summary + "; " + decoded);
        },
        Qt::SingleShotConnection);
    parts_.commands.openFiles({target_});
}

} // namespace mardo
