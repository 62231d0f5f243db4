// Cards and the player's fan: card ids and pictures, the sprite pool, rebuilding, rearranging and
// picking from the fan.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "frame/FrameArt.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Layer.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {


// The number a fan sprite is named with (group code + card); -1 for any other name.
int nameNumber(const Node* node) {
    const std::string& name = node->getName();
    int value = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    // The whole name has to be a number: "3005" gives 3005, while "12a" and an empty name give -1.
    return error == std::errc() && end == name.data() + name.size() ? value : -1;
}

}  // namespace

// ---- Card arithmetic ---------------------------------------------------------------------------------------------

int GameScene::cardMagnitude(int card) {
    if (card < 0) return -card;
    // Undoes a negative id stored in a byte: -5 reads as 251 there, and 256 - 251 gives 5 again.
    if (card >= 101 && card <= 255) return 256 - card;
    return card;
}

int GameScene::getCardName(uint8_t card) {
    const int m = cardMagnitude(card);
    // 100 is the back of a card, never a face.
    if (m == 0 || m == 100) return m;
    // Three ids in a row share a rank. The last digit is the place within the rank, the digits
    // before it the rank, both from 1: id 5 gives 10 * 2 + 3 = 23.
    return 10 * (m / 3 + 1) + (m % 3 + 1);
}

std::string GameScene::cardFrameName(int card) {
    return std::to_string(getCardName(static_cast<uint8_t>(cardMagnitude(card)))) + ".png";
}

int GameScene::handCardCount(const CardHandData& hand) {
    // ca is a flat list of triples worth two cards each, so six values count four cards. The
    // factors have to match the copies displayOrder makes.
    return static_cast<int>(4 * hand.thienKhai.size() + 2 * hand.chan.size() + 3 * hand.baDau.size() +
                            2 * (hand.ca.size() / 3) + hand.que.size());
}

// Lists the fan from left to right, one entry per sprite. The group codes are multiples of 1000,
// so code + card tells the groups apart and % 1000 gives the card back.
std::vector<GameScene::FanEntry> GameScene::displayOrder(const CardHandData& hand) {
    std::vector<FanEntry> out;
    for (uint8_t c : hand.thienKhai)
        for (int k = 0; k < 4; ++k) out.push_back({c, 4000});
    for (uint8_t c : hand.chan)
        for (int k = 0; k < 2; ++k) out.push_back({c, 3000});
    for (std::size_t i = 0; i + 2 < hand.ca.size(); i += 3) {
        const int rank = hand.ca[i];
        // A triple is a rank and two places within it, turned back into ids by reversing
        // getCardName: rank 2, place 3 gives 6 + 3 - 4 = 5.
        out.push_back({3 * rank + hand.ca[i + 1] - 4, 1000});
        out.push_back({3 * rank + hand.ca[i + 2] - 4, 1000});
    }
    for (uint8_t r : hand.baDau)
        for (int k = 0; k < 3; ++k) out.push_back({3 * r - 3 + k, 2000});
    for (uint8_t c : hand.que) out.push_back({c, 0});
    return out;
}

float GameScene::fanAngle(int n, int i) { return (static_cast<float>(i) - static_cast<float>(n - 1) / 2) * kFanStep; }

// Angles run clockwise from straight up, hence sine for x. The extra 110 is the middle of the band
// touchHandAt accepts, -20 to +240.
Vec2 GameScene::fanTouchPoint(float angle) {
    const float r = angle * static_cast<float>(std::numbers::pi) / 180;
    return kFanPivot + Vec2(std::sin(r), std::cos(r)) * (kFanRadius + 110);
}

// Fan cards share one position, the pivot. The negative anchor puts a card's lower edge kFanRadius
// away from it, so rotation alone moves the card along the arc. Anchors count in picture heights,
// hence the division, with 1 as the least height to keep it from dividing by zero.
Vec2 GameScene::fanAnchor(const Sprite* card, bool raised) {
    const float height = std::max(1.0f, card->getContentSize().height) * kFanScale;
    return Vec2(0.5f, -(kFanRadius + (raised ? kFanRaise : 0)) / height);
}

// ---- The sprite pool -------------------------------------------------------------------------------------------------

Sprite* GameScene::getCardSprite(int card) {
    const std::string frame = cardFrameName(card);
    for (Sprite* s : cardPool_) {
        // Being hidden is what marks a sprite as free, so a card in use must stay visible or
        // another call takes it over.
        if (s->isVisible()) continue;
        // A reused sprite must not go on with a flight it had before it was hidden.
        s->stopAllActions();
        // Name, tag, position, rotation and z-order keep their old values, so the caller has to
        // set them.
        s->setSpriteFrame(frame);
        s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        s->setColor(Color3B::WHITE);
        s->setVisible(true);
        s->setOpacity(255);
        s->setScale(1.0f);
        return s;
    }
    Sprite* s = makeFrameSprite(frame);
    mainLayer_->addChild(s);
    cardPool_.push_back(s);
    return s;
}

// ---- The fan --------------------------------------------------------------------------------------------------------------

void GameScene::getCardSpriteToHand(int card, int groupCode, int order) {
    Sprite* s = getCardSprite(card);
    s->setTag(kFanTag);
    // updateCardHand and takeCardFromFan find the sprite by this number: card 5 in group 3000 is
    // named 3005.
    s->setName(std::to_string(card + groupCode));
    s->setScale(kFanScale);
    s->setAnchorPoint(fanAnchor(s));
    s->setPosition(kFanPivot);
    s->setLocalZOrder(order + 60);
    handFan_.push_back(s);
}

void GameScene::showMyCards(bool animate) {
    for (Sprite* s : handFan_) {
        s->stopAllActions();
        s->setVisible(false);
    }
    handFan_.clear();
    selectedIndex_ = -1;
    const auto order = displayOrder(myHand_);
    for (std::size_t i = 0; i < order.size(); ++i) getCardSpriteToHand(order[i].card, order[i].code, static_cast<int>(i));
    const int n = static_cast<int>(handFan_.size());
    for (int i = 0; i < n; ++i) {
        if (!animate) {
            handFan_[i]->setRotation(fanAngle(n, i));
        } else {
            // The fan opens from the left.
            handFan_[i]->setRotation(fanAngle(n, 0));
            // Card i turns i steps in i tenths of a second, so they all move at one speed: card 3
            // stops after 0.3 s, at fanAngle(n, 3).
            handFan_[i]->runAction(RotateBy::create(0.1f * i, kFanStep * i));
        }
    }
}

void GameScene::syncHandCard(const CardHandData& hand) {
    myHand_ = hand;
    showMyCards(false);
}

void GameScene::updateCardHand(const CardHandData& hand) {
    myHand_ = hand;
    const auto targets = displayOrder(hand);
    // The angles are spread for the sprites already in the fan, as this pass neither makes nor
    // hides any. If the new hand has another count, the delayed check rebuilds the fan.
    const int n = static_cast<int>(handFan_.size());
    std::vector<bool> matched(targets.size(), false);
    std::vector<Sprite*> unmatched;
    selectedIndex_ = -1;

    // First the sprites that keep their group, then those whose card moved to another group.
    for (Sprite* s : handFan_) {
        s->setScale(kFanScale);
        s->setAnchorPoint(fanAnchor(s));
        const int name = nameNumber(s);
        bool found = false;
        for (std::size_t t = 0; t < targets.size() && !found; ++t) {
            // A target is claimed once, so two sprites of the same card take two different places.
            if (matched[t] || targets[t].code + targets[t].card != name) continue;
            matched[t] = found = true;
            s->setLocalZOrder(60 + static_cast<int>(t));
            s->stopAllActions();
            s->runAction(RotateTo::create(0.5f, fanAngle(n, static_cast<int>(t))));
        }
        if (!found) unmatched.push_back(s);
    }
    for (Sprite* s : unmatched) {
        // Drops the group and keeps the card: 3005 leaves 5, which may now be wanted under another
        // code.
        const int card = nameNumber(s) % 1000;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (matched[t] || targets[t].card != card) continue;
            matched[t] = true;
            s->setName(std::to_string(targets[t].code + targets[t].card));
            s->setLocalZOrder(60 + static_cast<int>(t));
            const float angle = fanAngle(n, static_cast<int>(t));
            s->stopAllActions();
            if (angle - s->getRotation() < 180)
                s->runAction(RotateTo::create(0.5f, angle));
            else
                s->runAction(RotateBy::create(0.5f, angle - s->getRotation()));
            break;
        }
    }
    // Keep the fan in the order the cards now lie in.
    std::stable_sort(handFan_.begin(), handFan_.end(),
                     [](const Sprite* a, const Sprite* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });

    // A fan that did not end where the hand says is rebuilt from the hand.
    delayFunction(matchClock_, 1.0f, [this] {
        const int count = static_cast<int>(handFan_.size());
        // myHand_ is read when the second is up, so a later hand counts, and the half-second turns
        // started above are over by then.
        const auto expected = displayOrder(myHand_);
        bool exact = count == static_cast<int>(expected.size());
        for (int i = 0; exact && i < count; ++i)
            exact = handFan_[i]->getRotation() == fanAngle(count, i) &&
                    nameNumber(handFan_[i]) == expected[i].code + expected[i].card;
        if (!exact) syncHandCard(myHand_);
    });
}

bool GameScene::touchHandAt(Vec2 point) {
    const Vec2 d = point - kFanPivot;
    const float reach = d.length();
    // Inside the ring the answer is true even where no card is hit, so true does not mean that a
    // card was toggled.
    if (handFan_.empty() || reach < kFanRadius - 20 || reach > kFanRadius + 240) return false;
    // With x first the angle runs clockwise from up, like the cards' rotation: an offset of (1, 1)
    // gives 45.
    const float angle = static_cast<float>(std::atan2(d.x, d.y) * 180 / std::numbers::pi);
    // Cards further right lie on top: the first from the right whose width covers the touch.
    int touched = -1;
    for (int i = static_cast<int>(handFan_.size()) - 1; i >= 0 && touched < 0; --i) {
        const float half = handFan_[i]->getContentSize().width * kFanScale / 2;
        // Half the card's width as an angle at the touch's own distance: 50 at a reach of 500
        // covers about 5.7 degrees to either side.
        const float spread = static_cast<float>(std::atan2(half, reach) * 180 / std::numbers::pi);
        if (std::fabs(handFan_[i]->getRotation() - angle) <= spread) touched = i;
    }
    if (touched < 0) return true;
    toggleFanCard(touched);
    return true;
}

void GameScene::toggleFanCard(int index) {
    if (index < 0 || index >= static_cast<int>(handFan_.size())) return;
    // The raised card goes down first in both cases, so no more than one stands up, and a second
    // touch on it just clears the selection.
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(handFan_.size()))
        handFan_[selectedIndex_]->setAnchorPoint(fanAnchor(handFan_[selectedIndex_]));
    if (index == selectedIndex_) {
        selectedIndex_ = -1;
    } else {
        selectedIndex_ = index;
        handFan_[index]->setAnchorPoint(fanAnchor(handFan_[index], true));
    }
}

Sprite* GameScene::takeCardFromFan(int card) {
    int index = -1;
    // A hand can hold the same card more than once: the raised copy goes first, otherwise the
    // leftmost.
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(handFan_.size()) &&
        nameNumber(handFan_[selectedIndex_]) % 1000 == card)
        index = selectedIndex_;
    for (std::size_t i = 0; index < 0 && i < handFan_.size(); ++i)
        if (nameNumber(handFan_[i]) % 1000 == card) index = static_cast<int>(i);
    if (index < 0) return nullptr;
    Sprite* s = handFan_[index];
    // The sprite leaves the fan but stays visible, so the pool will not reuse it until someone
    // hides it.
    handFan_.erase(handFan_.begin() + index);
    // The selection has to follow its card: with 5 selected, taking 2 makes it 4.
    if (selectedIndex_ == index)
        selectedIndex_ = -1;
    else if (selectedIndex_ > index)
        --selectedIndex_;
    return s;
}

Vec2 GameScene::fanCardPosition(const Sprite* sprite) const {
    // The centre of a fan card lies above the seat, turned with the card.
    const float r = sprite->getRotation() * static_cast<float>(std::numbers::pi) / 180;
    // The sprite's own position is the pivot, so the centre is worked out from the anchor:
    // kFanRadius plus half the scaled height, and kFanRaise more for a raised card.
    const float reach = sprite->getContentSize().height * sprite->getScaleY() * (0.5f - sprite->getAnchorPoint().y);
    return kFanPivot + Vec2(std::sin(r) * reach, std::cos(r) * reach);
}
