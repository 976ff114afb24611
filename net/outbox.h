#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace mardo::net {

class Statement;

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
// queued only when it is on the disk. The database records the version of
// its form; one of another version is refused, never changed. Errors name
// the file. Not shared between threads without a lock.
class Outbox {
public:
    static constexpr int SettledDays = 31;

    // Makes the folder when needed. Throws std::runtime_error.
    // busyTimeout: how long a write waits for another program's lock.
    Outbox(const std::string& folder, std::int64_t nowMs,
           std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(10000));
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Queues the beacons not known yet, in one transaction; returns how many.
    int add(const std::vector<QueuedBeacon>& beacons);
    // The oldest waiting frame after id `after`, if any.
    std::optional<OutboxFrame> nextWaiting(long long after = 0);
    void settle(long long id, bool accepted, std::int64_t nowMs);
    // The frames waiting now, whoever queued them. Throws std::runtime_error.
    long long waiting() const;
    const std::string& folder() const { return folder_; }
    const std::string& path() const { return path_; }

private:
    void prepareSchema();
    void execute(const char* sql);
    void check(const Statement& statement) const;
    [[noreturn]] void fail(const std::string& what) const;

    std::string folder_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace mardo::net
