#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellox {

// A rate limit per key (a device or an address): each key may make `perMinute` requests in a
// burst and earns them back evenly over a minute. At most `maxKeys` keys are remembered; beyond
// that, keys whose allowance is whole again are forgotten (they lose nothing), and if that is not
// enough every key is forgotten, so memory stays bounded whatever the traffic. A clock that goes
// back earns nothing. Safe to call from any thread.
class Throttle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // perMinute 0 allows everything.
    Throttle(double perMinute, std::size_t maxKeys, Clock clock = {});

    // True, spending one request of `key`'s allowance, when it has one left.
    bool allow(const std::string& key);
    std::size_t keyCount() const;

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    void refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const;
    void sweep(std::chrono::steady_clock::time_point now);

    double m_perMinute;
    std::size_t m_maxKeys;
    Clock m_clock;
    mutable std::mutex m_mutex;  // guards m_buckets
    std::unordered_map<std::string, Bucket> m_buckets;
};

}  // namespace pellox
