#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
#include "platform/PreferenceFiles.h"
#include "platform/PreferenceStore.h"
#include "platform/SqliteConnection.h"
#include "platform/SqliteListChunks.h"
#include "platform/SqliteLongListMigration.h"
#include "platform/SqliteStatement.h"

namespace pellox {

namespace {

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

// A list written whole is kept in chunks (SqliteListChunks) when its bytes are many: SQLite reads
// a long row of the key table whole whenever a lookup of another key passes it, so every write of
// any key would pay for the longest list.
constexpr std::size_t LongRowBytes = 64 * 1024;

// Whether a value stored in `rowBytes` (none: a chunked list) is kept decoded after it is read or
// written. A long list decoded takes tens of times its stored size (a year of averages, hundreds
// of megabytes), so it is decoded afresh for each whole read instead of held until the key
// changes; the newest elements, which the frequent readers want, come from its last chunks.
bool keptDecoded(std::size_t rowBytes) {
    return rowBytes > 0 && rowBytes <= LongRowBytes;
}

// Tells without a system call that no connection has committed since the last look. In WAL mode
// every commit rewrites the header of the WAL index, which all connections map from the shared
// memory file; reading it costs a few loads, where asking SQLite (PRAGMA data_version) starts a
// read transaction and takes and drops a file lock. The header is written twice, the second copy
// first, so a reader that finds the two copies equal holds a whole one; anything else (no shared
// memory, a header being written, another VFS) counts as a change and SQLite is asked. A
// handle's own commit is taken as seen when nothing else can have slipped in with it.
class CommitWatch {
public:
    // After the handle's first read transaction, which maps the shared memory.
    void attach(sqlite3* db) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
            !file || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return;
        volatile void* region = nullptr;
        // Region 0 at the size SQLite maps it in; not extended: only one that exists is taken.
        if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) == SQLITE_OK)
            m_header = static_cast<const volatile std::uint8_t*>(region);
    }

    static constexpr std::size_t HeaderSize = 48;
    using Header = std::array<std::uint8_t, HeaderSize>;

    // Whether a commit may have happened since the last call that returned true; call it before
    // asking SQLite, so that a commit between the two is seen the next time.
    bool changed() {
        const std::optional<Header> now = header();
        if (!now) {
            m_seen = false;
            return true;
        }
        if (m_seen && *now == m_last) return false;
        m_last = *now;
        m_seen = true;
        return true;
    }

    // The header as it is now; none when it is being written or cannot be read.
    std::optional<Header> header() const {
        if (!m_header) return std::nullopt;
        Header first, second;
        std::memcpy(first.data(), const_cast<const std::uint8_t*>(m_header), HeaderSize);
        std::atomic_thread_fence(std::memory_order_acquire);
        std::memcpy(second.data(), const_cast<const std::uint8_t*>(m_header) + HeaderSize,
                    HeaderSize);
        // Byte 12 is the header's "initialised" flag.
        if (first != second || first[12] == 0) return std::nullopt;
        return first;
    }

    // After this handle's own commit, given the header read inside its transaction while it held
    // the write lock: when exactly one commit followed that header (its change counter, bytes 8
    // to 11, one higher; restarting the log leaves the counter alone), the commit was this
    // handle's, whose effects it knows, and the next changed() need not send it to SQLite.
    // Anything else (another commit already, a header being written) is left for changed().
    void ownCommit(const std::optional<Header>& before) {
        const std::optional<Header> after = header();
        if (!before || !after || counter(*after) != counter(*before) + 1) return;
        m_last = *after;
        m_seen = true;
    }

private:
    static std::uint32_t counter(const Header& h) {
        std::uint32_t n;
        std::memcpy(&n, h.data() + 8, sizeof n);
        return n;
    }

    const volatile std::uint8_t* m_header = nullptr;
    Header m_last{};
    bool m_seen = false;
};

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
        int rc = m_connection.open(m_file, busyTimeoutMs,
                                   {Schema, RevisionSchema, SqliteListChunks::Schema});
        m_db = m_connection.db();
        if (rc != SQLITE_OK) return rc;
        if (checkIntegrity && (rc = m_connection.quickCheck(m_file)) != SQLITE_OK) return rc;
        if (!m_select.prepare(m_db, "SELECT value FROM preferences WHERE domain=?1 AND key=?2") ||
            !m_upsert.prepare(m_db,
                              "INSERT INTO preferences (domain, key, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (domain, key) DO UPDATE SET value=excluded.value") ||
            !m_delete.prepare(m_db, "DELETE FROM preferences WHERE domain=?1 AND key=?2") ||
            !m_deleteAll.prepare(m_db, "DELETE FROM preferences WHERE domain=?1") ||
            !m_dataVersion.prepare(m_db, "PRAGMA data_version") ||
            !m_mapFile.prepare(m_db, "PRAGMA mmap_size=268435456") ||
            !m_unmapFile.prepare(m_db, "PRAGMA mmap_size=0") ||
            !m_begin.prepare(m_db, "BEGIN IMMEDIATE") || !m_commit.prepare(m_db, "COMMIT") ||
            !m_rollback.prepare(m_db, "ROLLBACK") ||
            !m_changedSince.prepare(
                m_db, "SELECT domain, key, revision FROM revisions WHERE revision > ?1") ||
            !m_lastRevision.prepare(m_db, "SELECT coalesce(max(revision), 0) FROM revisions") ||
            !m_keyRevision.prepare(m_db,
                                   "SELECT revision FROM revisions WHERE domain=?1 AND key=?2") ||
            !m_noteRevision.prepare(m_db,
                                    "INSERT INTO revisions (domain, key, revision) "
                                    "VALUES (?1, ?2, ?3) ON CONFLICT (domain, key) "
                                    "DO UPDATE SET revision=excluded.revision") ||
            !m_noteAllRevisions.prepare(m_db,
                                        "INSERT INTO revisions (domain, key, revision) "
                                        "SELECT domain, key, ?2 FROM preferences WHERE domain=?1 "
                                        "ON CONFLICT (domain, key) "
                                        "DO UPDATE SET revision=excluded.revision") ||
            !m_chunks.prepare(m_db) || !m_readBegin.prepare(m_db, "BEGIN") ||
            !m_readEnd.prepare(m_db, "COMMIT"))
            return sqlite3_errcode(m_db);
        // The schema's statements have mapped the shared memory by now.
        m_commits.attach(m_db);
        m_commits.changed();
        m_version = dataVersion();
        m_revision = lastRevision();
        if (checkIntegrity) moveLongListsIntoChunks();
        return SQLITE_OK;
    }

    std::optional<Value> object(std::string_view key) override {
        if (auto it = m_pending.find(key); it != m_pending.end()) return it->second;
        if (m_pendingClear) return std::nullopt;
        if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
        bool keep = true;
        std::optional<Value> value = readRow(key, &keep);
        if (keep) m_cache.emplace(std::string(key), value);
        return value;
    }

    bool appendEncodedObject(std::string_view key, Data& out, StreamedOutput* stream) override {
        if (!m_pendingClear && !m_pending.count(key) && !m_cache.count(key)) {
            ReadSnapshot snapshot(*this);
            std::optional<Data> row = readRowBytes(key);
            if (!row) return false;
            // A list kept in chunks: a chunk that does not decode makes it absent, as object().
            if (row->empty()) {
                // The chunks are read where the file is mapped, not copied in by a system call
                // a page: a long log is thousands of pages, and here a system call costs more
                // than the copy. Mapped only meanwhile, so that the pages read do not stay in
                // the service's resident memory. Only SQLite ever writes the file.
                m_mapFile.run();
                const bool read = m_chunks.appendEncoded(key, out, stream, keyRevision(key));
                m_unmapFile.run();
                return read;
            }
        }
        return PreferenceStore::appendEncodedObject(key, out, stream);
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
            if (!m_commits.changed()) return true;
            const std::int64_t version = dataVersion();
            // Unless every change was read, the next write asks again.
            if (version != m_version && dropChanged()) m_version = version;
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
        std::lock_guard guard(SqliteConnection::writeLock());
        if (!begin()) return false;
        const std::int64_t version = dataVersion();
        const std::int64_t revision = nextRevision(version);
        const bool ok = revision > 0 && noteRevision(key, revision) && appendStored(key, element);
        if (!ok || !commit()) {
            m_rollback.run();
            return false;
        }
        // The cached list, when there is one, is the stored one: it grows the same way, until
        // it is long enough to be kept in chunks and no longer decoded.
        if (auto it = m_cache.find(key); it != m_cache.end()) {
            if (it->second && it->second->array() &&
                static_cast<std::int64_t>(it->second->array()->size()) < SqliteListChunks::Size)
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
        std::lock_guard guard(SqliteConnection::writeLock());
        if (!begin()) return false;
        // No other connection can commit while this transaction holds the write lock.
        const std::int64_t version = dataVersion();
        const std::int64_t revision = nextRevision(version);
        bool ok = revision > 0;
        m_notKept.clear();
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
            ok = bindDomain(m_noteAllRevisions) && m_noteAllRevisions.bindInteger(2, revision) &&
                 m_noteAllRevisions.run() == SQLITE_DONE && bindDomain(m_deleteAll) &&
                 m_deleteAll.run() == SQLITE_DONE && m_chunks.removeAll();
        for (auto it = m_pending.begin(); ok && it != m_pending.end(); ++it)
            ok = writeRow(it->first, it->second, revision);
        if (ok && key) ok = writeRow(*key, changed, revision);
        if (!ok || !commit()) {
            m_rollback.run();
            // What the change was given may have come out of the cache.
            if (key) m_cache.erase(std::string(*key));
            return false;
        }
        if (m_pendingClear) m_cache.clear();
        for (auto& [k, v] : m_pending) m_cache.insert_or_assign(k, std::move(v));
        if (key) m_cache.insert_or_assign(std::string(*key), std::move(changed));
        for (const std::string& k : m_notKept) m_cache.erase(k);
        m_notKept.clear();
        m_version = version;
        m_revision = revision;
        m_pending.clear();
        m_pendingClear = false;
        return true;
    }

    // Inside a write transaction, given SQLite's count of other connections' commits: the number
    // of this commit. When nobody else committed since this handle last looked, the newest
    // number is the one it knows; otherwise what others changed leaves the cache first.
    std::int64_t nextRevision(std::int64_t version) {
        if (version == m_version && version >= 0 && m_revision >= 0) return m_revision + 1;
        dropChanged();
        return lastRevision() + 1;
    }

    // Commits the write transaction under way, noting that the commit was this handle's own.
    bool commit() {
        const std::optional<CommitWatch::Header> before = m_commits.header();
        if (m_commit.run() != SQLITE_DONE) return false;
        m_commits.ownCommit(before);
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

    bool bindDomain(SqliteStatement& s) { return s.bindText(1, m_domain, false); }
    bool bindKey(SqliteStatement& s, std::string_view key) {
        return bindDomain(s) && s.bindText(2, key);
    }

    // The revision of the last write of `key`; none when no write noted one.
    std::optional<std::int64_t> keyRevision(std::string_view key) {
        std::optional<std::int64_t> revision;
        if (bindKey(m_keyRevision, key) && sqlite3_step(m_keyRevision.get()) == SQLITE_ROW)
            revision = sqlite3_column_int64(m_keyRevision.get(), 0);
        m_keyRevision.reset();
        return revision;
    }

    bool noteRevision(std::string_view key, std::int64_t revision) {
        return bindKey(m_noteRevision, key) && m_noteRevision.bindInteger(3, revision) &&
               m_noteRevision.run() == SQLITE_DONE;
    }

    // Notes in m_notKept a value too big to be kept decoded.
    bool writeRow(std::string_view key, const std::optional<Value>& value, std::int64_t revision) {
        if (!noteRevision(key, revision)) return false;
        if (!m_chunks.remove(key)) return false;
        if (!value) return bindKey(m_delete, key) && m_delete.run() == SQLITE_DONE;
        Data bytes = ValueCodec::encode(*value);
        if (!keptDecoded(bytes.size())) m_notKept.emplace_back(key);
        const Array* list = value->array();
        if (bytes.size() <= LongRowBytes || !list) return putRow(key, bytes);
        return putChunks(key, *list);
    }

    // The whole list in chunks; the key's own row then holds no bytes.
    bool putChunks(std::string_view key, const Array& list) {
        return m_chunks.put(key, list) && putRow(key, Data{});
    }

    // The key's own row; no bytes mark a list kept in chunks.
    bool putRow(std::string_view key, const Data& bytes) {
        static const std::uint8_t none = 0;
        return bindKey(m_upsert, key) &&
               sqlite3_bind_blob(m_upsert.get(), 3, bytes.empty() ? &none : bytes.data(),
                                 static_cast<int>(bytes.size()), SQLITE_STATIC) == SQLITE_OK &&
               m_upsert.run() == SQLITE_DONE;
    }

    // Inside a write transaction: appends `element` to the stored list, as the general
    // read-change-write would, writing only the list's last chunk. A value that is no list (or
    // does not decode) is replaced by a list of the element alone.
    bool appendStored(std::string_view key, const Value& element) {
        std::optional<Data> row = readRowBytes(key);
        // Chunked: only the last chunk changes.
        if (row && row->empty()) return m_chunks.append(key, element);
        std::optional<Value> current;
        if (row) {
            auto value = ValueCodec::decode(row->data(), row->size());
            if (value) current = std::move(value).value();
        }
        Array list;
        if (current && current->array()) list = std::move(*current->mutableArray());
        list.push_back(element);
        if (static_cast<std::int64_t>(list.size()) <= SqliteListChunks::Size)
            return putRow(key, ValueCodec::encode(Value(std::move(list))));
        // Long enough to be kept in chunks from now on.
        return putChunks(key, list);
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
        m_select.reset();
        return bytes;
    }

    // The last `count` elements of a chunked list, read from its end; absent when the key is
    // not a chunked list (an inner absence: a chunk does not decode).
    std::optional<std::optional<Value>> readNewestChunks(std::string_view key, std::size_t count) {
        std::optional<Data> row = readRowBytes(key);
        if (!row || !row->empty()) return std::nullopt;
        return m_chunks.readNewest(key, count);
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

    // Sets `*keep` to whether the value is small enough to be kept decoded.
    std::optional<Value> readRow(std::string_view key, bool* keep = nullptr) {
        ReadSnapshot snapshot(*this);
        std::optional<Data> bytes = readRowBytes(key);
        if (!bytes) return std::nullopt;
        if (keep) *keep = keptDecoded(bytes->size());
        if (bytes->empty()) return m_chunks.read(key);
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
    // trace of what it changed, so then everything is forgotten. False when the revisions could
    // not all be read: m_revision may then be short of the newest.
    bool dropChanged() {
        bool any = false;
        std::int64_t newest = m_revision;
        m_changedSince.bindInteger(1, m_revision);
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
        return rc == SQLITE_DONE;
    }

    std::int64_t dataVersion() {
        std::int64_t version = -1;
        if (sqlite3_step(m_dataVersion.get()) == SQLITE_ROW)
            version = sqlite3_column_int64(m_dataVersion.get(), 0);
        sqlite3_reset(m_dataVersion.get());
        return version;
    }

    // Long lists of a database from before chunks move into them once per process and domain,
    // behind a copy of the database (SqliteLongListMigration).
    void moveLongListsIntoChunks() {
        if (!SqliteLongListMigration::firstOpen(m_file, m_domain)) return;
        const std::vector<std::string> keys =
            SqliteLongListMigration::longRows(m_db, m_domain, LongRowBytes);
        if (keys.empty()) return;
        std::lock_guard guard(SqliteConnection::writeLock());
        if (const int rc = SqliteLongListMigration::keepCopy(m_db, m_file); rc != SQLITE_OK) {
            report("cannot keep a copy before moving long lists", rc);
            return;
        }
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
        if (!ok || m_commit.run() != SQLITE_DONE) {
            m_rollback.run();
            return;
        }
        // The next write numbers itself after this one.
        m_revision = std::max(m_revision, revision);
    }

    void report(const char* what, int rc) {
        std::fprintf(stderr, "pellox: preference store: %s: %s\n", what, sqlite3_errstr(rc));
    }

    std::string m_domain;
    std::filesystem::path m_file;
    // Declared before the statements, so that they are finalised before it closes.
    SqliteConnection m_connection;
    sqlite3* m_db = nullptr;  // m_connection's
    SqliteStatement m_select, m_upsert, m_delete, m_deleteAll, m_dataVersion, m_begin, m_commit,
        m_rollback, m_changedSince, m_lastRevision, m_keyRevision, m_noteRevision,
        m_noteAllRevisions, m_readBegin, m_readEnd, m_mapFile, m_unmapFile;
    SqliteListChunks m_chunks{m_domain};
    CommitWatch m_commits;
    // Values read so far, absence included; a key is dropped when another connection changes it.
    std::map<std::string, std::optional<Value>, std::less<>> m_cache;
    // Keys the transaction under way wrote too big to be kept decoded.
    std::vector<std::string> m_notKept;
    // Writes not committed yet: a value, or empty for a removal.
    std::map<std::string, std::optional<Value>, std::less<>> m_pending;
    bool m_pendingClear = false;
    // SQLite's count of commits by other connections, as last seen.
    std::int64_t m_version = -1;
    // The newest commit number this handle's cache has taken into account.
    std::int64_t m_revision = 0;
};

}  // namespace

bool PreferenceStore::appendEncodedObject(std::string_view key, Data& out, StreamedOutput*) {
    const std::optional<Value> value = object(key);
    if (value) ValueCodec::encodeTaggedAppend(out, *value);
    return value.has_value();
}

std::filesystem::path PreferenceStore::defaultDatabasePath() {
    return PreferenceFiles::database(PreferenceFiles::stateFolder());
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(std::string_view domain,
                                                       const PreferenceStoreOptions& options) {
    const std::filesystem::path folder =
        options.folder.empty() ? PreferenceFiles::stateFolder() : options.folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), S_IRWXU);
    const std::filesystem::path file = PreferenceFiles::database(folder);

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto store = std::make_unique<SqlitePreferenceStore>(std::string(domain), file);
        const int rc = store->connect(options.busyTimeoutMs, true);
        if (rc == SQLITE_OK) return store;
        store.reset();
        if (!SqliteConnection::isCorruption(rc) || attempt > 0) {
            std::fprintf(stderr, "pellox: cannot open the preference database %s: %s\n",
                         file.c_str(), sqlite3_errstr(rc));
            return nullptr;
        }
        PreferenceFiles::moveAside(file);
    }
    return nullptr;
}

}  // namespace pellox
