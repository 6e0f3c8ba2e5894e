/*
 * Tracks, process-wide under a mutex, which file-and-domain pairs have already been migrated,
 * lists the keys whose stored value exceeds a byte limit, and writes a full copy of the database
 * beside its file with VACUUM INTO.
 */
#include "platform/SqliteLongListMigration.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <set>

#include "platform/PreferenceFiles.h"
#include "platform/SqliteStatement.h"

namespace pellox {

namespace {

// Domains whose long lists this process has moved into chunks (database file, newline, domain).
std::mutex movedLock;
std::set<std::string> movedDomains;

}  // namespace

bool SqliteLongListMigration::firstOpen(const std::filesystem::path& file,
                                        const std::string& domain) {
    std::lock_guard guard(movedLock);
    // insert reports false for an entry already present, so only the first call for a pair returns
    // true.
    return movedDomains.insert(file.string() + '\n' + domain).second;
}

std::vector<std::string> SqliteLongListMigration::longRows(sqlite3* db, const std::string& domain,
                                                           std::size_t bytes) {
    std::vector<std::string> keys;
    SqliteStatement find;
    // A failed prepare or bind returns the empty list, so nothing is moved.
    if (!find.prepare(db, "SELECT key FROM preferences WHERE domain=?1 AND length(value) > ?2") ||
        !find.bindText(1, domain, false) || !find.bindInteger(2, static_cast<std::int64_t>(bytes)))
        return keys;
    // Any step result other than a row ends the loop, so an error yields the keys found so far.
    while (sqlite3_step(find.get()) == SQLITE_ROW) {
        const auto* key = sqlite3_column_text(find.get(), 0);
        if (key) keys.emplace_back(reinterpret_cast<const char*>(key));
    }
    return keys;
}

int SqliteLongListMigration::keepCopy(sqlite3* db, const std::filesystem::path& file) {
    const std::filesystem::path copy = PreferenceFiles::freeNameBeside(file, "before-chunks");
    SqliteStatement vacuum;
    // On failure, the connection's last error code is returned.
    if (!vacuum.prepare(db, "VACUUM INTO ?1") || !vacuum.bindText(1, copy.native()) ||
        vacuum.run() != SQLITE_DONE)
        return sqlite3_errcode(db);
    ::chmod(copy.c_str(), S_IRUSR | S_IWUSR);
    return SQLITE_OK;
}

}  // namespace pellox
