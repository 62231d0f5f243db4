#pragma once
// Analytics events, handed to the host's analytics class.

#include <string>

#include "net/SingLeton.h"

class Tracker : public SingLeton<Tracker> {
public:
    Tracker() = default;

    void trackActiveAccount();
    // kind: "Normal" or "Facebook".
    void trackRegistration(const std::string& kind);
    void trackPurchaseSuccess(const std::string& event, const std::string& item, const std::string& currency,
                              double amount);
};
