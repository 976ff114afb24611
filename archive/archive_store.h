#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mardo::archive {

// The archive cannot be used; what() names the file and the reason, in one line.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame to keep: its AX.25 bytes (KISS escapes undone, no KISS type byte),
// when it was received (milliseconds since 1970 UTC; none when the input
// does not say) and the observer, when the source names one.
struct ArchiveFrame {
    std::string bytes;
    std::optional<std::int64_t> receivedMs;
    std::string observer;
};

// Frames of one satellite by receive time: from since (included) up to
// until (left out). Without either bound it is the whole history, frames
// without a receive time first.
struct ArchiveRange {
    std::string satellite = "T1OFK";
    std::optional<std::int64_t> sinceMs;
    std::optional<std::int64_t> untilMs;
    bool all() const { return !sinceMs && !untilMs; }
};

// What the archive holds of one satellite.
struct SatelliteFacts {
    std::string satellite;
    long long frames = 0;
    long long beacons = 0;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
    long long copies = 0;
};

// How many frames a range holds and the receive times of its first and last.
struct RangeFacts {
    long long frames = 0;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
};

// The station's archive: one SQLite file that holds every frame of a MARDO
// satellite once, known by its bytes, with the earliest receive time seen,
// the source and observer it first came from and the number of other
// sources that brought it again. The file is checked before anything is
// written to it: a file that is no archive, is damaged or was written by a
// newer schema is named in an ArchiveError and left as it is. Writers wait
// for each other (write-ahead log, a busy timeout); readers never wait.
// One connection: not shared between threads without a lock.
class Archive {
public:
    static constexpr int SchemaVersion = 1;
    enum class Access { ReadWrite, ReadOnly };

    // ReadWrite makes the file (and its folder) when it does not exist; a
    // missing file opened ReadOnly is an ArchiveError.
    explicit Archive(const std::string& path, Access access = Access::ReadWrite);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Adds frames from one source ("live HOST:PORT", "SatNOGS DB", a file)
    // in one transaction; frames of no MARDO satellite are left out.
    // Returns how many were new.
    long long add(std::string_view source, std::span<const ArchiveFrame> frames);

    // Each frame of the range in receive-time order (then in the order the
    // frames joined).
    void visit(const ArchiveRange& range,
               const std::function<void(std::string_view bytes, std::optional<std::int64_t> receivedMs)>& each);

    // The satellites the archive holds, in call-sign order.
    std::vector<SatelliteFacts> facts();
    // What one range holds; read from the index alone.
    RangeFacts facts(const ArchiveRange& range);

    const std::string& path() const { return path_; }

    // The raw connection, for reading it in steps (ArchiveCursor).
    sqlite3* connection() const { return db_; }

private:
    void openChecked(Access access);
    void create();
    void execute(const char* sql);
    long long sourceId(std::string_view source);
    [[noreturn]] void fail(const std::string& what) const;

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, long long, std::less<>> sources_;
};

// The frames of a range one at a time, for a reader that pulls them.
class ArchiveCursor {
public:
    ArchiveCursor(Archive& archive, const ArchiveRange& range);
    ~ArchiveCursor();
    ArchiveCursor(const ArchiveCursor&) = delete;
    ArchiveCursor& operator=(const ArchiveCursor&) = delete;

    // The next frame, valid until the next call; false at the end.
    bool next();
    std::string_view bytes() const;
    std::optional<std::int64_t> receivedMs() const;
    // From the first frame again.
    void restart();

private:
    Archive& archive_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace mardo::archive
