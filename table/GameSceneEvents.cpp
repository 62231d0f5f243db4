// The table events of every player: cards flying onto the rows, the player's own fan following
// the server's hand, the buttons and offers that then open to this player, and the checks after
// which the table stops trusting its picture and resyncs.

#include <algorithm>
#include <cmath>

#include "net/SFSRequest.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Layer.h"
#include "services/Utils.h"
#include "table/GameLogger.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

// Plays the table's turn events onto the screen. An event that moves a card claims the next slot
// in a seat's row, sends a sprite flying there and, where the player's own hand is concerned,
// makes the fan agree with the hand the event carries; after that come the offers, the buttons and
// the timer for whoever is next. Row counts, row tags and the stored row places together describe
// what lies on the table, so they have to change together. When a card or a seat cannot be matched
// with the picture, the handler gives up and starts a resync.
const Color3B kDrawnTint(200, 200, 255);
const Vec2 kStiltPlace(560, 350);

GameLogger* logger() { return GameLogger::getSingletonPtr(); }

}  // namespace

// ---- Rows and flights --------------------------------------------------------------------------------------------

Vec2 GameScene::rowPlace(int row, int index, int count) const {
    // Even rows hold a seat's discards and odd rows its taken groups: row 2 * seat and row 2 *
    // seat + 1. The count is the length the row is laid out for, so the same index can move when
    // the row grows.
    const int k = rowCapacities_[row];
    int perLine = count;
    int line = 0;
    if (row % 2 == 0 && count > k) {
        // A long row of discards goes on under itself, the later line over the lower part of
        // the earlier: the rank at the top of every card still shows.
        perLine = std::max(k, (count + 1) / 2);
        line = index / perLine;
        index %= perLine;
    }
    // Past its room a line squeezes its cards (its groups, for taken rows) into the same stretch.
    const float f = perLine > k ? static_cast<float>(k - 1) / static_cast<float>(perLine - 1) : 1.0f;
    // With room for 10 and 12 taken groups the factor is 9/11, so index 11 ends 9 steps from the
    // origin, just where the tenth group lies in a row that is not squeezed.
    return rowOrigins_[row] + Vec2(f * rowSteps_[row] * static_cast<float>(index), -kRowLineDrop * static_cast<float>(line));
}

int GameScene::rowZ(int row, int index, int count) const {
    // The corner that names a card is its top left: where a row runs leftwards the earlier card
    // lies over the later one, and a discard's second line lies over its first.
    const bool leftwards = rowSteps_[row] < 0;
    // Four levels per group leave room for the four cards onUserPenet stacks at rowZ + 0 to 3. In
    // a leftward row index 0 gets 90 and index 19 gets 14; later groups share that lowest level.
    if (row % 2 == 1) return 14 + 4 * (leftwards ? 19 - std::min(index, 19) : index);
    // The line length must be worked out as in rowPlace, or a card would be stacked for one line
    // and placed on the other. The checks on zero keep an empty row from dividing by it.
    const int perLine = count > rowCapacities_[row] ? std::max(rowCapacities_[row], (count + 1) / 2) : count;
    const int line = perLine > 0 ? index / perLine : 0;
    const int column = perLine > 0 ? index % perLine : 0;
    // The first line of a leftward row spans 50 down to 11 and the second starts at 51, so the
    // whole second line lies over the first.
    return 11 + 40 * line + (leftwards ? 39 - std::min(column, 39) : column);
}

// Claims the next slot and counts it before the card has arrived. A caller that wants the new
// card's index reads rowCounts_ before the call, or takes the count less one after it.
Vec2 GameScene::placeInRow(int row) {
    const int c = rowCounts_[row];
    if (c >= rowCapacities_[row]) {
        for (Sprite* s : cardPool_) {
            if (!s->isVisible() || s->getTag() != kRowTagBase + row) continue;
            const auto it = rowPlaces_.find(s);
            const RowPlace at = it == rowPlaces_.end() ? RowPlace{} : it->second;
            // Stopping just the tagged move lets a card still in flight go on turning and scaling
            // while it heads for its new place.
            s->stopActionByTag(kMoveActionTag);
            // A discard may change line when the count grows, and its level with it; the level of
            // a taken group depends on the index alone.
            if (row % 2 == 0) s->setLocalZOrder(rowZ(row, at.index, c + 1));
            Action* move = s->runAction(MoveTo::create(0.2f, rowPlace(row, at.index, c + 1) + Vec2(0, at.dy)));
            move->setTag(kMoveActionTag);
        }
    }
    rowCounts_[row] = c + 1;
    return rowPlace(row, c, c + 1);
}

void GameScene::flyToRow(Sprite* sprite, int row, int index, Vec2 place) {
    // Only a taken group's own offset is kept: the line a discard lies on follows the row's length.
    const Vec2 base = rowPlace(row, index, std::max(rowCounts_[row], index + 1));
    // placeInRow adds this offset back when it lays the row out again. The hand card of a hold,
    // sent 40 below its slot, is stored with -40, so the pair stays spread.
    rowPlaces_[sprite] = RowPlace{index, place.y - base.y};
    sprite->stopActionByTag(kMoveActionTag);
    sprite->runAction(MoveTo::create(kFlyTime, place))->setTag(kMoveActionTag);
}

void GameScene::changeZOrderAfterFly(Sprite* sprite, int z) {
    // The resting level has to be set before this call, because it is read here and put back when
    // the flight ends.
    const int before = sprite->getLocalZOrder();
    sprite->setLocalZOrder(z);
    sprite->runAction(Sequence::create(DelayTime::create(kFlyTime), CallFunc::create([this, sprite, before] {
        sprite->setLocalZOrder(before);
        // setCurrentTableCard shrinks the former card at once, but a ScaleTo still running would
        // enlarge it again. This catches a card that lost its place as the current one during its
        // flight.
        if (sprite != currentTableCard_ && std::fabs(sprite->getScale() - kDrawnCardScale) < 0.01f)
            sprite->setScale(kTableCardScale);
    })));
}

void GameScene::setCurrentTableCard(Sprite* sprite) {
    if (currentTableCard_ && currentTableCard_ != sprite) currentTableCard_->setScale(kTableCardScale);
    currentTableCard_ = sprite;
}

// The row is read from the card's tag, so this must run before the card is tagged for its new row.
// Tags outside the eight rows and rows already at zero are left alone.
void GameScene::loseRowCount(const Sprite* tableCard) {
    const int row = tableCard->getTag() - kRowTagBase;
    if (row >= 0 && row < 8 && rowCounts_[row] > 0) --rowCounts_[row];
}

// The card comes from fromSeat but lands in toSeat's discards, which differ for a bash back. The
// result is false just when the player's own card was not in the fan; a new sprite then flies from
// the seat, and followMyHand syncs the whole hand.
bool GameScene::bashCardDown(int fromSeat, int toSeat, uint8_t card, bool isMine) {
    const int row = 2 * toSeat;
    // Read before placeInRow raises it, the old count is the index of the new card.
    const int count = rowCounts_[row];
    const Vec2 place = placeInRow(row);
    const int m = cardMagnitude(card);
    bool result = true;
    Sprite* s = nullptr;
    if (isMine) {
        s = takeCardFromFan(m);
        if (s) {
            // The start is taken while the card still has its fan anchor, then set again under the
            // middle anchor, so the flight begins where the card was held.
            const Vec2 start = fanCardPosition(s);
            s->stopAllActions();
            s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            s->setPosition(start);
            s->runAction(RotateTo::create(kFlyTime, 0));
        } else {
            result = false;
        }
    }
    if (!s) {
        s = getCardSprite(m);
        s->setPosition(kSeatPositions[fromSeat]);
        s->setRotation(0);
        s->setScale(kDrawnCardScale);
    }
    s->setLocalZOrder(rowZ(row, count, count + 1));
    s->setTag(kRowTagBase + row);
    s->setName(std::to_string(m));
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    flyToRow(s, row, count, place);
    s->runAction(ScaleTo::create(kFlyTime, kDrawnCardScale));
    changeZOrderAfterFly(s, 110);
    setCurrentTableCard(s);
    return result;
}

// ---- Offers shared by the events -----------------------------------------------------------------------------------------

void GameScene::offerWin(Callback toMe) {
    ++missedOffers_;
    showOffer(btnWin_, btnDropWin_, 1.1f, 0.9f, 0.7f, 10, [this, toMe = std::move(toMe)] {
        btnDropWin_->setVisible(false);
        toMe();
    });
}

// Unlike the win offer, this one does not add to missedOffers_.
void GameScene::offerPenet(Callback toMe) {
    showOffer(btnPenet_, btnDropPenet_, 1.2f, 1.0f, 0.7f, 7, [this, toMe = std::move(toMe)] {
        btnDropPenet_->setVisible(false);
        toMe();
    });
}

// True means an offer is now open, and the caller then stores in pendingAction_ which buttons to
// show if it is declined. With nothing to offer, toMe runs at once. A win goes before a penet when
// both are possible.
bool GameScene::offerOrGoOn(bool canWin, bool canPenet, Callback toMe) {
    if (canWin) {
        // Only 4-11 tables offer the win; elsewhere the server claims it for the player.
        if (!rule411_) return false;
        offerWin(std::move(toMe));
        return true;
    }
    if (!canPenet) {
        toMe();
        return false;
    }
    offerPenet(std::move(toMe));
    return true;
}

// Seat 0 belongs to this player unless the table is being watched. Another player's id landing
// there means the seating on screen is wrong, so the event must not be played.
bool GameScene::resyncIfOwnSeat(bool mine, int seat) {
    if (mine || seat != 0 || isWatching()) return false;
    disconnectToSync();
    return true;
}

// A fan that lacked the played card is synced from the whole hand. Otherwise the player's own
// event brings the usual update, and an empty hand leaves the fan as it is.
void GameScene::followMyHand(bool fanHeldCard, bool isMine, const CardHandData& hand) {
    if (!fanHeldCard)
        syncHandCard(hand);
    else if (isMine && !hand.empty())
        updateCardHand(hand);
}

void GameScene::restoreFanScale() {
    for (Sprite* s : handFan_)
        if (s->getScale() != kFanScale) s->setScale(kFanScale);
}

// ---- Discards ----------------------------------------------------------------------------------------------------------------

void GameScene::onUserBash(const BashData& data) {
    if (logger()) logger()->logUserBash(data);
    // This has to come before runTimeWaiting, which clears the mark that the player's time had run
    // out.
    tellIfPlayedForMe(data.sfsId);
    const bool mine = data.sfsId == mySfsId_;
    const int seat = seatOf(data.sfsId);
    if (resyncIfOwnSeat(mine, seat)) return;
    btnBash_->setVisible(false);
    followMyHand(bashCardDown(seat, seat, data.card, mine), mine, data.hand);

    // The offer is tried whoever is next, since a penet or win can fall to a player out of turn.
    // If it opens and this player is also next, 0 keeps pick and hold ready for processWaitAction.
    if (!punished_ && offerOrGoOn(data.canPenetWin, data.canPenet, [this, data] { onUserBashToMe(data); }) &&
        data.nextSfsId == mySfsId_)
        pendingAction_ = 0;
    runTimeWaiting(data.nextSfsId, static_cast<float>(turnTime_));
    playSoundAction(data.sound);
    restoreFanScale();
}

void GameScene::onUserBashToMe(const BashData& data) {
    if (data.nextSfsId != mySfsId_) return;
    ++missedOffers_;
    btnHold_->setVisible(true);
    btnPick_->setVisible(true);
}

void GameScene::onUserBashBack(const BashBackData& data) {
    if (logger()) logger()->logUserBashBack(data);
    tellIfPlayedForMe(data.sfsId);
    const bool mine = data.sfsId == mySfsId_;
    const int seat = seatOf(data.sfsId);
    if (resyncIfOwnSeat(mine, seat)) return;
    btnBashBack_->setVisible(false);
    followMyHand(bashCardDown(seat, seatOf(data.targetSfsId), data.card, mine), mine, data.hand);

    // The value 1 stands for forward and hold, 0 for pick and hold, the same choice
    // onUserBashBackToMe makes when no offer was opened or the offer ran out.
    if (!punished_ && offerOrGoOn(data.canPenetWin, data.canPenet, [this, data] { onUserBashBackToMe(data); }) &&
        data.nextSfsId == mySfsId_)
        pendingAction_ = data.passAllowed ? 1 : 0;
    runTimeWaiting(data.nextSfsId, static_cast<float>(turnTime_));
    playSoundAction(data.sound);
}

void GameScene::onUserBashBackToMe(const BashBackData& data) {
    if (data.nextSfsId != mySfsId_) return;
    ++missedOffers_;
    btnHold_->setVisible(true);
    if (data.passAllowed)
        btnForward_->setVisible(data.sfsId != mySfsId_);
    else
        btnPick_->setVisible(true);
}

// ---- Draws ---------------------------------------------------------------------------------------------------------------------

void GameScene::onUserPick(const PickData& data) {
    if (logger()) logger()->logUserPick(data);
    tellIfPlayedForMe(data.sfsId);
    // The server's answer settles the choice onPick or onForward may have noted here.
    snapshotTurn_.sent = -1;
    const bool mine = data.sfsId == mySfsId_;
    const int seat = seatOf(data.sfsId);
    if (resyncIfOwnSeat(mine, seat)) return;
    const int row = 2 * seat;
    const int count = rowCounts_[row];
    const Vec2 place = placeInRow(row);
    stiltLabel_->setString(std::to_string(data.stiltLeft));

    Sprite* s = getCardSprite(cardMagnitude(data.card));
    s->setLocalZOrder(rowZ(row, count, count + 1));
    s->setTag(kRowTagBase + row);
    s->setName(std::to_string(cardMagnitude(data.card)));
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    s->setPosition(kStiltPlace);
    s->setColor(kDrawnTint);
    s->setRotation(70);
    s->setOpacity(0);
    s->setScale(0.8f);
    flyToRow(s, row, count, place);
    s->runAction(Spawn::create(RotateTo::create(kFlyTime, 0), ScaleTo::create(kFlyTime, kDrawnCardScale),
                               FadeIn::create(0.05f)));
    changeZOrderAfterFly(s, 110);
    setCurrentTableCard(s);

    // The old offers go before new ones open; stopping them later would also hide the offer this
    // very card brings.
    if (mine)
        for (Button* b : {btnHold_, btnPick_, btnWin_, btnDropWin_, btnPenet_, btnDropPenet_}) stopOffer(b);

    if (!punished_ && offerOrGoOn(data.canWin, data.canPenet, [this, data] { onUserPickToMe(data); }) &&
        data.nextSfsId == mySfsId_)
        pendingAction_ = 1;
    runTimeWaiting(data.nextSfsId, static_cast<float>(turnTime_));
    playSoundAction(data.sound);
    restoreFanScale();
}

void GameScene::onUserPickToMe(const PickData& data) {
    const int32_t next = data.nextSfsId;
    delayFunction(matchClock_, 0.5f, [this, next] {
        // Half a second later the match may have moved on, so the state is checked again before
        // buttons appear.
        if (tableState_ != 7 || next != mySfsId_) return;
        ++missedOffers_;
        btnHold_->setVisible(true);
        btnForward_->setVisible(true);
    });
}

// ---- Takes -----------------------------------------------------------------------------------------------------------------------

void GameScene::onUserHold(const HoldData& data) {
    if (logger()) logger()->logUserHold(data);
    tellIfPlayedForMe(data.sfsId);
    const bool mine = data.sfsId == mySfsId_;
    int seat = seatOf(data.sfsId);
    // If the actor falls on the player's own seat without being the player, the seat of the next
    // player is tried. The resync starts only when that one contradicts seat 0 as well.
    if (seat == 0 && !isWatching() && !mine) {
        seat = seatOf(data.nextSfsId);
        if (seat == 0 && data.nextSfsId != mySfsId_) {
            disconnectToSync();
            return;
        }
    }

    const int tableMagnitude = cardMagnitude(data.tableCard);
    Sprite* tableCard = currentTableCard_;
    if (!tableCard && lastCards_[seat] && lastCards_[seat]->getName() == std::to_string(tableMagnitude))
        tableCard = lastCards_[seat];
    if (!tableCard) {
        // The last resort is the latest card of the seat before the taker, or of the one before
        // that if the first is hidden or faded. For seat 0 that is seat 3, then seat 2.
        int before = (seat + 3) % 4;
        if (!seats_[before]->isVisible() || seats_[before]->getAlpha() < 255) before = (seat + 2) % 4;
        tableCard = lastCards_[before];
    }
    // Giving up here comes before any row has been counted up or any card retagged.
    if (!tableCard) {
        disconnectToSync();
        return;
    }

    const int row = 2 * seat + 1;
    const Vec2 place = placeInRow(row);
    // The old tag still names the row the card leaves. The new group's slot is counted already, so
    // its index below is count - 1.
    loseRowCount(tableCard);
    const int count = rowCounts_[row];

    Sprite* handCard = nullptr;
    bool rebuilt = false;
    const int handMagnitude = cardMagnitude(data.handCard);
    if (mine) {
        handCard = takeCardFromFan(handMagnitude);
        if (handCard) {
            const Vec2 start = fanCardPosition(handCard);
            handCard->stopAllActions();
            handCard->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            handCard->setPosition(start);
        } else {
            // The whole hand is synced here, and the rebuilt flag keeps the update further down
            // from running on top of it.
            syncHandCard(data.hand);
            rebuilt = true;
        }
    }
    if (!handCard) {
        handCard = getCardSprite(handMagnitude);
        handCard->setPosition(kSeatPositions[seat]);
        handCard->setRotation(0);
        handCard->setScale(kTableCardScale);
    }
    handCard->setName(std::to_string(handMagnitude));

    for (Sprite* s : {handCard, tableCard}) {
        // This also drops the callback left from the discard's own flight, which would otherwise
        // put the old level back after the new one is set.
        s->stopAllActions();
        s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        s->setTag(kRowTagBase + row);
    }
    handCard->setLocalZOrder(rowZ(row, count - 1, count) + 1);
    tableCard->setLocalZOrder(rowZ(row, count - 1, count));
    tableCard->setOpacity(255);
    tableCard->setRotation(0);
    flyToRow(tableCard, row, count - 1, place);
    tableCard->runAction(ScaleTo::create(kFlyTime, kTableCardScale));
    flyToRow(handCard, row, count - 1, place - Vec2(0, 40));
    handCard->runAction(Spawn::create(ScaleTo::create(kFlyTime, kTableCardScale), RotateTo::create(kFlyTime, 0)));
    changeZOrderAfterFly(handCard, 111);
    changeZOrderAfterFly(tableCard, 110);
    // The card now belongs to a group. Forgetting it here and in lastCards_ keeps a later hold or
    // penet from taking it again.
    currentTableCard_ = nullptr;
    for (Sprite*& last : lastCards_)
        if (last == tableCard) last = nullptr;

    if (mine) {
        for (Button* b : {btnHold_, btnPick_, btnForward_}) b->setVisible(false);
        if (!rebuilt && !data.hand.empty()) updateCardHand(data.hand);
    }
    if (!punished_ && data.nextSfsId == mySfsId_) {
        ++missedOffers_;
        btnBash_->setVisible(true);
    }
    runTimeWaiting(data.nextSfsId, static_cast<float>(turnTime_));
    playSoundAction(data.sound);
}

void GameScene::onUserPenet(const PenetData& data) {
    if (logger()) logger()->logUserPenet(data);
    const bool mine = data.sfsId == mySfsId_;
    const int seat = seatOf(data.sfsId);
    if (resyncIfOwnSeat(mine, seat)) return;
    const int m = cardMagnitude(data.card);
    Sprite* tableCard = currentTableCard_;
    // The search covers all four seats and goes by the card's name, since the fallback has no
    // single seat to look at.
    for (int s = 0; !tableCard && s < 4; ++s)
        if (lastCards_[s] && lastCards_[s]->getName() == std::to_string(m)) tableCard = lastCards_[s];
    if (!tableCard) {
        disconnectToSync();
        return;
    }

    const int row = 2 * seat + 1;
    const Vec2 place = placeInRow(row);
    loseRowCount(tableCard);
    currentTableCard_ = nullptr;
    for (Sprite*& last : lastCards_)
        if (last == tableCard) last = nullptr;
    const int count = rowCounts_[row];

    std::vector<Sprite*> cards{tableCard};
    if (mine) {
        // Going from the end, an erase does not shift the cards still to be looked at. At most
        // three join the table card.
        for (int i = static_cast<int>(handFan_.size()) - 1; i >= 0 && cards.size() < 4; --i) {
            Sprite* s = handFan_[i];
            // A fan name is the group times 1000 plus the card, so 2045 is card 45 of group 2.
            if (std::atoi(s->getName().c_str()) % 1000 != m) continue;
            const Vec2 start = fanCardPosition(s);
            handFan_.erase(handFan_.begin() + i);
            s->stopAllActions();
            s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            s->setPosition(start);
            cards.push_back(s);
        }
        // The erased cards have shifted the indexes, so the selection is dropped and the remaining
        // cards are lowered to match.
        for (Sprite* s : handFan_) s->setAnchorPoint(fanAnchor(s));
        selectedIndex_ = -1;
    }
    // New sprites fill the group up to four, for another player's cards and for any the own fan
    // lacked.
    while (cards.size() < 4) {
        Sprite* s = getCardSprite(m);
        s->setPosition(kSeatPositions[seat]);
        s->setRotation(0);
        s->setScale(kTableCardScale);
        cards.push_back(s);
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        Sprite* s = cards[i];
        s->stopAllActions();
        s->setLocalZOrder(static_cast<int>(i) + rowZ(row, count - 1, count));
        s->setTag(kRowTagBase + row);
        s->setName(std::to_string(m));
        s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        s->setOpacity(255);
        // The offsets run 5, -10, -25 and -40, so the later cards lie lower and, by their levels,
        // on top.
        flyToRow(s, row, count - 1, place + Vec2(0, 5 - 15.0f * i));
        s->runAction(Spawn::create(ScaleTo::create(kFlyTime, kTableCardScale), RotateTo::create(kFlyTime, 0)));
        changeZOrderAfterFly(s, 110 + static_cast<int>(i));
    }

    if (mine) {
        for (Button* b : {btnPenet_, btnDropPenet_, btnHold_, btnPick_, btnForward_}) stopOffer(b);
        btnBashBack_->setVisible(true);
        if (!data.hand.empty()) updateCardHand(data.hand);
        runTimeWaiting(mySfsId_, static_cast<float>(turnTime_));
        // A choice kept from before the penet no longer applies, as the next move is a bash back.
        pendingAction_ = -1;
    } else {
        for (Button* b : {btnHold_, btnPick_, btnForward_}) b->setVisible(false);
    }
    playSoundAction(data.sound);
}

void GameScene::onUserForward(const ForwardData& data) {
    if (logger()) logger()->logUserForward(data);
    tellIfPlayedForMe(data.sfsId);
    snapshotTurn_.sent = -1;
    if (data.sfsId == mySfsId_) {
        // The player's buttons are cleared first, because the same event may hand the turn back
        // and open hold and pick again below.
        for (Button* b : {btnHold_, btnPick_, btnForward_, btnWin_, btnDropWin_, btnPenet_, btnDropPenet_}) stopOffer(b);
        hideTimer();
    }
    if (!punished_ && data.nextSfsId == mySfsId_) {
        ++missedOffers_;
        btnHold_->setVisible(true);
        btnPick_->setVisible(true);
    }
    runTimeWaiting(data.nextSfsId, static_cast<float>(turnTime_));
    playSoundAction(data.sound);
}

void GameScene::onPunishResponse(int32_t sfsId, const std::string& message) {
    punishedMarkers_[seatOf(sfsId)]->setVisible(true);
    if (sfsId != mySfsId_) return;
    showPopupNotice(message, nullptr, false, 3);
    // From here the discard, draw, hold and forward handlers open no more offers or buttons for
    // this player, while cards and timer go on being shown.
    punished_ = true;
    for (Button* b : {btnBash_, btnBashBack_, btnHold_, btnPick_, btnForward_}) b->setVisible(false);
}
