/*
 * Wraps OpenSSL for random bytes, hex digests, password-style hashing, authenticated encryption
 * and comparison. The digest functions share toHex, and seal draws its nonce from randomBytes.
 * Library failures throw, except in unseal, where every failure comes back as nullopt. No state is
 * kept between calls.
 */
#include "server/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace velmora::server {

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  // A failure throws, because out would otherwise be returned as plain zeros. A count of zero
  // skips the call and gives an empty vector.
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) throw std::runtime_error("RAND_bytes failed");
  return out;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // High half first: 0xAF gives 10 and 15, so "af".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string md5Hex(std::string_view text) {
  // Room for the largest digest OpenSSL has; length then says how much is used, here 16 bytes or
  // 32 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("md5 failed");
  return toHex({digest, length});
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  return toHex({digest, length});
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), digest, &length))
    throw std::runtime_error("hmac failed");
  return toHex({digest, length});
}

std::vector<std::uint8_t> scryptHash(std::string_view secret, std::span<const std::uint8_t> salt, const ScryptCost& cost) {
  // To check a secret, hash it again with the same salt and the same cost; any difference in
  // either changes all 32 bytes.
  std::vector<std::uint8_t> out(32);
  // The memory bound must cover 128 * r * N plus the p blocks, or OpenSSL refuses.
  std::uint64_t maxMem = 128 * cost.r * (cost.n + cost.p + 2) + (1u << 20);
  // With the default cost the bound is 128 * 8 * (16384 + 1 + 2) + 1048576 = 17828864 bytes.
  // OpenSSL also requires n to be a power of two above 1.
  if (EVP_PBE_scrypt(secret.data(), secret.size(), salt.data(), salt.size(), cost.n, cost.r, cost.p, maxMem, out.data(),
                     out.size()) != 1)
    throw std::runtime_error("scrypt failed");
  return out;
}

bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Different lengths return at once, so only the content is hidden from timing, not the length.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// 12 bytes is the nonce length OpenSSL assumes for GCM; another value would need an extra control
// call in both seal and unseal.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Frees the context on each way out, including a throw. The allocation can give null, so users
// test ctx first.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};
}  // namespace

std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::string_view plaintext) {
  if (key.size() != 32) throw std::invalid_argument("seal: the key must be 32 bytes");
  // A new random nonce for each call: GCM loses its protection when one repeats under the same
  // key. The resize below keeps these 12 bytes in front.
  std::vector<std::uint8_t> out = randomBytes(kNonceBytes);
  out.resize(kNonceBytes + plaintext.size() + kTagBytes);
  CipherContext c;
  int length = 0;
  // The order is fixed, as the tag exists only after the final step. A 5-byte text gives 33 bytes:
  // nonce at 0 to 11, ciphertext at 12 to 16, tag from 17.
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
      EVP_EncryptUpdate(c.ctx, out.data() + kNonceBytes, &length, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, out.data() + kNonceBytes + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + kNonceBytes + plaintext.size()) != 1)
    throw std::runtime_error("AES-GCM sealing failed");
  return out;
}

std::optional<std::string> unseal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed) {
  // The subtraction below would wrap around for a blob under 28 bytes, the size of a sealed empty
  // text.
  if (key.size() != 32 || sealed.size() < static_cast<std::size_t>(kNonceBytes + kTagBytes)) return std::nullopt;
  const std::size_t size = sealed.size() - kNonceBytes - kTagBytes;
  std::string out(size, '\0');
  std::vector<std::uint8_t> tag(sealed.end() - kTagBytes, sealed.end());
  CipherContext c;
  int length = 0;
  // The update step writes plaintext before anything is verified. Only the final step checks the
  // tag, so out must not be used until it succeeds.
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &length, sealed.data() + kNonceBytes,
                        static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &length) != 1)
    return std::nullopt;
  return out;
}

}  // namespace velmora::server
