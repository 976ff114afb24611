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
class QComboBox;

namespace mardo {

class MessageLog;
class WindowCommands;

// What the fetch works with: its menu item, the satellite list it reads and
// sets, the commands that open the export, and where it reads and writes.
struct FetchParts {
    QAction* action;            // File > "Fetch from SatNOGS DB…"
    QWidget* dialogParent;      // of the dialog and the progress
    QComboBox* satelliteList;   // Combo1: the dialog's first choice, then the fetched satellite
    WindowCommands& commands;   // opens the export
    const MessageLog& messages; // what the decode of the export said last
    QString settingsFile;       // conf.ini with SATNOGS_DB_URL, SATNOGS_API_KEY, NORAD_CALL, CA_FILE
    QString documentsFolder;    // empty: the user's documents folder
    // The wait before the server is asked again, on the fetch's thread; false
    // when it was cut short. Null: the real wait, cut short by Cancel.
    std::function<bool(std::chrono::milliseconds)> pause;
};

// File > "Fetch from SatNOGS DB…": a satellite's frames between two times
// fetched on a worker thread into the documents folder as
// satnogs-CALL-FROM-TO.csv, then opened as "Open SatNOGS CSV" opens a file.
// Pages come back by queued signals to a progress dialog whose Cancel stops
// the fetch; what came before a failure or Cancel stays in the .partial
// file, and the status line says why.
class FetchCommand : public QObject {
    Q_OBJECT
public:
    FetchCommand(FetchParts parts, QObject* parent);
    ~FetchCommand() override; // stops a fetch under way and waits for its thread

    QAction* action() const { return parts_.action; }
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
    // For the status line: why nothing is fetched, what came, or why it stopped.
    void message(const QString& text);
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

    FetchParts parts_;
    QPointer<FetchDialog> dialog_;
    QPointer<QProgressDialog> progress_;
    QString call_;
    QString target_;
    QString range_; // "from … to …"
    std::atomic<bool> cancel_{false};
    net::CancellableWait wait_; // the pause between attempts, cut short by Cancel
    std::thread worker_;
};

} // namespace mardo
