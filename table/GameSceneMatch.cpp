// The match: readiness, the deal, the choice of the stilt and the host, the turn timer, the
// player's actions and offers, and the resync that rebuilds the table from the server's snapshots.

#include <algorithm>
#include <cmath>
#include <random>

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Ref.h"
#include "services/Utils.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

// Carries a match from readiness to play and handles the player's own moves. tableState_ is the
// thread: 1 and 2 for readiness, 3 at the start, 4 while dealing, 5 for the stilt, 6 for the
// chooser's host pile and 7 in play. The deal and the steps after it are timed on matchClock_, so
// stopping its actions cancels whatever was still to come. A move by the player sends a request
// and tidies the buttons, while the cards themselves wait for the server's event. Offers left open
// run out by themselves, and a resync begins by dropping the connection.
Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
const Vec2 kCentre(560, 350);

// A whole number from lo to hi, both included.
int randomIn(int lo, int hi) {
    // The generator is seeded once and kept between calls. randomIn(-10, 9) has 20 possible
    // results; hi must not be less than lo.
    static std::mt19937 random(std::random_device{}());
    return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
}

// Moves a node under another parent without moving it on screen (parents here are unscaled).
void reparentKeepingPlace(Node* node, Node* newParent, Vec2 placeInMainLayer, Vec2 parentInMainLayer) {
    // The reference keeps the node alive between its two parents, as leaving the first may release
    // the last hold on it. For a place of (600, 400) and a parent at (560, 350) the new position
    // is (40, 50).
    RefPtr<Node> keep(node);
    node->removeFromParentAndCleanup(false);
    node->setPosition(placeInMainLayer - parentInMainLayer);
    newParent->addChild(node);
}

}  // namespace

// ---- Readiness ---------------------------------------------------------------------------------------------------

void GameScene::onReady() {
    // States 1 and 2 both accept the request, because a player who takes readiness back stays in
    // state 2 and may press ready again.
    if (tableState_ != 1 && tableState_ != 2) return;
    tableState_ = 2;
    requests().RequestGameReady();
    btnReady_->setVisible(false);
    btnUnready_->setVisible(true);
}

void GameScene::onUnready() {
    if (tableState_ != 1 && tableState_ != 2) return;
    requests().RequestGameReady();  // the same request toggles
    btnReady_->setVisible(true);
    btnUnready_->setVisible(false);
}

// ---- Start and deal ------------------------------------------------------------------------------------------------

void GameScene::onStartGameDataResponse(const StartGameData& data) {
    hideSettlement();
    tableState_ = 3;
    // The data is kept because the choices run long after this call: the prompt, the host seat and
    // the first turn all read it later.
    startData_ = data;
    myHand_ = data.hand;
    btnReady_->setVisible(false);
    btnUnready_->setVisible(false);
    countdownLabel_->setVisible(false);
    countdownLabel_->pause();
    for (int s = 0; s < 4; ++s) {
        readyMarkers_[s]->setVisible(false);
        inviteSprites_[s]->setVisible(false);
        // Seat 0 is skipped, as it is the player's own and is not one to kick.
        if (s > 0) kickButtons_[s]->setVisible(false);
    }
    dealCards();
    missedOffers_ = 0;
    if (tourTable_) {
        for (const char* name : {"lbtimewaitplayer", "lbTitleWaitPlayer"}) {
            if (Node* n = rootLayer_->getChildByName(name)) {
                n->pause();
                n->setVisible(false);
            }
        }
    }
}

void GameScene::dealCards() {
    tableState_ = 4;
    // Steps left from an earlier deal would otherwise fire in the middle of this one.
    matchClock_->stopAllActions();
    for (int d = 0; d < 2; ++d) {
        if (decks_[d]) decks_[d]->removeFromParent();
        decks_[d] = Node::create();
        // Close enough to the middle that no pile of the deal lands on a name.
        decks_[d]->setPosition(d == 0 ? 380 : 740, 390);
        mainLayer_->addChild(decks_[d], 101);
    }
    dealtCards_.clear();
    // Six rounds over five piles from two decks make 60 backs. The last pair, k = 29, starts at
    // 5.8 seconds and lies still at 6.1, before the decks move at 7.
    for (int c = 0; c < 6; ++c) {
        for (int e = 0; e < 5; ++e) {
            for (int d = 0; d < 2; ++d) {
                Sprite* back = makeFrameSprite("100.png");
                back->setScale(0.6f);
                // The name holds the pile number, which gatherDealIntoPiles reads to sort the
                // backs.
                back->setName(std::to_string(e));
                decks_[d]->addChild(back);
                dealtCards_.push_back(back);
                const int k = e + 5 * c;
                const Vec2 offset = kPileOffsets[e] + Vec2(randomIn(-10, 9), randomIn(-10, 9));
                back->runAction(Sequence::create(
                    DelayTime::create(0.2f * k),
                    Spawn::create(MoveBy::create(0.3f, offset), RotateBy::create(0.3f, randomIn(-30, 29)))));
            }
            const int k = e + 5 * c;
            // Two backs leave together, one from each deck, and share this one sound.
            matchClock_->runAction(Sequence::create(DelayTime::create(0.1f + 0.2f * k), CallFunc::create([] {
                if (utils().soundOn) AudioEngine::play2d("sound/deal_card.mp3", false, 0.1f);
            })));
        }
    }
    // The decks reach the middle at 7.5 seconds, before the backs are handed over to the piles at
    // 8.
    matchClock_->runAction(Sequence::create(DelayTime::create(7), CallFunc::create([this] {
        for (Node* deck : decks_)
            if (deck) deck->runAction(MoveTo::create(0.5f, kCentre));
    })));
    matchClock_->runAction(Sequence::create(DelayTime::create(8), CallFunc::create([this] {
        AudioEngine::stopAll();
        gatherDealIntoPiles(false);
        promptStiltChoice();
    })));
}

void GameScene::promptStiltChoice() {
    // State 5 is set before the timer starts: runTimeWaiting marks a turn as run out only in state
    // 7, so a late choice is not taken for a late move.
    tableState_ = 5;
    const bool chooser = startData_.chooserSfsId == mySfsId_;
    if (chooser) chooseLabel_->setString(utils().getStringForKey("choose_stilt"));
    chooseLabel_->setVisible(chooser);
    // One prompt at a time: the chooser reads the request in the middle, the others the
    // marker at the chooser's seat.
    chooserMarker_->setPosition(kMarkerPlaces[seatOf(startData_.chooserSfsId)]);
    chooserMarker_->setVisible(!chooser);
    runTimeWaiting(startData_.chooserSfsId, static_cast<float>(chooseTime_));
}

// After a full deal the backs keep the places they reached. With scatter, used when the deal is
// cut short, they get random places around their pile, since some may not have left the deck yet.
void GameScene::gatherDealIntoPiles(bool scatter) {
    for (Sprite* back : dealtCards_) {
        Node* deck = back->getParent();
        if (!deck) continue;
        int pile = 0;
        const std::string& name = back->getName();
        // A name other than a single digit from 0 to 4 puts the back on pile 0.
        if (name.size() == 1 && name[0] >= '0' && name[0] <= '4') pile = name[0] - '0';
        back->stopAllActions();
        Vec2 place = deck->getPosition() + back->getPosition();
        if (scatter) {
            back->setRotation(static_cast<float>(randomIn(-30, 29)));
            place = kCentre + kPileOffsets[pile] + Vec2(randomIn(-10, 9), randomIn(-10, 9));
        }
        // Piles are placed relative to the centre, so the centre is added to get the pile's place
        // in the main layer.
        reparentKeepingPlace(back, piles_[pile], place, kCentre + piles_[pile]->getPosition());
    }
    // The decks go last, once their backs have new parents; removed earlier, they would take the
    // backs along.
    for (Node*& deck : decks_) {
        if (deck) deck->removeFromParent();
        deck = nullptr;
    }
}

void GameScene::clearDeal() {
    // The clock stops first, so that no step still waiting touches the cards and decks removed
    // below.
    matchClock_->stopAllActions();
    if (hostCard_) hostCard_->removeFromParent();
    hostCard_ = nullptr;
    for (Node*& deck : decks_) {
        if (deck) deck->removeFromParent();
        deck = nullptr;
    }
    dealtCards_.clear();
    for (Node* pile : piles_) {
        pile->stopAllActions();
        pile->removeAllChildren();
    }
    pileContainer_->stopAllActions();
    // carryPilesToPlayers may have left the container part of the way through a turn, which would
    // tilt the next deal.
    pileContainer_->setRotation(0);
}

// Used when the stilt is chosen while cards are still being dealt. Stopping the clock drops the
// steps at 7 and 8 seconds, so their work is done here, without the prompt, as the choice is
// already made.
void GameScene::finishDealNow() {
    AudioEngine::stopAll();
    matchClock_->stopAllActions();
    gatherDealIntoPiles(true);
    tableState_ = 5;
}

// ---- Stilt and host ----------------------------------------------------------------------------------------------------

void GameScene::onChooseStilt(uint8_t pile) {
    // A hidden pile means the stilt is already out, so a repeated choice changes nothing.
    for (Node* p : piles_)
        if (!p->isVisible()) return;
    if (tableState_ == 4) finishDealNow();
    // Piles arrive counted from 1 and are kept from 0: 3 becomes index 2. A 0 or a number above 5
    // falls back to the first pile.
    stiltPile_ = pile == 0 || pile > 5 ? 0 : pile - 1;
    piles_[stiltPile_]->setVisible(false);
    if (hostCard_) hostCard_->removeFromParent();
    hostCard_ = makeFrameSprite("100.png");
    hostCard_->setScale(0.7f);
    hostCard_->setName("hostCard");
    hostCard_->setPosition(kCentre + kPileOffsets[stiltPile_]);
    mainLayer_->addChild(hostCard_, 110);
    // The chooser's next choice: the pile that decides the host. The stilt may have been picked by
    // the server when the chooser's time ran out: the host pile is the chooser's to tap all the same.
    const bool chooser = startData_.chooserSfsId == mySfsId_ && mySfsId_ >= 0;
    // The chooser alone moves on to state 6; the others stay in 5 until the host is known, which
    // is why the timer below accepts both.
    if (chooser) {
        chooseLabel_->setString(utils().getStringForKey("choose_host"));
        chooseLabel_->setVisible(true);
        if (tableState_ == 5) tableState_ = 6;
    }
    // The server gives the host pile a choosing time of its own.
    if (tableState_ == 5 || tableState_ == 6) runTimeWaiting(startData_.chooserSfsId, static_cast<float>(chooseTime_));
}

void GameScene::onChooseHost(uint8_t pile, uint8_t, uint8_t) {
    // Before the carry only the stilt's pile is hidden. If the first two are both gone, the piles
    // have already been handed out and the event comes too late.
    if (!piles_[0]->isVisible() && !piles_[1]->isVisible()) return;
    hideTimer();
    chooseLabel_->setVisible(false);
    // The stilt choice may not have been shown here. It makes the host card and sets stiltPile_,
    // and the lines below use both.
    if (!hostCard_) onChooseStilt(pile);
    // A host pile outside 0 to 4, or the stilt itself, cannot go to a player, so one of the other
    // four is drawn.
    if (hostPile_ < 0 || hostPile_ > 4 || hostPile_ == stiltPile_) {
        do hostPile_ = randomIn(0, 4);
        while (hostPile_ == stiltPile_);
    }

    const int players = std::max<int>(1, static_cast<int>(players_.size()));
    // Two players sit at seats 0 and 2 but count as 0 and 1 in the sum, then 1 is turned back into
    // 2. With the chooser at seat 2 and a first card of 7, (1 + 7 / 3) % 2 = 1, which gives seat
    // 2. Four players, chooser at 1 and card 10 give (1 + 3) % 4 = 0.
    int chooserSeat = seatOf(startData_.chooserSfsId);
    if (players == 2 && chooserSeat == 2) chooserSeat = 1;
    hostSeat_ = (chooserSeat + startData_.firstCard / 3) % players;
    if (players == 2 && (hostSeat_ == 1 || hostSeat_ == 3)) hostSeat_ = 2;

    // The host card flies to the chosen pile and turns face up there.
    Sprite* card = hostCard_;
    Node* target = piles_[hostPile_];
    const uint8_t face = startData_.firstCard;
    card->runAction(Sequence::create(MoveTo::create(0.5f, kCentre + kPileOffsets[hostPile_]), CallFunc::create([card, target, face] {
        card->setSpriteFrame(cardFrameName(face));
        card->setRotation(0);
        // The card is held while it changes parent. From then on it is a child of the pile and
        // travels with it to the host.
        RefPtr<Node> keep(card);
        card->removeFromParentAndCleanup(false);
        card->setPosition(0, 0);
        target->addChild(card, 100);
    })));
    hostCard_ = card;

    matchClock_->runAction(Sequence::create(DelayTime::create(1), CallFunc::create([this] {
        chooserMarker_->setVisible(false);
        tableState_ = 7;
        carryPilesToPlayers();
    })));
    if (!startData_.resumed) {
        // The carry starts at 1 second and its clean-up comes 3 seconds later, so the hand is on
        // show by the time the first move opens. A resumed match skips this.
        matchClock_->runAction(Sequence::create(DelayTime::create(6), CallFunc::create([this] {
            if (tableState_ != 7) return;
            const bool first = startData_.firstTurnSfsId == mySfsId_;
            // If a card already lies in a row, the first move has been made and the button stays
            // hidden.
            if (!isWatching() && !punished_ && (first || handCardCount(startData_.hand) == 20) && rowsEmpty())
                btnBash_->setVisible(true);
            runTimeWaiting(startData_.firstTurnSfsId, static_cast<float>(turnTime_));
        })));
    }
}

bool GameScene::rowsEmpty() const {
    for (int count : rowCounts_)
        if (count != 0) return false;
    return true;
}

void GameScene::carryPilesToPlayers() {
    // Starting from the host's pile, the visible piles go to the seats in order from the host's.
    // With host pile 2, host seat 1 and stilt 4, piles 2, 3, 0 and 1 go to seats 1, 2, 3 and 0.
    if (hostPile_ == hostSeat_ + 1) {
        int seat = hostSeat_;
        for (int i = 0; i < 5; ++i) {
            Node* pile = piles_[(hostPile_ + i) % 5];
            if (!pile->isVisible()) continue;
            pile->runAction(Sequence::create(DelayTime::create(0.1f),
                                             MoveTo::create(0.5f, kPileDestinations[seat % 4] - kCentre)));
            ++seat;
        }
    } else {
        // The piles fill destinations 0 to 3 in their own order, and r quarter turns of the
        // container then bring the host's pile to the host. With pile 3, stilt 1 and seat 0 the
        // pile has destination 2, r is (0 + 4 - 3 + 1) % 4 = 2, and the move takes 1.5 seconds.
        const int r = (hostSeat_ + 4 - hostPile_ + (hostPile_ >= stiltPile_ ? 1 : 0)) % 4;
        const float time = 0.5f + 0.5f * r;
        int destination = 0;
        for (Node* pile : piles_) {
            if (!pile->isVisible()) continue;
            Vec2 to = kPileDestinations[destination++ % 4] - kCentre;
            // Each pile turns against the container by the same angle and so ends upright.
            if (r > 0)
                pile->runAction(Sequence::create(DelayTime::create(0.1f),
                                                 Spawn::create(MoveTo::create(time, to), RotateBy::create(time, 90.0f * r))));
            else
                pile->runAction(Sequence::create(DelayTime::create(0.1f), MoveTo::create(time, to)));
        }
        if (r > 0)
            pileContainer_->runAction(Sequence::create(DelayTime::create(0.1f), RotateBy::create(time, -90.0f * r)));
    }
    // The longest carry, with r = 3, is over after 2.1 seconds, so the piles are emptied only once
    // they have arrived.
    matchClock_->runAction(Sequence::create(DelayTime::create(3), CallFunc::create([this] {
        for (Node* pile : piles_) {
            pile->stopAllActions();
            pile->setVisible(false);
            pile->removeAllChildren();
        }
        // The host card was a child of its pile and went with the pile's other children, so the
        // pointer must not outlive them.
        hostCard_ = nullptr;
        dealtCards_.clear();
        pileContainer_->stopAllActions();
        pileContainer_->setRotation(0);
        showMyCards(true);
        stiltNode_->setVisible(true);
    })));
}

// ---- Turn timer --------------------------------------------------------------------------------------------------------

void GameScene::runTimeWaiting(int32_t sfsId, float seconds) {
    const int seat = seatOf(sfsId);
    // Starting any timer clears the mark, so tellIfPlayedForMe has to be called before this for
    // the same event.
    ownTurnRanOut_ = false;
    turnTimer_->setTag(seat);
    turnTimer_->stopAllActions();
    turnTimer_->setVisible(true);
    turnTimer_->setPercentage(100);
    turnTimer_->setPosition(kSeatPositions[seat]);
    turnTimer_->runAction(ProgressFromTo::create(seconds, 100, 0));
    // Part seconds round up: 12.5 shows 13 and counts down 13 times, with 0 as the floor.
    timerSecondsLeft_ = std::max(0, static_cast<int>(std::ceil(seconds)));
    timerLabel_->setString(std::to_string(timerSecondsLeft_));
    turnTimer_->runAction(Repeat::create(Sequence::create(DelayTime::create(1), CallFunc::create([this] {
                                             timerSecondsLeft_ = std::max(0, timerSecondsLeft_ - 1);
                                             timerLabel_->setString(std::to_string(timerSecondsLeft_));
                                         })),
                                         static_cast<unsigned>(timerSecondsLeft_)));
    if (sfsId == mySfsId_ && tableState_ == 7) {
        // Nothing is sent when time runs out: the server acts for late players.
        turnTimer_->runAction(Sequence::create(DelayTime::create(seconds), CallFunc::create([this] {
            // The raised card is lowered when time runs out, so a late tap on bash or hold finds
            // nothing raised and only brings the notice.
            if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(handFan_.size()))
                handFan_[selectedIndex_]->setAnchorPoint(fanAnchor(handFan_[selectedIndex_]));
            selectedIndex_ = -1;
            ownTurnRanOut_ = true;
        })));
    }
}

// The notice appears when the player's own timer ran out and a move in the player's name follows.
// Clearing the mark keeps it to one notice for each such turn.
void GameScene::tellIfPlayedForMe(int32_t actorSfsId) {
    if (!ownTurnRanOut_ || actorSfsId != mySfsId_ || isWatching()) return;
    ownTurnRanOut_ = false;
    // Above the stilt, not on it: the card the server drew or discarded for the player leaves from there.
    showToast("system", utils().getStringForKey("turn_played_for_you"), kPlayedForYouPlace, Color3B::BLACK,
              Color3B(200, 200, 200), 200);
}

void GameScene::hideTimer() {
    turnTimer_->stopAllActions();
    turnTimer_->setVisible(false);
    ownTurnRanOut_ = false;  // a move of the player's own stops the timer first
}

// ---- The player's actions ------------------------------------------------------------------------------------------------

Sprite* GameScene::raisedCard() const {
    // An index left from a longer fan gives null here, just as -1 does.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(handFan_.size())) return nullptr;
    return handFan_[selectedIndex_];
}

Sprite* GameScene::raisedCardOrAsk() {
    Sprite* card = raisedCard();
    // A tap that sends nothing says what it waits for.
    if (!card) showSystemNotice(utils().getStringForKey("pick_a_card"));
    return card;
}

namespace {
// The fan name splits back into the card and the index of its group.
std::pair<uint8_t, uint8_t> splitName(const Node* sprite) {
    // The name 3017 gives card 17 and group 3. A name that is not a number gives 0 for both.
    int n = 0;
    try {
        n = std::stoi(sprite->getName());
    } catch (...) {
        n = 0;
    }
    return {static_cast<uint8_t>(n % 1000), static_cast<uint8_t>(n / 1000)};
}
}  // namespace

// The card stays in the fan after the request. It leaves when the server's bash event comes back
// and bashCardDown takes it out.
void GameScene::onBash() {
    Sprite* card = raisedCardOrAsk();
    if (!card) return;
    const auto [id, group] = splitName(card);
    requests().RequestGameBash(id, group);
    hideTimer();
    missedOffers_ = 0;
    btnBash_->setVisible(false);
}

void GameScene::onBashBack() {
    Sprite* card = raisedCardOrAsk();
    if (!card) return;
    const auto [id, group] = splitName(card);
    requests().RequestGameBashBack(id, group);
    hideTimer();
    missedOffers_ = 0;
    btnBashBack_->setVisible(false);
}

// Unlike a bash, this leaves its buttons showing until onUserHold confirms the move and hides
// them.
void GameScene::onHold() {
    Sprite* card = raisedCardOrAsk();
    if (!card) return;
    const auto [id, group] = splitName(card);
    requests().RequestGameHold(id, group);
    hideTimer();
    missedOffers_ = 0;
}

void GameScene::onPick() {
    // The choice is noted when forward was open beside pick: 0 here, 1 in onForward. The server's
    // pick or forward event resets it to -1.
    if (btnForward_->isVisible()) snapshotTurn_.sent = 0;
    requests().RequestGamePick();
    hideTimer();
    missedOffers_ = 0;
}

void GameScene::onForward() {
    if (btnPick_->isVisible()) snapshotTurn_.sent = 1;
    // The timer is not hidden here, so the mark is cleared by hand; onUserForward hides the timer
    // when the server answers.
    ownTurnRanOut_ = false;
    requests().RequestGameForward();
    missedOffers_ = 0;
}

void GameScene::onPenet() {
    requests().RequestGamePenet();
    stopOffer(btnPenet_);
    stopOffer(btnDropPenet_);
    btnHold_->setVisible(false);
    btnPick_->setVisible(false);
    hideTimer();
    missedOffers_ = 0;
}

void GameScene::dropPenet() {
    requests().RequestGameDropPenet();
    stopOffer(btnPenet_);
    stopOffer(btnDropPenet_);
    missedOffers_ = 0;
    // Declining opens at once the buttons the offer held back, where a silent offer would open
    // them through its toMe.
    processWaitAction();
}

void GameScene::onWin() {
    requests().RequestGameWin();
    for (Button* b : {btnWin_, btnDropWin_, btnPenet_, btnDropPenet_}) stopOffer(b);
    btnForward_->setVisible(false);
    btnHold_->setVisible(false);
    missedOffers_ = 0;
}

void GameScene::dropWin() {
    requests().RequestGameDropWin();
    stopOffer(btnWin_);
    stopOffer(btnDropWin_);
    missedOffers_ = 0;
    processWaitAction();
}

// Opens what was stored while an offer stood: 0 gives pick and hold, 1 or 2 forward and hold. Any
// other value opens nothing, and a used value is reset so it cannot open the buttons twice.
void GameScene::processWaitAction() {
    if (pendingAction_ == 0) {
        btnPick_->setVisible(true);
        btnHold_->setVisible(true);
    } else if (pendingAction_ == 1 || pendingAction_ == 2) {
        btnForward_->setVisible(true);
        btnHold_->setVisible(true);
    } else {
        return;
    }
    pendingAction_ = -1;
}

// ---- Offers ----------------------------------------------------------------------------------------------------------------

void GameScene::beatenNodeAndHide(Node* node, float scaleA, float scaleB, float period, float seconds) {
    node->stopAllActions();
    node->setVisible(true);
    // The scale is saved before the pulse starts, as the pulse ends at an arbitrary size and the
    // node must get its own back.
    const float sx = node->getScaleX();
    const float sy = node->getScaleY();
    const Vec2 smooth = getScaleSmoothly(1);
    node->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(period, scaleA * smooth.x, scaleA * smooth.y),
                                                           ScaleTo::create(period, scaleB * smooth.x, scaleB * smooth.y))));
    node->runAction(Sequence::create(DelayTime::create(seconds), CallFuncN::create([sx, sy](Node* n) {
        // The pulse repeats forever, so this is what ends it when the time is up.
        n->stopAllActions();
        n->setScale(sx, sy);
        n->setVisible(false);
    })));
}

void GameScene::stopOffer(Node* button) {
    button->stopAllActions();
    // A pulse may be cut off at any size, so the scale goes back to 1 for the next showing.
    button->setScale(1.0f);
    button->setVisible(false);
}

void GameScene::showOffer(Button* offer, Button* decline, float a, float b, float period, float seconds,
                          Callback toMe) {
    // An offer shown again in mid-pulse would otherwise have that passing size saved as its
    // resting scale.
    offer->setScale(1.0f);
    beatenNodeAndHide(offer, a, b, period, seconds);
    decline->stopAllActions();
    decline->setVisible(true);
    // Letting the offer run out counts as declining it here; nothing is sent.
    delayFunction(decline, seconds, [decline, toMe = std::move(toMe)] {
        decline->setVisible(false);
        if (toMe) toMe();
    });
}

void GameScene::hideChoosing() {
    chooseLabel_->setVisible(false);
    chooserMarker_->setVisible(false);
}

// The plain action buttons go through stopOffer too, which for them comes down to hiding.
void GameScene::hideActionButtons() {
    for (Button* b : {btnBash_, btnBashBack_, btnHold_, btnPick_, btnForward_, btnPenet_, btnDropPenet_, btnWin_,
                      btnDropWin_})
        stopOffer(b);
}

// ---- Resync ---------------------------------------------------------------------------------------------------------------------

void GameScene::disconnectToSync() {
    hideActionButtons();
    // The flag and the waiting cover are set before the connection goes, so they are in place when
    // the loss is handled. With no connection left to close, the loss is reported directly.
    resyncing_ = true;
    showWaiting(10);
    if (requests().IsConnected())
        requests().Disconnect();
    else
        onConnectionLost(constants::kReasonUnknown);
}
