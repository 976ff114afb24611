#include "decode_thread.h"

#include "archive/archive_log_source.h"
#include "core/decoder_host.h"
#include "core/file_error.h"
#include "sources/input_file.h"
#include "sources/read_input.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

namespace mardo {

namespace {

using Clock = std::chrono::steady_clock;
// How often records and log lines are handed over while a file is read.
constexpr auto HandOverEvery = std::chrono::milliseconds(30);
// About the bytes of a beacon in a KISS log, with its time stamp.
constexpr std::uint64_t ArchiveFrameBytes = 150;

// Thrown out of a read when the run is asked to stop.
struct RunStopped {};

// The format of a file whose reader was not chosen. A file that cannot be
// opened goes to the KISS reader, whose failure names the reason as for any
// input; nothing when the file is readable but neither kind.
std::optional<InputFormat> formatOf(const std::string& path)
{
    if (const auto format = FormatOfFile(path))
        return format;
    if (!std::ifstream(path, std::ios::binary).is_open())
        return InputFormat::Kiss;
    return std::nullopt;
}

// Every beacon to both taps.
class BothTaps : public BeaconTap {
public:
    BothTaps(BeaconTap& first, BeaconTap& second) : first_(first), second_(second) {}
    void beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time) override
    {
        first_.beacon(frame, layout112, time);
        second_.beacon(frame, layout112, time);
    }

private:
    BeaconTap& first_;
    BeaconTap& second_;
};

} // namespace

// One run on the worker thread: the readers' host, the records' tap, and
// the source that counts the bytes read and stops the run when asked.
class DecodeThread::Run : public DecoderHost {
public:
    Run(DecodeThread& worker, DecodeRunSettings settings, ReadPause pause, int number)
        : worker_(worker), pause_(std::move(pause)), number_(number), tap_(settings.satellites, settings.recordLimit),
          overview_(std::make_shared<ConstellationOverview>(settings.satellites, settings.overviewChannels)),
          both_(tap_, *overview_)
    {
        state_.allBeacons = &both_;
    }

    void run(const std::vector<DecodeJob>& jobs)
    {
        several_ = jobs.size() > 1;
        try {
            for (std::size_t i = 0; i < jobs.size(); ++i)
                if (!decode(jobs[i], i + 1 == jobs.size()))
                    break;
        } catch (const std::exception& error) { // out of memory, say: the run ends, the window goes on
            keepRecords();
            events_.emplace_back(decode_event::Failed{error.what(), false});
        }
        events_.emplace_back(decode_event::Finished{overview_, number_});
        handOver();
    }

    // DecoderHost
    std::string satelliteText() const override { return std::string(NoCallSign); }
    void appendLog(std::string_view text) override { log_.append(text); }
    void clearLog() override
    {
        log_.clear();
        events_.emplace_back(decode_event::ClearLog{});
    }
    void showProgress(std::string_view text) override
    {
        keepLog();
        events_.emplace_back(decode_event::Counter{std::string(text)});
    }
    void refreshView() override
    {
        keepRecords();
        events_.emplace_back(decode_event::FileDone{tap_.tallies()});
    }

private:
    // Counts what the reader reads of the file and is where the run looks
    // at the clock and at a request to stop.
    class WatchedSource : public ByteSource {
    public:
        WatchedSource(ByteSource& source, Run& run) : source_(source), run_(run) {}
        std::size_t read(char* buffer, std::size_t size) override { return seen(source_.read(buffer, size)); }
        void rewind() override { source_.rewind(); }
        std::uint64_t size() override { return source_.size(); }
        std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
        {
            return seen(source_.readAt(offset, buffer, size));
        }
        void willRead(std::uint64_t offset, std::size_t size) override { source_.willRead(offset, size); }

    private:
        std::size_t seen(std::size_t got)
        {
            run_.bytesRead(got);
            return got;
        }
        ByteSource& source_;
        Run& run_;
    };

    // The same for an archive's range, counted in frames: its bytes are
    // made as they are read, their number not known ahead.
    class WatchedArchive : public ByteSource {
    public:
        WatchedArchive(archive::ArchiveLogSource& source, Run& run) : source_(source), run_(run) {}
        std::size_t read(char* buffer, std::size_t size) override { return seen(source_.read(buffer, size)); }
        void rewind() override
        {
            source_.rewind();
            frames_ = 0;
        }
        std::uint64_t size() override { return source_.size(); }
        std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
        {
            return seen(source_.readAt(offset, buffer, size));
        }

    private:
        std::size_t seen(std::size_t got)
        {
            const long long frames = source_.frames();
            run_.bytesRead(static_cast<std::uint64_t>(frames >= frames_ ? frames - frames_ : frames));
            frames_ = frames;
            return got;
        }
        archive::ArchiveLogSource& source_;
        Run& run_;
        long long frames_ = 0;
    };

    // The frames of an archive's range through the KISS reader, as
    // --from-archive decodes them; progress by frames, twice over as the
    // reader reads it twice.
    bool decodeArchive(const DecodeJob& job, bool last)
    {
        const ArchiveRead& read = *job.archive;
        return reading(job, [&] {
            archive::Archive store(read.file, archive::Archive::Access::ReadOnly);
            const auto frames = static_cast<std::uint64_t>(store.facts(read.range).frames);
            begin(job, InputFormat::Kiss, last, frames * ArchiveFrameBytes);
            archive::ArchiveLogSource log(store, read.range);
            total_ = frames * 2;
            read_ = 0;
            WatchedArchive source(log, *this);
            ReadInput(InputFormat::Kiss, source, read.file, state_, *this);
        });
    }

    void begin(const DecodeJob& job, InputFormat format, bool last, std::uint64_t size)
    {
        events_.emplace_back(decode_event::FileStarting{job.path, format, true, several_, last, size});
        tap_.beginFile();
        percent_ = 0;
        anyRecordsShown_ = false;
        handOver();
    }

    // Runs read, ending the run's reading on a stop or a failure.
    template <class Read> bool reading(const DecodeJob& job, Read read)
    {
        try {
            read();
            return true;
        } catch (const RunStopped&) {
            keepRecords();
            events_.emplace_back(decode_event::FileDone{tap_.tallies()});
            events_.emplace_back(decode_event::Stopped{percent_});
        } catch (const FileError& error) {
            keepRecords();
            events_.emplace_back(decode_event::Failed{error.what(), true});
        } catch (const archive::ArchiveError& error) { // names the archive and why
            keepRecords();
            events_.emplace_back(decode_event::Failed{error.what(), false});
        } catch (const std::exception& error) {
            keepRecords();
            events_.emplace_back(decode_event::Failed{"could not read " + job.path + ": " + error.what(), false});
        }
        return false;
    }

    bool decode(const DecodeJob& job, bool last)
    {
        if (job.archive)
            return decodeArchive(job, last);
        if (!job.format && std::filesystem::is_directory(job.path)) {
            events_.emplace_back(decode_event::FileStarting{job.path, InputFormat::Kiss, false, several_, last});
            events_.emplace_back(decode_event::Failed{job.path + " is a folder", true});
            return false;
        }
        const std::optional<InputFormat> format = job.format ? job.format : formatOf(job.path);
        if (!format) {
            events_.emplace_back(decode_event::FileStarting{job.path, InputFormat::Kiss, false, several_, last});
            events_.emplace_back(
                decode_event::Failed{"could not read " + job.path + ": neither a KISS log nor a SatNOGS export", true});
            return false;
        }
        // A regular file is opened here, to watch its reading; anything else
        // is left to the reader, which fails on it as it always does.
        std::unique_ptr<InputFile> file;
        std::error_code error;
        const std::uint64_t size = std::filesystem::file_size(job.path, error);
        if (!error && std::filesystem::is_regular_file(job.path, error)) {
            try {
                file = std::make_unique<InputFile>(job.path);
            } catch (const FileError&) {
            }
        }
        begin(job, *format, last, file ? size : 0);
        return reading(job, [&] {
            if (file) {
                total_ = size * 2; // the readers count first, then decode
                read_ = 0;
                WatchedSource source(*file, *this);
                ReadInput(*format, source, job.path, state_, *this);
            } else {
                total_ = 0;
                ReadInput(*format, job.path, state_, *this);
            }
        });
    }

    void bytesRead(std::size_t bytes)
    {
        if (worker_.stopRequested_.load(std::memory_order_relaxed))
            throw RunStopped{};
        read_ += bytes;
        if (total_ > 0) {
            const int percent = static_cast<int>(std::min<std::uint64_t>(99, read_ * 100 / total_));
            if (percent != percent_) {
                percent_ = percent;
                keepLog();
                events_.emplace_back(decode_event::Progress{percent});
            }
        }
        // The first records as soon as there are any, the rest now and then.
        const auto now = Clock::now();
        if (now - lastHandOver_ >= HandOverEvery || (!anyRecordsShown_ && tap_.waitingRecords() > 0)) {
            handOver();
            worker_.waitForRoom();
        }
        if (pause_) {
            pause_(recordsHandedOver_, worker_.stopRequested_);
            if (worker_.stopRequested_.load(std::memory_order_relaxed))
                throw RunStopped{};
        }
    }

    void keepLog()
    {
        if (!log_.empty())
            events_.emplace_back(decode_event::Log{std::exchange(log_, {})});
    }

    void keepRecords()
    {
        keepLog();
        if (tap_.waitingRecords() > 0) {
            anyRecordsShown_ = true;
            recordsHandedOver_ += tap_.waitingRecords();
            recordsKept_ += tap_.waitingRecords();
            events_.emplace_back(decode_event::Records{tap_.takeBatches()});
        }
    }

    void handOver()
    {
        keepRecords();
        lastHandOver_ = Clock::now();
        if (events_.empty())
            return;
        worker_.post(std::exchange(events_, {}), std::exchange(recordsKept_, 0));
    }

    DecodeThread& worker_;
    ReadPause pause_;
    int number_;
    TelemetryState state_; // the readers' own: they keep no record in it
    SatelliteRecordsTap tap_;
    std::shared_ptr<ConstellationOverview> overview_;
    BothTaps both_;
    std::vector<DecodeEvent> events_;
    std::string log_;
    std::uint64_t read_ = 0;
    std::uint64_t total_ = 0;
    int percent_ = 0;
    bool anyRecordsShown_ = false;
    bool several_ = false;
    std::uint64_t recordsHandedOver_ = 0;
    std::size_t recordsKept_ = 0; // in events_
    Clock::time_point lastHandOver_ = Clock::now();
};

DecodeThread::DecodeThread(Wake wake) : wake_(std::move(wake)) {}

DecodeThread::~DecodeThread()
{
    stopAndWait();
}

void DecodeThread::start(std::vector<DecodeJob> jobs, DecodeRunSettings settings)
{
    stopAndWait();
    stopRequested_ = false;
    unshown_ = 0;
    running_ = true;
    const int number = ++runNumber_;
    thread_ = std::thread(
        [this, jobs = std::move(jobs), settings = std::move(settings), pause = readPause_, number]() mutable {
            Run run(*this, std::move(settings), std::move(pause), number);
            run.run(jobs);
        });
}

void DecodeThread::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    room_.notify_all();
}

void DecodeThread::shown(std::size_t records)
{
    {
        const std::lock_guard lock(mutex_);
        unshown_ -= std::min(unshown_, records);
    }
    room_.notify_all();
}

void DecodeThread::waitForRoom()
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return unshown_ < MostRecordsUnshown || stopRequested_.load(); });
}

void DecodeThread::stopAndWait()
{
    stop();
    join();
}

void DecodeThread::join()
{
    if (thread_.joinable())
        thread_.join();
}

void DecodeThread::post(std::vector<DecodeEvent> events, std::size_t records)
{
    {
        const std::lock_guard lock(mutex_);
        unshown_ += records;
        for (DecodeEvent& event : events)
            events_.push_back(std::move(event));
    }
    wake_();
}

std::deque<DecodeEvent> DecodeThread::takeEvents()
{
    std::deque<DecodeEvent> taken;
    {
        const std::lock_guard lock(mutex_);
        std::swap(taken, events_);
    }
    for (const DecodeEvent& event : taken)
        if (const auto* finished = std::get_if<decode_event::Finished>(&event); finished && finished->run == runNumber_)
            running_ = false;
    if (!running_)
        join();
    return taken;
}

} // namespace mardo
