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

    // The current body; nothing when the store failed before any body was rendered (a later
    // failure keeps serving the last body).
    std::shared_ptr<const std::string> body();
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
    std::mutex m_mutex;  // guards every member below; held while rendering, so one renders
    std::shared_ptr<const std::string> m_body;
    std::optional<std::int64_t> m_renderedCounter;
    std::chrono::steady_clock::time_point m_checked{};
    bool m_changed = true;
};

}  // namespace pellox
