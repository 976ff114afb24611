#pragma once

// For the SQLite stores only (the outbox, the archive), which link SQLite.

#include <sqlite3.h>

namespace mardo {

// A prepared statement that finalises itself; prepared() says whether the
// SQL could be prepared.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql)
        : prepared_(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK)
    {
    }
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return prepared_; }
    operator sqlite3_stmt*() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool prepared_;
};

} // namespace mardo
