#include "forwarding.h"

#include "core/wall_clock.h"

#include "send_turn.h"

#include <algorithm>
#include <iterator>

namespace mardo::net {

namespace {

constexpr int AttemptsPerRun = 3;
constexpr std::int64_t StopGraceMs = 2000;

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           1; // never 0, which means "not stopping"
}

// A pause of so many "seconds" of the tuning's length.
std::chrono::milliseconds scaled(std::chrono::seconds pause, std::chrono::milliseconds unit)
{
    return std::chrono::milliseconds(pause.count() * unit.count());
}

} // namespace

std::string FailureText(const SidsSender::Result& result)
{
    return result.noAnswer ? "SatNOGS DB does not answer" : "the server did not take a frame: " + result.why;
}

std::string ForwardStateText(const ForwardState& state)
{
    if (state.failure.empty())
        return ForwardSummary(state.counts);
    std::string text = state.failure + "; " + std::to_string(state.counts.waiting) + " waiting, next try in " +
                       std::to_string(state.nextTry.count()) + " s";
    if (state.counts.notQueued > 0)
        text += ", " + std::to_string(state.counts.notQueued) + " not queued";
    return text;
}

ForwardCounts SendWaitingFrames(Outbox& outbox, const ForwardSettings& settings, const ForwardTuning& tuning)
{
    const auto now = tuning.nowMs ? tuning.nowMs : WallClockMs;
    SidsSender sender(settings, tuning.http);
    SendTurn turn(outbox.folder());
    ForwardCounts counts;
    long long after = 0;
    int failures = 0;
    for (;;) {
        SidsSender::Result result;
        {
            // From taking a frame to noting its answer, no other sender of
            // this outbox takes one.
            const HeldTurn held(turn, tuning.http.cancelled);
            if (!held)
                break;
            const auto frame = outbox.nextWaiting(after);
            if (!frame)
                break;
            result = sender.send(frame->beacon);
            if (result.verdict != Verdict::Retry) {
                after = frame->id;
                try {
                    outbox.settle(frame->id, result.verdict == Verdict::Accepted, now());
                } catch (const std::exception& error) {
                    // Sent, but still waiting in the outbox: sending more
                    // would only send it again later.
                    ++(result.verdict == Verdict::Accepted ? counts.forwarded : counts.refused);
                    if (tuning.say)
                        tuning.say(std::string("cannot note a sent frame, sending stops: ") + error.what());
                    break;
                }
            }
        }
        if (result.verdict == Verdict::Retry) {
            if (tuning.say)
                tuning.say("the server did not take a frame: " + result.why);
            if (++failures >= AttemptsPerRun)
                break;
            const auto pause = scaled(RetryPause(failures, result.retryAfterSeconds), tuning.pauseUnit);
            if (tuning.pause)
                tuning.pause(pause);
            else
                std::this_thread::sleep_for(pause);
            continue;
        }
        failures = 0;
        ++(result.verdict == Verdict::Accepted ? counts.forwarded : counts.refused);
    }
    counts.waiting = outbox.waiting();
    return counts;
}

LiveForwarder::LiveForwarder(const ForwardSettings& settings, const std::string& outboxFolder, ForwardTuning tuning)
    : settings_(settings), tuning_(std::move(tuning)), outbox_(outboxFolder, now(), tuning_.outboxBusyTimeout)
{
    // A transfer under way when forwarding stops may finish for a moment, so
    // that an answer on its way is noted rather than the frame sent again.
    tuning_.http.cancelled = [this] {
        const auto since = cancelSince_.load();
        return since != 0 && SteadyMs() - since > StopGraceMs;
    };
    writer_ = std::thread([this] { writeLoop(); });
    sender_ = std::thread([this] { sendLoop(); });
}

LiveForwarder::~LiveForwarder()
{
    stop();
}

void LiveForwarder::offer(QueuedBeacon beacon)
{
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(beacon));
    }
    offered_.notify_one();
}

ForwardCounts LiveForwarder::counts() const
{
    ForwardCounts counts;
    long long inMemory = 0;
    {
        std::lock_guard lock(mutex_);
        counts.forwarded = forwarded_;
        counts.refused = refused_;
        counts.notQueued = notQueued_;
        inMemory = static_cast<long long>(incoming_.size() + unqueuedCount_);
    }
    // The outbox is counted when no thread is at it: the window asks often,
    // and a write may wait for another program's lock.
    std::unique_lock lock(outboxMutex_, std::try_to_lock);
    if (lock) {
        try {
            lastWaiting_ = outbox_.waiting();
        } catch (const std::exception&) {
            // the count of the last time it could be read
        }
    }
    counts.waiting = lastWaiting_ + inMemory;
    return counts;
}

ForwardState LiveForwarder::state() const
{
    ForwardState state;
    state.counts = counts();
    std::lock_guard lock(mutex_);
    state.failure = failure_;
    state.nextTry = nextTry_;
    return state;
}

void LiveForwarder::lookAtOutbox()
{
    {
        std::lock_guard lock(mutex_);
        ++looks_;
    }
    written_.notify_all();
}

bool LiveForwarder::countWaiting() const
{
    try {
        const long long waiting = outbox_.waiting();
        return lastWaiting_.exchange(waiting) != waiting;
    } catch (const std::exception&) {
        return false; // the count of the last time it could be read
    }
}

void LiveForwarder::changed() const
{
    if (tuning_.changed)
        tuning_.changed();
}

void LiveForwarder::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !writer_.joinable())
            return;
        stopping_ = true;
    }
    cancelSince_ = SteadyMs();
    offered_.notify_all();
    written_.notify_all();
    stopped_.notify_all();
    if (writer_.joinable())
        writer_.join();
    if (sender_.joinable())
        sender_.join();
}

void LiveForwarder::writeLoop()
{
    std::vector<QueuedBeacon> unqueued; // offered, not yet taken by the outbox
    bool failing = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (unqueued.empty())
            offered_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
        std::move(incoming_.begin(), incoming_.end(), std::back_inserter(unqueued));
        incoming_.clear();
        if (unqueued.size() > tuning_.maxUnqueued) { // the oldest go
            const auto excess = unqueued.size() - tuning_.maxUnqueued;
            unqueued.erase(unqueued.begin(), unqueued.begin() + static_cast<std::ptrdiff_t>(excess));
            notQueued_ += static_cast<long long>(excess);
        }
        unqueuedCount_ = unqueued.size();
        if (unqueued.empty())
            return; // stopping, and everything is written
        lock.unlock();
        bool queued = false;
        try {
            std::lock_guard outboxLock(outboxMutex_);
            outbox_.add(unqueued);
            queued = true;
            countWaiting();
        } catch (const std::exception& error) {
            if (!failing)
                say(std::string("cannot queue frames, they wait in memory: ") + error.what());
            failing = true;
        }
        changed(); // queued, or kept in memory
        lock.lock();
        if (queued) {
            if (failing)
                say("the outbox takes frames again");
            failing = false;
            unqueued.clear();
            unqueuedCount_ = 0;
            ++writes_;
            written_.notify_all();
        } else if (stopping_) { // no more tries once stopping: what is left is lost
            notQueued_ += static_cast<long long>(unqueued.size());
            unqueuedCount_ = 0;
            return;
        } else {
            pauseUnlessStopping(lock); // then the next try, one more when the stop comes meanwhile
        }
    }
}

void LiveForwarder::sendLoop()
{
    std::string said;
    for (;;) {
        try {
            sendFrames();
            return;
        } catch (const std::exception& error) {
            const std::string text = std::string("forwarding pauses: ") + error.what();
            if (text != said) // once, not at every attempt
                say(text);
            said = text;
        }
        std::unique_lock lock(mutex_);
        if (!pauseUnlessStopping(lock))
            return;
    }
}

bool LiveForwarder::noteAnswer(long long id, bool accepted)
{
    bool told = false;
    for (;;) {
        try {
            std::lock_guard outboxLock(outboxMutex_);
            outbox_.settle(id, accepted, now());
            countWaiting();
            if (told)
                say("the answer is noted, sending goes on");
            return true;
        } catch (const std::exception& error) {
            if (!told)
                say(std::string("cannot note a sent frame, sending waits until it can: ") + error.what());
            told = true;
        }
        std::unique_lock lock(mutex_);
        if (!pauseUnlessStopping(lock))
            return false;
    }
}

bool LiveForwarder::pauseUnlessStopping(std::unique_lock<std::mutex>& lock)
{
    return !stopped_.wait_for(lock, tuning_.pauseUnit, [this] { return stopping_; });
}

void LiveForwarder::sendFrames()
{
    SidsSender sender(settings_, tuning_.http);
    SendTurn turn(outbox_.folder());
    const auto stopRequested = [this] { return cancelSince_.load() != 0; };
    long long after = 0;
    int failures = 0;
    int attempts = 0; // of the frame tried last
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const long long writesBefore = writes_;
        const long long looksBefore = looks_;
        lock.unlock();
        // From taking a frame to noting its answer, no other sender of this
        // outbox (a file run, another program) takes one.
        if (!turn.take(stopRequested)) {
            lock.lock();
            continue; // stopping
        }
        std::optional<OutboxFrame> frame;
        bool recounted = false;
        {
            std::lock_guard outboxLock(outboxMutex_);
            frame = outbox_.nextWaiting(after);
            if (!frame && after != 0) // past the newest: back to the oldest still waiting
                frame = outbox_.nextWaiting(after = 0);
            recounted = countWaiting(); // others may have queued or sent frames
        }
        if (!frame) {
            turn.give();
            if (recounted)
                changed();
            lock.lock();
            // Frames others queue come with no write of ours: look again now and then.
            written_.wait_for(lock, tuning_.idleLook,
                              [&] { return stopping_ || writes_ != writesBefore || looks_ != looksBefore; });
            continue;
        }
        const SidsSender::Result result = sender.send(frame->beacon);
        if (result.verdict != Verdict::Retry) {
            {
                std::lock_guard counted(mutex_);
                ++(result.verdict == Verdict::Accepted ? forwarded_ : refused_); // sent, noted or not
                failure_.clear();
            }
            // Nothing else goes out before its answer is noted: it would
            // be sent again and again.
            if (!noteAnswer(frame->id, result.verdict == Verdict::Accepted))
                return; // stopping: it waits in the outbox, sent once more next time
        }
        turn.give();
        lock.lock();
        if (result.verdict == Verdict::Retry) {
            if (stopping_)
                break;
            ++failures;
            // A frame that fails again and again must not hold up the others.
            if (++attempts >= AttemptsPerRun) {
                attempts = 0;
                after = frame->id;
            }
            const auto pauseSeconds = RetryPause(failures, result.retryAfterSeconds);
            failure_ = FailureText(result);
            nextTry_ = pauseSeconds;
            lock.unlock();
            say("the server did not take a frame: " + result.why);
            changed();
            lock.lock();
            written_.wait_for(lock, scaled(pauseSeconds, tuning_.pauseUnit), [this] { return stopping_; });
            continue;
        }
        lock.unlock();
        changed();
        lock.lock();
        failures = 0;
        attempts = 0;
        after = frame->id;
    }
}

std::int64_t LiveForwarder::now() const
{
    return tuning_.nowMs ? tuning_.nowMs() : WallClockMs();
}

void LiveForwarder::say(const std::string& text) const
{
    if (tuning_.say)
        tuning_.say(text);
}

} // namespace mardo::net
