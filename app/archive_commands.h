#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;

namespace mardo {

namespace archive {
struct ArchiveSettings;
}

class FetchCommand;
class FileCommands;
class LiveArchiveTap;
class LiveSession;
class SortedPathList;
struct TelemetryState;

// What the archive works with: its menu item, the inputs of the last run and
// the reader that decoded them, live reception, the fetch whose exports
// join, and the conf.ini that names the archive.
struct ArchiveParts {
    QAction* addToArchive;          // File > "Add to Archive"
    const TelemetryState& state;    // CurrentInputPath
    const SortedPathList& fileList; // List3
    const FileCommands& files;      // the reader of the last run
    LiveSession& live;
    FetchCommand& fetch;
    std::string settingsFile;
    std::string defaultArchive; // when conf.ini names none; empty: the one in the user's data folder
};

// "Add to Archive" (File menu): the input files of the last run (every file
// of the list, or the live recording) join the station's archive, the file
// ARCHIVE_FILE in conf.ini names or else the one in the user's data folder.
// The files are read on a thread of their own; the status line then sums
// them up: "pass.kss: 1,240 frames, 1,180 new -> archive". The frames of
// every live session join it as they arrive ("live HOST:PORT"), and the
// export of every fetch ("SatNOGS DB"), unless conf.ini says ARCHIVE = NO;
// only a failure of those is shown. Ends before the window it
// serves.
class ArchiveCommands : public QObject {
    Q_OBJECT
public:
    ArchiveCommands(ArchiveParts parts, QObject* parent);
    ~ArchiveCommands() override;

    QAction* addToArchive() const { return addToArchive_; }
    // The archive that conf.ini names, or the default one.
    std::string archiveInForce() const;
    bool running() const { return run_.joinable() && !done_; }

signals:
    // For the status line: the sum of a run, or why it failed.
    void message(const QString& text);

private:
    // Files to add: from one source, or each file its own; said when done
    // or only when failed.
    struct Job {
        std::vector<std::string> inputs;
        std::string source;
        bool quiet = false;
    };

    void add();
    void addFetched(const QString& exportPath);
    void liveChanged(bool live);
    void startNext();
    void ended(const QString& said, bool quiet);
    std::string archivePath(const archive::ArchiveSettings& settings) const;

    const TelemetryState& state_;
    const SortedPathList& fileList_;
    const FileCommands& files_;
    LiveSession& session_;
    std::string settingsFile_;
    std::string defaultArchive_;
    QAction* addToArchive_ = nullptr;
    std::unique_ptr<LiveArchiveTap> liveTap_;
    std::deque<Job> waiting_;
    std::thread run_;
    std::atomic<bool> done_{true};
};

} // namespace mardo
