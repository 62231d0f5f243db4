/*
 * Plays the phone host on a desktop: it answers login, store and invitation requests itself, hands
 * sms: and tel: addresses to an opener, and logs analytics to a file. Requests with an answer
 * build it first, then pass a task through post(), which looks up the callback only when the task
 * runs. Purchases tie several parts together: the order contains the device id, and signPurchase
 * signs the same text that verifyPurchase later rebuilds. The device id and the analytics log
 * share the data folder, which is created when one of them is first written.
 */
#include "platform/host/DesktopHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmora::host {

namespace {

// High four bits first, so byte 0xa7 gives "a7" and the result has two digits per byte.
std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// Returns twice as many characters as bytes asked for, or an empty string when the generator
// fails.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) return {};
    return hex(buf.data(), buf.size());
}

// Matches what getDeviceId stores: 16 random bytes as 32 hex digits. The cast matters because
// isxdigit is undefined for negative char values.
bool isDeviceId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A variable that is set but empty counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// True when an executable of that name is on PATH.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    // Empty PATH entries are skipped, so the current directory is not searched through them.
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

void defaultOpener(const std::string& url) {
    // Spawned without a shell, so the address is never interpreted as a command.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns 0 on success and an error number otherwise; a failed start is dropped
    // silently. The thread copies pid because it outlives this call.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        // Reaped off the main thread so that the opener leaves no zombie behind.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
}

}  // namespace

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". The unsigned type keeps c >> 4
// within 0 to 15, the range of the digit table.
std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Bytes from 0x80 up pass through unchanged, so the result is valid UTF-8 only if the input was.
std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

// Empty variables are treated as unset. The last fallback is relative to the working directory.
std::string DesktopHost::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora";
    return "velmora-data";
}

// Starts from the defaults in Settings, and a variable replaces one only when it is not empty.
DesktopHost::Settings DesktopHost::settingsFromEnvironment() {
    Settings s;
    s.dataDir = envOr("VELMORA_DATA_DIR", s.dataDir);
    s.facebookToken = envOr("VELMORA_FB_TOKEN", s.facebookToken);
    s.storeKey = envOr("VELMORA_STORE_KEY", s.storeKey);
    return s;
}

// The message is exactly the first two fields of the purchase text, joined by one space. SHA-256
// gives 32 bytes, so the signature has 64 digits; it is empty if HMAC fails.
std::string DesktopHost::signPurchase(const std::string& key, const std::string& productId,
                                      const std::string& order) {
    const std::string message = productId + " " + order;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len))
        return {};
    return hex(mac, len);
}

// Accepts exactly two spaces. For "gem 17 ab", first is 3 and second is 6, so the product is
// "gem", the order is the 6 - 3 - 1 = 2 characters "17", and the given signature is "ab".
bool DesktopHost::verifyPurchase(const std::string& key, const std::string& purchase) {
    const auto first = purchase.find(' ');
    if (first == std::string::npos) return false;
    const auto second = purchase.find(' ', first + 1);
    if (second == std::string::npos || purchase.find(' ', second + 1) != std::string::npos) return false;
    const std::string expected =
        signPurchase(key, purchase.substr(0, first), purchase.substr(first + 1, second - first - 1));
    const std::string given = purchase.substr(second + 1);
    // The sizes must be compared first, since CRYPTO_memcmp reads given.size() bytes from both.
    // The empty check stops a failed signing from matching an empty third field.
    return !expected.empty() && expected.size() == given.size() &&
           CRYPTO_memcmp(expected.data(), given.data(), given.size()) == 0;
}

DesktopHost::DesktopHost(Settings settings, Callbacks callbacks)
    : settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}

// Without postToMain the callback runs before the request returns to its caller. With it, the
// queued tasks hold this, so the host must outlive them.
void DesktopHost::post(Task task) {
    if (settings_.postToMain)
        settings_.postToMain(std::move(task));
    else
        task();
}

void DesktopHost::loginFacebook() {
    // The callback thus gets a non-empty string in both cases.
    const std::string token = settings_.facebookToken.empty() ? kSocialLoginUnavailable : settings_.facebookToken;
    post([this, token] {
        if (callbacks_.loginFacebook) callbacks_.loginFacebook(token);
    });
}

// No session is kept here: the token stays in the settings, and a later login answers with it
// again.
void DesktopHost::logoutFacebook() {}

void DesktopHost::purchaseProduct(const std::string& productId) {
    // A space in the id would add a field to the purchase text, and verifyPurchase would reject
    // it. Such requests end here without a callback.
    if (productId.empty() || productId.find(' ') != std::string::npos) return;
    // The counter starts at 1 again in a new host object, so the 16 random digits are what tell
    // orders of different runs apart.
    const std::string order =
        "dev." + getDeviceId() + "." + std::to_string(++purchases_) + "." + randomHex(8);
    const std::string purchase = productId + " " + order + " " + signPurchase(settings_.storeKey, productId, order);
    post([this, purchase] {
        if (callbacks_.purchaseSuccess) callbacks_.purchaseSuccess(purchase);
    });
}

void DesktopHost::queryIAPProducts(const std::vector<std::string>& productIds) {
    std::vector<std::string> answers;
    for (const auto& id : productIds) {
        std::optional<double> price;
        // The fixed price list wins; priceOf is asked only about ids missing from it.
        if (const auto it = settings_.prices.find(id); it != settings_.prices.end())
            price = it->second;
        else if (settings_.priceOf)
            price = settings_.priceOf(id);
        // The upper limit keeps the micros in range: 1e12 * 1e6 is 1e18, which fits a 64-bit
        // integer. A price of 0 is still listed.
        if (!price || !std::isfinite(*price) || *price < 0 || *price > 1e12) continue;
        std::ostringstream json;
        // Micros are millionths of the currency unit, so 1.5 is written as 1500000. The id doubles
        // as the title.
        json << "{\"productId\":" << jsonQuote(id)
             << ",\"price_amount_micros\":" << static_cast<long long>(std::llround(*price * 1e6))
             << ",\"price_currency_code\":" << jsonQuote(settings_.currency)
             << ",\"title\":" << jsonQuote(id) << "}";
        answers.push_back(json.str());
    }
    // Posted even when no product was priced, so the caller gets an empty list instead of waiting.
    post([this, answers] {
        if (callbacks_.queryIAPProduct) callbacks_.queryIAPProduct(answers);
    });
}

void DesktopHost::open(const std::string& url) {
    if (settings_.opener)
        settings_.opener(url);
    else
        defaultOpener(url);
}

void DesktopHost::openSMS(const std::string& number, const std::string& body) {
    // Encoding both parts keeps a "?", "&" or "#" in the text from being read as address syntax.
    open("sms:" + percentEncode(number) + "?body=" + percentEncode(body));
}

void DesktopHost::openCall(const std::string& number) { open("tel:" + percentEncode(number)); }

bool DesktopHost::supports(Feature feature) const {
    switch (feature) {
        case Feature::PhoneCall:
        // Follows the choice open() makes: a configured opener is enough, and PATH is searched
        // only without one.
        case Feature::Sms: return settings_.opener || onPath("xdg-open");
        case Feature::FriendInvite:
        case Feature::AccountVerification: return false;
    }
    return false;
}

// Looks in memory, then in the file, and only then makes a new id, so the id stays the same for
// the life of this object once found.
std::string DesktopHost::getDeviceId() {
    if (!deviceId_.empty()) return deviceId_;
    const std::filesystem::path path = std::filesystem::path(settings_.dataDir) / "device-id";
    {
        std::ifstream in(path);
        std::string stored;
        // A file whose first word is not a well-formed id is ignored and overwritten below.
        if (in >> stored && isDeviceId(stored)) return deviceId_ = stored;
    }
    std::error_code ec;
    std::filesystem::create_directories(settings_.dataDir, ec);
    std::string fresh = randomHex(16);
    // Nothing is cached on failure, so the next call tries again.
    if (fresh.empty()) return {};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If the file cannot be opened, the new id still serves this object but is not there for the
    // next run.
    if (fd >= 0) {
        const std::string line = fresh + "\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        // Removes a partly written id instead of leaving it for the next start.
        if (!ok) std::filesystem::remove(path, ec);
    }
    return deviceId_ = fresh;
}

// Answers "cancel" at once, so a screen waiting for the result can move on; activeAccountKit does
// the same.
void DesktopHost::inviteFacebookFriends() {
    post([this] {
        if (callbacks_.facebookInvite) callbacks_.facebookInvite("cancel");
    });
}

void DesktopHost::activeAccountKit() {
    post([this] {
        if (callbacks_.activeAccountKit) callbacks_.activeAccountKit("cancel");
    });
}

std::string DesktopHost::analyticsPath() const {
    return (std::filesystem::path(settings_.dataDir) / "analytics.jsonl").string();
}

// fieldsJson is pasted in as it is: it must be empty or start with a comma and hold finished JSON,
// as in ,"kind":"sms".
void DesktopHost::writeEvent(const std::string& name, const std::string& fieldsJson) {
    std::error_code ec;
    std::filesystem::create_directories(settings_.dataDir, ec);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The player's own record of use: readable by the player only, like the keys beside it.
    const int fd = ::open(analyticsPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The mode passed to open counts only when the file is created; the fchmod below applies it to
    // an existing file too.
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    // One line per event, built whole so that a single appending write puts it at the end of the
    // file.
    const std::string line =
        "{\"event\":" + jsonQuote(name) + ",\"time_ms\":" + std::to_string(now) + fieldsJson + "}\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;  // a lost analytics line costs nothing
    ::close(fd);
}

void DesktopHost::trackActiveAccount() { writeEvent("active_account", ""); }

void DesktopHost::trackRegistration(const std::string& kind) {
    writeEvent("registration", ",\"kind\":" + jsonQuote(kind));
}

void DesktopHost::trackPurchaseSuccess(const std::string& event, const std::string& item,
                                       const std::string& currency, double amount) {
    std::ostringstream fields;
    fields << ",\"name\":" << jsonQuote(event) << ",\"item\":" << jsonQuote(item)
           << ",\"currency\":" << jsonQuote(currency) << ",\"amount\":";
    // JSON has no notation for NaN or infinity, so those amounts are written as null and the line
    // still parses.
    if (std::isfinite(amount))
        fields << amount;
    else
        fields << "null";
    writeEvent("purchase_success", fields.str());
}

}  // namespace velmora::host
