/*
 * Forwards each analytics event unchanged to the host's analytics object. That object is looked up
 * on each call and not kept, so events follow whichever one is installed.
 */
#include "services/Tracker.h"

#include "platform/host/Activity.h"

void Tracker::trackActiveAccount() { velmora::host::analytics().trackActiveAccount(); }

void Tracker::trackRegistration(const std::string& kind) { velmora::host::analytics().trackRegistration(kind); }

void Tracker::trackPurchaseSuccess(const std::string& event, const std::string& item, const std::string& currency,
                                   double amount) {
    velmora::host::analytics().trackPurchaseSuccess(event, item, currency, amount);
}
