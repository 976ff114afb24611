#include "forwarding.h"

#include "core/wall_clock.h"

#include "send_turn.h"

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
                outbox.settle(frame->id, result.verdict == Verdict::Accepted, now());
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
    : settings_(settings), tuning_(std::move(tuning)), outbox_(outboxFolder, now())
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
        inMemory = static_cast<long long>(incoming_.size());
    }
    std::lock_guard lock(outboxMutex_);
    counts.waiting = outbox_.waiting() + inMemory;
    return counts;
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
    if (writer_.joinable())
        writer_.join();
    if (sender_.joinable())
        sender_.join();
}

void LiveForwarder::writeLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        offered_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
        if (incoming_.empty())
            return; // stopping, and everything is written
        std::vector<QueuedBeacon> batch;
        batch.swap(incoming_);
        lock.unlock();
        try {
            std::lock_guard outboxLock(outboxMutex_);
            outbox_.add(batch);
        } catch (const std::exception& error) {
            say(std::string("cannot queue frames: ") + error.what());
        }
        lock.lock();
        ++writes_;
        written_.notify_all();
    }
}

void LiveForwarder::sendLoop()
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
        lock.unlock();
        // From taking a frame to noting its answer, no other sender of this
        // outbox (a file run, another program) takes one.
        if (!turn.take(stopRequested)) {
            lock.lock();
            continue; // stopping
        }
        std::optional<OutboxFrame> frame;
        {
            std::lock_guard outboxLock(outboxMutex_);
            frame = outbox_.nextWaiting(after);
            if (!frame && after != 0) // past the newest: back to the oldest still waiting
                frame = outbox_.nextWaiting(after = 0);
        }
        if (!frame) {
            turn.give();
            lock.lock();
            written_.wait(lock, [&] { return stopping_ || writes_ != writesBefore; });
            continue;
        }
        const SidsSender::Result result = sender.send(frame->beacon);
        if (result.verdict != Verdict::Retry) {
            try {
                std::lock_guard outboxLock(outboxMutex_);
                outbox_.settle(frame->id, result.verdict == Verdict::Accepted, now());
            } catch (const std::exception& error) {
                say(std::string("cannot note a sent frame: ") + error.what());
            }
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
            say("the server did not take a frame: " + result.why);
            const auto pause = scaled(RetryPause(failures, result.retryAfterSeconds), tuning_.pauseUnit);
            written_.wait_for(lock, pause, [this] { return stopping_; });
            continue;
        }
        failures = 0;
        attempts = 0;
        after = frame->id;
        ++(result.verdict == Verdict::Accepted ? forwarded_ : refused_);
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
