#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mardo::net {

// A beacon to be reported: which satellite, its frame, when it was received.
struct QueuedBeacon {
    long long noradId = 0;
    std::string frame; // the AX.25 frame: no KISS type byte, no FCS
    std::int64_t receivedMs = 0;
};

struct OutboxFrame {
    long long id = 0;
    QueuedBeacon beacon;
};

// The frames that wait for the server, kept in an SQLite database in one
// folder. A frame is known by its NORAD number, bytes and receive time: once
// accepted or refused it is kept as settled for SettledDays and never queued
// again in that time. Queuing commits with a full sync, so a frame counts as
// queued only when it is on the disk. Not shared between threads without a lock.
class Outbox {
public:
    static constexpr int SettledDays = 31;

    // Makes the folder when needed. Throws std::runtime_error.
    explicit Outbox(const std::string& folder, std::int64_t nowMs);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Queues the beacons not known yet, in one transaction; returns how many.
    int add(const std::vector<QueuedBeacon>& beacons);
    // The oldest waiting frame after id `after`, if any.
    std::optional<OutboxFrame> nextWaiting(long long after = 0);
    void settle(long long id, bool accepted, std::int64_t nowMs);
    long long waiting() const { return waiting_; }
    const std::string& folder() const { return folder_; }

private:
    void execute(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;

    std::string folder_;
    sqlite3* db_ = nullptr;
    long long waiting_ = 0;
};

} // namespace mardo::net
