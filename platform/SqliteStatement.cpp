/*
 * Wraps one prepared SQLite statement: prepare once, bind parameters, then either run() it or step
 * it row by row and read columns through decodeColumn before calling reset().
 */
#include "platform/SqliteStatement.h"

#include <sqlite3.h>

#include "common/ValueCodec.h"

namespace pellox {

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

bool SqliteStatement::prepare(sqlite3* db, const char* sql) {
    // Length -1 makes SQLite read `sql` up to its terminating NUL.
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) ==
           SQLITE_OK;
}

int SqliteStatement::run() {
    int rc = sqlite3_step(m_stmt);
    // Reset even on error, so the next run starts afresh with no earlier bindings.
    reset();
    // A statement that yields a row also counts as done; the reset above drops any further rows.
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

bool SqliteStatement::bindText(int index, std::string_view text, bool copied) {
    return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                             copied ? SQLITE_TRANSIENT : SQLITE_STATIC) == SQLITE_OK;
}

bool SqliteStatement::bindInteger(int index, std::int64_t value) {
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

std::optional<Value> SqliteStatement::decodeColumn(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    // For a NULL or empty column the pointer is null and the size 0; the codec receives both.
    const int size = sqlite3_column_bytes(m_stmt, column);
    auto decoded = ValueCodec::decode(bytes, static_cast<std::size_t>(size));
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

}  // namespace pellox
