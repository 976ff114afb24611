#include "outbox.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace mardo::net {

namespace {

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("outbox: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    operator sqlite3_stmt*() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

constexpr std::int64_t DayMs = 24LL * 3600 * 1000;

} // namespace

Outbox::Outbox(const std::string& folder, std::int64_t nowMs) : folder_(folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (std::filesystem::path(folder) / "outbox.sqlite").string();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the outbox " + path + ": " + why);
    }
    try {
        sqlite3_busy_timeout(db_, 10000); // another program forwarding at the same time
        // The write-ahead log with a full sync: a committed frame survives a
        // crash or a power cut; readers never wait for a writer.
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
        execute("CREATE TABLE IF NOT EXISTS frames ("
                " id INTEGER PRIMARY KEY,"
                " norad INTEGER NOT NULL,"
                " frame BLOB NOT NULL,"
                " received_ms INTEGER NOT NULL,"
                " settled INTEGER NOT NULL DEFAULT 0," // 0 waiting, 1 accepted, 2 refused
                " settled_ms INTEGER,"
                " UNIQUE (norad, frame, received_ms))");
        execute("CREATE INDEX IF NOT EXISTS waiting ON frames (id) WHERE settled = 0");
        Statement forget(db_, "DELETE FROM frames WHERE settled <> 0 AND settled_ms < ?");
        sqlite3_bind_int64(forget, 1, nowMs - SettledDays * DayMs);
        if (sqlite3_step(forget) != SQLITE_DONE)
            fail("cannot clean the outbox");
        Statement count(db_, "SELECT count(*) FROM frames WHERE settled = 0");
        if (sqlite3_step(count) == SQLITE_ROW)
            waiting_ = sqlite3_column_int64(count, 0);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Outbox::~Outbox()
{
    sqlite3_close(db_);
}

int Outbox::add(const std::vector<QueuedBeacon>& beacons)
{
    if (beacons.empty())
        return 0;
    execute("BEGIN IMMEDIATE");
    int added = 0;
    try {
        Statement insert(db_, "INSERT OR IGNORE INTO frames (norad, frame, received_ms) VALUES (?, ?, ?)");
        for (const QueuedBeacon& beacon : beacons) {
            sqlite3_bind_int64(insert, 1, beacon.noradId);
            sqlite3_bind_blob(insert, 2, beacon.frame.data(), static_cast<int>(beacon.frame.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, beacon.receivedMs);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail("cannot queue a frame");
            added += sqlite3_changes(db_);
            sqlite3_reset(insert);
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    waiting_ += added;
    return added;
}

std::optional<OutboxFrame> Outbox::nextWaiting(long long after)
{
    Statement next(db_, "SELECT id, norad, frame, received_ms FROM frames WHERE settled = 0 AND id > ? "
                        "ORDER BY id LIMIT 1");
    sqlite3_bind_int64(next, 1, after);
    if (sqlite3_step(next) != SQLITE_ROW)
        return std::nullopt;
    OutboxFrame frame;
    frame.id = sqlite3_column_int64(next, 0);
    frame.beacon.noradId = sqlite3_column_int64(next, 1);
    frame.beacon.frame.assign(static_cast<const char*>(sqlite3_column_blob(next, 2)),
                              static_cast<std::size_t>(sqlite3_column_bytes(next, 2)));
    frame.beacon.receivedMs = sqlite3_column_int64(next, 3);
    return frame;
}

void Outbox::settle(long long id, bool accepted, std::int64_t nowMs)
{
    Statement update(db_, "UPDATE frames SET settled = ?, settled_ms = ? WHERE id = ? AND settled = 0");
    sqlite3_bind_int(update, 1, accepted ? 1 : 2);
    sqlite3_bind_int64(update, 2, nowMs);
    sqlite3_bind_int64(update, 3, id);
    if (sqlite3_step(update) != SQLITE_DONE)
        fail("cannot note a sent frame");
    waiting_ -= sqlite3_changes(db_);
}

void Outbox::execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error(std::string("outbox: ") + why);
    }
}

void Outbox::fail(const std::string& what) const
{
    throw std::runtime_error("outbox: " + what + ": " + sqlite3_errmsg(db_));
}

} // namespace mardo::net
