#pragma once

#include "satellite_records_tap.h"

#include "archive/archive_store.h"

#include "core/constellation_overview.h"
#include "core/telemetry_state.h"
#include "sources/input_format.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace mardo {

// A range of the station's archive, read as the KISS log of its frames
// that --from-archive decodes.
struct ArchiveRead {
    std::string file;
    archive::ArchiveRange range;
};

// One file of a run: its path as the file system's bytes, and the reader
// to use (none: the one its name or first bytes show). With archive, the
// frames come from there and path is only the name the input goes by.
struct DecodeJob {
    std::string path;
    std::optional<InputFormat> format;
    std::optional<ArchiveRead> archive{};
};

// What a run needs besides its files.
struct DecodeRunSettings {
    std::vector<std::string> satellites; // whose records are kept, in list order
    int recordLimit = RecordStore::Capacity;
    std::vector<int> overviewChannels;
};

// What a run reports, in the order it happened.
namespace decode_event {
struct FileStarting {
    std::string path;
    InputFormat format;
    bool reading = true;       // false: the file is not read (a folder, of no known kind)
    bool severalFiles = false; // the run reads more than one file
    bool last = false;         // the run's last file
    std::uint64_t size = 0;    // bytes
};
struct Log {
    std::string text;
};
struct ClearLog {};
struct Counter { // the reader's own progress count ("200")
    std::string text;
};
struct Records {
    std::vector<std::vector<TelemetryRecord>> bySatellite;
};
struct Progress {
    int percent = 0;
};
struct FileDone {
    std::vector<SatelliteRecordsTap::Tally> tallies;
};
// The run ends early: a file that is a folder, of no known kind, or that
// could not be read.
struct Failed {
    std::string text;
    bool pathText = false; // text is a file-system path message as it stands
};
struct Stopped {
    int percent = 0;
};
struct Finished {
    std::shared_ptr<ConstellationOverview> overview; // every beacon of the run
    int run = 0;                                     // which run: a new one may have started since
};
} // namespace decode_event

using DecodeEvent =
    std::variant<decode_event::FileStarting, decode_event::Log, decode_event::ClearLog, decode_event::Counter,
                 decode_event::Records, decode_event::Progress, decode_event::FileDone, decode_event::Failed,
                 decode_event::Stopped, decode_event::Finished>;

// Decodes files on a thread of its own with the Qt-free readers: the records
// of every satellite of the list, an overview of all beacons, the decoder
// log and the progress by bytes read. What it finds is handed over in
// batches every few tens of milliseconds (wake, then takeEvents()), so the
// first records can be shown while the rest are read. Nothing its caller
// reads is written by the thread: the records are handed over, never shared.
class DecodeThread {
public:
    // Called on the decoding thread when events wait for takeEvents().
    using Wake = std::function<void()>;

    explicit DecodeThread(Wake wake);
    ~DecodeThread();
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    // A run over jobs; one that is running is stopped first and what it
    // reported is left for takeEvents().
    void start(std::vector<DecodeJob> jobs, DecodeRunSettings settings);
    // Asks the run to stop at its next read; it reports Stopped, then Finished.
    void stop();
    // Stops the run and waits for its thread.
    void stopAndWait();
    // Started, and its Finished not yet taken.
    bool running() const { return running_; }

    // Everything reported since the last call, oldest first.
    std::deque<DecodeEvent> takeEvents();
    // That many records of takeEvents() are in their store now. The thread
    // reads on only while fewer than MostRecordsUnshown wait, so records
    // are not held twice for long.
    void shown(std::size_t records);
    static constexpr std::size_t MostRecordsUnshown = 16384;

    // Runs on the decoding thread after each read of a file, once what was
    // read before it has been handed over (recordsHandedOver records of the
    // run so far); it may hold the thread until stopRequested turns true.
    // For tests that look at a decode half way; taken by the next run.
    using ReadPause = std::function<void(std::uint64_t recordsHandedOver, const std::atomic<bool>& stopRequested)>;
    void setReadPause(ReadPause pause) { readPause_ = std::move(pause); }

private:
    class Run;
    void join();
    void post(std::vector<DecodeEvent> events, std::size_t records);
    // On the thread: until the records handed over are shown, or a stop.
    void waitForRoom();

    Wake wake_;
    ReadPause readPause_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    bool running_ = false; // on the caller's thread
    int runNumber_ = 0;
    std::mutex mutex_;
    std::condition_variable room_;
    std::size_t unshown_ = 0; // records posted and not yet shown
    std::deque<DecodeEvent> events_;
};

} // namespace mardo
