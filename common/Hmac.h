#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellox {

// HMAC-SHA256 and the lowercase hex that both the device identifier and the server's stored
// device hash are written in. In the library pellox_hmac, apart from pellox_common, so that only
// its users link OpenSSL.
using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// Two lowercase hex digits per byte.
std::string lowerHex(std::span<const std::uint8_t> bytes);

}  // namespace pellox
