#pragma once
// Keeps a secret text encrypted at rest: AES-256-GCM under a per-install random key held in a
// file only the user can read (the desktop's stand-in for the platform key store).

#include <array>
#include <optional>
#include <string>

class PasswordVault {
public:
    explicit PasswordVault(std::string keyFile);

    // "enc1:" followed by base64 of nonce, cipher text and tag; empty when no key is available.
    std::string seal(const std::string& clearText);
    // The clear text of a sealed value; none when the value is not sealed, was sealed under
    // another key, or was altered.
    std::optional<std::string> open(const std::string& sealed);
    static bool isSealed(const std::string& value);

    const std::string& keyFile() const { return keyFile_; }

private:
    bool loadKey(bool create);

    std::string keyFile_;
    std::array<unsigned char, 32> key_{};
    bool haveKey_ = false;
};
