#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/Activity.h"

namespace velmora::host {

// The desktop stand-in for the phone's host activity and analytics class.
//
// Social login answers with a token taken from the settings, or kSocialLoginUnavailable when none
// is set (the server's development token is "velmora-dev-fb-token").
// The store is simulated: a purchase of product P answers with the purchase text
//     "P <order> <signature>"
// where <order> is a fresh "dev.<device id>.<n>.<random hex>" token and <signature> is the
// lowercase hex HMAC-SHA256 of "P <order>" under the store key, so the server can check it.
// SMS and dialler addresses go to the system opener (both unsupported when there is none: no
// opener set and no xdg-open on PATH); friend invitations and account verification are not
// supported on the desktop; analytics events are appended as JSON
// lines to "analytics.jsonl" in the data folder.
class DesktopHost final : public Activity, public Analytics {
public:
    using Task = std::function<void()>;

    struct Settings {
        // Folder for the device id, the analytics log and other per-install files.
        std::string dataDir = defaultDataDir();
        // Token returned by the social login; empty means the player cancels.
        std::string facebookToken;
        // Key that signs simulated store purchases; the server must hold the same one.
        std::string storeKey = "velmora-dev-store-key";
        // The store's catalogue: prices in the currency below, by product id, then whatever
        // priceOf gives (the game fills it from its server's content). A product found in
        // neither is not sold, and the query leaves it out of its answer.
        std::map<std::string, double> prices;
        std::function<std::optional<double>(const std::string& productId)> priceOf;
        std::string currency = "VND";
        // Runs a callback on the main thread; without one callbacks run at once.
        std::function<void(Task)> postToMain;
        // Hands an address ("sms:…", "tel:…") to the system; by default xdg-open.
        std::function<void(const std::string& url)> opener;
    };

    // Settings from the environment: VELMORA_DATA_DIR, VELMORA_FB_TOKEN, VELMORA_STORE_KEY.
    static Settings settingsFromEnvironment();
    // $XDG_DATA_HOME/velmora, else $HOME/.local/share/velmora, else ./velmora-data.
    static std::string defaultDataDir();
    // The signature the store puts as third field of a purchase text.
    static std::string signPurchase(const std::string& key, const std::string& productId,
                                    const std::string& order);
    // Whether a three-field purchase text carries a valid signature under the key.
    static bool verifyPurchase(const std::string& key, const std::string& purchase);

    DesktopHost(Settings settings, Callbacks callbacks);

    const Settings& settings() const { return settings_; }
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Activity
    void loginFacebook() override;
    void logoutFacebook() override;
    void purchaseProduct(const std::string& productId) override;
    void queryIAPProducts(const std::vector<std::string>& productIds) override;
    void openSMS(const std::string& number, const std::string& body) override;
    void openCall(const std::string& number) override;
    std::string getDeviceId() override;
    void inviteFacebookFriends() override;
    void activeAccountKit() override;
    bool supports(Feature feature) const override;

    // Analytics
    void trackActiveAccount() override;
    void trackRegistration(const std::string& kind) override;
    void trackPurchaseSuccess(const std::string& event, const std::string& item,
                              const std::string& currency, double amount) override;

    std::string analyticsPath() const;

private:
    void post(Task task);
    void writeEvent(const std::string& name, const std::string& fieldsJson);
    void open(const std::string& url);

    Settings settings_;
    Callbacks callbacks_;
    std::string deviceId_;
    std::uint64_t purchases_ = 0;
};

// Percent-encodes everything but unreserved characters, for sms:/tel: addresses.
std::string percentEncode(const std::string& text);
// JSON string literal (with quotes) for a UTF-8 text.
std::string jsonQuote(const std::string& text);

}  // namespace velmora::host
