#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellox {

// The server's caps on open connections, in all and per client address. A connection is idle
// while it waits for the first byte of a request (just accepted, or kept alive after a reply);
// when a cap is reached, the oldest idle connection under it makes room for a new one, and a new
// one is refused only when every connection under the cap is in the middle of a request (those
// end by the request deadline). Used from the event loop's thread only.
class ConnectionLimits {
public:
    using Id = std::uint64_t;

    struct Admission {
        Id id;
        std::vector<Id> evicted;  // already forgotten here; the caller closes them
    };

    ConnectionLimits(std::size_t maxTotal, std::size_t maxPerAddress);

    // Admits a connection from `address` as idle; nothing when it must be refused.
    std::optional<Admission> admit(const std::string& address);
    void setIdle(Id id, bool idle);
    void remove(Id id);
    std::size_t count() const { return m_connections.size(); }

private:
    struct Address {
        std::size_t count = 0;
        std::list<Id> idle;  // oldest first
    };
    struct Connection {
        std::string address;
        bool idle = false;
        std::list<Id>::iterator inAll;
        std::list<Id>::iterator inAddress;
    };
    void forget(Id id);

    std::size_t m_maxTotal;
    std::size_t m_maxPerAddress;
    Id m_next = 1;
    std::unordered_map<Id, Connection> m_connections;
    std::unordered_map<std::string, Address> m_addresses;
    std::list<Id> m_idle;  // oldest first
};

}  // namespace pellox
