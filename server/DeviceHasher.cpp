#include "server/DeviceHasher.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace pellox {

DeviceHasher::DeviceHasher(std::string key) : m_key(std::move(key)) {}

std::string DeviceHasher::hash(std::string_view deviceIdentifier) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()),
         reinterpret_cast<const unsigned char*>(deviceIdentifier.data()), deviceIdentifier.size(),
         digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

}  // namespace pellox
