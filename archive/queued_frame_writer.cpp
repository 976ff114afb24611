/*
 * Frames pass from senders to one worker thread through a bounded deque under mutex_. push()
 * copies a frame in, waiting on room_ while the queue is full. The worker, started in the
 * constructor, opens the store, takes the whole queue, writes and commits it, then waits on wake_
 * again. finish() sets finishing_, wakes both sides and joins; the worker returns only once the
 * queue is empty. fail() sets broken_, clears the queue and frees waiting senders, so every later
 * push returns at once.
 */
#include "queued_frame_writer.h"

#include <exception>
#include <utility>
#include <vector>

namespace mardo::archive {

QueuedFrameWriter::QueuedFrameWriter(Open open, Failed failed, std::size_t capacity)
    : failed_(std::move(failed)), capacity_(capacity > 0 ? capacity : 1)
{
    thread_ = std::thread([this, open = std::move(open)] { run(open); });
}

QueuedFrameWriter::~QueuedFrameWriter()
{
    finish();
}

void QueuedFrameWriter::push(std::string_view bytes, std::uint64_t arrivalMilliseconds)
{
    std::unique_lock lock(mutex_);
    // Frames pushed after finish() or after a failure are dropped here without waiting.
    room_.wait(lock, [&] { return queue_.size() < capacity_ || broken_ || finishing_; });
    if (broken_ || finishing_)
        return;
    queue_.push_back({std::string(bytes), arrivalMilliseconds});
    lock.unlock();
    wake_.notify_one();
}

void QueuedFrameWriter::finish()
{
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    room_.notify_all();
    // The joinable check lets the destructor call finish() again after an explicit call.
    if (thread_.joinable())
        thread_.join();
}

void QueuedFrameWriter::fail(const std::string& reason)
{
    {
        const std::lock_guard lock(mutex_);
        broken_ = true;
        queue_.clear();
    }
    room_.notify_all();
    // The callback runs outside the lock, on the worker thread.
    if (failed_)
        failed_(reason);
}

void QueuedFrameWriter::run(const Open& open)
{
    std::unique_ptr<FrameStore> store;
    try {
        store = open();
    } catch (const std::exception& error) {
        fail(error.what());
        return;
    }
    std::vector<Waiting> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || finishing_; });
            if (queue_.empty())
                return; // finishing, all written
            // Everything queued is moved out in one step, so a single commit covers what arrived
            // together, and senders get room before the disk is touched.
            taken.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
            queue_.clear();
        }
        room_.notify_all();
        try {
            for (const Waiting& waiting : taken) {
                TappedFrame frame;
                frame.bytes = {reinterpret_cast<const std::uint8_t*>(waiting.bytes.data()), waiting.bytes.size()};
                // The arrival time is given to the store as a binary stamp.
                frame.time = BeaconTime::ofMilliseconds(waiting.arrivalMilliseconds);
                frame.hasTime = true;
                store->frame(frame);
            }
            store->commit();
        } catch (const std::exception& error) {
            fail(error.what());
            return;
        }
    }
}

} // namespace mardo::archive
