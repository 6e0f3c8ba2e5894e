/*
 * Opens a preference database with WAL and full sync, serialises writes and closes through one
 * process-wide lock, and runs SQLite's quick check at most once per file path per process,
 * remembering only paths that pass.
 */
#include "platform/SqliteConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <set>
#include <string_view>

namespace pellox {

namespace {

// Databases whose integrity this process has already checked.
std::mutex checkedLock;
std::set<std::filesystem::path> checkedDatabases;

}  // namespace

SqliteConnection::~SqliteConnection() {
    // Held even when m_db is null; sqlite3_close_v2 accepts a null handle.
    std::lock_guard guard(writeLock());
    sqlite3_close_v2(m_db);
}

std::mutex& SqliteConnection::writeLock() {
    // A function-local static, so the lock exists before any connection uses it, whatever the
    // order of static initialisation.
    static std::mutex lock;
    return lock;
}

bool SqliteConnection::isCorruption(int rc) {
    // Extended codes keep the primary code in the low byte, so SQLITE_CORRUPT_VTAB masks to
    // SQLITE_CORRUPT.
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

int SqliteConnection::open(const std::filesystem::path& file, int busyTimeoutMs,
                           std::initializer_list<const char*> schema) {
    int rc =
        sqlite3_open_v2(file.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return rc;
    // The WAL and shared-memory files copy the database file's mode, so set it first.
    ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    std::lock_guard guard(writeLock());
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    for (const char* sql : schema) {
        rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int SqliteConnection::quickCheck(const std::filesystem::path& file) {
    std::lock_guard guard(checkedLock);
    if (checkedDatabases.count(file)) return SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            rc = text && std::string_view(reinterpret_cast<const char*>(text)) == "ok"
                     ? SQLITE_OK
                     : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(stmt);
    // A failed or corrupt check is not remembered, so the next call on that path checks again.
    if (rc == SQLITE_OK) checkedDatabases.insert(file);
    return rc;
}

}  // namespace pellox
