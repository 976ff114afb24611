#include "fetch_command.h"

#include "file_path_text.h"

#include "fetch_dialog.h"
#include "main_window.h"
#include "settings_location.h"
#include "window_commands.h"

#include "view/record_line.h"

#include "net/forward_settings.h"
#include "net/retry_policy.h"
#include "net/satnogs_fetch.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

namespace mardo {

namespace {

QString fileTime(const QDateTime& when)
{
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

FetchCommand::FetchCommand(MainWindow& window) : QObject(&window), window_(window)
{
    action_ = new QAction("&Fetch from SatNOGS DB\u2026", &window);
    action_->setObjectName("MnuFetchSatnogs");
    // In the File menu, after "Open SatNOGS CSV".
    if (QMenu* file = window.findChild<QMenu*>("MnuFile")) {
        const QList<QAction*> items = file->actions();
        const auto after = items.indexOf(window.actions().MnuOpenServerlog);
        file->insertAction(after >= 0 && after + 1 < items.size() ? items[after + 1] : nullptr, action_);
    }
    connect(action_, &QAction::triggered, this, &FetchCommand::showDialog);
    connect(this, &FetchCommand::pageFetched, this, &FetchCommand::onPage, Qt::QueuedConnection);
    connect(this, &FetchCommand::fetchEnded, this, &FetchCommand::onEnded, Qt::QueuedConnection);
    const auto showWait = [this](const QString& text) {
        if (progress_)
            progress_->setLabelText(text);
    };
    connect(this, &FetchCommand::waitSaid, this, showWait, Qt::QueuedConnection);
    connect(this, &FetchCommand::retrying, this, showWait, Qt::QueuedConnection);
}

FetchCommand::~FetchCommand()
{
    cancel_ = true;
    wait_.cancel();
    if (worker_.joinable())
        worker_.join();
}

void FetchCommand::showDialog()
{
    if (running() || dialog_)
        return;
    dialog_ = new FetchDialog(QString::fromStdString(window_.satelliteText()), &window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this] { start(dialog_->satellite(), dialog_->from(), dialog_->to()); });
    dialog_->open();
}

QString FetchCommand::start(const QString& call, const QDateTime& from, const QDateTime& to)
{
    if (running())
        return {};
    const std::string settingsFile = FilePathBytes(
        settingsFile_.isEmpty() ? SettingsFilePath(QCoreApplication::applicationDirPath()) : settingsFile_);
    const net::ForwardSettings settings = net::ReadForwardSettings(settingsFile);
    const auto norad = settings.noradOf(call.toStdString());
    if (!norad || settings.apiKey.empty()) {
        QStringList keys;
        if (!norad)
            keys << "NORAD_" + call;
        if (settings.apiKey.empty())
            keys << "SATNOGS_API_KEY";
        const QString missing = keys.join(", ");
        window_.showStatus("cannot fetch: no " + missing + " in " + FilePathText(settingsFile));
        emit finished("no " + missing);
        return {};
    }

    QString folder = documents_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    call_ = call;
    range_ = "from " + shownTime(from) + " to " + shownTime(to);
    target_ = QDir(folder).filePath("satnogs-" + call + "-" + fileTime(from) + "-" + fileTime(to) + ".csv");

    net::FetchRequest request{settings.satnogsDbUrl, settings.apiKey, *norad, isoTime(from), isoTime(to)};
    net::FetchTuning tuning;
    tuning.http.caFile = settings.caFile;
    tuning.http.cancelled = [this] { return cancel_.load(); };
    // Each wait is shown: the one the server asks for as it says, any other
    // as a retry of a server that did not answer, counted per page.
    auto retries = std::make_shared<int>(0);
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
        if (!asked->exchange(false)) {
            ++*retries;
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::milliseconds(500));
            emit retrying(QString("no answer, trying again in %1 s (%2 of %3)")
                              .arg(seconds.count())
                              .arg(*retries)
                              .arg(net::FetchRetry.retries));
        }
        return pause_ ? pause_(wait) && !cancel_ : wait_.waitFor(wait);
    };

    progress_ =
        new QProgressDialog("Fetching the frames of " + call + " from SatNOGS DB\u2026", "Cancel", 0, 0, &window_);
    progress_->setObjectName("FetchProgress");
    progress_->setWindowTitle("Fetch from SatNOGS DB");
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        cancel_ = true;
        wait_.cancel();
    });
    progress_->show();
    action_->setEnabled(false);

    cancel_ = false;
    wait_.reset();
    worker_ = std::thread([this, request, tuning, target = FilePathBytes(target_)] {
        const net::FetchFileResult fetch = net::FetchTelemetryToFile(request, target, tuning);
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
    if (worker_.joinable())
        worker_.join();
    if (progress_)
        progress_->deleteLater();
    action_->setEnabled(true);

    const QString& reason = error;
    if (!reason.isEmpty()) {
        const QString why = reason == "stopped" ? "the fetch was stopped" : reason;
        const QString partial = target_ + ".partial";
        if (frames == 0) {
            // Nothing came: nothing is kept.
            QFile::remove(partial);
            window_.showStatus(call_ + ": " + why);
        } else {
            window_.showStatus(call_ + ": " + why + "; the " + QString::number(frames) +
                               " frames fetched are kept in " + partial);
        }
        emit finished(reason);
        return;
    }
    if (frames == 0) {
        // An empty export would empty the view: what is shown stays.
        QFile::remove(target_);
        window_.showStatus("no frames of " + call_ + " " + range_);
        emit finished({});
        return;
    }
    openFetched(call_ + ": " + QString::number(frames) + " frames fetched -> " + target_);
    emit finished({});
}

void FetchCommand::openFetched(const QString& summary)
{
    window_.showStatus(summary);
    QComboBox* list = window_.recordLine()->satelliteList();
    if (const int listed = list->findText(call_); listed >= 0)
        list->setCurrentIndex(listed);
    else
        list->setEditText(call_);
    connect(
        &window_.commands(), &WindowCommands::commandFinished, this,
        [this, summary] {
            const QString decoded = window_.messages().newest();
            if (decoded != summary)
                window_.showStatus(decoded == target_ ? summary : summary + "; " + decoded);
        },
        Qt::SingleShotConnection);
    window_.commands().openFiles({target_});
}

} // namespace mardo
