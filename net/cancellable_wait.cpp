/*
 * Carries out the cancellable pause: cancel() sets the flag under the mutex and then wakes every
 * waiter, and waitFor checks that flag.
 */
#include "cancellable_wait.h"

namespace mardo::net {

bool CancellableWait::waitFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    // The predicate catches a cancel that came before the wait began, and it also absorbs spurious
    // wakeups.
    return !woken_.wait_for(lock, duration, [this] { return cancelled_; });
}

void CancellableWait::cancel()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    woken_.notify_all();
}

void CancellableWait::reset()
{
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool CancellableWait::cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

} // namespace mardo::net
