#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/ReportStore.h"

namespace pellox {

// The body of GET /V1/tweaks/: a JSON array of {"Bundleid", "flag", "warns"}, rendered once per
// change of the database and shared by every request until the next change. Changes made through
// this process are seen at the next request; those of other processes (another server, the
// administration command) within `refreshInterval`, by reading the store's change counter.
//
// What is listed: first the packages with a pinned flag other than 1 and 4 (those mean "known to
// be innocent" and are never named), then the most reported packages without a pin, most warns
// first, up to `limit` records in all and never more than `maxBytes` bytes of body.
class TweakListCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        std::int64_t moderateDevices = 10;
        std::int64_t severeDevices = 50;
        std::int64_t limit = 20000;
        std::size_t maxBytes = 4'000'000;
        std::chrono::milliseconds refreshInterval{1000};
    };

    TweakListCache(ReportStore& store, Options options, Clock clock = {});

    // The current body, looked up in the store when due; nothing when the store failed before
    // any body was rendered (a later failure keeps serving the last body). Blocks on the store.
    std::shared_ptr<const std::string> body();

    // What may be served without the store: the last body, unless this process changed the
    // database since it was rendered, none was rendered yet, or every request must look
    // (a refresh interval of 0); and whether the refresh interval has passed, so that a body()
    // elsewhere should look for other processes' changes. Never blocks on the store.
    struct Snapshot {
        std::shared_ptr<const std::string> body;
        bool refreshDue = false;
    };
    Snapshot peek();

    // Tells the cache that this process changed the database.
    void changed();

    // The flag a package shows: its pin, else 3 from `severe` devices, 2 from `moderate`, else 5.
    static int flagFor(const PackageRow& row, std::int64_t moderate, std::int64_t severe);
    // Pinned flags never listed by name.
    static bool isHidden(int flag) { return flag == 1 || flag == 4; }

private:
    std::shared_ptr<const std::string> render();

    ReportStore& m_store;
    Options m_options;
    Clock m_clock;
    std::mutex m_renderMutex;  // held by body() while it reads the store, so one renders
    std::optional<std::int64_t> m_renderedCounter;  // guarded by m_renderMutex
    std::mutex m_mutex;  // guards the members below; held only briefly, never over the store
    std::shared_ptr<const std::string> m_body;
    std::uint64_t m_generation = 1;      // raised by changed()
    std::uint64_t m_bodyGeneration = 0;  // the generation m_body was last checked against
    std::chrono::steady_clock::time_point m_checked{};
};

}  // namespace pellox
