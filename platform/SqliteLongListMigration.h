#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace pellox {

// A database written before long lists were kept in chunks holds them in one row each. They move
// into chunks once, on the first open of each domain in a process, after a copy of the whole
// database is kept beside it; without the copy nothing is changed, and the old rows are read as
// they are. This finds what is to move and keeps the copy; the store moves the rows in one of its
// write transactions.
class SqliteLongListMigration {
public:
    // True on the first call for `domain` of `file` in this process, false on every later one.
    static bool firstOpen(const std::filesystem::path& file, const std::string& domain);
    // The keys of `domain` whose own row holds more than `bytes` bytes.
    static std::vector<std::string> longRows(sqlite3* db, const std::string& domain,
                                             std::size_t bytes);
    // Keeps a copy of the database of `db`, the file `file`, beside it ("before-chunks", mode
    // 0600). To be called under the write lock. Returns SQLITE_OK or the error's code.
    static int keepCopy(sqlite3* db, const std::filesystem::path& file);
};

}  // namespace pellox
