#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mardo::net {

// A pause that another thread can end at once: the waiting thread sleeps on
// a condition variable, never in slices, and cancel() wakes it. Once
// cancelled, every later wait returns at once until reset().
class CancellableWait {
public:
    // Waits for the duration; false when cancelled before it ran out.
    bool waitFor(std::chrono::milliseconds duration);
    void cancel();
    void reset();
    bool cancelled() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool cancelled_ = false;
};

} // namespace mardo::net
