/*
 * Tracks open connections per address and in total, and chooses which idle ones to drop when a new
 * one would pass a cap. Idle connections are kept in the order they became idle, in one list of
 * all and one per address. Each connection keeps iterators into both lists, so setIdle unlinks it
 * without searching. admit first evicts the address's oldest idle connection when the address is
 * full, then the oldest idle one overall when the total is full. It refuses when no idle
 * connection can go.
 */
#include "server/ConnectionLimits.h"

#include <algorithm>

namespace pellox {

// A cap of 0 is raised to 1.
ConnectionLimits::ConnectionLimits(std::size_t maxTotal, std::size_t maxPerAddress)
    : m_maxTotal(std::max<std::size_t>(maxTotal, 1)),
      m_maxPerAddress(std::max<std::size_t>(maxPerAddress, 1)) {}

std::optional<ConnectionLimits::Admission> ConnectionLimits::admit(const std::string& address) {
    Admission admission{0, {}};
    auto here = m_addresses.find(address);
    // The address's own cap first: its oldest idle connection makes room, or it gets none.
    if (here != m_addresses.end() && here->second.count >= m_maxPerAddress) {
        if (here->second.idle.empty()) return std::nullopt;
        const Id oldest = here->second.idle.front();
        admission.evicted.push_back(oldest);
        forget(oldest);
    }
    if (m_connections.size() >= m_maxTotal) {
        // (Never after an eviction above, which has already made room.)
        if (m_idle.empty()) return std::nullopt;
        const Id oldest = m_idle.front();
        admission.evicted.push_back(oldest);
        forget(oldest);
    }
    // A new connection starts idle, and stays so until setIdle(id, false).
    admission.id = m_next++;
    Address& entry = m_addresses[address];
    ++entry.count;
    Connection connection;
    connection.address = address;
    m_connections.emplace(admission.id, std::move(connection));
    setIdle(admission.id, true);
    return admission;
}

void ConnectionLimits::setIdle(Id id, bool idle) {
    auto it = m_connections.find(id);
    // An unknown id, or no change, does nothing, so no iterator is erased twice or inserted twice.
    if (it == m_connections.end() || it->second.idle == idle) return;
    Connection& connection = it->second;
    Address& address = m_addresses[connection.address];
    if (idle) {
        connection.inAll = m_idle.insert(m_idle.end(), id);
        connection.inAddress = address.idle.insert(address.idle.end(), id);
    } else {
        m_idle.erase(connection.inAll);
        address.idle.erase(connection.inAddress);
    }
    connection.idle = idle;
}

void ConnectionLimits::remove(Id id) {
    forget(id);
}

void ConnectionLimits::forget(Id id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    setIdle(id, false);
    auto address = m_addresses.find(it->second.address);
    // An address is erased at zero connections, so the map holds only addresses with open ones.
    if (--address->second.count == 0) m_addresses.erase(address);
    m_connections.erase(it);
}

}  // namespace pellox
