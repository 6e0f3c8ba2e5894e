// The published list: what it names, with which flag, in which order, within which bounds, and
// how often it is rendered.

#include <gtest/gtest.h>

#include <algorithm>

#include "server/TweakListCache.h"
#include "tests/server/StubReportStore.h"

namespace pellox {
namespace {

using namespace std::chrono_literals;

// A store answered from memory, counting how often the list's rows are read.
class MemoryStore final : public test::StubReportStore {
public:
    // Rows the queries filter; counter is what changeCounter reports; failing makes every query
    // return nothing; reads counts only pinnedPackages calls and stands for how often the list is
    // rendered.
    std::vector<PackageRow> packages;
    std::int64_t counter = 0;
    bool failing = false;
    int reads = 0;

    std::optional<std::int64_t> changeCounter() override {
        if (failing) return std::nullopt;
        return counter;
    }
    // Pinned rows come back sorted by name.
    std::optional<std::vector<PackageRow>> pinnedPackages() override {
        if (failing) return std::nullopt;
        ++reads;
        std::vector<PackageRow> out;
        for (const auto& p : packages)
            if (p.pinned) out.push_back(p);
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return out;
    }
    // Unpinned rows with at least one warning come back most warned first; stable_sort keeps
    // insertion order among equal counts, and the result is cut to `limit`.
    std::optional<std::vector<PackageRow>> topReported(std::int64_t limit) override {
        if (failing) return std::nullopt;
        std::vector<PackageRow> out;
        for (const auto& p : packages)
            if (!p.pinned && p.warns > 0) out.push_back(p);
        std::stable_sort(out.begin(), out.end(),
                         [](const auto& a, const auto& b) { return a.warns > b.warns; });
        if (static_cast<std::int64_t>(out.size()) > limit) out.resize(std::size_t(limit));
        return out;
    }
};

// store and now are declared before cache, so both exist before the cache's constructor gets the
// store and the clock that reads now.
struct Fixture {
    MemoryStore store;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    TweakListCache cache;
    explicit Fixture(TweakListCache::Options options = {})
        : cache(store, options, [this] { return now; }) {}
    // "(none)" marks that the cache has no list at all.
    std::string body() {
        auto b = cache.body();
        return b ? *b : "(none)";
    }
};

// Traced through the expected body: pins 1 and 4 (innocent, trusted) are left out; pins 3, 5 and 7
// are named with that pin as flag; unpinned thrice (3 warns, at severe 3) gets flag 3, twice (2,
// at moderate 2) flag 2, and once (1, below both) flag 5.
TEST(TweakListCacheTest, FlagsFollowThresholdsAndPinsAndOneAndFourAreNeverNamed) {
    TweakListCache::Options options;
    options.moderateDevices = 2;
    options.severeDevices = 3;
    Fixture f(options);
    f.store.packages = {
        {"once", 1, std::nullopt},
        {"twice", 2, std::nullopt},
        {"thrice", 3, std::nullopt},
        {"innocent", 9, 1},
        {"trusted", 0, 4},
        {"known", 0, 3},
        {"calm", 7, 5},
        {"odd", 1, 7},
    };
    // Pinned records come first in name order, then reported ones by warns, most first.
    EXPECT_EQ(f.body(),
              R"([{"Bundleid":"calm","flag":5,"warns":7},{"Bundleid":"known","flag":3,"warns":0},)"
              R"({"Bundleid":"odd","flag":7,"warns":1},)"
              R"({"Bundleid":"thrice","flag":3,"warns":3},{"Bundleid":"twice","flag":2,"warns":2},)"
              R"({"Bundleid":"once","flag":5,"warns":1}])");
}

TEST(TweakListCacheTest, RenderedOncePerChangeWhateverTheRequests) {
    Fixture f;
    f.store.packages = {{"a", 1, std::nullopt}};
    // A hundred requests with no change cause a single read.
    for (int i = 0; i < 100; ++i) f.cache.body();
    EXPECT_EQ(f.store.reads, 1);

    // Another process changes the database: seen once the refresh interval has passed.
    f.store.packages[0].warns = 2;
    // The counter moves, yet at the same instant the old list is still served; one second later
    // the default interval has passed and the new count is seen.
    ++f.store.counter;
    EXPECT_EQ(f.body(), R"([{"Bundleid":"a","flag":5,"warns":1}])");
    f.now += 1s;
    EXPECT_EQ(f.body(), R"([{"Bundleid":"a","flag":5,"warns":2}])");
    EXPECT_EQ(f.store.reads, 2);

    // A change of this process is seen at once; no change, no rendering.
    f.store.packages[0].warns = 3;
    ++f.store.counter;
    // changed() makes the next body look at once, with the clock unmoved.
    f.cache.changed();
    EXPECT_EQ(f.body(), R"([{"Bundleid":"a","flag":5,"warns":3}])");
    // Ten seconds on, the counter is unchanged, so nothing is read again and reads stays at 3.
    f.now += 10s;
    f.cache.body();
    EXPECT_EQ(f.store.reads, 3);

    // A clock set back still looks again.
    ++f.store.counter;
    // Now falls before the last look; the cache still checks, so the read count rises.
    f.now -= 1h;
    f.cache.body();
    EXPECT_EQ(f.store.reads, 4);
}

// With no list ever rendered a failure yields nothing; once one exists, a failing store after
// changed() leaves it served as it was.
TEST(TweakListCacheTest, AFailingStoreKeepsTheLastList) {
    Fixture f;
    f.store.failing = true;
    EXPECT_EQ(f.body(), "(none)");
    f.store.failing = false;
    f.store.packages = {{"a", 1, std::nullopt}};
    EXPECT_EQ(f.body(), R"([{"Bundleid":"a","flag":5,"warns":1}])");
    f.store.failing = true;
    f.cache.changed();
    EXPECT_EQ(f.body(), R"([{"Bundleid":"a","flag":5,"warns":1}])");
}

struct BoundCase {
    std::int64_t limit;
    std::size_t maxBytes;
    std::size_t records;
};

// Each record here is 38 bytes (two-digit warns), so one record makes "[" + 38 + "]" = 40 bytes
// and two make 1 + 38 + 1 + 38 + 1 = 79; hence 39 and 78 fall one short, and a 2-byte limit leaves
// only "[]". Names run p11 to p30 with warns 1 to 20, so the most warned is p30.
TEST(TweakListCacheTest, TheListStopsAtItsCountOrSizeKeepingTheMostWarned) {
    // Records {"Bundleid":"pNN","flag":F,"warns":W}, W from 1 to 20: 38 bytes for the first two.
    // clang-format off
    const BoundCase cases[] = {
        {100, 1'000'000, 20},
        {5,   1'000'000, 5},
        {0,   1'000'000, 0},
        {100, 2,         0},
        {100, 39,        0},
        {100, 40,        1},
        {100, 78,        1},
        {100, 79,        2},
    };
    // clang-format on
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " records, " + std::to_string(c.maxBytes) + " B");
        TweakListCache::Options options;
        options.limit = c.limit;
        options.maxBytes = c.maxBytes;
        Fixture f(options);
        for (int i = 1; i <= 20; ++i) {
            f.store.packages.push_back({"p" + std::to_string(10 + i), i, std::nullopt});
        }
        const std::string body = f.body();
        EXPECT_LE(body.size(), c.maxBytes);
        // Every record opens with one '{' and no name holds one, so braces count records.
        EXPECT_EQ(std::size_t(std::count(body.begin(), body.end(), '{')), c.records);
        if (c.records > 0) {
            // rfind at position 0 tests that the body starts with p30, the most warned, with flag
            // 2.
            EXPECT_EQ(body.rfind(R"([{"Bundleid":"p30","flag":2,"warns":20})", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace pellox
