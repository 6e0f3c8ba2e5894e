#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/StreamedOutput.h"
#include "common/Value.h"
#include "platform/SqliteStatement.h"

struct sqlite3;

namespace pellox {

// The chunks of the long lists of one domain of a preference database: a list that grows by
// appends keeps its elements in chunks of Size, each encoded in a row of its own, so that an
// append rewrites one small chunk instead of the whole list (the list's own row in the key table
// then holds no bytes, which the store writes). Writes run inside the store's transaction.
class SqliteListChunks {
public:
    static constexpr std::int64_t Size = 256;
    static constexpr const char* Schema =
        "CREATE TABLE IF NOT EXISTS list_chunks ("
        " domain TEXT NOT NULL, key TEXT NOT NULL, chunk INTEGER NOT NULL, count INTEGER NOT NULL,"
        " value BLOB NOT NULL, PRIMARY KEY (domain, key, chunk))";

    // `domain` must outlive this object.
    explicit SqliteListChunks(const std::string& domain) : m_domain(domain) {}

    // Prepares the statements on `db`, whose tables exist; false when one does not compile.
    bool prepare(sqlite3* db);

    // The whole of `list` in chunks, in place of whatever chunks `key` had.
    bool put(std::string_view key, const Array& list);
    // Appends `element` to the chunked list of `key`: the last chunk takes it, or a new one
    // begins. A chunk that does not decode is never overwritten: the append fails.
    bool append(std::string_view key, const Value& element);
    // Removes the chunks of `key`, or of every key of the domain.
    bool remove(std::string_view key);
    bool removeAll();

    // The chunked list of `key` whole; absent when a chunk does not decode.
    std::optional<Value> read(std::string_view key);
    // The chunked list of `key` whole, appended to `out` as one tagged value (ValueCodec's form
    // after its version byte) straight from the chunks' bytes; false, with nothing appended, when
    // a chunk does not decode. With `stream`, what is appended is handed on as the chunks are
    // read. `revision`: the key's revision in the store, which every write of it changes; the
    // chunks' totals, which the reply's size comes from, are then asked of SQLite once for each.
    bool appendEncoded(std::string_view key, Data& out, StreamedOutput* stream = nullptr,
                       std::optional<std::int64_t> revision = std::nullopt);
    // Its last `count` elements, read from its end; absent when a chunk does not decode.
    std::optional<Value> readNewest(std::string_view key, std::size_t count);

private:
    // What a list's chunks add up to, from their rows.
    struct Totals {
        std::int64_t count = 0;
        std::int64_t bytes = 0;
        // Their elements' bytes; -1 when the rows cannot tell.
        std::int64_t elementBytes = -1;
    };
    Totals totals(std::string_view key, std::optional<std::int64_t> revision);

    bool bindKey(SqliteStatement& s, std::string_view key);
    bool putChunk(std::string_view key, std::int64_t chunk, const Array& elements);

    const std::string& m_domain;
    SqliteStatement m_chunks, m_totals, m_chunksNewestFirst, m_putChunk, m_growChunk,
        m_deleteChunks, m_deleteAllChunks;
    // The totals of the lists read, by key, as of a revision: the query reads a row of every
    // chunk, which for a long log takes longer than the reply's first pieces.
    struct KnownTotals {
        std::int64_t revision;
        Totals totals;
    };
    std::map<std::string, KnownTotals, std::less<>> m_knownTotals;
};

}  // namespace pellox
