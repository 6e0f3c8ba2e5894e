// What the preference store costs beside bare SQLite doing the same durable work.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "platform/PreferenceStore.h"
#include "tests/support/TempDir.h"

using namespace pellox;

namespace {

// Builds a list of integers from -100 to -299; two salts differ at every position, e.g. position 0
// holds -100 for salt 0 and -101 for salt 1, so alternating them always gives a changed value.
Value drainLog(int entries, int salt) {
    Array list;
    for (int i = 0; i < entries; ++i) list.push_back(Value(-100 - (i + salt) % 200));
    return Value(std::move(list));
}

// Averages start at a fixed instant and are 6 hours apart, with drain cycling through 150 values,
// so the list is the same on every run.
Value averageLog(int entries) {
    Array list;
    const DateTime start(std::chrono::seconds(1'700'000'000));
    for (int i = 0; i < entries; ++i)
        list.push_back(Value(Dictionary{{"time", Value(start + std::chrono::hours(6) * i)},
                                        {"drain", Value(-100 - i % 150)}}));
    return Value(std::move(list));
}

// Baseline: the same encoded bytes upserted and committed through SQLite with the store's settings.
void BM_BareSqliteUpsertCommit(benchmark::State& state) {
    test::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir / "bare.db").c_str(), &db);
    // The return codes of setup are not checked, so a failed open or schema only shows up when the
    // first commit fails.
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE preferences (domain TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
        " PRIMARY KEY (domain, key)) WITHOUT ROWID",
        nullptr, nullptr, nullptr);
    // Prepared once outside the loop so that each iteration times only stepping, not parsing.
    sqlite3_stmt *upsert = nullptr, *begin = nullptr, *commit = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO preferences VALUES (?1, ?2, ?3) ON CONFLICT (domain, key) DO "
                       "UPDATE SET value=excluded.value",
                       -1, &upsert, nullptr);
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    // Two encodings alternate so that every commit replaces the row with different bytes, as
    // BM_SynchronizeChangedList does through the store.
    const Data bytes[2] = {ValueCodec::encode(drainLog(2000, 0)),
                           ValueCodec::encode(drainLog(2000, 1))};
    int n = 0;
    for (auto _ : state) {
        const Data& b = bytes[n++ % 2];
        // BEGIN IMMEDIATE takes the write lock at the start of the transaction rather than at the
        // first write.
        sqlite3_step(begin);
        sqlite3_reset(begin);
        // SQLITE_STATIC means SQLite does not copy the bound bytes, so the buffers must stay alive
        // until the next bind or reset; the key constants and `bytes` outlive the loop.
        sqlite3_bind_text(upsert, 1, PrefKey::Domain.data(),
                          static_cast<int>(PrefKey::Domain.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, PrefKey::DrainLog.data(),
                          static_cast<int>(PrefKey::DrainLog.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert, 3, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        sqlite3_step(upsert);
        // Every statement is reset after its step so that it can run again in the next iteration.
        sqlite3_reset(upsert);
        // Only the commit is checked; with synchronous=FULL, this is where the durable write is
        // paid.
        if (sqlite3_step(commit) != SQLITE_DONE) state.SkipWithError("commit failed");
        sqlite3_reset(commit);
    }
    // Statements are finalized before closing, since sqlite3_close refuses while prepared
    // statements remain.
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteUpsertCommit);

// A synchronise that writes one changed list of 2,000 integers (encoding included).
void BM_SynchronizeChangedList(benchmark::State& state) {
    test::TempDir dir;
    auto store = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
    const Value lists[2] = {drainLog(2000, 0), drainLog(2000, 1)};
    int n = 0;
    for (auto _ : state) {
        // Swapping lists each iteration ensures synchronize always has a changed value to encode
        // and write.
        store->setObject(PrefKey::DrainLog, lists[n++ % 2]);
        if (!store->synchronize()) state.SkipWithError("synchronise failed");
    }
}
BENCHMARK(BM_SynchronizeChangedList);

void BM_SynchronizeNothingToDo(benchmark::State& state) {
    test::TempDir dir;
    auto store = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
    store->setObject(PrefKey::DrainAvarageLog, averageLog(10000));
    // After one synchronize and one read, the loop calls synchronize with no set in between.
    store->synchronize();
    store->object(PrefKey::DrainAvarageLog);
    for (auto _ : state) benchmark::DoNotOptimize(store->synchronize());
}
BENCHMARK(BM_SynchronizeNothingToDo);

// Reading the average log of ten thousand entries from an open handle that has read it before.
void BM_ObjectAverageLog10k(benchmark::State& state) {
    test::TempDir dir;
    auto store = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
    store->setObject(PrefKey::DrainAvarageLog, averageLog(10000));
    store->synchronize();
    for (auto _ : state) benchmark::DoNotOptimize(store->object(PrefKey::DrainAvarageLog));
}
BENCHMARK(BM_ObjectAverageLog10k);

// The same read on a handle that has not read it yet: one row read and decoded.
void BM_ObjectAverageLog10kFreshHandle(benchmark::State& state) {
    test::TempDir dir;
    auto writer = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
    writer->setObject(PrefKey::DrainAvarageLog, averageLog(10000));
    writer->synchronize();
    for (auto _ : state) {
        // Opening and destroying the handle happen with timing paused, so only its first read and
        // decode are measured.
        state.PauseTiming();
        auto store = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->object(PrefKey::DrainAvarageLog));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ObjectAverageLog10kFreshHandle);

void BM_OpenHandle(benchmark::State& state) {
    test::TempDir dir;
    // This first handle, kept open, means every timed open finds the store already there; the
    // returned temporary is destroyed inside the timed statement, so closing is counted too.
    auto first = PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000});
    for (auto _ : state)
        benchmark::DoNotOptimize(PreferenceStore::open(PrefKey::Domain, {dir.path(), 5000}));
}
BENCHMARK(BM_OpenHandle);

}  // namespace

// Defines main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
