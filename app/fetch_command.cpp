#include "fetch_command.h"

#include "file_path_text.h"

#include "fetch_dialog.h"
#include "main_window.h"
#include "settings_location.h"
#include "window_commands.h"

#include "net/forward_settings.h"
#include "net/satnogs_fetch.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>

namespace mardo {

namespace {

QString fileTime(const QDateTime& when)
{
    return when.toUTC().toString("yyyyMMdd'T'HHmmss");
}

std::string isoTime(const QDateTime& when)
{
    return when.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss'Z'").toStdString();
}

} // namespace

FetchCommand::FetchCommand(MainWindow& window) : QObject(&window), window_(window)
{
    action_ = new QAction("Fetch from SatNOGS DB\u2026", &window);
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
    connect(
        this, &FetchCommand::waitSaid, this,
        [this](const QString& text) {
            if (progress_)
                progress_->setLabelText(text);
        },
        Qt::QueuedConnection);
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
        const QString missing = norad ? "SATNOGS_API_KEY" : "NORAD_" + call;
        window_.showStatus("cannot fetch: no " + missing + " in conf.ini");
        emit finished("no " + missing);
        return {};
    }

    QString folder = documents_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    call_ = call;
    target_ = QDir(folder).filePath("satnogs-" + call + "-" + fileTime(from) + "-" + fileTime(to) + ".csv");

    net::FetchRequest request{settings.satnogsDbUrl, settings.apiKey, *norad, isoTime(from), isoTime(to)};
    net::FetchTuning tuning;
    tuning.http.caFile = settings.caFile;
    tuning.http.cancelled = [this] { return cancel_.load(); };
    tuning.pause = [this](std::chrono::milliseconds wait) { return wait_.waitFor(wait); };
    tuning.progress = [this](int page, long long frames) { emit pageFetched(page, frames); };
    tuning.say = [this](const std::string& text) { emit waitSaid(QString::fromStdString(text)); };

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
        window_.showStatus(call_ + ": " + (reason == "stopped" ? "the fetch was stopped" : reason) + "; the " +
                           QString::number(frames) + " frames fetched are kept in " + target_ + ".partial");
        emit finished(reason);
        return;
    }
    window_.showStatus(call_ + ": " + QString::number(frames) + " frames fetched -> " + target_);
    window_.commands().openFiles({target_});
    emit finished({});
}

} // namespace mardo
