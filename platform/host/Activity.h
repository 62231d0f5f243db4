#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora::host {

// What the social login answers when this host has no usable social login at all (no account
// configured): the player is told at once instead of waiting.
inline constexpr const char* kSocialLoginUnavailable = "unavailable";

// The host activity's static methods as the library sees them. A method the host does not
// provide keeps its default body, which does nothing.
class Activity {
public:
    virtual ~Activity() = default;

    virtual void loginFacebook() {}
    virtual void logoutFacebook() {}
    virtual void purchaseProduct(const std::string& /*productId*/) {}
    virtual void queryIAPProducts(const std::vector<std::string>& /*productIds*/) {}
    virtual void openSMS(const std::string& /*number*/, const std::string& /*body*/) {}
    virtual void openCall(const std::string& /*number*/) {}
    // Empty when the host has no device id; the caller shows "unknown" then.
    virtual std::string getDeviceId() { return {}; }
    virtual void inviteFacebookFriends() {}
    virtual void activeAccountKit() {}

    // What the device can do for the player; the screens say plainly when it cannot. A host
    // that does not answer can do none of them.
    enum class Feature { PhoneCall, Sms, FriendInvite, AccountVerification };
    virtual bool supports(Feature /*feature*/) const { return false; }
};

// The host's analytics class.
class Analytics {
public:
    virtual ~Analytics() = default;

    virtual void trackActiveAccount() {}
    virtual void trackRegistration(const std::string& /*kind*/) {}
    virtual void trackPurchaseSuccess(const std::string& /*event*/, const std::string& /*item*/,
                                      const std::string& /*currency*/, double /*amount*/) {}
};

// The native callbacks the host calls back into the library with. Each is delivered on the
// main thread; an empty one is skipped.
struct Callbacks {
    std::function<void(const std::string& token)> loginFacebook;
    std::function<void(const std::string& result)> facebookInvite;
    std::function<void(const std::string& result)> activeAccountKit;
    std::function<void(const std::string& purchase)> purchaseSuccess;
    std::function<void(const std::vector<std::string>& productJson)> queryIAPProduct;
};

// The installed host. With none installed every call goes to a do-nothing base object, so the
// library behaves as on a host that lacks every method.
Activity& activity();
Analytics& analytics();
void setActivity(Activity* activity);
void setAnalytics(Analytics* analytics);

}  // namespace velmora::host
