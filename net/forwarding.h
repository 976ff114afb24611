#pragma once

#include "forward_settings.h"
#include "http_client.h"
#include "outbox.h"
#include "sids_sender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
};

// Sends what the outbox holds, oldest first, until every frame is accepted
// or refused, or one has failed three attempts in a row: the server is then
// taken as unavailable and the rest waits for the next run.
ForwardCounts SendWaitingFrames(Outbox& outbox, const ForwardSettings& settings, const ForwardTuning& tuning);

// Forwarding beside live reception. offer() only hands the beacon over: one
// thread writes beacons into the outbox (synced) as they come, another sends
// what waits, with pauses after failures, so that neither a slow disk nor a
// slow server holds up decoding. Frames that wait at the start (an earlier
// run) are sent too.
class LiveForwarder {
public:
    LiveForwarder(const ForwardSettings& settings, const std::string& outboxFolder, ForwardTuning tuning);
    ~LiveForwarder(); // stop()
    LiveForwarder(const LiveForwarder&) = delete;
    LiveForwarder& operator=(const LiveForwarder&) = delete;

    void offer(QueuedBeacon beacon);
    ForwardCounts counts() const;
    // Writes what was offered, ends the transfer under way (the frame stays
    // waiting), and joins the threads.
    void stop();

private:
    void writeLoop();
    void sendLoop();
    std::int64_t now() const;
    void say(const std::string& text) const;

    const ForwardSettings& settings_;
    ForwardTuning tuning_;
    Outbox outbox_;
    mutable std::mutex outboxMutex_; // one call at a time on the database

    mutable std::mutex mutex_; // what follows
    std::condition_variable offered_;
    std::condition_variable written_;
    std::vector<QueuedBeacon> incoming_;
    bool stopping_ = false;
    long long writes_ = 0; // batches written, so that the sender misses none
    long long forwarded_ = 0;
    long long refused_ = 0;
    std::atomic<std::int64_t> cancelSince_{0}; // steady clock, when stop() began

    std::thread writer_;
    std::thread sender_;
};

} // namespace mardo::net
