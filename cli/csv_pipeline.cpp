/*
 * Turns records into CSV text on a writing thread. add() copies each record into a Line of the
 * filling batch, and hand() queues a full batch under the mutex. run() takes queued batches,
 * builds their text in one buffer, writes it about every mebibyte, and returns the emptied batches
 * to spare_ for reuse. finish() must come last for a complete output: it hands the partial batch,
 * closes, joins and rethrows a write failure. The destructor instead drops what is still queued.
 */
#include "csv_pipeline.h"

#include "export/csv_export.h"

#include <algorithm>
#include <utility>

namespace mardo::cli {

namespace {
constexpr std::size_t BatchSize = 4096; // records handed over at once
constexpr std::size_t MaxQueued = 2;    // filled batches waiting: the memory stays small
constexpr std::size_t FlushSize = std::size_t{1} << 20;
} // namespace

CsvPipeline::CsvPipeline(Write write, char decimalSeparator)
    : write_(std::move(write)), decimalSeparator_(decimalSeparator)
{
    // Reserving the whole batch up front means emplace_back in add() never reallocates while it
    // fills.
    filling_.reserve(BatchSize);
    thread_ = std::thread([this] { run(); });
}

CsvPipeline::~CsvPipeline()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        // Dropping the queue lets run() see it empty with closing_ set and stop at once; text it
        // already built is still written.
        queued_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void CsvPipeline::add(const TelemetryRecord& record)
{
    Line& line = filling_.emplace_back();
    const std::string_view time = record.RxTime;
    // A time of up to 19 characters is kept inline; a 20-character one goes to longTime.
    if (time.size() <= line.time.size()) {
        std::copy(time.begin(), time.end(), line.time.begin());
        line.timeLength = static_cast<std::uint8_t>(time.size());
    } else {
        line.longTime = time;
    }
    line.values = record.Values;
    if (filling_.size() == BatchSize)
        hand();
}

void CsvPipeline::hand()
{
    std::unique_lock lock(mutex_);
    // With MaxQueued (2) batches waiting, the decoding thread blocks until the writer takes one,
    // but a failure wakes it to rethrow instead.
    changed_.wait(lock, [this] { return queued_.size() < MaxQueued || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    queued_.push_back(std::move(filling_));
    // A spare batch keeps its capacity, so no new allocation is needed.
    if (spare_.empty()) {
        filling_ = Batch();
        filling_.reserve(BatchSize);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void CsvPipeline::finish()
{
    if (!filling_.empty())
        hand();
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // After join the writing thread has stopped, so failure_ holds whatever it stored.
    if (failure_)
        std::rethrow_exception(failure_);
}

void CsvPipeline::run()
{
    std::string text;
    text.reserve(FlushSize + 4096);
    bool failed = false;
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
            if (queued_.empty())
                break; // closing, everything written
            batch = std::move(queued_.front());
            queued_.pop_front();
        }
        // Taking a batch frees a queue place that hand() may be waiting for.
        changed_.notify_all();

        // After a failure the batches are only taken, so that add() never waits for ever.
        if (!failed) {
            try {
                for (const Line& line : batch) {
                    const std::string_view time =
                        line.longTime.empty() ? std::string_view(line.time.data(), line.timeLength) : line.longTime;
                    AppendCsvLine(text, time, line.values, decimalSeparator_);
                    // The buffer reserves 4096 bytes beyond FlushSize so that the line which
                    // crosses it fits.
                    if (text.size() >= FlushSize) {
                        write_(text);
                        text.clear();
                    }
                }
            } catch (...) {
                failed = true;
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
        }
        // clear() keeps the batch's capacity for when it is filled again.
        batch.clear();
        {
            const std::lock_guard lock(mutex_);
            spare_.push_back(std::move(batch));
        }
        changed_.notify_all();
    }
    // The text of the last lines, below FlushSize, is written once the queue is empty.
    if (!failed && !text.empty()) {
        try {
            write_(text);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
    }
}

} // namespace mardo::cli
