#pragma once

#include <optional>
#include <string_view>

#include "common/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pellox {

// Owns one prepared SQLite statement, kept for the life of its connection and reused: every run
// leaves it reset with its bindings cleared. The connection must outlive it.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // False when `sql` does not compile on `db`.
    bool prepare(sqlite3* db, const char* sql);
    sqlite3_stmt* get() const { return m_stmt; }
    // Runs to completion, for statements without rows: SQLITE_DONE or the error's code.
    int run();
    // Binds `text` to parameter `index` (from 1). `copied` false: SQLite keeps a pointer to the
    // text, which must then outlive the next run.
    bool bindText(int index, std::string_view text, bool copied = true);
    bool bindInteger(int index, std::int64_t value);
    // Column `column` of the current row decoded as a value; absent when it does not decode.
    std::optional<Value> decodeColumn(int column) const;
    // Ends a run stepped row by row, and clears the bindings.
    void reset();

private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace pellox
