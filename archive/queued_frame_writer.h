#pragma once

#include "core/frame_tap.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace mardo::archive {

// Where a queued writer's frames go, called on its thread only. Throws
// ArchiveError (or anything else) when it cannot take them.
class FrameStore {
public:
    virtual ~FrameStore() = default;
    virtual void frame(const TappedFrame& frame) = 0;
    // What was handed over since the last commit is kept.
    virtual void commit() = 0;
};

// The frames of a live session written on a thread of their own, so that
// whoever receives them never waits for the disk. Frames wait in a bounded
// queue; the thread hands them to the store and commits whenever the queue
// runs dry (what arrived together, in one transaction). The store is opened
// on the thread too. A failure is said once, on the thread, and the frames
// after it are dropped. Nothing that was queued is lost at finish(): the
// queue drains first.
class QueuedFrameWriter {
public:
    using Open = std::function<std::unique_ptr<FrameStore>()>;
    using Failed = std::function<void(const std::string& reason)>;
    // Frames that may wait: a sender that finds the queue full waits for
    // room rather than lose one.
    static constexpr std::size_t DefaultCapacity = 65536;

    QueuedFrameWriter(Open open, Failed failed, std::size_t capacity = DefaultCapacity);
    ~QueuedFrameWriter();
    QueuedFrameWriter(const QueuedFrameWriter&) = delete;
    QueuedFrameWriter& operator=(const QueuedFrameWriter&) = delete;

    // A frame without its KISS type byte, received at arrivalMilliseconds.
    void push(std::string_view bytes, std::uint64_t arrivalMilliseconds);
    // Writes what waits, commits and ends the thread.
    void finish();

private:
    struct Waiting {
        std::string bytes;
        std::uint64_t arrivalMilliseconds = 0;
    };
    void run(const Open& open);
    void fail(const std::string& reason);

    Failed failed_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_; // frames or the finish for the thread
    std::condition_variable room_; // room for a waiting sender
    std::deque<Waiting> queue_;
    bool finishing_ = false;
    bool broken_ = false; // a failure was said: frames are dropped
    std::thread thread_;
};

} // namespace mardo::archive
