/*
 * Computes HMAC-SHA256 with OpenSSL's one-shot HMAC call and writes byte sequences as lowercase
 * hex. The string overload views the characters as bytes without copying and forwards them to the
 * byte overload.
 */
#include "common/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace pellox {

Sha256Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // With SHA-256 and memory at hand, HMAC cannot fail.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
         digest.data(), &length);
    return digest;
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
    return hmacSha256(
        std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
        std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    // The high nibble is written first: byte 0xa5 gives "a5", and a 32-byte digest gives 64
    // characters.
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += Hex[b >> 4];
        out += Hex[b & 0x0f];
    }
    return out;
}

}  // namespace pellox
