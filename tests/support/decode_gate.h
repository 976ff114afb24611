#pragma once

// Holds a decode thread half way: once it has handed over its first records
// it waits after each read until the test lets it go on or stops the run.

#include "app/decode_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mardo::test {

class DecodeGate {
public:
    // For DecodeThread::setReadPause; the gate must outlive the run.
    DecodeThread::ReadPause pause()
    {
        return [this](std::uint64_t recordsHandedOver, const std::atomic<bool>& stopRequested) {
            if (recordsHandedOver == 0)
                return;
            std::unique_lock lock(mutex_);
            held_ = true;
            // A stop is asked for without telling the gate: looked at now and then.
            while (!open_ && !stopRequested.load())
                opened_.wait_for(lock, std::chrono::milliseconds(2));
        };
    }

    // The thread waits at the gate (its first records are handed over).
    bool held()
    {
        const std::lock_guard lock(mutex_);
        return held_;
    }

    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    bool open_ = false;
};

} // namespace mardo::test
