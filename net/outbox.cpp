/*
 * Keeps beacon frames waiting for the server in an SQLite file, outbox.sqlite in the given folder,
 * so that they outlast a restart and can be shared by several programs. The constructor opens the
 * file, checks or creates the schema and deletes settled rows older than SettledDays, all in one
 * immediate transaction. add inserts a batch in another transaction. nextWaiting walks the waiting
 * rows in id order, and settle marks one as accepted (1) or refused (2) with its time. The UNIQUE
 * constraint on norad, frame and received_ms makes adding a known frame a no-op. Failures are
 * thrown as std::runtime_error naming the path.
 */
#include "outbox.h"

#include "core/sqlite_statement.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace mardo::net {

// The type outbox.h names.
class Statement : public SqliteStatement {
public:
    using SqliteStatement::SqliteStatement;
};

namespace {

// 86,400,000 ms; with SettledDays 31 the cleaning cutoff is nowMs - 2,678,400,000.
constexpr std::int64_t DayMs = 24LL * 3600 * 1000;
constexpr int SchemaVersion = 1;

// The table as its version made it: sqlite_master keeps this text.
constexpr const char* FramesTable = "CREATE TABLE frames ("
                                    " id INTEGER PRIMARY KEY,"
                                    " norad INTEGER NOT NULL,"
                                    " frame BLOB NOT NULL,"
                                    " received_ms INTEGER NOT NULL,"
                                    " settled INTEGER NOT NULL DEFAULT 0," // 0 waiting, 1 accepted, 2 refused
                                    " settled_ms INTEGER,"
                                    " UNIQUE (norad, frame, received_ms))";

} // namespace

Outbox::Outbox(const std::string& folder, std::int64_t nowMs, std::chrono::milliseconds busyTimeout) : folder_(folder)
{
    std::error_code error;
    // The error_code overload does not throw; a folder that cannot be made shows up as the open
    // failing below.
    std::filesystem::create_directories(folder, error);
    path_ = (std::filesystem::path(folder) / "outbox.sqlite").string();
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // When it cannot allocate, sqlite3_open_v2 may leave db_ null; otherwise the handle
        // carries the message and must still be closed.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the outbox " + path_ + ": " + why);
    }
    try {
        sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count())); // another program forwarding at the same time
        // The write-ahead log with a full sync: a committed frame survives a
        // crash or a power cut; readers never wait for a writer.
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
        // The write lock is taken before the version is read. Two programs starting together
        // therefore cannot both find no table and both create it: the second waits up to
        // busyTimeout and then finds version 1.
        execute("BEGIN IMMEDIATE"); // two programs starting at once make it once
        try {
            prepareSchema();
            Statement forget(db_, "DELETE FROM frames WHERE settled <> 0 AND settled_ms < ?");
            check(forget);
            sqlite3_bind_int64(forget, 1, nowMs - SettledDays * DayMs);
            if (sqlite3_step(forget) != SQLITE_DONE)
                fail("cannot clean the outbox");
            execute("COMMIT");
        } catch (...) {
            // The ROLLBACK result is ignored so that the first exception is the one passed on.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // A throwing constructor gets no destructor call, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

void Outbox::prepareSchema()
{
    Statement version(db_, "PRAGMA user_version");
    check(version);
    const int found = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    if (found == SchemaVersion)
        return;
    Statement table(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'frames'");
    check(table);
    const bool hasTable = sqlite3_step(table) == SQLITE_ROW;
    const auto* sql = hasTable ? reinterpret_cast<const char*>(sqlite3_column_text(table, 0)) : nullptr;
    // Before versions were recorded the table was this one: version 1.
    const bool firstVersion = found == 0 && (!hasTable || (sql && std::string(sql) == FramesTable));
    if (!firstVersion)
        throw std::runtime_error(
            "the outbox " + path_ + " is of another version of this program (" +
            (found == 0 ? std::string("a table of another form") : "version " + std::to_string(found)) +
            "): it is left as it is; move it aside to forward");
    if (!hasTable) {
        execute(FramesTable);
        // A partial index over the waiting rows only, which is what nextWaiting and waiting
        // search.
        execute("CREATE INDEX waiting ON frames (id) WHERE settled = 0");
    }
    // Written inside the constructor's transaction, so the version and the new table commit
    // together.
    execute(("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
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
        // OR IGNORE turns a duplicate into a skipped row rather than an error. sqlite3_changes
        // then gives 0 for it, so of three beacons with one already queued, 2 is returned.
        Statement insert(db_, "INSERT OR IGNORE INTO frames (norad, frame, received_ms) VALUES (?, ?, ?)");
        check(insert);
        for (const QueuedBeacon& beacon : beacons) {
            sqlite3_bind_int64(insert, 1, beacon.noradId);
            // SQLITE_STATIC binds without copying; the beacon's string outlives the step that
            // reads it.
            sqlite3_bind_blob(insert, 2, beacon.frame.data(), static_cast<int>(beacon.frame.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, beacon.receivedMs);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail("cannot queue a frame");
            added += sqlite3_changes(db_);
            // Reset readies the statement for the next beacon's bindings, which replace these.
            sqlite3_reset(insert);
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return added;
}

std::optional<OutboxFrame> Outbox::nextWaiting(long long after)
{
    // `after` lets a caller step past a frame it has not settled: with after 42 this yields the
    // lowest waiting id above 42.
    Statement next(db_, "SELECT id, norad, frame, received_ms FROM frames WHERE settled = 0 AND id > ? "
                        "ORDER BY id LIMIT 1");
    check(next);
    sqlite3_bind_int64(next, 1, after);
    const int stepped = sqlite3_step(next);
    if (stepped == SQLITE_DONE)
        return std::nullopt;
    if (stepped != SQLITE_ROW)
        fail("cannot read a waiting frame");
    OutboxFrame frame;
    frame.id = sqlite3_column_int64(next, 0);
    frame.beacon.noradId = sqlite3_column_int64(next, 1);
    // The length comes from sqlite3_column_bytes, so zero bytes inside a frame are kept.
    frame.beacon.frame.assign(static_cast<const char*>(sqlite3_column_blob(next, 2)),
                              static_cast<std::size_t>(sqlite3_column_bytes(next, 2)));
    frame.beacon.receivedMs = sqlite3_column_int64(next, 3);
    return frame;
}

void Outbox::settle(long long id, bool accepted, std::int64_t nowMs)
{
    // `AND settled = 0` leaves a frame settled earlier, by this or another program, as it was. An
    // unknown id changes nothing and is no error.
    Statement update(db_, "UPDATE frames SET settled = ?, settled_ms = ? WHERE id = ? AND settled = 0");
    check(update);
    sqlite3_bind_int(update, 1, accepted ? 1 : 2);
    sqlite3_bind_int64(update, 2, nowMs);
    sqlite3_bind_int64(update, 3, id);
    if (sqlite3_step(update) != SQLITE_DONE)
        fail("cannot note a sent frame");
}

// Counted each time: other programs share the outbox.
long long Outbox::waiting() const
{
    Statement count(db_, "SELECT count(*) FROM frames WHERE settled = 0");
    check(count);
    if (sqlite3_step(count) != SQLITE_ROW)
        fail("cannot count the waiting frames");
    return sqlite3_column_int64(count, 0);
}

void Outbox::check(const Statement& statement) const
{
    // fail appends sqlite3_errmsg, which gives the reason the prepare failed.
    if (!statement.prepared())
        fail("cannot read the outbox");
}

void Outbox::execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("outbox " + path_ + ": " + why);
    }
}

void Outbox::fail(const std::string& what) const
{
    // [[noreturn]]: callers need no return path after it.
    throw std::runtime_error("outbox " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

} // namespace mardo::net
