/*
 * Keeps received frames in a SQLite archive made of a sources table, a frames table and a
 * sightings table. The constructor makes a missing file as a whole, unless access is read-only. It
 * then opens the file read-only to check its application id, schema version and tables, and only
 * then reopens it for writing. add stores a batch in one immediate transaction. It skips
 * duplicates through a key computed from the bytes, moves a stored receive time earlier when a
 * copy was received sooner, and counts each further source once per frame. ArchiveCursor steps a
 * range query in receive order for visit and for readers such as the log source. Both facts
 * overloads give summaries. Every SQLite error becomes an ArchiveError, and damage is reported in
 * its own wording.
 */
#include "archive_store.h"

#include "frame_satellite.h"

#include "core/sqlite_statement.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace mardo::archive {

namespace {

// "MRDO": tells an archive from any other SQLite file.
constexpr int ApplicationId = 0x4D52444F;

// A prepared statement that finalises itself, or fails as the store does.
class Statement : public SqliteStatement {
public:
    // With the callbacks passed in this file, a failed prepare calls Archive::fail, which throws.
    // A Statement that exists has therefore been prepared.
    Statement(sqlite3* db, const char* sql, const std::function<void(const std::string&)>& fail)
        : SqliteStatement(db, sql)
    {
        if (!prepared())
            fail("cannot read it");
    }
};

// A NULL column gives nullopt, so an unknown receive time stays apart from a time of 0.
std::optional<std::int64_t> optionalColumn(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

// The view points into SQLite's memory. It is only valid until the statement steps, resets or is
// finalised.
std::string_view blobColumn(sqlite3_stmt* statement, int column)
{
    const void* const data = sqlite3_column_blob(statement, column);
    return {static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

bool isDamage(int code)
{
    // An extended result code keeps its primary code in the low byte. For example,
    // SQLITE_CORRUPT_INDEX masked with 0xff gives SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The frames of a range, in the order a log of them would hold them. The
// index (satellite, received_ms) answers both forms.
const char* rangeQuery(const ArchiveRange& range)
{
    // id breaks ties between equal times, in insertion order. SQLite sorts NULL first in ascending
    // order, so frames without a time lead the whole-satellite listing. A bounded range leaves
    // them out, because NULL fails both comparisons.
    return range.all() ? "SELECT bytes, received_ms FROM frames WHERE satellite = ?1 ORDER BY received_ms, id"
                       : "SELECT bytes, received_ms FROM frames WHERE satellite = ?1 AND received_ms >= ?2 "
                         "AND received_ms < ?3 ORDER BY received_ms, id";
}

const char* rangeFactsQuery(const ArchiveRange& range)
{
    return range.all() ? "SELECT count(*), min(received_ms), max(received_ms) FROM frames WHERE satellite = ?1"
                       : "SELECT count(*), min(received_ms), max(received_ms) FROM frames WHERE satellite = ?1 "
                         "AND received_ms >= ?2 AND received_ms < ?3";
}

void bindRange(sqlite3_stmt* statement, const ArchiveRange& range)
{
    // SQLITE_TRANSIENT makes SQLite copy the name, so the binding does not depend on range living
    // on.
    sqlite3_bind_text(statement, 1, range.satellite.data(), static_cast<int>(range.satellite.size()), SQLITE_TRANSIENT);
    if (range.all())
        return;
    // An open end becomes the extreme int64 value. For example, sinceMs = 1000 with no untilMs
    // gives received_ms >= 1000 AND received_ms < INT64_MAX.
    sqlite3_bind_int64(statement, 2, range.sinceMs.value_or(std::numeric_limits<std::int64_t>::min()));
    sqlite3_bind_int64(statement, 3, range.untilMs.value_or(std::numeric_limits<std::int64_t>::max()));
}

// The UNIQUE key is what add's ON CONFLICT (key) DO NOTHING relies on. The sightings primary key
// lets INSERT OR IGNORE record each source only once per frame.
constexpr const char* Schema = "CREATE TABLE sources ("
                               " id INTEGER PRIMARY KEY,"
                               " name TEXT NOT NULL UNIQUE);"
                               "CREATE TABLE frames ("
                               " id INTEGER PRIMARY KEY,"
                               // FrameKey of the bytes; of two frames with one key, the
                               // later takes the next free number.
                               " key INTEGER NOT NULL UNIQUE,"
                               " satellite TEXT NOT NULL,"
                               " received_ms INTEGER,"                             // since 1970 UTC; NULL: not known
                               " source INTEGER NOT NULL REFERENCES sources (id)," // the first to bring it
                               " observer TEXT,"
                               " copies INTEGER NOT NULL DEFAULT 0," // other sources that brought it
                               " bytes BLOB NOT NULL);"
                               "CREATE INDEX frames_by_time ON frames (satellite, received_ms);"
                               // The sources after the first that brought a frame.
                               "CREATE TABLE sightings ("
                               " frame INTEGER NOT NULL,"
                               " source INTEGER NOT NULL,"
                               " PRIMARY KEY (frame, source)) WITHOUT ROWID;";

} // namespace

Archive::Archive(const std::string& path, Access access) : path_(path)
{
    // No count of SQLite's memory: its lock was a tenth of the time of an
    // add. Only before SQLite's first use in the process; later it changes nothing.
    static const bool configured = (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), true);
    (void)configured;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (access == Access::ReadOnly)
            throw ArchiveError("there is no archive " + path);
        // A new archive is still opened through openChecked, so it passes the same checks as an
        // existing one.
        create();
    }
    openChecked(access);
}

Archive::~Archive()
{
    sqlite3_close(db_);
}

// Made under another name and linked into place whole: a program stopped
// half way leaves no file that looks like an archive but is none, and two
// programs making it at once both use the one that came first.
void Archive::create()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path_);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);
    // The temporary name carries the process id, so two programs making the archive at once write
    // to different files.
    const std::string temporary = path_ + ".new-" + std::to_string(::getpid());
    // A leftover from an earlier run that had the same process id is removed first.
    fs::remove(temporary, error);
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string why;
    if (opened == SQLITE_OK) {
        // WAL is set before BEGIN because SQLite cannot change the journal mode inside a
        // transaction. The application id and user_version mark the file as an archive and give
        // its schema version.
        const std::string setup = "PRAGMA journal_mode=WAL; PRAGMA application_id=" + std::to_string(ApplicationId) +
                                  "; BEGIN; " + Schema + " PRAGMA user_version=" + std::to_string(SchemaVersion) +
                                  "; COMMIT;";
        char* message = nullptr;
        if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            why = message ? message : "unknown error";
        sqlite3_free(message);
    } else {
        why = db ? sqlite3_errmsg(db) : "out of memory";
    }
    sqlite3_close(db);
    // link, unlike rename, never replaces an existing file. EEXIST therefore means another
    // program's archive came first, and it is kept.
    if (why.empty() && ::link(temporary.c_str(), path_.c_str()) != 0 && errno != EEXIST)
        why = std::strerror(errno);
    // The temporary name is removed in every case. After a successful link, the archive stays
    // reachable under path_.
    fs::remove(temporary, error);
    if (!why.empty())
        throw ArchiveError("cannot make the archive " + path_ + ": " + why);
}

// Looked at without the right to write first: a file that is no archive is
// never touched.
void Archive::openChecked(Access access)
{
    // Each open first closes the connection held so far, so the read-only connection is replaced
    // by the read-write one.
    const auto openAs = [&](int flags) {
        sqlite3_close(db_);
        db_ = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw ArchiveError("cannot open the archive " + path_ + ": " + why);
        }
        // Statements wait up to 60 seconds for a lock before failing busy.
        sqlite3_busy_timeout(db_, 60000); // another program adding at the same time
    };
    const auto left = [&](const std::string& what) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw ArchiveError(path_ + " " + what + "; it is left as it is");
    };
    openAs(SQLITE_OPEN_READONLY);
    // A query with no row gives nullopt without error. A row with a NULL value gives 0. Any other
    // failure closes the connection and throws, with damage named as such.
    const auto number = [&](const char* sql) -> std::optional<long long> {
        sqlite3_stmt* statement = nullptr;
        std::optional<long long> value;
        int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        if (!value && code != SQLITE_DONE) {
            const std::string why = sqlite3_errmsg(db_);
            left(isDamage(code) || isDamage(sqlite3_extended_errcode(db_)) ? "is damaged or is no archive (" + why + ")"
                                                                           : "cannot be read (" + why + ")");
        }
        return value;
    };
    // nullopt never equals ApplicationId. A SQLite file without this id, or one giving no row, is
    // refused before anything is written.
    if (number("PRAGMA application_id") != ApplicationId)
        left("is not an archive of mardo-telemetry");
    // Older versions pass this check, and only a number above SchemaVersion is refused.
    const long long version = number("PRAGMA user_version").value_or(0);
    if (version > SchemaVersion)
        left("was written by a newer mardo-telemetry (archive version " + std::to_string(version) + ")");
    // All three tables must exist, so the count has to be exactly 3.
    if (number("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('frames', 'sources', "
               "'sightings')") != 3)
        left("is damaged: its tables are missing");
    // The last leaves of the tables and the time index: a file cut short ends there.
    number("SELECT max(id) FROM frames");
    // The values are ignored. Only the errors matter, and they are raised here rather than in the
    // middle of a later add.
    number("SELECT received_ms FROM frames ORDER BY satellite DESC, received_ms DESC LIMIT 1");
    number("SELECT count(*) FROM sources");
    // Read-only access keeps the read-only connection and never reopens the file for writing.
    if (access == Access::ReadOnly)
        return;
    openAs(SQLITE_OPEN_READWRITE);
    execute("PRAGMA synchronous=NORMAL"); // with the log: a program killed loses no committed frame
    // A negative cache_size is in KiB, so -65536 asks for a 64 MiB page cache.
    execute("PRAGMA cache_size=-65536");
    // The log copied into the file every 40 MB rather than 4: an index page
    // that many transactions change is written once per copy. The log's
    // file is cut back to 64 MB after.
    execute("PRAGMA wal_autocheckpoint=10000");
    execute("PRAGMA journal_size_limit=67108864");
    // An earlier archive gets what later versions add here, step by step,
    // each in a transaction of its own; version 1 is the first.
}

long long Archive::add(std::string_view source, std::span<const ArchiveFrame> frames)
{
    // An empty batch starts no transaction and adds nothing.
    if (frames.empty())
        return 0;
    // IMMEDIATE takes the write lock at the start. Another writer makes this call wait through the
    // busy timeout, rather than failing part way through the batch.
    execute("BEGIN IMMEDIATE");
    long long added = 0;
    try {
        // A new source row is written inside this transaction. If the batch fails it is rolled
        // back, which is why sources_ is cleared in the catch below.
        const long long sid = sourceId(source);
        const auto failed = [this](const std::string& what) { fail(what); };
        Statement insert(db_,
                         "INSERT INTO frames (key, satellite, received_ms, source, observer, bytes) "
                         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (key) DO NOTHING",
                         failed);
        Statement find(db_, "SELECT id, received_ms, source, bytes FROM frames WHERE key = ?", failed);
        Statement earlier(db_, "UPDATE frames SET received_ms = ? WHERE id = ?", failed);
        Statement sighting(db_, "INSERT OR IGNORE INTO sightings (frame, source) VALUES (?, ?)", failed);
        Statement copy(db_, "UPDATE frames SET copies = copies + 1 WHERE id = ?", failed);
        const auto step = [&](sqlite3_stmt* statement) {
            const int code = sqlite3_step(statement);
            sqlite3_reset(statement);
            if (code != SQLITE_DONE)
                fail("cannot add a frame");
        };
        // The source is bound once for the whole batch. The other parameters are bound again for
        // each frame, and sqlite3_reset keeps existing bindings.
        sqlite3_bind_int64(insert, 4, sid);
        bool copiesLikely = false;
        for (const ArchiveFrame& frame : frames) {
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.bytes.data()),
                                                      frame.bytes.size());
            // A frame for which MardoFrameCall gives nothing is skipped and not counted.
            const auto call = MardoFrameCall(bytes);
            if (!call)
                continue;
            // SQLITE_STATIC is used for the call, the observer and the bytes. Each is stepped
            // within this iteration, while the data it points to is still alive.
            sqlite3_bind_text(insert, 2, call->data(), static_cast<int>(call->size()), SQLITE_STATIC);
            if (frame.receivedMs)
                sqlite3_bind_int64(insert, 3, *frame.receivedMs);
            else
                sqlite3_bind_null(insert, 3);
            if (frame.observer.empty())
                sqlite3_bind_null(insert, 5);
            else
                sqlite3_bind_text(insert, 5, frame.observer.data(), static_cast<int>(frame.observer.size()),
                                  SQLITE_STATIC);
            sqlite3_bind_blob(insert, 6, frame.bytes.data(), static_cast<int>(frame.bytes.size()), SQLITE_STATIC);
            // A new frame goes in at once, unless the frames before were
            // copies (a file added again): then it is looked up first. A key
            // that is taken is this frame's, or another's whose bytes share
            // it: then the next key.
            std::optional<long long> id;
            std::optional<std::int64_t> storedMs;
            long long storedSource = 0;
            enum class Found { Free, Same, Other };
            const auto lookUp = [&](std::uint64_t key) {
                sqlite3_bind_int64(find, 1, static_cast<sqlite3_int64>(key));
                const int code = sqlite3_step(find);
                Found found = Found::Free;
                // The bytes are compared, not only the key. A stored row that has the same key but
                // different bytes counts as Other, and the loop moves to the next key.
                if (code == SQLITE_ROW && blobColumn(find, 3) == frame.bytes) {
                    found = Found::Same;
                    id = sqlite3_column_int64(find, 0);
                    storedMs = optionalColumn(find, 1);
                    storedSource = sqlite3_column_int64(find, 2);
                } else if (code == SQLITE_ROW) {
                    found = Found::Other;
                }
                sqlite3_reset(find);
                if (code != SQLITE_ROW && code != SQLITE_DONE)
                    fail("cannot look a frame up");
                return found;
            };
            const auto tryInsert = [&](std::uint64_t key) {
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(key));
                step(insert);
                // sqlite3_changes is 0 when ON CONFLICT DO NOTHING skipped the row, so added
                // counts only rows really inserted.
                const bool inserted = sqlite3_changes(db_) > 0;
                added += inserted;
                return inserted;
            };
            // Example: if key K holds other bytes, K+1 is tried next, and so on until a free key
            // or a row with the same bytes is found.
            for (std::uint64_t key = FrameKey(bytes);; ++key) {
                // When copies are expected, the row is looked up before inserting. Other moves to
                // the next key, Free inserts there, and Same stops with the stored row's id.
                if (copiesLikely) {
                    const Found found = lookUp(key);
                    if (found == Found::Other)
                        continue;
                    if (found == Found::Free && !tryInsert(key))
                        fail("cannot add a frame");
                    break;
                }
                // For a new frame the insert is tried first. A conflict is then looked up: the
                // same bytes end the loop, and anything else tries the next key.
                if (tryInsert(key) || lookUp(key) == Found::Same)
                    break;
            }
            // id is only set when a matching stored frame was found. A run of copies therefore
            // switches to lookup first, and a newly inserted frame switches back.
            copiesLikely = id.has_value();
            if (!id)
                continue;
            // The earliest receive time is kept. For example, stored 5000 with new 4000 becomes
            // 4000; stored NULL with new 4000 becomes 4000; a copy with no time changes nothing.
            if (frame.receivedMs && (!storedMs || *frame.receivedMs < *storedMs)) {
                sqlite3_bind_int64(earlier, 1, *frame.receivedMs);
                sqlite3_bind_int64(earlier, 2, *id);
                step(earlier);
            }
            // The source that first brought the frame is not recorded again as a sighting of it.
            if (storedSource == sid)
                continue;
            sqlite3_bind_int64(sighting, 1, *id);
            sqlite3_bind_int64(sighting, 2, sid);
            step(sighting);
            // copies only grows when the sighting row is new, so adding the same file again from
            // the same other source counts once.
            if (sqlite3_changes(db_) > 0) {
                sqlite3_bind_int64(copy, 1, *id);
                step(copy);
            }
        }
        execute("COMMIT");
    } catch (...) {
        // The ROLLBACK result is ignored, and the exception that got here is the one rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sources_.clear(); // a source added in the transaction is gone with it
        throw;
    }
    return added;
}

long long Archive::sourceId(std::string_view source)
{
    // Names already resolved come from the cache without a query.
    if (const auto known = sources_.find(source); known != sources_.end())
        return known->second;
    const auto failed = [this](const std::string& what) { fail(what); };
    Statement find(db_, "SELECT id FROM sources WHERE name = ?", failed);
    sqlite3_bind_text(find, 1, source.data(), static_cast<int>(source.size()), SQLITE_STATIC);
    long long id = 0;
    if (sqlite3_step(find) == SQLITE_ROW) {
        id = sqlite3_column_int64(find, 0);
    } else {
        Statement insert(db_, "INSERT INTO sources (name) VALUES (?)", failed);
        sqlite3_bind_text(insert, 1, source.data(), static_cast<int>(source.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail("cannot add a source");
        // The new row's id is taken from the connection's last insert, right after the step.
        id = sqlite3_last_insert_rowid(db_);
    }
    sources_.emplace(std::string(source), id);
    return id;
}

void Archive::visit(const ArchiveRange& range,
                    const std::function<void(std::string_view bytes, std::optional<std::int64_t> receivedMs)>& each)
{
    // each receives a view into the current row, which is only valid for that call.
    ArchiveCursor cursor(*this, range);
    while (cursor.next())
        each(cursor.bytes(), cursor.receivedMs());
}

std::vector<SatelliteFacts> Archive::facts()
{
    // Frames are grouped by satellite, in name order. The beacons column counts frames whose
    // length is 112 or 150, because the IN test is 1 or 0 for each row and sum adds them up.
    Statement query(db_,
                    "SELECT satellite, count(*), sum(length(bytes) IN (112, 150)), min(received_ms), "
                    "max(received_ms), sum(copies) FROM frames GROUP BY satellite ORDER BY satellite",
                    [this](const std::string& what) { fail(what); });
    std::vector<SatelliteFacts> facts;
    int code;
    while ((code = sqlite3_step(query)) == SQLITE_ROW) {
        SatelliteFacts satellite;
        satellite.satellite = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        satellite.frames = sqlite3_column_int64(query, 1);
        satellite.beacons = sqlite3_column_int64(query, 2);
        satellite.firstMs = optionalColumn(query, 3);
        satellite.lastMs = optionalColumn(query, 4);
        // copies is the sum, over the satellite's frames, of the further sources that brought each
        // one.
        satellite.copies = sqlite3_column_int64(query, 5);
        facts.push_back(std::move(satellite));
    }
    if (code != SQLITE_DONE)
        fail("cannot read it");
    return facts;
}

RangeFacts Archive::facts(const ArchiveRange& range)
{
    Statement query(db_, rangeFactsQuery(range), [this](const std::string& what) { fail(what); });
    bindRange(query, range);
    // An aggregate without GROUP BY always gives one row. An empty range gives count 0, and min
    // and max are NULL, which become nullopt.
    if (sqlite3_step(query) != SQLITE_ROW)
        fail("cannot read it");
    return {sqlite3_column_int64(query, 0), optionalColumn(query, 1), optionalColumn(query, 2)};
}

void Archive::execute(const char* sql)
{
    // Any failure is passed to fail, which throws with SQLite's own message.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot write to it");
}

void Archive::fail(const std::string& what) const
{
    // The extended code is tested, so damage is reported as damage whatever operation was given.
    const int code = sqlite3_extended_errcode(db_);
    const std::string why = sqlite3_errmsg(db_);
    if (isDamage(code))
        throw ArchiveError("the archive " + path_ + " is damaged (" + why + ")");
    throw ArchiveError("the archive " + path_ + ": " + what + " (" + why + ")");
}

ArchiveCursor::ArchiveCursor(Archive& archive, const ArchiveRange& range) : archive_(archive)
{
    // The cursor prepares its query on the archive's own connection. A failed prepare throws at
    // once, with SQLite's message.
    if (sqlite3_prepare_v2(archive.connection(), rangeQuery(range), -1, &statement_, nullptr) != SQLITE_OK)
        throw ArchiveError("the archive " + archive.path() + ": cannot read it (" +
                           sqlite3_errmsg(archive.connection()) + ")");
    bindRange(statement_, range);
}

ArchiveCursor::~ArchiveCursor()
{
    sqlite3_finalize(statement_);
}

bool ArchiveCursor::next()
{
    // Any code other than ROW or DONE throws, with damage worded apart from other read errors.
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE) {
        const std::string why = sqlite3_errmsg(archive_.connection());
        throw ArchiveError("the archive " + archive_.path() +
                           (isDamage(code) ? " is damaged (" : ": cannot read it (") + why + ")");
    }
    return false;
}

std::string_view ArchiveCursor::bytes() const
{
    // The view stays valid only until the next call to next, restart or the destructor.
    return blobColumn(statement_, 0);
}

std::optional<std::int64_t> ArchiveCursor::receivedMs() const
{
    return optionalColumn(statement_, 1);
}

void ArchiveCursor::restart()
{
    // reset puts the query back before its first row and keeps the bound range.
    // ArchiveLogSource::rewind uses this to read the range again.
    sqlite3_reset(statement_);
}

} // namespace mardo::archive
