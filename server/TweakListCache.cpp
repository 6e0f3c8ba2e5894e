#include "server/TweakListCache.h"

#include <algorithm>

#include "common/ApiProtocol.h"
#include "common/Value.h"
#include "common/ValueJson.h"

namespace pellox {

TweakListCache::TweakListCache(ReportStore& store, Options options, Clock clock)
    : m_store(store),
      m_options(options),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

int TweakListCache::flagFor(const PackageRow& row, std::int64_t moderate, std::int64_t severe) {
    if (row.pinned) return *row.pinned;
    if (row.warns >= severe) return 3;
    if (row.warns >= moderate) return 2;
    return 5;
}

void TweakListCache::changed() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
}

TweakListCache::Snapshot TweakListCache::peek() {
    std::lock_guard lock(m_mutex);
    if (!m_body || m_generation != m_bodyGeneration || m_options.refreshInterval.count() <= 0)
        return {};
    const auto now = m_clock();
    return {m_body, now - m_checked >= m_options.refreshInterval || now < m_checked};
}

std::shared_ptr<const std::string> TweakListCache::body() {
    std::lock_guard rendering(m_renderMutex);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto now = m_clock();
        const bool due = m_generation != m_bodyGeneration || !m_body ||
                         now - m_checked >= m_options.refreshInterval || now < m_checked;
        if (!due) return m_body;
        m_checked = now;
        generation = m_generation;
    }
    const auto counter = m_store.changeCounter();
    std::unique_lock lock(m_mutex);
    if (!counter) return m_body;
    if (m_body && m_renderedCounter == counter) {
        m_bodyGeneration = generation;
        return m_body;
    }
    // The counter is read before the rows: a change that lands in between is rendered now and
    // rendered again at the next look, never missed. The rows are read without m_mutex, so
    // peek() keeps serving the last body meanwhile.
    lock.unlock();
    auto fresh = render();
    lock.lock();
    if (fresh) {
        m_body = std::move(fresh);
        m_renderedCounter = counter;
        m_bodyGeneration = generation;
    }
    return m_body;
}

std::shared_ptr<const std::string> TweakListCache::render() {
    const auto pinned = m_store.pinnedPackages();
    if (!pinned) return nullptr;
    // No more rows are read than could fit: the shortest record, {"Bundleid":"aa","flag":5,
    // "warns":1} and its comma, takes 37 bytes.
    constexpr std::int64_t shortestRecord = 37;
    const auto fit = static_cast<std::int64_t>(m_options.maxBytes) / shortestRecord + 1;
    const auto top = m_store.topReported(std::min(m_options.limit, fit));
    if (!top) return nullptr;

    // One record, its members overwritten for each row: a dictionary built per row would
    // cost more than the rest of the rendering together.
    namespace Member = ApiProtocol::TweakMember;
    Value record(Dictionary{{std::string(Member::Bundleid), Value(std::string())},
                            {std::string(Member::Flag), Value(0)},
                            {std::string(Member::Warns), Value(0)}});
    Dictionary& members = *record.mutableDictionary();
    Value& name = members.find(Member::Bundleid)->second;
    Value& flagMember = members.find(Member::Flag)->second;
    Value& warns = members.find(Member::Warns)->second;

    auto out = std::make_shared<std::string>("[");
    std::int64_t count = 0;
    auto add = [&](const PackageRow& row) {
        const int flag = flagFor(row, m_options.moderateDevices, m_options.severeDevices);
        if (isHidden(flag)) return true;
        if (count >= m_options.limit) return false;
        name = Value(row.name);
        flagMember = Value(flag);
        warns = Value(row.warns);
        // A record that leaves no room for the closing bracket is taken back out.
        const std::size_t before = out->size();
        if (count > 0) *out += ',';
        ValueJson::append(*out, record);
        if (out->size() + 1 > m_options.maxBytes) {
            out->resize(before);
            return false;
        }
        ++count;
        return true;
    };
    bool room = true;
    for (const PackageRow& row : *pinned) {
        if (!(room = add(row))) break;
    }
    for (std::size_t i = 0; room && i < top->size(); ++i) room = add((*top)[i]);
    *out += ']';
    return out;
}

}  // namespace pellox
