/*
 * Tests a store of typed values per domain, kept in one SQLite database in a folder, as seen
 * through handles from `PreferenceStore::open`. A handle sees its own writes at once and caches
 * what it reads. `synchronize` commits its pending writes and picks up other handles' commits,
 * while `update` and `append` commit on their own. Long lists live in a `list_chunks` table and
 * can be read whole, by their newest entries, or as encoded bytes streamed through a
 * `StreamedOutput`. Tests fork to get truly separate writers, and use raw sqlite3 connections to
 * change or damage the files behind the store's back.
 */
#include "platform/PreferenceStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "common/ValueReaders.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// A streamed read's output: where it said it would end, and whether it stayed within that.
struct RecordedStream : StreamedOutput {
    // Must be pointed at the output buffer before the store calls `expect`, which reads its size.
    Data* out = nullptr;
    std::optional<std::size_t> end;
    bool withinPromise = true;
    // Records the promised end as the bytes already in `out` plus `size`; e.g. with one prefix
    // byte present and a promise of 500, `end` becomes 501. It always accepts.
    bool expect(std::size_t size) override {
        end = out->size() + size;
        return true;
    }
    // Turns false if bytes are sent before any promise or past the promised end, and stays false
    // after that.
    void sendSoFar() override { withinPromise = withinPromise && end && out->size() <= *end; }
};

class PreferenceStoreTest : public ::testing::Test {
protected:
    // Every handle opens the fixture's temp folder with the same settings, so all of them share
    // one database. `EXPECT_TRUE` is used because gtest's `ASSERT_*` cannot be used in a function
    // that returns a value.
    std::unique_ptr<PreferenceStore> open() {
        auto store = PreferenceStore::open(PrefKey::Domain, {m_dir.path(), 5000});
        EXPECT_TRUE(store);
        return store;
    }
    // The file name the store is expected to use inside the folder; the tests open it directly
    // with sqlite3.
    std::filesystem::path databaseFile() const { return m_dir / "preferences.db"; }

    // Runs `body` in a child process and returns its exit status. The child opens its own handles:
    // a connection never crosses fork().
    template <typename F>
    int inChild(F body) {
        // `_exit` ends the child without unwinding, so its copy of the fixture, `m_dir` included,
        // is never torn down there.
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal reports 128, so a caller expecting 0 fails. The bodies return
        // 1 or 2 to tell which step went wrong.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    test::TempDir m_dir;
};

TEST_F(PreferenceStoreTest, AbsenceIsDistinctFromFalseZeroAndEmptyList) {
    auto store = open();
    store->setBool("false", false);
    store->setInteger("zero", 0);
    store->setObject("empty", Value(Array{}));
    ASSERT_TRUE(store->synchronize());

    // A second handle has no cache, so these reads come from the committed rows.
    auto other = open();
    EXPECT_EQ(other->object("false"), Value(false));
    EXPECT_EQ(other->object("zero"), Value(0));
    EXPECT_EQ(other->object("empty"), Value(Array{}));
    EXPECT_EQ(other->object("never written"), std::nullopt);
    // `boolean` gives false for an absent key, so only `object` tells absence apart from a stored
    // false.
    EXPECT_FALSE(other->boolean("never written"));

    // The removal is visible to this handle before it commits, and to a new handle only after
    // `synchronize`.
    other->removeObject("zero");
    EXPECT_EQ(other->object("zero"), std::nullopt);
    ASSERT_TRUE(other->synchronize());
    EXPECT_EQ(open()->object("zero"), std::nullopt);
}

TEST_F(PreferenceStoreTest, OwnWritesAreSeenAtOnceAndOthersAfterBothSynchronise) {
    auto reader = open();
    reader->setInteger("AverageTime", 21600);
    ASSERT_TRUE(reader->synchronize());
    EXPECT_EQ(reader->object("AverageTime"), Value(21600));

    // The parent waits for the child, so the child's commit is finished before the parent's next
    // read.
    ASSERT_EQ(inChild([&] {
                  auto writer = open();
                  writer->setInteger("AverageTime", 3600);
                  // The writer must see its own pending value before committing it.
                  if (writer->object("AverageTime") != Value(3600)) return 1;
                  // Not committed yet: the parent must not see it before this returns.
                  return writer->synchronize() ? 0 : 2;
              }),
              0);

    // The reader's copy stays as it was until it synchronises too.
    EXPECT_EQ(reader->object("AverageTime"), Value(21600));
    // With nothing of its own pending, this synchronise only reloads, and it picks up the child's
    // 3600.
    ASSERT_TRUE(reader->synchronize());
    EXPECT_EQ(reader->object("AverageTime"), Value(3600));
}

// The check for others' commits must miss none: commits in quick succession, of values of the
// same size, and after checkpoints that start the WAL over from its first frame.
TEST_F(PreferenceStoreTest, EveryCommitOfAnotherProcessIsSeenByTheNextSynchronise) {
    auto reader = open();
    reader->setInteger("Count", 1000);
    ASSERT_TRUE(reader->synchronize());
    for (int i = 0; i < 12; ++i) {
        // Every child commits a small integer. When `i` is 2, 5, 8 or 11, it also truncates the
        // WAL, so the next commit writes from the first frame again.
        ASSERT_EQ(inChild([&] {
                      auto writer = open();
                      writer->setInteger("Count", i);
                      if (!writer->synchronize()) return 1;
                      if (i % 3 != 2) return 0;
                      sqlite3* db = nullptr;
                      // A separate raw connection in the child, opened after the store's handle
                      // has committed.
                      sqlite3_open(databaseFile().c_str(), &db);
                      const int rc = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr,
                                                  nullptr, nullptr);
                      sqlite3_close(db);
                      return rc == SQLITE_OK ? 0 : 2;
                  }),
                  0)
            << i;
        // The reader must see each child's value, even though the value before it was the same
        // size and may have been written into the same WAL position.
        ASSERT_TRUE(reader->synchronize());
        EXPECT_EQ(reader->object("Count"), Value(i)) << i;
        // Nothing new: the cached value stays.
        ASSERT_TRUE(reader->synchronize());
        EXPECT_EQ(reader->object("Count"), Value(i)) << i;
    }
}

TEST_F(PreferenceStoreTest, RemoveAllEmptiesOnlyThisDomain) {
    auto store = open();
    // A second domain in the same folder shares the database, which lets the test check that the
    // wipe stays within its domain.
    auto otherDomain = PreferenceStore::open("com.example.other", {m_dir.path(), 5000});
    store->setBool("oledMode", true);
    store->setObject("CulpritLog", Value(Array{Value("x")}));
    otherDomain->setInteger("kept", 1);
    ASSERT_TRUE(store->synchronize());
    ASSERT_TRUE(otherDomain->synchronize());

    store->removeAllObjects();
    // The wipe is seen by this handle before it is committed.
    EXPECT_EQ(store->object("oledMode"), std::nullopt);
    // A write made after the wipe belongs to the same pending batch, and it must survive the
    // commit of that wipe.
    store->setInteger("AverageTime", 60);
    ASSERT_TRUE(store->synchronize());

    auto fresh = open();
    EXPECT_EQ(fresh->object("CulpritLog"), std::nullopt);
    EXPECT_EQ(fresh->object("AverageTime"), Value(60));
    EXPECT_EQ(PreferenceStore::open("com.example.other", {m_dir.path(), 5000})->object("kept"),
              Value(1));
}

// A handle keeps what it read across synchronisations, so every way another writer can change a
// key must reach it: through a handle, through a wipe, and straight into the table as a build
// that kept no record of changed keys wrote it.
TEST_F(PreferenceStoreTest, SynchroniseSeesEveryKeyAnotherWriterChanged) {
    using Change = std::function<void(const std::filesystem::path& folder)>;
    // Every case gets its own temp folder, so no case sees another's rows.
    auto handle = [](const std::filesystem::path& folder) {
        return PreferenceStore::open(PrefKey::Domain, {folder, 5000});
    };
    // Each case names a change made by some other writer, and gives the values of A and B the
    // reader must then see.
    struct Case {
        const char* name;
        Change change;
        std::optional<Value> a, b;  // what the reader must see afterwards
    };
    // clang-format off
    const Case cases[] = {
        {"set", [&](auto f) { auto s = handle(f); s->setInteger("B", 20); s->synchronize(); }, Value(1), Value(20)},
        {"remove", [&](auto f) { auto s = handle(f); s->removeObject("B"); s->synchronize(); }, Value(1), std::nullopt},
        {"update", [&](auto f) { handle(f)->update("B", [](auto) { return Value(Array{Value(7)}); }); }, Value(1), Value(Array{Value(7)})},
        {"wipe", [&](auto f) { auto s = handle(f); s->removeAllObjects(); s->synchronize(); }, std::nullopt, std::nullopt},
        {"other domain", [&](auto f) { auto s = PreferenceStore::open("com.example.other", {f, 5000}); s->setInteger("B", 30); s->synchronize(); }, Value(1), Value(2)},
        {"older build", [&](auto f) {
             // Changes the row with a raw UPDATE, so the store's own record of changed keys is
             // bypassed.
             sqlite3* db = nullptr;
             sqlite3_open((f / "preferences.db").c_str(), &db);
             const Data bytes = ValueCodec::encode(Value(40));
             sqlite3_stmt* stmt = nullptr;
             sqlite3_prepare_v2(db, "UPDATE preferences SET value=?1 WHERE key='B'", -1, &stmt, nullptr);
             // `SQLITE_STATIC` is fine here because `bytes` outlives the step.
             sqlite3_bind_blob(stmt, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
             sqlite3_step(stmt);
             sqlite3_finalize(stmt);
             sqlite3_close(db);
         }, Value(1), Value(40)},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh folder and a fresh reader for each case; both keys are read once, so both are
        // cached before the change.
        test::TempDir dir;
        auto reader = handle(dir.path());
        reader->setInteger("A", 1);
        reader->setInteger("B", 2);
        ASSERT_TRUE(reader->synchronize()) << c.name;
        EXPECT_EQ(reader->object("A"), Value(1)) << c.name;
        EXPECT_EQ(reader->object("B"), Value(2)) << c.name;
        // In the "other domain" case, B is written under another domain, so the reader's B must
        // stay 2.
        c.change(dir.path());
        // This synchronise must refresh every key the change touched, including keys already
        // cached.
        ASSERT_TRUE(reader->synchronize()) << c.name;
        EXPECT_EQ(reader->object("A"), c.a) << c.name;
        EXPECT_EQ(reader->object("B"), c.b) << c.name;
    }
}

TEST_F(PreferenceStoreTest, UpdateCommitsPendingWritesAndSeesTheLatestCommittedValue) {
    auto mine = open();
    auto theirs = open();
    // The read caches DrainLog as absent before the other handle commits a value.
    mine->object("DrainLog");  // cached as absent
    theirs->setObject("DrainLog", Value(Array{Value(-100)}));
    ASSERT_TRUE(theirs->synchronize());

    mine->setBool("DailyReport", true);
    // `update` must start from the latest committed value, [-100], and not from the stale absent
    // entry in the cache. It also commits the pending DailyReport, as the fresh handle shows.
    ASSERT_TRUE(mine->update("DrainLog", [](std::optional<Value> current) {
        // Absent or non-list values start an empty list.
        Array list = current && current->array() ? *current->array() : Array{};
        list.push_back(Value(-201));
        return std::optional<Value>(Value(std::move(list)));
    }));
    EXPECT_EQ(mine->object("DrainLog"), Value(Array{Value(-100), Value(-201)}));

    auto fresh = open();
    EXPECT_EQ(fresh->object("DrainLog"), Value(Array{Value(-100), Value(-201)}));
    EXPECT_EQ(fresh->object("DailyReport"), Value(true));
}

TEST_F(PreferenceStoreTest, UpdateStartsFromThePendingValueAndAPendingRemoveAll) {
    auto store = open();
    store->setObject("CulpritLog", Value(Array{Value("stored")}));
    ASSERT_TRUE(store->synchronize());
    auto append = [](std::optional<Value> current) {
        Array list = current && current->array() ? *current->array() : Array{};
        list.push_back(Value("new"));
        return std::optional<Value>(Value(std::move(list)));
    };

    // Caches the stored ["stored"], then replaces it with a pending value; `update` must start
    // from the pending one.
    store->object("CulpritLog");  // cached
    store->setObject("CulpritLog", Value(Array{Value("pending")}));
    ASSERT_TRUE(store->update("CulpritLog", append));
    EXPECT_EQ(open()->object("CulpritLog"), Value(Array{Value("pending"), Value("new")}));

    // A pending wipe makes `update` start from absent, so the result is just ["new"].
    store->removeAllObjects();
    ASSERT_TRUE(store->update("CulpritLog", append));
    EXPECT_EQ(open()->object("CulpritLog"), Value(Array{Value("new")}));
}

// A list that grows by appends is kept by its end, and reads back whole, from its end and after
// every other kind of write, exactly as if it had been written whole each time.
TEST_F(PreferenceStoreTest, AppendedListsReadBackAsWrittenWhole) {
    // `writer` makes every change. `streamer` is read at each check, so it keeps a cache from
    // before each later write.
    auto writer = open();
    auto streamer = open();
    Array expected;
    // Each entry is a one-key dictionary that differs by `i`, so order and loss both show.
    auto entry = [](int i) { return Value(Dictionary{{"drain", Value(-100 - i)}}); };
    int promises = 0;
    auto check = [&](const char* when) {
        auto reader = open();
        EXPECT_EQ(reader->object("DrainAvarageLog"), Value(expected)) << when;
        // Counts on both sides of 256, none, one, and more than the list holds.
        for (std::size_t n : {0, 1, 255, 256, 257, 700}) {
            // `newest` must give the last min(n, size) entries; e.g. with 257 entries and n = 1,
            // `from` is 256, and with n = 700 it is 0, the whole list.
            const std::size_t from = expected.size() - std::min(n, expected.size());
            EXPECT_EQ(
                open()->newest("DrainAvarageLog", n),
                Value(Array(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end())))
                << when << ", newest " << n;
        }
        // The writer reads its own appends without synchronising.
        EXPECT_EQ(writer->object("DrainAvarageLog"), Value(expected)) << when;
        // The encoded whole, as a reply carries it, is the encoding of the decoded whole.
        Data encoded{0xAA}, fromValue{0xAA};
        ASSERT_TRUE(open()->appendEncodedObject("DrainAvarageLog", encoded)) << when;
        ValueCodec::encodeTaggedAppend(fromValue, Value(expected));
        EXPECT_EQ(encoded, fromValue) << when;
        // Handed on as it is read, it says up front where it will end, and ends there: read
        // afresh, and by a reader that read it before every write, as the service does.
        ASSERT_TRUE(streamer->synchronize());
        const auto fresh = open();
        for (PreferenceStore* store : {fresh.get(), streamer.get()}) {
            RecordedStream stream;
            Data streamed{0xAA};
            stream.out = &streamed;
            ASSERT_TRUE(store->appendEncodedObject("DrainAvarageLog", streamed, &stream)) << when;
            EXPECT_EQ(streamed, fromValue) << when;
            EXPECT_TRUE(stream.withinPromise) << when;
            // A promise is optional, but if the store made one, it must match the final size
            // exactly.
            if (stream.end) {
                EXPECT_EQ(*stream.end, streamed.size()) << when;
            }
            promises += stream.end ? 1 : 0;
        }
    };
    // Checks after the first append and around 256, 512 and the last entry.
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(writer->append("DrainAvarageLog", entry(i)));
        expected.push_back(entry(i));
        if (i == 0 || i == 255 || i == 256 || i == 511 || i == 599) check("appending");
    }
    // A reader that has the list already sees what is appended after.
    auto early = open();
    // Caches the list, so the later synchronise must add the newest entry to what is already held.
    early->object("DrainAvarageLog");
    ASSERT_TRUE(writer->append("DrainAvarageLog", entry(600)));
    expected.push_back(entry(600));
    ASSERT_TRUE(early->synchronize());
    EXPECT_EQ(early->object("DrainAvarageLog"), Value(expected));

    // Replaces the list whole with a shorter one, which must drop the entries that were appended
    // before.
    expected.resize(300);
    writer->setObject("DrainAvarageLog", Value(expected));
    ASSERT_TRUE(writer->synchronize());
    check("written whole, shorter");
    // An append after a whole write must extend the list that was written whole.
    ASSERT_TRUE(writer->append("DrainAvarageLog", entry(1)));
    expected.push_back(entry(1));
    check("appended after");

    // Long enough to be kept in chunks although written whole.
    for (int i = 0; i < 12000; ++i) expected.push_back(entry(i));
    // Writes more than 12,000 entries as one value; per the comment above, that goes to chunks.
    writer->setObject("DrainAvarageLog", Value(expected));
    ASSERT_TRUE(writer->synchronize());
    check("written whole, long");
    ASSERT_TRUE(writer->append("DrainAvarageLog", entry(3)));
    expected.push_back(entry(3));
    check("appended to the long one");

    EXPECT_GT(promises, 0);

    // After the removal, every way of reading reports absence. The encoded read returns false and
    // adds no bytes.
    writer->removeObject("DrainAvarageLog");
    ASSERT_TRUE(writer->synchronize());
    EXPECT_EQ(open()->object("DrainAvarageLog"), std::nullopt);
    EXPECT_EQ(open()->newest("DrainAvarageLog", 5), std::nullopt);
    Data none;
    EXPECT_FALSE(open()->appendEncodedObject("DrainAvarageLog", none));
    EXPECT_TRUE(none.empty());

    // An integer stored under the key is replaced by a one-entry list on append, not kept or added
    // to.
    writer->setInteger("DrainAvarageLog", 5);
    ASSERT_TRUE(writer->synchronize());
    ASSERT_TRUE(writer->append("DrainAvarageLog", entry(2)));
    expected = {entry(2)};
    check("a number replaced");

    // Appends pending in chunks must be cleared by the wipe as well.
    for (int i = 0; i < 300; ++i) writer->append("DrainAvarageLog", entry(i));
    writer->removeAllObjects();
    ASSERT_TRUE(writer->synchronize());
    EXPECT_EQ(open()->object("DrainAvarageLog"), std::nullopt);
}

// Chunks changed with no revision noted, as a writer that notes none would leave them: a reader
// that remembered the list's totals may end one read short of its promise, never more, and
// reads the list right after.
TEST_F(PreferenceStoreTest, ChunksChangedWithoutARevisionReadRightAgain) {
    auto writer = open();
    Array expected;
    // 600 appends leave a chunked list, and `reader` below caches its totals with a first streamed
    // read.
    for (int i = 0; i < 600; ++i) {
        expected.push_back(Value(Dictionary{{"drain", Value(-i)}}));
        ASSERT_TRUE(writer->append("DrainAvarageLog", expected.back()));
    }
    auto reader = open();
    auto streamedRead = [&](RecordedStream& stream) {
        Data out;
        stream.out = &out;
        EXPECT_TRUE(reader->appendEncodedObject("DrainAvarageLog", out, &stream));
        return out;
    };
    RecordedStream first;
    streamedRead(first);
    // The first read must have promised an end, so the reader holds totals that later go stale.
    ASSERT_TRUE(first.end);
    {
        // Deletes the highest chunk directly, so no revision of the list is recorded.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databaseFile().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DELETE FROM list_chunks WHERE chunk = (SELECT max(chunk) FROM "
                               "list_chunks WHERE key = 'DrainAvarageLog')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The test expects 512 entries to remain, so the deleted chunk held entries 512 to 599.
    expected.resize(512);
    Data whole;
    ValueCodec::encodeTaggedAppend(whole, Value(expected));
    RecordedStream stale, again;
    const Data staleOut = streamedRead(stale);
    // The stale read may not come out both equal to the whole list and equal to its promise. At
    // least one of the two must show that it read stale totals.
    EXPECT_TRUE(staleOut != whole || *stale.end != staleOut.size());
    const Data againOut = streamedRead(again);
    // The very next read must notice the change and return the list exactly, with a promise that
    // it keeps.
    EXPECT_EQ(againOut, whole);
    ASSERT_TRUE(again.end);
    EXPECT_EQ(*again.end, againOut.size());
}

// A database from before long lists were kept in chunks reads the same, and its long lists move
// into chunks on the first open, after a copy of the database is kept.
TEST_F(PreferenceStoreTest, LongListsOfAnOlderDatabaseMoveIntoChunksAfterACopyIsKept) {
    Array averages;
    for (int i = 0; i < 20000; ++i)
        averages.push_back(Value(Dictionary{{"drain", Value(-100 - i % 90)}}));
    const Value shortList(Array{Value(1), Value(2)});
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databaseFile().c_str(), &db), SQLITE_OK);
        // Builds the schema that has no chunk table, as the older database had.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "CREATE TABLE preferences (domain TEXT NOT NULL, key TEXT NOT NULL,"
                               " value BLOB NOT NULL, PRIMARY KEY (domain, key)) WITHOUT ROWID",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (const auto& [key, value] :
             {std::pair<const char*, Value>{"DrainAvarageLog", Value(averages)},
              std::pair<const char*, Value>{"CulpritLog", shortList}}) {
            const Data bytes = ValueCodec::encode(value);
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO preferences VALUES (?1, ?2, ?3)", -1, &stmt,
                               nullptr);
            sqlite3_bind_text(stmt, 1, PrefKey::Domain.data(),
                              static_cast<int>(PrefKey::Domain.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, key, -1, SQLITE_STATIC);
            sqlite3_bind_blob(stmt, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }

    // Opening the older database must read it unchanged, and it moves the long list into chunks.
    auto store = open();
    EXPECT_EQ(store->object("DrainAvarageLog"), Value(averages));
    EXPECT_EQ(store->object("CulpritLog"), shortList);
    // An append to the moved list must extend it, and a fresh handle must read the full list.
    ASSERT_TRUE(store->append("DrainAvarageLog", Value(Dictionary{{"drain", Value(-7)}})));
    averages.push_back(Value(Dictionary{{"drain", Value(-7)}}));
    EXPECT_EQ(open()->object("DrainAvarageLog"), Value(averages));

    // The long row now holds no bytes; the copy holds the database as it was.
    auto rowBytes = [](const std::filesystem::path& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT length(value) FROM preferences WHERE key='DrainAvarageLog'",
                           -1, &stmt, nullptr);
        const std::int64_t length =
            sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return length;
    };
    // Zero means the row stays but its value now lives in chunks; -1 would mean the row itself is
    // gone.
    EXPECT_EQ(rowBytes(databaseFile()), 0);
    std::vector<std::filesystem::path> copies;
    // Exactly one file starting with this prefix must be left beside the database.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        if (entry.path().filename().string().find("preferences.db.before-chunks-") == 0)
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_GT(rowBytes(copies[0]), 64 * 1024);
}

TEST_F(PreferenceStoreTest, WritesPendingWhenTheHandleGoesAreCommitted) {
    // The temporary handle is destroyed at the end of this statement with its write still pending.
    // The next handle must see it, so destruction commits.
    open()->setObject("PelloxLogStarted", Value(DateTime(std::chrono::seconds(1'800'000'000))));
    EXPECT_EQ(open()->object("PelloxLogStarted"),
              Value(DateTime(std::chrono::seconds(1'800'000'000))));
}

TEST_F(PreferenceStoreTest, AppendsFromTwoProcessesAtOnceAreNeverLost) {
    constexpr int perProcess = 150;
    // Each process appends 150 values starting from its own base, so the two sets can be told
    // apart.
    auto appendMany = [&](int base) {
        auto store = open();
        for (int i = 0; i < perProcess; ++i) {
            // A fresh handle now and then, as the recorder opens one per sample.
            if (i % 25 == 0) store = open();
            // Both ways of appending, whole and by the list's end, meet on the same list.
            bool ok = i % 3 == 0
                          ? store->update("DrainLog",
                                          [&](std::optional<Value> current) {
                                              Array list = current && current->array()
                                                               ? *current->array()
                                                               : Array{};
                                              list.push_back(Value(base + i));
                                              return std::optional<Value>(Value(std::move(list)));
                                          })
                          : store->append("DrainLog", Value(base + i));
            if (!ok) return 1;
        }
        return 0;
    };
    // Forked directly, so both children run at the same time and compete for the same list.
    pid_t first = fork();
    if (first == 0) _exit(appendMany(0));
    pid_t second = fork();
    if (second == 0) _exit(appendMany(100000));
    for (pid_t pid : {first, second}) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::int64_t> seen;
    const auto log = open()->object("DrainLog");
    ASSERT_TRUE(log && log->array());
    for (const Value& v : *log->array()) seen.push_back(toInteger(&v));
    // Exactly 300 entries, so no value was lost and none was counted twice.
    ASSERT_EQ(seen.size(), 2u * perProcess);
    // Each process's entries in the order it appended them.
    std::vector<std::int64_t> mine, theirs;
    // Bases 0 and 100000 keep the ranges 0–149 and 100000–100149 apart.
    for (std::int64_t v : seen) (v < 100000 ? mine : theirs).push_back(v);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    EXPECT_TRUE(std::is_sorted(theirs.begin(), theirs.end()));
    // After sorting, every value of both ranges must appear exactly once.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < perProcess; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(seen[perProcess + i], 100000 + i);
    }
}

// Handles that take turns writing, each with what it read cached, see every commit of the others
// at their next synchronise, however the commits before it were made: whole values, appends to
// short and chunked lists, removals.
TEST_F(PreferenceStoreTest, HandlesTakingTurnsSeeEachOthersCommits) {
    std::unique_ptr<PreferenceStore> handles[] = {open(), open(), open()};
    std::map<std::string, std::optional<Value>> model;
    const char* keys[] = {"Count", "DrainLog", "DrainAvarageLog"};
    Array longList;
    // 600 entries, so DrainAvarageLog begins as a long list written whole.
    for (int i = 0; i < 600; ++i) longList.push_back(Value(i));
    handles[0]->setObject("DrainAvarageLog", Value(longList));
    ASSERT_TRUE(handles[0]->synchronize());
    model["DrainAvarageLog"] = Value(longList);
    unsigned seed = 7;
    // A fixed linear congruential generator with seed 7, so every run makes the same choices. The
    // shift drops the low bits before taking the remainder.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 300; ++step) {
        PreferenceStore& writer = *handles[next(3)];
        const std::string key = keys[next(3)];
        // Results 2 and 3 both append, so about half the steps append.
        switch (next(4)) {
            case 0:
                writer.setInteger(key, step);
                ASSERT_TRUE(writer.synchronize());
                model[key] = Value(step);
                break;
            case 1:
                writer.removeObject(key);
                ASSERT_TRUE(writer.synchronize());
                model[key] = std::nullopt;
                break;
            default: {
                ASSERT_TRUE(writer.append(key, Value(step))) << step;
                Array list;
                // A missing map entry default-constructs to nullopt, which is the same as absent.
                // A non-list starts a new list, just as the store replaces a non-list on append.
                if (model[key] && model[key]->array()) list = *model[key]->array();
                list.push_back(Value(step));
                model[key] = Value(std::move(list));
            }
        }
        // Some look now, the others write next with what they saw before.
        for (auto& handle : handles) {
            // About half the handles synchronise and check each step. The rest keep stale caches
            // into the next write.
            if (next(2)) continue;
            ASSERT_TRUE(handle->synchronize());
            for (const char* k : keys) EXPECT_EQ(handle->object(k), model[k]) << step << " " << k;
        }
    }
}

// The last chunk of a long list that does not decode is never overwritten by an append.
TEST_F(PreferenceStoreTest, AppendLeavesALastChunkThatDoesNotDecode) {
    Array list;
    for (int i = 0; i < 300; ++i) list.push_back(Value(i));
    // A well-formed encoding of a two-entry list; each damaged form below is built from it or from
    // the codec's format byte.
    const Data good = ValueCodec::encode(Value(Array{Value(256), Value(257)}));
    const Data damaged[] = {
        Data(good.begin(), good.end() - 1),  // cut short
        ValueCodec::encode(Value(7)),        // no list
        [&] {
            Data d = good;
            d.push_back(0);
            return d;
        }(),                                    // trailing byte
        Data{ValueCodec::FormatVersion, 0xEE},  // no value at all
    };
    for (const Data& bytes : damaged) {
        test::TempDir dir;
        auto store = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
        // 300 appends leave the list in more than one chunk.
        for (const Value& v : list) ASSERT_TRUE(store->append("DrainLog", v));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "preferences.db").c_str(), &db), SQLITE_OK);
        // With `put`, overwrites the highest chunk among all keys, which is DrainLog's since no
        // other key has one here. Without `put`, returns DrainLog's newest chunk. For the UPDATE,
        // it returns an empty buffer.
        auto lastChunk = [&](const Data* put) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db,
                               put ? "UPDATE list_chunks SET value=?1 WHERE key='DrainLog' AND "
                                     "chunk=(SELECT max(chunk) FROM list_chunks)"
                                   : "SELECT value FROM list_chunks WHERE key='DrainLog' "
                                     "ORDER BY chunk DESC LIMIT 1",
                               -1, &stmt, nullptr);
            if (put)
                sqlite3_bind_blob(stmt, 1, put->data(), static_cast<int>(put->size()),
                                  SQLITE_STATIC);
            Data found;
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0));
                found.assign(p, p + sqlite3_column_bytes(stmt, 0));
            }
            sqlite3_finalize(stmt);
            return found;
        };
        lastChunk(&bytes);
        auto fresh = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
        // Both a new handle and the one that wrote the list must refuse the append.
        EXPECT_FALSE(fresh->append("DrainLog", Value(300)));
        EXPECT_FALSE(store->append("DrainLog", Value(300)));
        // The damaged bytes are still there unchanged.
        EXPECT_EQ(lastChunk(nullptr), bytes);
        // A list whose last chunk does not decode reads as absent.
        EXPECT_EQ(fresh->object("DrainLog"), std::nullopt);
        sqlite3_close(db);
    }
}

// A writer killed at any moment leaves a database that opens, passes its integrity check and holds
// everything whose synchronise had returned.
TEST_F(PreferenceStoreTest, WriterKilledMidWriteLosesNothingThatWasSynchronised) {
    // The highest counter whose synchronise was reported through the pipe. It carries over rounds,
    // so every round continues the same data.
    std::int64_t acknowledged = -1;
    for (int round = 0; round < 12; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            auto store = PreferenceStore::open(PrefKey::Domain, {m_dir.path(), 5000});
            const auto stored = store->object("DrainLog");
            Array log = stored && stored->array() ? *stored->array() : Array{};
            // Starts one past the stored counter, at 0 on the first round. `append` commits on its
            // own, before the counter and DrainLog are set and synchronised.
            for (std::int64_t i = toInteger(store->object("counter"), -1) + 1;; ++i) {
                if (!store->append("AverageLog", Value(i))) _exit(3);
                store->setInteger("counter", i);
                log.push_back(Value(i));
                store->setObject("DrainLog", Value(log));
                if (!store->synchronize()) _exit(1);
                // A value is written to the pipe only after its synchronise returned, so anything
                // read from the pipe was committed.
                if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(2);
            }
        }
        close(pipeFds[1]);
        // Let the writer get a little way, then kill it wherever it is.
        std::int64_t value = 0;
        // Waits for 5 + 7·round acknowledgements; e.g. round 3 waits for 26.
        for (int reads = 0; reads < 5 + round * 7; ++reads) {
            if (read(pipeFds[0], &value, sizeof value) != sizeof value) break;
            acknowledged = value;
        }
        // Sleeps for round·137 mod 900 microseconds, e.g. 411 in round 3, so the kill lands at
        // varying points in a write.
        usleep(static_cast<useconds_t>(round * 137 % 900));
        kill(pid, SIGKILL);
        while (read(pipeFds[0], &value, sizeof value) == sizeof value) acknowledged = value;
        close(pipeFds[0]);
        waitpid(pid, nullptr, 0);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databaseFile().c_str(), &db), SQLITE_OK);
        std::string integrity;
        // The callback keeps the first column of the last row, which is "ok" when the check
        // passes.
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0];
                return 0;
            },
            &integrity, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(integrity, "ok") << "round " << round;

        auto store = open();
        const std::int64_t stored = toInteger(store->object("counter"), -1);
        ASSERT_GE(stored, acknowledged) << "round " << round;
        const auto log = store->object("DrainLog");
        ASSERT_TRUE(log && log->array());
        // DrainLog is rewritten whole in the same commit as the counter, so it holds counter + 1
        // entries.
        ASSERT_EQ(log->array()->size(), static_cast<std::size_t>(stored + 1)) << "round " << round;
        // Appended before the counter: each number once, or twice where a kill fell between
        // the append and the counter's commit; never a gap, and at least up to the counter.
        const auto appended = store->object("AverageLog");
        ASSERT_TRUE(appended && appended->array()) << "round " << round;
        std::int64_t last = -1;
        for (const Value& v : *appended->array()) {
            const std::int64_t n = toInteger(&v, -2);
            // Each value repeats the last or is one more, so a gap fails. Starting from -1 means
            // the first must be 0.
            ASSERT_TRUE(n == last || n == last + 1) << "round " << round << " at " << n;
            last = n;
        }
        // The append commits before the counter, so the log reaches the counter and at most one
        // beyond it.
        ASSERT_GE(last, stored) << "round " << round;
        ASSERT_LE(last, stored + 1) << "round " << round;
        // The next round's child resumes from here, so this becomes the floor.
        acknowledged = stored;
    }
}

TEST_F(PreferenceStoreTest, DamagedDatabaseIsMovedAsideAndAFreshOneStarted) {
    {
        // 8192 bytes that SQLite cannot open as a database.
        std::ofstream garbage(databaseFile(), std::ios::binary);
        garbage << std::string(8192, 'x');
    }
    testing::internal::CaptureStderr();
    auto store = open();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store);
    store->setBool("privacyPolicy", true);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(open()->object("privacyPolicy"), Value(true));

    int movedAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        // `rfind` from position 0 only matches the name at its start, so this is a prefix test.
        if (entry.path().filename().string().rfind("preferences.db.corrupt-", 0) == 0) {
            ++movedAside;
            // The damaged file is moved whole, not truncated or rewritten.
            EXPECT_EQ(std::filesystem::file_size(entry.path()), 8192u);
        }
    }
    EXPECT_EQ(movedAside, 1);
    EXPECT_NE(said.find("moved it to"), std::string::npos) << said;
    // The damage is reported on exactly one line of standard error.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(PreferenceStoreTest, FolderAndDatabaseAreReadableByTheOwnerOnly) {
    // The nested folder does not exist yet, so `open` must create it.
    const auto folder = m_dir / "state" / "pellox";
    auto store = PreferenceStore::open(PrefKey::Domain, {folder, 5000});
    store->setBool("hasAsked", true);
    ASSERT_TRUE(store->synchronize());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The WAL file exists after a commit in WAL mode, and it must get the same owner-only mode as
    // the database.
    for (const char* name : {"preferences.db", "preferences.db-wal"}) {
        ASSERT_EQ(stat((folder / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

}  // namespace
}  // namespace pellox
