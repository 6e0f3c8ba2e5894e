#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "common/DateFormat.h"
#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
#include "platform/Clock.h"
#include "platform/PreferenceStore.h"

namespace pellox {

namespace {

// Debian 12's SQLite can corrupt a WAL database when two connections of one process write or
// checkpoint at the same moment. Every write transaction, and every close (which may checkpoint),
// of this process goes through this one lock.
std::mutex& writeLock() {
    static std::mutex lock;
    return lock;
}

// Databases whose integrity this process has already checked; the check runs once per process.
std::mutex checkedLock;
std::set<std::filesystem::path> checkedDatabases;
// Domains whose long lists this process has moved into chunks (database file, newline, domain).
std::set<std::string> movedDomains;

constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " domain TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (domain, key)) WITHOUT ROWID";

// Which commit last wrote or removed each key, so that a handle drops from its cache only the
// keys another connection changed. Commits are numbered across domains; rows are never deleted,
// so a removal is seen like a write.
constexpr const char* RevisionSchema =
    "CREATE TABLE IF NOT EXISTS revisions ("
    " domain TEXT NOT NULL, key TEXT NOT NULL, revision INTEGER NOT NULL,"
    " PRIMARY KEY (domain, key)) WITHOUT ROWID";

// A long list that grows by appends keeps its elements in chunks of this many, each encoded in a
// row of its own, so that an append rewrites one small chunk instead of the whole list; the
// list's own row then holds no bytes. A list written whole is kept in chunks too when its bytes
// are many: SQLite reads a long row of the key table whole whenever a lookup of another key
// passes it, so every write of any key would pay for the longest list.
constexpr std::int64_t ChunkSize = 256;
constexpr std::size_t LongRowBytes = 64 * 1024;
constexpr const char* ChunkSchema =
    "CREATE TABLE IF NOT EXISTS list_chunks ("
    " domain TEXT NOT NULL, key TEXT NOT NULL, chunk INTEGER NOT NULL, count INTEGER NOT NULL,"
    " value BLOB NOT NULL, PRIMARY KEY (domain, key, chunk))";

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) ==
               SQLITE_OK;
    }
    sqlite3_stmt* get() const { return m_stmt; }
    // Runs to completion; for statements without rows.
    int run() {
        int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Owns the database connection. Closing the last connection checkpoints the WAL, so it counts
// as a write.
struct Connection {
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        std::lock_guard guard(writeLock());
        sqlite3_close_v2(db);
    }
    sqlite3* db = nullptr;
};

bool isCorruption(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

std::string timestamp() {
    return DateFormat::utc(Clock::system().now(), "%Y%m%dT%H%M%SZ");
}

// Moves a corrupt database and its journal files aside; nothing is deleted.
void moveAside(const std::filesystem::path& file) {
    const std::string stamp = timestamp();
    std::filesystem::path target = file;
    target += ".corrupt-" + stamp;
    for (int n = 1; std::filesystem::exists(target); ++n) {
        target = file;
        target += ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path from = file, to = target;
        from += suffix;
        to += suffix;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
    std::filesystem::rename(file, target, ec);
    std::fprintf(
        stderr,
        "pellox: the preference database %s was damaged; moved it to %s and started a new one\n",
        file.c_str(), target.c_str());
}

class SqlitePreferenceStore final : public PreferenceStore {
public:
    SqlitePreferenceStore(std::string domain, std::filesystem::path file)
        : m_domain(std::move(domain)), m_file(std::move(file)) {}

    // Writes still pending are committed rather than dropped with the handle.
    ~SqlitePreferenceStore() override {
        if (m_db && (!m_pending.empty() || m_pendingClear)) transaction(nullptr, nullptr);
    }

    // Returns an SQLite result code; SQLITE_OK when the handle is ready.
    int connect(int busyTimeoutMs, bool checkIntegrity) {
        int rc = sqlite3_open_v2(m_file.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) return rc;
        // The WAL and shared-memory files copy the database file's mode, so set it first.
        ::chmod(m_file.c_str(), S_IRUSR | S_IWUSR);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        sqlite3_extended_result_codes(m_db, 1);
        {
            std::lock_guard guard(writeLock());
            for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", Schema,
                                    RevisionSchema, ChunkSchema}) {
                rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) return rc;
            }
        }
        if (checkIntegrity && (rc = quickCheck()) != SQLITE_OK) return rc;
        if (!m_select.prepare(m_db, "SELECT value FROM preferences WHERE domain=?1 AND key=?2") ||
            !m_upsert.prepare(m_db,
                              "INSERT INTO preferences (domain, key, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (domain, key) DO UPDATE SET value=excluded.value") ||
            !m_delete.prepare(m_db, "DELETE FROM preferences WHERE domain=?1 AND key=?2") ||
            !m_deleteAll.prepare(m_db, "DELETE FROM preferences WHERE domain=?1") ||
            !m_dataVersion.prepare(m_db, "PRAGMA data_version") ||
            !m_begin.prepare(m_db, "BEGIN IMMEDIATE") || !m_commit.prepare(m_db, "COMMIT") ||
            !m_rollback.prepare(m_db, "ROLLBACK") ||
            !m_changedSince.prepare(
                m_db, "SELECT domain, key, revision FROM revisions WHERE revision > ?1") ||
            !m_lastRevision.prepare(m_db, "SELECT coalesce(max(revision), 0) FROM revisions") ||
            !m_noteRevision.prepare(m_db,
                                    "INSERT INTO revisions (domain, key, revision) "
                                    "VALUES (?1, ?2, ?3) ON CONFLICT (domain, key) "
                                    "DO UPDATE SET revision=excluded.revision") ||
            !m_noteAllRevisions.prepare(m_db,
                                        "INSERT INTO revisions (domain, key, revision) "
                                        "SELECT domain, key, ?2 FROM preferences WHERE domain=?1 "
                                        "ON CONFLICT (domain, key) "
                                        "DO UPDATE SET revision=excluded.revision"))
            return sqlite3_errcode(m_db);
        if (!m_chunks.prepare(m_db,
                              "SELECT value, count FROM list_chunks WHERE domain=?1 AND key=?2 "
                              "ORDER BY chunk") ||
            !m_chunksNewestFirst.prepare(m_db,
                                         "SELECT value, count, chunk FROM list_chunks "
                                         "WHERE domain=?1 AND key=?2 ORDER BY chunk DESC") ||
            !m_putChunk.prepare(m_db,
                                "INSERT OR REPLACE INTO list_chunks (domain, key, chunk, count, "
                                "value) VALUES (?1, ?2, ?3, ?4, ?5)") ||
            !m_deleteChunks.prepare(m_db, "DELETE FROM list_chunks WHERE domain=?1 AND key=?2") ||
            !m_deleteAllChunks.prepare(m_db, "DELETE FROM list_chunks WHERE domain=?1") ||
            !m_readBegin.prepare(m_db, "BEGIN") || !m_readEnd.prepare(m_db, "COMMIT"))
            return sqlite3_errcode(m_db);
        m_version = dataVersion();
        m_revision = lastRevision();
        if (checkIntegrity) moveLongListsIntoChunks();
        return SQLITE_OK;
    }

    std::optional<Value> object(std::string_view key) override {
        if (auto it = m_pending.find(key); it != m_pending.end()) return it->second;
        if (m_pendingClear) return std::nullopt;
        if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
        std::optional<Value> value = readRow(key);
        m_cache.emplace(std::string(key), value);
        return value;
    }

    std::optional<Value> newest(std::string_view key, std::size_t count) override {
        if (!m_pendingClear && !m_pending.count(key) && !m_cache.count(key)) {
            // A chunked list is read from its end, as far back as asked.
            ReadSnapshot snapshot(*this);
            if (std::optional<std::optional<Value>> tail = readNewestChunks(key, count))
                return std::move(*tail);
        }
        const std::optional<Value> whole = object(key);
        const Array* list = whole ? whole->array() : nullptr;
        if (!list) return std::nullopt;
        const std::size_t from = list->size() - std::min(count, list->size());
        return Value(Array(list->begin() + static_cast<std::ptrdiff_t>(from), list->end()));
    }

    bool boolean(std::string_view key) override { return toBool(object(key)); }
    void setBool(std::string_view key, bool value) override { setObject(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) override {
        setObject(key, Value(value));
    }
    void setObject(std::string_view key, Value value) override {
        m_pending.insert_or_assign(std::string(key), std::optional<Value>(std::move(value)));
    }
    void removeObject(std::string_view key) override {
        m_pending.insert_or_assign(std::string(key), std::nullopt);
    }
    void removeAllObjects() override {
        m_pending.clear();
        m_pendingClear = true;
    }

    bool synchronize() override {
        if (m_pending.empty() && !m_pendingClear) {
            // Nothing to write: only look whether another connection committed since.
            const std::int64_t version = dataVersion();
            if (version != m_version) {
                dropChanged();
                m_version = version;
            }
            return true;
        }
        return transaction(nullptr, nullptr);
    }

    bool update(std::string_view key, const Change& change) override {
        return transaction(&key, &change);
    }

    bool append(std::string_view key, Value element) override {
        // What a pending write or wipe leaves is what the element goes after: the general way
        // knows that. Other pending writes are committed first.
        if (m_pendingClear || m_pending.count(key)) {
            return update(key, [&element](std::optional<Value> current) -> std::optional<Value> {
                Array list;
                if (current && current->array()) list = std::move(*current->mutableArray());
                list.push_back(std::move(element));
                return Value(std::move(list));
            });
        }
        if (!m_pending.empty() && !transaction(nullptr, nullptr)) return false;
        std::lock_guard guard(writeLock());
        if (!begin()) return false;
        const std::int64_t version = dataVersion();
        if (version != m_version) dropChanged();
        const std::int64_t revision = lastRevision() + 1;
        const bool ok = revision > 0 && noteRevision(key, revision) && appendStored(key, element);
        if (!ok || m_commit.run() != SQLITE_DONE) {
            m_rollback.run();
            return false;
        }
        // The cached list, when there is one, is the stored one: it grows the same way.
        if (auto it = m_cache.find(key); it != m_cache.end()) {
            if (it->second && it->second->array())
                it->second->mutableArray()->push_back(std::move(element));
            else
                m_cache.erase(it);
        }
        m_version = version;
        m_revision = revision;
        return true;
    }

private:
    // Commits the pending writes and, when given, one read-change-write of `key`, as one
    // transaction. On failure everything stays pending.
    bool transaction(const std::string_view* key, const Change* change) {
        std::lock_guard guard(writeLock());
        if (!begin()) return false;
        // No other connection can commit while this transaction holds the write lock.
        const std::int64_t version = dataVersion();
        if (version != m_version) dropChanged();
        const std::int64_t revision = lastRevision() + 1;
        bool ok = revision > 0;
        std::optional<Value> changed;
        if (ok && key) {
            // The value this handle has cached is the stored one when nobody else committed since;
            // taking it spares decoding a long list again.
            auto cached = m_cache.find(*key);
            auto pending = m_pending.find(*key);
            std::optional<Value> current;
            if (pending != m_pending.end()) {
                current = pending->second;
            } else if (m_pendingClear) {
                // The key goes with the pending removal of everything.
            } else if (cached != m_cache.end()) {
                current = std::move(cached->second);
                m_cache.erase(cached);
            } else {
                current = readRow(*key);
            }
            changed = (*change)(std::move(current));
        }
        if (ok && m_pendingClear)
            ok = bindDomain(m_noteAllRevisions) &&
                 sqlite3_bind_int64(m_noteAllRevisions.get(), 2, revision) == SQLITE_OK &&
                 m_noteAllRevisions.run() == SQLITE_DONE && bindDomain(m_deleteAll) &&
                 m_deleteAll.run() == SQLITE_DONE && bindDomain(m_deleteAllChunks) &&
                 m_deleteAllChunks.run() == SQLITE_DONE;
        for (auto it = m_pending.begin(); ok && it != m_pending.end(); ++it)
            ok = writeRow(it->first, it->second, revision);
        if (ok && key) ok = writeRow(*key, changed, revision);
        if (!ok || m_commit.run() != SQLITE_DONE) {
            m_rollback.run();
            // What the change was given may have come out of the cache.
            if (key) m_cache.erase(std::string(*key));
            return false;
        }
        if (m_pendingClear) m_cache.clear();
        for (auto& [k, v] : m_pending) m_cache.insert_or_assign(k, std::move(v));
        if (key) m_cache.insert_or_assign(std::string(*key), std::move(changed));
        m_version = version;
        m_revision = revision;
        m_pending.clear();
        m_pendingClear = false;
        return true;
    }

    bool begin() {
        // The busy handler already waits; a few more tries cover a long checkpoint elsewhere.
        for (int attempt = 0; attempt < 5; ++attempt) {
            int rc = m_begin.run();
            if (rc == SQLITE_DONE) return true;
            if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
                report("cannot start a write", rc);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        report("database stayed busy", SQLITE_BUSY);
        return false;
    }

    bool bindDomain(Statement& s) {
        return sqlite3_bind_text(s.get(), 1, m_domain.data(), static_cast<int>(m_domain.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    }

    bool bindKey(Statement& s, std::string_view key) {
        return bindDomain(s) &&
               sqlite3_bind_text(s.get(), 2, key.data(), static_cast<int>(key.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }

    bool noteRevision(std::string_view key, std::int64_t revision) {
        return bindKey(m_noteRevision, key) &&
               sqlite3_bind_int64(m_noteRevision.get(), 3, revision) == SQLITE_OK &&
               m_noteRevision.run() == SQLITE_DONE;
    }

    bool writeRow(std::string_view key, const std::optional<Value>& value, std::int64_t revision) {
        if (!noteRevision(key, revision)) return false;
        if (!bindKey(m_deleteChunks, key) || m_deleteChunks.run() != SQLITE_DONE) return false;
        if (!value) return bindKey(m_delete, key) && m_delete.run() == SQLITE_DONE;
        Data bytes = ValueCodec::encode(*value);
        const Array* list = value->array();
        if (bytes.size() <= LongRowBytes || !list) return putRow(key, bytes);
        return putChunks(key, *list);
    }

    // The whole list in chunks, in place of whatever chunks the key had.
    bool putChunks(std::string_view key, const Array& list) {
        if (!bindKey(m_deleteChunks, key) || m_deleteChunks.run() != SQLITE_DONE) return false;
        for (std::size_t from = 0, n = 0; from < list.size(); from += ChunkSize, ++n) {
            const std::size_t to =
                std::min(list.size(), from + static_cast<std::size_t>(ChunkSize));
            if (!putChunk(key, static_cast<std::int64_t>(n),
                          Array(list.begin() + static_cast<std::ptrdiff_t>(from),
                                list.begin() + static_cast<std::ptrdiff_t>(to))))
                return false;
        }
        return putRow(key, Data{});
    }

    // The key's own row; no bytes mark a list kept in chunks.
    bool putRow(std::string_view key, const Data& bytes) {
        static const std::uint8_t none = 0;
        return bindKey(m_upsert, key) &&
               sqlite3_bind_blob(m_upsert.get(), 3, bytes.empty() ? &none : bytes.data(),
                                 static_cast<int>(bytes.size()), SQLITE_STATIC) == SQLITE_OK &&
               m_upsert.run() == SQLITE_DONE;
    }

    bool putChunk(std::string_view key, std::int64_t chunk, const Array& elements) {
        const Data bytes = ValueCodec::encode(Value(elements));
        return bindKey(m_putChunk, key) &&
               sqlite3_bind_int64(m_putChunk.get(), 3, chunk) == SQLITE_OK &&
               sqlite3_bind_int64(m_putChunk.get(), 4,
                                  static_cast<std::int64_t>(elements.size())) == SQLITE_OK &&
               sqlite3_bind_blob(m_putChunk.get(), 5, bytes.data(), static_cast<int>(bytes.size()),
                                 SQLITE_STATIC) == SQLITE_OK &&
               m_putChunk.run() == SQLITE_DONE;
    }

    // Inside a write transaction: appends `element` to the stored list, as the general
    // read-change-write would, writing only the list's last chunk. A value that is no list (or
    // does not decode) is replaced by a list of the element alone.
    bool appendStored(std::string_view key, const Value& element) {
        std::optional<Data> row = readRowBytes(key);
        if (row && row->empty()) {
            // Chunked: the last chunk takes the element, or a new one begins.
            if (!bindKey(m_chunksNewestFirst, key)) return false;
            std::int64_t chunk = -1, count = 0;
            Array last;
            bool decoded = true;
            if (sqlite3_step(m_chunksNewestFirst.get()) == SQLITE_ROW) {
                count = sqlite3_column_int64(m_chunksNewestFirst.get(), 1);
                chunk = sqlite3_column_int64(m_chunksNewestFirst.get(), 2);
                if (count < ChunkSize) {
                    auto value = decodeColumn(m_chunksNewestFirst, 0);
                    decoded = value && value->array();
                    if (decoded) last = *value->array();
                }
            }
            sqlite3_reset(m_chunksNewestFirst.get());
            sqlite3_clear_bindings(m_chunksNewestFirst.get());
            // A damaged chunk is never overwritten: the append fails and nothing is lost.
            if (!decoded) return false;
            if (chunk < 0 || count >= ChunkSize) return putChunk(key, chunk + 1, Array{element});
            last.push_back(element);
            return putChunk(key, chunk, last);
        }
        std::optional<Value> current;
        if (row) {
            auto value = ValueCodec::decode(row->data(), row->size());
            if (value) current = std::move(value).value();
        }
        Array list;
        if (current && current->array()) list = std::move(*current->mutableArray());
        list.push_back(element);
        if (static_cast<std::int64_t>(list.size()) <= ChunkSize)
            return putRow(key, ValueCodec::encode(Value(std::move(list))));
        // Long enough to be kept in chunks from now on.
        return putChunks(key, list);
    }

    std::optional<Value> decodeColumn(Statement& s, int column) {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.get(), column));
        const int size = sqlite3_column_bytes(s.get(), column);
        auto decoded = ValueCodec::decode(bytes, static_cast<std::size_t>(size));
        if (!decoded) return std::nullopt;
        return std::move(decoded).value();
    }

    // The bytes of the key's own row; absent when there is none.
    std::optional<Data> readRowBytes(std::string_view key) {
        std::optional<Data> bytes;
        if (!bindKey(m_select, key)) return bytes;
        int rc = sqlite3_step(m_select.get());
        if (rc == SQLITE_ROW) {
            const auto* data =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(m_select.get(), 0));
            const int size = sqlite3_column_bytes(m_select.get(), 0);
            bytes.emplace(data, data + size);
        } else if (rc != SQLITE_DONE) {
            report("cannot read", rc);
        }
        sqlite3_reset(m_select.get());
        sqlite3_clear_bindings(m_select.get());
        return bytes;
    }

    // A chunked list whole; absent when a chunk does not decode.
    std::optional<Value> readChunks(std::string_view key) {
        Array list;
        bool ok = bindKey(m_chunks, key);
        int rc;
        while (ok && (rc = sqlite3_step(m_chunks.get())) == SQLITE_ROW) {
            auto chunk = decodeColumn(m_chunks, 0);
            ok = chunk && chunk->array();
            if (ok) {
                Array* elements = chunk->mutableArray();
                list.insert(list.end(), std::make_move_iterator(elements->begin()),
                            std::make_move_iterator(elements->end()));
            }
        }
        sqlite3_reset(m_chunks.get());
        sqlite3_clear_bindings(m_chunks.get());
        if (!ok) return std::nullopt;
        return Value(std::move(list));
    }

    // The last `count` elements of a chunked list, read from its end; absent when the key is
    // not a chunked list (an inner absence: a chunk does not decode).
    std::optional<std::optional<Value>> readNewestChunks(std::string_view key, std::size_t count) {
        std::optional<Data> row = readRowBytes(key);
        if (!row || !row->empty()) return std::nullopt;
        std::vector<Array> chunks;
        std::size_t have = 0;
        bool ok = bindKey(m_chunksNewestFirst, key);
        while (ok && have < count && sqlite3_step(m_chunksNewestFirst.get()) == SQLITE_ROW) {
            auto chunk = decodeColumn(m_chunksNewestFirst, 0);
            ok = chunk && chunk->array();
            if (ok) {
                have += chunk->array()->size();
                chunks.push_back(std::move(*chunk->mutableArray()));
            }
        }
        sqlite3_reset(m_chunksNewestFirst.get());
        sqlite3_clear_bindings(m_chunksNewestFirst.get());
        if (!ok) return std::optional<Value>();
        Array tail;
        for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
            tail.insert(tail.end(), std::make_move_iterator(it->begin()),
                        std::make_move_iterator(it->end()));
        const std::size_t from = tail.size() - std::min(count, tail.size());
        return std::optional<Value>(
            Value(Array(std::make_move_iterator(tail.begin() + static_cast<std::ptrdiff_t>(from)),
                        std::make_move_iterator(tail.end()))));
    }

    // Reads outside a write see one state of the database: a list's row and its chunks agree.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(SqlitePreferenceStore& store)
            : m_store(store), m_own(sqlite3_get_autocommit(store.m_db) != 0) {
            if (m_own) m_own = m_store.m_readBegin.run() == SQLITE_DONE;
        }
        ~ReadSnapshot() {
            if (m_own) m_store.m_readEnd.run();
        }
        ReadSnapshot(const ReadSnapshot&) = delete;
        ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    private:
        SqlitePreferenceStore& m_store;
        bool m_own;
    };

    std::optional<Value> readRow(std::string_view key) {
        ReadSnapshot snapshot(*this);
        std::optional<Data> bytes = readRowBytes(key);
        if (!bytes) return std::nullopt;
        if (bytes->empty()) return readChunks(key);
        auto decoded = ValueCodec::decode(bytes->data(), bytes->size());
        // A row that does not decode reads as absent; it stays stored until overwritten.
        if (!decoded) return std::nullopt;
        return std::move(decoded).value();
    }

    std::int64_t lastRevision() {
        std::int64_t revision = -1;
        if (sqlite3_step(m_lastRevision.get()) == SQLITE_ROW)
            revision = sqlite3_column_int64(m_lastRevision.get(), 0);
        sqlite3_reset(m_lastRevision.get());
        return revision;
    }

    // Another connection has committed: forget the keys of this domain it changed, and only
    // those. A writer that noted no revision (a build from before they were kept) leaves no
    // trace of what it changed, so then everything is forgotten.
    void dropChanged() {
        bool any = false;
        std::int64_t newest = m_revision;
        sqlite3_bind_int64(m_changedSince.get(), 1, m_revision);
        int rc;
        while ((rc = sqlite3_step(m_changedSince.get())) == SQLITE_ROW) {
            any = true;
            newest = std::max<std::int64_t>(newest, sqlite3_column_int64(m_changedSince.get(), 2));
            const auto* domain = sqlite3_column_text(m_changedSince.get(), 0);
            const auto* key = sqlite3_column_text(m_changedSince.get(), 1);
            if (!domain || !key || m_domain != reinterpret_cast<const char*>(domain)) continue;
            if (auto it = m_cache.find(reinterpret_cast<const char*>(key)); it != m_cache.end())
                m_cache.erase(it);
        }
        sqlite3_reset(m_changedSince.get());
        if (rc != SQLITE_DONE || !any) m_cache.clear();
        m_revision = newest;
    }

    std::int64_t dataVersion() {
        std::int64_t version = -1;
        if (sqlite3_step(m_dataVersion.get()) == SQLITE_ROW)
            version = sqlite3_column_int64(m_dataVersion.get(), 0);
        sqlite3_reset(m_dataVersion.get());
        return version;
    }

    // A database written before long lists were kept in chunks holds them in one row each. They
    // move into chunks once, on the first open of each domain in a process, after a copy of the
    // whole database is kept beside it; without the copy nothing is changed, and the old rows
    // are read as they are.
    void moveLongListsIntoChunks() {
        {
            std::lock_guard guard(checkedLock);
            if (!movedDomains.insert(m_file.string() + '\n' + m_domain).second) return;
        }
        std::vector<std::string> keys;
        {
            Statement find;
            if (!find.prepare(
                    m_db, "SELECT key FROM preferences WHERE domain=?1 AND length(value) > ?2") ||
                !bindDomain(find) ||
                sqlite3_bind_int64(find.get(), 2, static_cast<std::int64_t>(LongRowBytes)) !=
                    SQLITE_OK)
                return;
            while (sqlite3_step(find.get()) == SQLITE_ROW) {
                const auto* key = sqlite3_column_text(find.get(), 0);
                if (key) keys.emplace_back(reinterpret_cast<const char*>(key));
            }
        }
        if (keys.empty()) return;
        std::lock_guard guard(writeLock());
        std::filesystem::path copy = m_file;
        copy += ".before-chunks-" + timestamp();
        for (int n = 1; std::filesystem::exists(copy); ++n) {
            copy = m_file;
            copy += ".before-chunks-" + timestamp() + "-" + std::to_string(n);
        }
        Statement vacuum;
        if (!vacuum.prepare(m_db, "VACUUM INTO ?1") ||
            sqlite3_bind_text(vacuum.get(), 1, copy.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            vacuum.run() != SQLITE_DONE) {
            report("cannot keep a copy before moving long lists", sqlite3_errcode(m_db));
            return;
        }
        ::chmod(copy.c_str(), S_IRUSR | S_IWUSR);
        if (!begin()) return;
        const std::int64_t revision = lastRevision() + 1;
        bool ok = revision > 0;
        for (const std::string& key : keys) {
            std::optional<Data> bytes = ok ? readRowBytes(key) : std::nullopt;
            if (!bytes) continue;
            auto value = ValueCodec::decode(bytes->data(), bytes->size());
            // Anything else, or a row that does not decode, stays as it is.
            if (!value || !value->array()) continue;
            ok = noteRevision(key, revision) && putChunks(key, *value->array());
        }
        if (!ok || m_commit.run() != SQLITE_DONE) m_rollback.run();
    }

    int quickCheck() {
        std::lock_guard guard(checkedLock);
        if (checkedDatabases.count(m_file)) return SQLITE_OK;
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
        if (rc == SQLITE_OK) checkedDatabases.insert(m_file);
        return rc;
    }

    void report(const char* what, int rc) {
        std::fprintf(stderr, "pellox: preference store: %s: %s\n", what, sqlite3_errstr(rc));
    }

    std::string m_domain;
    std::filesystem::path m_file;
    // Declared before the statements, so that they are finalised before it closes.
    Connection m_connection;
    sqlite3*& m_db = m_connection.db;
    Statement m_select, m_upsert, m_delete, m_deleteAll, m_dataVersion, m_begin, m_commit,
        m_rollback, m_changedSince, m_lastRevision, m_noteRevision, m_noteAllRevisions, m_chunks,
        m_chunksNewestFirst, m_putChunk, m_deleteChunks, m_deleteAllChunks, m_readBegin, m_readEnd;
    // Values read so far, absence included; a key is dropped when another connection changes it.
    std::map<std::string, std::optional<Value>, std::less<>> m_cache;
    // Writes not committed yet: a value, or empty for a removal.
    std::map<std::string, std::optional<Value>, std::less<>> m_pending;
    bool m_pendingClear = false;
    // SQLite's count of commits by other connections, as last seen.
    std::int64_t m_version = -1;
    // The newest commit number this handle's cache has taken into account.
    std::int64_t m_revision = 0;
};

std::filesystem::path stateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "pellox";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "pellox";
}

}  // namespace

std::filesystem::path PreferenceStore::defaultDatabasePath() {
    return stateFolder() / "preferences.db";
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(std::string_view domain,
                                                       const PreferenceStoreOptions& options) {
    const std::filesystem::path folder = options.folder.empty() ? stateFolder() : options.folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), S_IRWXU);
    const std::filesystem::path file = folder / "preferences.db";

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto store = std::make_unique<SqlitePreferenceStore>(std::string(domain), file);
        const int rc = store->connect(options.busyTimeoutMs, true);
        if (rc == SQLITE_OK) return store;
        store.reset();
        if (!isCorruption(rc) || attempt > 0) {
            std::fprintf(stderr, "pellox: cannot open the preference database %s: %s\n",
                         file.c_str(), sqlite3_errstr(rc));
            return nullptr;
        }
        moveAside(file);
    }
    return nullptr;
}

}  // namespace pellox
