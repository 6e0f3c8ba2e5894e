#pragma once

#include <filesystem>
#include <initializer_list>
#include <mutex>

struct sqlite3;

namespace pellox {

// Owns one connection to a preference database in WAL mode with full synchronisation, and the one
// lock of this process around SQLite writes. Closing the last connection checkpoints the WAL, so
// it counts as a write and takes the lock too.
class SqliteConnection {
public:
    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Debian 12's SQLite can corrupt a WAL database when two connections of one process write or
    // checkpoint at the same moment. Every write transaction, and every close (which may
    // checkpoint), of this process goes through this one lock.
    static std::mutex& writeLock();
    // Whether an SQLite result code says the file is damaged or no database.
    static bool isCorruption(int rc);

    // Opens or creates `file` (mode 0600), waiting up to `busyTimeoutMs` for other writers, and
    // runs each statement of `schema`. Returns an SQLite result code; SQLITE_OK when ready.
    int open(const std::filesystem::path& file, int busyTimeoutMs,
             std::initializer_list<const char*> schema);
    // SQLite's quick integrity check of `file`, this connection's, once per process and file:
    // SQLITE_OK, SQLITE_CORRUPT or the error that kept it from running.
    int quickCheck(const std::filesystem::path& file);

    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace pellox
