/*
 * Opens an SQLite file in WAL mode with full sync, creates a table keyed by two text columns and
 * prepares one upsert of a single fixed row. Each write() binds the given bytes to it inside an
 * immediate transaction of its own and returns whether the commit succeeded. The statement is
 * finalized before the connection closes.
 */
#include "bench/BareCommit.h"

#include <sqlite3.h>

namespace pellox {

BareCommit::BareCommit(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &m_db);
    sqlite3_exec(m_db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE t (domain TEXT, key TEXT, value BLOB, PRIMARY KEY (domain, key))"
                 " WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(m_db,
                       "INSERT OR REPLACE INTO t VALUES ('com.orvane.pellox', 'DrainLog', ?1)", -1,
                       &m_upsert, nullptr);
}

BareCommit::~BareCommit() {
    sqlite3_finalize(m_upsert);
    sqlite3_close(m_db);
}

bool BareCommit::write(const void* bytes, std::size_t size) {
    sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_blob(m_upsert, 1, bytes, static_cast<int>(size), SQLITE_STATIC);
    sqlite3_step(m_upsert);
    sqlite3_reset(m_upsert);
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace pellox
