/*
 * Builds a seat from three stacked sprites with two labels above them, then lets callers push a
 * player's data into it. init() creates these five children, and most setters write through the
 * pointers it fills, so they may be called only on a node that init() has completed. The full name
 * and the raw balance are stored beside the label texts, so their getters do not depend on what is
 * displayed. Greying works through colour and spectator fading through opacity, so the two can be
 * combined.
 */
#include "table/UserNode.h"

#include "frame/FrameArt.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Avatars.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {
// A name is cut to this width under the seat; a larger text size grows it only within it.
constexpr float kNameWidth = 110;
}  // namespace

UserNode* UserNode::create() {
    return detail::createObject<UserNode>([](UserNode* node) { return node->init(); });
}

bool UserNode::init() {
    if (!Node::init()) return false;
    background_ = makeFrameSprite("bg_avatar.png");
    addChild(background_, 0);
    avatar_ = makeFrameSprite("avatar_default.png");
    addChild(avatar_, 1);
    mask_ = makeFrameSprite("mask_avar.png");
    addChild(mask_, 2);
    nameLabel_ = Label::createWithTTF("", "fonts/arial.ttf", 20);
    nameLabel_->setPosition(0, 65);
    nameLabel_->setRoomWidth(kNameWidth);
    addChild(nameLabel_, 3);
    moneyLabel_ = Label::createWithTTF("", "fonts/arial.ttf", 20);
    moneyLabel_->setColor(Color3B::YELLOW);
    moneyLabel_->setPosition(0, -68);
    // The widest balance's width at the designed size: a larger text size grows only shorter ones.
    moneyLabel_->setRoomWidth(130);
    addChild(moneyLabel_, 3);
    return true;
}

void UserNode::setPlayerName(const std::string& name) {
    playerName_ = name;
    // The cut to ten characters comes first; the loop then drops one at a time, setting the label
    // again before it measures.
    std::string shown = utf8::prefix(name, 10);
    nameLabel_->setString(shown);
    while (nameLabel_->getContentSize().width > kNameWidth && utf8::popBack(shown)) nameLabel_->setString(shown);
}

void UserNode::setAvatarFor(int32_t userId, int avatarNumber) {
    noteAvatarNumber(userId, avatarNumber);
    const std::string frame = avatarFrameFor(userId, avatarNumber);
    // A frame that is not in the cache leaves the previous portrait in place.
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) avatar_->setSpriteFrame(frame);
}

void UserNode::setAway(bool away) {
    away_ = away;
    const Color3B grey(110, 110, 110);
    background_->setColor(away ? grey : Color3B::WHITE);
    avatar_->setColor(away ? grey : Color3B::WHITE);
    mask_->setColor(away ? grey : Color3B::WHITE);
    nameLabel_->setColor(away ? Color3B(160, 160, 160) : Color3B::WHITE);
    moneyLabel_->setColor(away ? Color3B(150, 140, 60) : Color3B::YELLOW);
}

void UserNode::setPlayerMoney(double money) {
    playerMoney_ = money;
    moneyLabel_->setString(Utils::formatMoneyWithComma(money));
}

void UserNode::setAlpha(uint8_t alpha) {
    // Only the children fade; the node's own opacity stays untouched, so getAlpha() reads a child.
    for (Node* child : getChildren()) child->setOpacity(alpha);
}

uint8_t UserNode::getAlpha() const { return nameLabel_->getOpacity(); }
