#pragma once

#include "fetch_dialog.h"

#include "net/cancellable_wait.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QAction;

namespace mardo {

class MainWindow;

// File > "Fetch from SatNOGS DB…": a satellite's frames between two times
// fetched on a worker thread into the documents folder as
// satnogs-CALL-FROM-TO.csv, then opened as "Open SatNOGS CSV" opens a file.
// Pages come back by queued signals to a progress dialog whose Cancel stops
// the fetch; what came before a failure or Cancel stays in the .partial
// file, and the status line says why.
class FetchCommand : public QObject {
    Q_OBJECT
public:
    explicit FetchCommand(MainWindow& window);
    ~FetchCommand() override; // stops a fetch under way and waits for its thread

    // conf.ini with SATNOGS_DB_URL, SATNOGS_API_KEY, NORAD_CALL, CA_FILE;
    // default: the one the window reads.
    void setSettingsFile(const QString& path) { settingsFile_ = path; }
    // Where the exports go; default: the user's documents folder.
    void setDocumentsFolder(const QString& folder) { documents_ = folder; }
    // The wait before the server is asked again, on the fetch's thread; false
    // when it was cut short. Default: the real wait, cut short by Cancel.
    void setPause(std::function<bool(std::chrono::milliseconds)> pause) { pause_ = std::move(pause); }

    QAction* action() const { return action_; }
    FetchDialog* dialog() const { return dialog_; }
    QProgressDialog* progress() const { return progress_; }
    bool running() const { return worker_.joinable(); }

    // The menu command: the dialog, open without blocking.
    void showDialog();
    // The fetch itself; the file name of the export it will write.
    QString start(const QString& call, const QDateTime& from, const QDateTime& to);

    // The export of the last fetch.
    const QString& exportPath() const { return target_; }

signals:
    // The fetch is over: empty when the export was opened, else the reason.
    void finished(const QString& error);

    // From the worker thread (queued to this object's thread).
    void pageFetched(int page, qlonglong frames);
    void waitSaid(const QString& text); // "SatNOGS DB asks to wait 60 s"
    void fetchEnded(const QString& error, qlonglong frames);
    void retrying(const QString& text);

private:
    void onPage(int page, qlonglong frames);
    void onEnded(const QString& error, qlonglong frames);
    // The fetched satellite in the list, and the export opened for it; its
    // summary stays on the status line before what the decode says.
    void openFetched(const QString& summary);

    MainWindow& window_;
    QAction* action_;
    QPointer<FetchDialog> dialog_;
    QPointer<QProgressDialog> progress_;
    QString settingsFile_;
    QString documents_;
    QString call_;
    QString target_;
    QString range_; // "from … to …"
    std::function<bool(std::chrono::milliseconds)> pause_;
    std::atomic<bool> cancel_{false};
    net::CancellableWait wait_; // the pause between attempts, cut short by Cancel
    std::thread worker_;
};

} // namespace mardo
