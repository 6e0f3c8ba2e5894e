/*
 * Gives a device identifier's HMAC-SHA256 under the held key, in lowercase hex.
 */
#include "server/DeviceHasher.h"

#include "common/Hmac.h"

namespace pellox {

DeviceHasher::DeviceHasher(std::string key) : m_key(std::move(key)) {}

std::string DeviceHasher::hash(std::string_view deviceIdentifier) const {
    return lowerHex(hmacSha256(m_key, deviceIdentifier));
}

}  // namespace pellox
