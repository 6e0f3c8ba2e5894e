/*
 * Token buckets per key: allow refills a key's bucket from the time elapsed and spends one token,
 * and sweep bounds the map when a new key would pass maxKeys.
 */
#include "server/Throttle.h"

#include <algorithm>

namespace pellox {

// maxKeys is at least 1; an empty clock falls back to steady_clock.
Throttle::Throttle(double perMinute, std::size_t maxKeys, Clock clock)
    : m_perMinute(perMinute),
      m_maxKeys(std::max<std::size_t>(maxKeys, 1)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void Throttle::refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const {
    if (now > bucket.last) {
        const double seconds = std::chrono::duration<double>(now - bucket.last).count();
        // Earns perMinute/60 tokens per second, capped at perMinute: at 30 per minute, 10 seconds
        // add 5 tokens.
        bucket.tokens = std::min(m_perMinute, bucket.tokens + seconds * m_perMinute / 60.0);
    }
    // A clock set back restarts the count from its new reading instead of earning the gap.
    bucket.last = now;
}

void Throttle::sweep(std::chrono::steady_clock::time_point now) {
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        refill(it->second, now);
        it = it->second.tokens >= m_perMinute ? m_buckets.erase(it) : std::next(it);
    }
    if (m_buckets.size() >= m_maxKeys) m_buckets.clear();
}

bool Throttle::allow(const std::string& key) {
    if (m_perMinute <= 0) return true;
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_maxKeys) sweep(now);
        // A new key starts with a full allowance and spends one of it at once.
        it = m_buckets.emplace(key, Bucket{m_perMinute, now}).first;
    } else {
        refill(it->second, now);
    }
    if (it->second.tokens < 1.0) return false;
    it->second.tokens -= 1.0;
    return true;
}

std::size_t Throttle::keyCount() const {
    std::lock_guard lock(m_mutex);
    return m_buckets.size();
}

}  // namespace pellox
