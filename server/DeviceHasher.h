#pragma once

#include <string>
#include <string_view>

namespace pellox {

// Turns a device identifier into what is stored in its place: the keyed hash HMAC-SHA256(key,
// identifier) in lowercase hex. Without the key the stored value cannot be tied back to a device,
// and with it the same device always gives the same value. Safe to call from any thread.
class DeviceHasher {
public:
    explicit DeviceHasher(std::string key);

    std::string hash(std::string_view deviceIdentifier) const;

private:
    std::string m_key;
};

}  // namespace pellox
