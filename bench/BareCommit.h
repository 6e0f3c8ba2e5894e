#pragma once

#include <cstddef>
#include <filesystem>

struct sqlite3;
struct sqlite3_stmt;

namespace pellox {

// One row of a bare table upserted and committed durably, with SQLite set as the store sets it
// (WAL, synchronous=FULL): the floor under the store's writes, measured beside them.
class BareCommit {
public:
    explicit BareCommit(const std::filesystem::path& file);
    ~BareCommit();
    BareCommit(const BareCommit&) = delete;
    BareCommit& operator=(const BareCommit&) = delete;

    // `size` bytes at `bytes` as the row's value, in a transaction of its own; false when the
    // commit fails.
    bool write(const void* bytes, std::size_t size);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

}  // namespace pellox
