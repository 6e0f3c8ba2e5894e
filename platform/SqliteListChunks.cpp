#include "platform/SqliteListChunks.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/ValueCodec.h"
#include "platform/ThisProcess.h"

namespace pellox {

bool SqliteListChunks::prepare(sqlite3* db) {
    return m_chunks.prepare(db,
                            "SELECT value, count FROM list_chunks WHERE domain=?1 AND key=?2 "
                            "ORDER BY chunk") &&
           m_totals.prepare(db,
                            "SELECT sum(count), sum(length(value)), "
                            // What the chunks' elements take: each chunk less its version
                            // byte, tag and count.
                            "sum(length(value) - 3 - (count >= 128) - (count >= 16384) "
                            "- (count >= 2097152) - (count >= 268435456)) FROM list_chunks "
                            "WHERE domain=?1 AND key=?2") &&
           m_chunksNewestFirst.prepare(db,
                                       "SELECT value, count, chunk FROM list_chunks "
                                       "WHERE domain=?1 AND key=?2 ORDER BY chunk DESC") &&
           m_putChunk.prepare(db,
                              "INSERT OR REPLACE INTO list_chunks (domain, key, chunk, count, "
                              "value) VALUES (?1, ?2, ?3, ?4, ?5)") &&
           m_growChunk.prepare(db,
                               "UPDATE list_chunks SET count=?4, value=?5 "
                               "WHERE domain=?1 AND key=?2 AND chunk=?3") &&
           m_deleteChunks.prepare(db, "DELETE FROM list_chunks WHERE domain=?1 AND key=?2") &&
           m_deleteAllChunks.prepare(db, "DELETE FROM list_chunks WHERE domain=?1");
}

bool SqliteListChunks::bindKey(SqliteStatement& s, std::string_view key) {
    return s.bindText(1, m_domain, false) && s.bindText(2, key);
}

bool SqliteListChunks::put(std::string_view key, const Array& list) {
    if (!remove(key)) return false;
    for (std::size_t from = 0, n = 0; from < list.size(); from += Size, ++n) {
        const std::size_t to = std::min(list.size(), from + static_cast<std::size_t>(Size));
        if (!putChunk(key, static_cast<std::int64_t>(n),
                      Array(list.begin() + static_cast<std::ptrdiff_t>(from),
                            list.begin() + static_cast<std::ptrdiff_t>(to))))
            return false;
    }
    return true;
}

bool SqliteListChunks::putChunk(std::string_view key, std::int64_t chunk, const Array& elements) {
    const Data bytes = ValueCodec::encode(Value(elements));
    return bindKey(m_putChunk, key) && m_putChunk.bindInteger(3, chunk) &&
           m_putChunk.bindInteger(4, static_cast<std::int64_t>(elements.size())) &&
           sqlite3_bind_blob(m_putChunk.get(), 5, bytes.data(), static_cast<int>(bytes.size()),
                             SQLITE_STATIC) == SQLITE_OK &&
           m_putChunk.run() == SQLITE_DONE;
}

bool SqliteListChunks::append(std::string_view key, const Value& element) {
    if (!bindKey(m_chunksNewestFirst, key)) return false;
    std::int64_t chunk = -1, count = 0;
    // The last chunk with the element after its own, built from its bytes as they are: its
    // elements are checked, not decoded.
    Data grown;
    bool decoded = true;
    if (sqlite3_step(m_chunksNewestFirst.get()) == SQLITE_ROW) {
        count = sqlite3_column_int64(m_chunksNewestFirst.get(), 1);
        chunk = sqlite3_column_int64(m_chunksNewestFirst.get(), 2);
        if (count < Size) {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(m_chunksNewestFirst.get(), 0));
            const int size = sqlite3_column_bytes(m_chunksNewestFirst.get(), 0);
            const Data alone = ValueCodec::encode(Value(Array{element}));
            grown.push_back(ValueCodec::FormatVersion);
            ValueCodec::ListWriter list(grown);
            decoded = bytes && list.appendElementsOf(bytes, static_cast<std::size_t>(size)) &&
                      list.appendElementsOf(alone.data(), alone.size());
            if (decoded) list.finish();
        }
    }
    m_chunksNewestFirst.reset();
    // A damaged chunk is never overwritten: the append fails and nothing is lost.
    if (!decoded) return false;
    if (chunk < 0 || count >= Size) return putChunk(key, chunk + 1, Array{element});
    // Changed where it lies: its key and place stay, so only the row's own page is written, not
    // the primary key's index as a replacement would.
    return bindKey(m_growChunk, key) && m_growChunk.bindInteger(3, chunk) &&
           m_growChunk.bindInteger(4, count + 1) &&
           sqlite3_bind_blob(m_growChunk.get(), 5, grown.data(), static_cast<int>(grown.size()),
                             SQLITE_STATIC) == SQLITE_OK &&
           m_growChunk.run() == SQLITE_DONE &&
           sqlite3_changes(sqlite3_db_handle(m_growChunk.get())) == 1;
}

bool SqliteListChunks::remove(std::string_view key) {
    return bindKey(m_deleteChunks, key) && m_deleteChunks.run() == SQLITE_DONE;
}

bool SqliteListChunks::removeAll() {
    return m_deleteAllChunks.bindText(1, m_domain, false) && m_deleteAllChunks.run() == SQLITE_DONE;
}

std::optional<Value> SqliteListChunks::read(std::string_view key) {
    Array list;
    bool ok = bindKey(m_chunks, key);
    while (ok && sqlite3_step(m_chunks.get()) == SQLITE_ROW) {
        auto chunk = m_chunks.decodeColumn(0);
        ok = chunk && chunk->array();
        if (ok) {
            Array* elements = chunk->mutableArray();
            list.insert(list.end(), std::make_move_iterator(elements->begin()),
                        std::make_move_iterator(elements->end()));
        }
    }
    m_chunks.reset();
    if (!ok) return std::nullopt;
    return Value(std::move(list));
}

SqliteListChunks::Totals SqliteListChunks::totals(std::string_view key,
                                                  std::optional<std::int64_t> revision) {
    if (revision) {
        auto known = m_knownTotals.find(key);
        if (known != m_knownTotals.end() && known->second.revision == *revision)
            return known->second.totals;
    }
    Totals totals;
    if (!bindKey(m_totals, key)) return totals;
    if (sqlite3_step(m_totals.get()) == SQLITE_ROW) {
        totals.count = sqlite3_column_int64(m_totals.get(), 0);
        totals.bytes = sqlite3_column_int64(m_totals.get(), 1);
        if (sqlite3_column_type(m_totals.get(), 2) == SQLITE_INTEGER)
            totals.elementBytes = sqlite3_column_int64(m_totals.get(), 2);
    }
    m_totals.reset();
    if (revision && totals.count > 0 && totals.elementBytes >= 0)
        m_knownTotals.insert_or_assign(std::string(key), KnownTotals{*revision, totals});
    return totals;
}

bool SqliteListChunks::appendEncoded(std::string_view key, Data& out, StreamedOutput* stream,
                                     std::optional<std::int64_t> revision) {
    // The list's size first, from the rows' counts and lengths (neither reads a chunk's bytes):
    // the reply is then made once, in a buffer of its final size, its header written up front,
    // and can go while the chunks are read.
    const Totals known = totals(key, revision);
    const std::int64_t count = known.count, bytes = known.bytes, elementBytes = known.elementBytes;
    const std::size_t mark = out.size();
    if (bytes > 0) {
        out.reserve(mark + static_cast<std::size_t>(bytes) + 16);
        // The service ends this once the reply is out.
        ThisProcess::preferHugePages(out.data() + mark, out.capacity() - mark);
    }
    ValueCodec::ListWriter list(out, static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)));
    const std::size_t elementsAt = out.size();
    // An empty list, or one whose size the rows cannot tell, goes whole at the end.
    if (stream &&
        (count <= 0 || elementBytes < 0 || !stream->expect(static_cast<std::size_t>(elementBytes))))
        stream = nullptr;
    // Handed on in pieces of this size, so that each costs one system call at most.
    constexpr std::size_t SendEvery = 128 * 1024;
    std::size_t handedOn = out.size();
    bool ok = bindKey(m_chunks, key);
    while (ok && sqlite3_step(m_chunks.get()) == SQLITE_ROW) {
        const auto* chunk =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(m_chunks.get(), 0));
        const int size = sqlite3_column_bytes(m_chunks.get(), 0);
        ok = chunk && list.appendElementsOf(chunk, static_cast<std::size_t>(size));
        if (ok && stream && out.size() - handedOn >= SendEvery) {
            stream->sendSoFar();
            handedOn = out.size();
        }
    }
    m_chunks.reset();
    // Totals that no longer add up, as a writer that notes no revision would leave them, are
    // asked of SQLite again next time. This reply, if it went, ends short of its promise.
    if (!ok || static_cast<std::int64_t>(list.count()) != count ||
        static_cast<std::int64_t>(out.size() - elementsAt) != elementBytes) {
        if (auto stale = m_knownTotals.find(key); stale != m_knownTotals.end())
            m_knownTotals.erase(stale);
    }
    if (!ok) {
        out.resize(mark);
        return false;
    }
    list.finish();
    return true;
}

std::optional<Value> SqliteListChunks::readNewest(std::string_view key, std::size_t count) {
    std::vector<Array> chunks;
    std::size_t have = 0;
    bool ok = bindKey(m_chunksNewestFirst, key);
    while (ok && have < count && sqlite3_step(m_chunksNewestFirst.get()) == SQLITE_ROW) {
        auto chunk = m_chunksNewestFirst.decodeColumn(0);
        ok = chunk && chunk->array();
        if (ok) {
            have += chunk->array()->size();
            chunks.push_back(std::move(*chunk->mutableArray()));
        }
    }
    m_chunksNewestFirst.reset();
    if (!ok) return std::nullopt;
    Array tail;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        tail.insert(tail.end(), std::make_move_iterator(it->begin()),
                    std::make_move_iterator(it->end()));
    const std::size_t from = tail.size() - std::min(count, tail.size());
    return Value(Array(std::make_move_iterator(tail.begin() + static_cast<std::ptrdiff_t>(from)),
                       std::make_move_iterator(tail.end())));
}

}  // namespace pellox
