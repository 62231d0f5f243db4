/*
 * Turns a text into a printable sealed value and back with OpenSSL's AES-256-GCM. Both directions
 * first go through loadKey, which caches the key in memory after the first success; only sealing
 * may create the key file. Sealing joins nonce, cipher text and tag into one buffer and encodes
 * it, and opening cuts the same buffer apart by the fixed nonce and tag sizes. Failures come back
 * as an empty text or no value, not as exceptions.
 */
#include "services/PasswordVault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr const char* kPrefix = "enc1:";
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string toBase64(const std::vector<unsigned char>& bytes) {
    // The extra byte holds the NUL that EVP_EncodeBlock writes, and the resize drops it. 28 bytes
    // need 4 * 10 + 1 = 41, of which 40 are kept.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
    // For example "QQ==" decodes to 3 bytes, and its two padding signs bring the size down to 1.
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

}  // namespace

PasswordVault::PasswordVault(std::string keyFile) : keyFile_(std::move(keyFile)) {}

bool PasswordVault::isSealed(const std::string& value) { return value.rfind(kPrefix, 0) == 0; }

bool PasswordVault::loadKey(bool create) {
    if (haveKey_) return true;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st {};
        // Only a regular file owned by the current user that yields all 32 bytes counts as a key.
        // Any other file that opens ends in failure here and is not replaced, since a new key
        // could not open values sealed before.
        const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                        ::read(fd, key_.data(), key_.size()) == static_cast<ssize_t>(key_.size());
        // A key others could read no longer protects anything; narrow it back.
        if (ok && (st.st_mode & 077)) ::fchmod(fd, 0600);
        ::close(fd);
        return haveKey_ = ok;
    }
    // Opening a sealed value stops here: a fresh key could not decrypt it.
    if (!create) return false;
    std::error_code ec;
    const auto parent = std::filesystem::path(keyFile_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1) return false;
    // O_EXCL refuses a file that already exists, so a key that merely could not be opened for
    // reading is not overwritten.
    fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, key_.data(), key_.size()) == static_cast<ssize_t>(key_.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written key left behind would fail the length check on each later load and block
    // sealing.
    if (!ok) std::filesystem::remove(keyFile_, ec);
    return haveKey_ = ok;
}

std::string PasswordVault::seal(const std::string& clearText) {
    if (!loadKey(true)) return {};
    std::vector<unsigned char> out(kNonceSize + clearText.size() + kTagSize);
    // Each seal needs a new nonce, because GCM loses its protection when one repeats under the
    // same key. The same text therefore seals to a different value each time.
    if (RAND_bytes(out.data(), kNonceSize) != 1) return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(clearText.data()),
                          static_cast<int>(clearText.size())) != 1)
        return {};
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + total, &len) != 1) return {};
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + total) != 1)
        return {};
    return kPrefix + toBase64(out);
}

std::optional<std::string> PasswordVault::open(const std::string& sealed) {
    if (!isSealed(sealed) || !loadKey(false)) return std::nullopt;
    const auto bytes = fromBase64(sealed.substr(std::string(kPrefix).size()));
    // 12 bytes of nonce and 16 of tag make 28 the smallest valid size, which is an empty clear
    // text; anything less would make cipherSize negative.
    if (!bytes || bytes->size() < static_cast<std::size_t>(kNonceSize + kTagSize)) return std::nullopt;
    const int cipherSize = static_cast<int>(bytes->size()) - kNonceSize - kTagSize;
    std::string clear(static_cast<std::size_t>(cipherSize), '\0');
    std::vector<unsigned char> tag(bytes->end() - kTagSize, bytes->end());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), bytes->data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &len,
                          bytes->data() + kNonceSize, cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        return std::nullopt;
    unsigned char tail[16];
    // The tag is checked here, after clear has already been filled, so clear must not be used
    // before this call succeeds.
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1) return std::nullopt;
    return clear;
}
