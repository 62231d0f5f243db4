#pragma once
// One seat at the table: avatar, name and balance of the player sitting there. The node's name
// holds the player's user name, which a touch on the seat asks the server about.

#include <cstdint>
#include <string>

#include "platform/engine/Label.h"
#include "platform/engine/Node.h"
#include "platform/engine/Sprite.h"

class UserNode : public velmora::engine::Node {
public:
    static UserNode* create();
    bool init() override;

    // Keeps the full name; the label shows at most ten characters, fewer while wider than 110.
    void setPlayerName(const std::string& name);
    const std::string& getPlayerName() const { return playerName_; }
    void setPlayerMoney(double money);
    double getPlayerMoney() const { return playerMoney_; }
    void setSfsId(int32_t id) { sfsId_ = id; }
    // The portrait the record names (1..24), else one picked by user id; the silhouette while
    // the id is unknown.
    void setAvatarFor(int32_t userId, int avatarNumber);
    velmora::engine::Sprite* getAvatar() const { return avatar_; }
    int32_t getSfsId() const { return sfsId_; }
    // 255 marks a player of the match, 150 a spectator shown in a free seat.
    void setAlpha(uint8_t alpha);
    uint8_t getAlpha() const;

    // A player who left the match or lost the link: the seat greys while the server plays for it.
    void setAway(bool away);
    bool isAway() const { return away_; }

    velmora::engine::Label* getNameLabel() const { return nameLabel_; }
    velmora::engine::Label* getMoneyLabel() const { return moneyLabel_; }

    UserNode() = default;

private:
    velmora::engine::Sprite* background_ = nullptr;
    velmora::engine::Sprite* avatar_ = nullptr;
    velmora::engine::Sprite* mask_ = nullptr;
    velmora::engine::Label* nameLabel_ = nullptr;
    velmora::engine::Label* moneyLabel_ = nullptr;
    std::string playerName_;
    double playerMoney_ = 0;
    int32_t sfsId_ = 0;
    bool away_ = false;
};
