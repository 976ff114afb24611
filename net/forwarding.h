#pragma once

#include "forward_settings.h"
#include "http_client.h"
#include "outbox.h"
#include "sids_sender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mardo::net {

// What tests change: the length of the pauses' "second", and the clock.
struct ForwardTuning {
    HttpSettings http;
    std::chrono::milliseconds pauseUnit{1000};
    std::function<std::int64_t()> nowMs;         // default: the system clock
    std::function<void(const std::string&)> say; // diagnostics; may be empty
    // Waits out a pause between attempts of a run from files; default: sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
    // How long a write waits for another program's lock on the outbox.
    std::chrono::milliseconds outboxBusyTimeout{10000};
    // Live beacons kept in memory while the outbox does not take them.
    std::size_t maxUnqueued = 100000;
    // How often an idle live sender looks for frames that others queued
    // (a file run, another program).
    std::chrono::milliseconds idleLook{10000};
    // Live forwarding's counts or state changed; called on its threads, with
    // none of its locks held. May be empty.
    std::function<void()> changed;
};

// What live forwarding is at: its counts and, while the server takes no
// frame, why and the pause before the next try.
struct ForwardState {
    ForwardCounts counts;
    std::string failure; // empty while frames go out
    std::chrono::seconds nextTry{0};
};

// Why a frame did not go out: "SatNOGS DB does not answer" when nothing came
// back, else as the sending says it.
std::string FailureText(const SidsSender::Result& result);
// "forwarded 5, 0 waiting, 0 refused by the server", or while failing
// "SatNOGS DB does not answer; 4 waiting, next try in 8 s".
std::string ForwardStateText(const ForwardState& state);

// Sends what the outbox holds, oldest first, until every frame is accepted
// or refused, or one has failed three attempts in a row: the server is then
// taken as unavailable and the rest waits for the next run.
ForwardCounts SendWaitingFrames(Outbox& outbox, const ForwardSettings& settings, const ForwardTuning& tuning);

// Forwarding beside live reception. offer() only hands the beacon over: one
// thread writes beacons into the outbox (synced) as they come, another sends
// what waits, with pauses after failures, so that neither a slow disk nor a
// slow server holds up decoding. Frames that wait at the start (an earlier
// run) are sent too.
//
// Beacons the outbox does not take (a full disk, another program holding its
// lock) stay in memory and are queued when it takes them again; past
// maxUnqueued the oldest are dropped and counted as not queued, as are those
// still in memory at stop(). A sent frame whose answer cannot be noted holds
// up sending until it can. No fault of the threads ends the program: it is
// said, and the thread tries again after a pause.
class LiveForwarder {
public:
    LiveForwarder(const ForwardSettings& settings, const std::string& outboxFolder, ForwardTuning tuning);
    ~LiveForwarder(); // stop()
    LiveForwarder(const LiveForwarder&) = delete;
    LiveForwarder& operator=(const LiveForwarder&) = delete;

    void offer(QueuedBeacon beacon);
    ForwardCounts counts() const;
    ForwardState state() const;
    // Others queued frames (a file run): an idle sender looks at once.
    void lookAtOutbox();
    // Writes what was offered, ends the transfer under way (the frame stays
    // waiting), and joins the threads.
    void stop();

private:
    void writeLoop();
    void sendLoop();
    void sendFrames();
    // Notes the answer of a sent frame, again after each pause until it can; false when stopping first.
    bool noteAnswer(long long id, bool accepted);
    // One pause of the tuning's "second"; false when stopping.
    bool pauseUnlessStopping(std::unique_lock<std::mutex>& lock);
    // Counts what waits in the outbox; the caller holds outboxMutex_. True when it changed.
    bool countWaiting() const;
    void changed() const;
    std::int64_t now() const;
    void say(const std::string& text) const;

    const ForwardSettings& settings_;
    ForwardTuning tuning_;
    Outbox outbox_;
    mutable std::mutex outboxMutex_; // one call at a time on the database

    mutable std::mutex mutex_; // what follows
    std::condition_variable offered_;
    std::condition_variable written_;
    std::condition_variable stopped_; // pauses end at stop()
    std::vector<QueuedBeacon> incoming_;
    std::deque<QueuedBeacon> unqueued_; // offered, not taken by the outbox yet (the writer's)
    std::size_t unqueuedCount_ = 0;     // its size, for counts()
    long long notQueued_ = 0;
    mutable std::atomic<long long> lastWaiting_{0}; // in the outbox when it was last counted
    bool stopping_ = false;
    long long writes_ = 0; // batches written, so that the sender misses none
    long long looks_ = 0;  // lookAtOutbox() calls
    std::string failure_;  // of the last attempt, while the server takes nothing
    std::chrono::seconds nextTry_{0};
    long long forwarded_ = 0;
    long long refused_ = 0;
    std::atomic<std::int64_t> cancelSince_{0}; // steady clock, when stop() began

    std::thread writer_;
    std::thread sender_;
};

} // namespace mardo::net
