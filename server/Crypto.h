#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

// scrypt cost; the default is the interactive-login strength, tests lower it.
struct ScryptCost {
  std::uint64_t n = 16384;
  std::uint64_t r = 8;
  std::uint64_t p = 1;
};

std::vector<std::uint8_t> randomBytes(std::size_t count);
std::string toHex(std::span<const std::uint8_t> bytes);
std::string md5Hex(std::string_view text);
std::string hmacSha256Hex(std::string_view key, std::string_view message);
std::string sha256Hex(std::string_view text);

// Slow salted hash of a secret; the result is 32 bytes.
std::vector<std::uint8_t> scryptHash(std::string_view secret, std::span<const std::uint8_t> salt, const ScryptCost& cost);

// AES-256-GCM under a 32-byte key: nonce, ciphertext and tag in one blob, and back; nullopt
// when the blob was not sealed under this key or was changed.
std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::string_view plaintext);
std::optional<std::string> unseal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed);

// Comparison whose time does not depend on where the inputs differ.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace velmora::server
