#pragma once
// One line of text per table event that changes the cards, sent at once to the log endpoint as
// an HTTP GET (tag 3). Nothing is kept on the device.

#include <cstdint>
#include <string>

#include "net/AccountRecords.h"
#include "net/SingLeton.h"
#include "net/TableRecords.h"

class GameLogger : public SingLeton<GameLogger> {
public:
    GameLogger() = default;

    void setEnabled(bool flag) { enabled_ = flag; }
    bool isEnable() const { return enabled_; }
    void setHost(const std::string& host) { host_ = host; }
    void setUser(const UserData& user);
    void setRoom(bool isQuan, int64_t bet, const std::string& tableName);

    void log(const std::string& text);
    static std::string cardHandToString(const CardHandData& hand);

    void logUserBash(const BashData& d);
    void logUserBashBack(const BashBackData& d);
    void logUserForward(const ForwardData& d);
    void logUserHold(const HoldData& d);
    void logUserPenet(const PenetData& d);
    void logUserPick(const PickData& d);
    void logEndMatch(const EndMatchData& d);
    void logEndMatchTie();

    const std::string& userPart() const { return userPart_; }
    const std::string& roomPart() const { return roomPart_; }

    // Texts from the server go into a URL query: everything but the unreserved characters is
    // percent-encoded so that a name cannot add or cut query parameters.
    static std::string encode(const std::string& text);
    static std::string urlSafe(const std::string& line);

private:
    bool enabled_ = false;
    std::string host_;
    std::string userPart_;
    std::string roomPart_;
};
