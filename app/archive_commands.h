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

class ArchiveOpenCommand;
class LiveArchiveTap;
class MainWindow;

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
    ArchiveCommands(MainWindow& window, std::string settingsFile);
    ~ArchiveCommands() override;

    QAction* addToArchive() const { return addToArchive_; }
    // File > "Open Archive…", just below it.
    ArchiveOpenCommand& openArchive() const { return *open_; }
    bool running() const { return run_.joinable() && !done_; }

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
    void ended(const QString& status, bool quiet);

    MainWindow& window_;
    std::string settingsFile_;
    QAction* addToArchive_ = nullptr;
    ArchiveOpenCommand* open_ = nullptr;
    std::unique_ptr<LiveArchiveTap> liveTap_;
    std::deque<Job> waiting_;
    std::thread run_;
    std::atomic<bool> done_{true};
};

} // namespace mardo
