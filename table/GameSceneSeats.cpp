// Seats and snapshots: placing players around the own seat, the table between matches, the table
// of a match in progress, spectators, coming back, table settings, leaving and readiness.

#include <algorithm>
#include <cstdio>
#include <random>

#include "frame/FrameArt.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Layer.h"
#include "table/GameLogger.h"
#include "table/GameScene.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }

// A tag of its own lets the tick be replaced or stopped without touching other actions on the
// label.
constexpr int kCountdownTag = 9001;

}  // namespace

// ---- Seat maps --------------------------------------------------------------------------------------------------

int GameScene::seatOf(int32_t sfsId) {
    // An unknown id answers the bottom seat; the event checks count on exactly that.
    return seatBySfs_.try_emplace(sfsId, 0).first->second;
}

// Both lookups also write: an unknown id is stored with seat 0 and keeps it until a placement
// gives it a real seat.
int GameScene::seatOfUser(int32_t userId) { return seatByUser_.try_emplace(userId, 0).first->second; }

// Turns the server's seats into seats as seen from the own chair, closing gaps. With mySeat_ 1 and
// players at 0, 1 and 3, seat 1 goes to 0, the empty seat 2 is skipped, seat 3 goes to 1 and seat
// 0 to 2. Each returned pair is an index into players and the seat on screen. findMe must run
// first, as it sets mySeat_.
std::vector<std::pair<std::size_t, int>> GameScene::placePlayers(const std::vector<PlayerData>& players) {
    std::vector<std::pair<std::size_t, int>> placed;
    int empty = 0;
    for (int g = 0; g < 4; ++g) {
        // A watcher has mySeat_ -1, and -1 % 4 is -1 in C++; adding 4 before the second remainder
        // gives 3, a valid seat.
        const int absolute = ((g + mySeat_) % 4 + 4) % 4;
        const auto it = std::find_if(players.begin(), players.end(),
                                     [&](const PlayerData& p) { return p.seat == absolute; });
        if (it == players.end()) {
            ++empty;
            continue;
        }
        int relative = g - empty;
        // Two players always face each other.
        if (players.size() == 2 && (relative == 1 || relative == 3)) relative = 2;
        seatBySfs_[it->sfsId] = relative;
        seatByUser_[it->userId] = relative;
        placed.emplace_back(static_cast<std::size_t>(it - players.begin()), relative);
    }
    return placed;
}

// Leaves mySeat_ at -1 when the user is not among the players, while the ids and myPlayer_ keep
// their earlier values. The session id is read anew each time because it changes when a player
// comes back.
void GameScene::findMe(const std::vector<PlayerData>& players) {
    mySeat_ = -1;
    for (const PlayerData& p : players) {
        if (p.userId != utils().getUserDataMe().userId) continue;
        mySeat_ = p.seat;
        myUserId_ = p.userId;
        mySfsId_ = p.sfsId;
        myPlayer_ = p;
    }
    // The own discards lie right of the stilt whether the player sits or watches.
    rowOrigins_[0] = kOwnDiscardOrigin;
}

void GameScene::showPlayerAt(const PlayerData& p, int relative) {
    UserNode* seat = seats_[relative];
    inviteSprites_[relative]->setVisible(false);
    seat->setVisible(true);
    seat->setAlpha(255);
    seat->setAway(false);
    seat->setPlayerName(p.displayName);
    seat->setPlayerMoney(p.money);
    seat->setName(p.userName);
    seat->setSfsId(p.sfsId);
    seat->setAvatarFor(p.userId, p.extraByte);
    circleLabels_[relative]->setString(std::to_string(static_cast<int16_t>(p.tourPoints)));
    circles_[relative]->setVisible(tourTable_);
    if (p.seat == 0) {
        hostIcon_->setVisible(!tourTable_);
        hostIcon_->setPosition(kSeatPositions[relative] + Vec2(50 * getXFactor(), 0));
    }
}

// ---- Between matches ---------------------------------------------------------------------------------------------

void GameScene::onRoomDataResponse(const RoomData& data) {
    if (tourJoinPending_) {
        joinIntoTour();
        return;
    }
    // A player who let the table play for them, or asked to leave, goes back to the lobby.
    if (tableState_ == 9 && (missedOffers_ > 2 || leaveAtEnd_)) {
        if (leaveAtEnd_) {
            leaveToLobby();
        } else {
            unregisterEventListenner();
            noticeThenLobby(utils().getStringForKey("bi_day_ra_vi_khong_thao_tac"));
        }
        return;
    }

    players_ = data.players;
    // Zero means that no countdown is running, not a new length, so the last real value is kept;
    // reset() passes it back in.
    if (data.countdown != 0) startCountdown_ = data.countdown;
    chooseTime_ = data.turnSeconds;
    roomByte1_ = data.roomByte1;
    findMe(players_);

    for (int s = 0; s < 4; ++s) {
        seats_[s]->setVisible(false);
        punishedMarkers_[s]->setVisible(false);
        readyMarkers_[s]->setVisible(false);
        kickButtons_[s]->setVisible(false);
        circles_[s]->setVisible(false);
        // The side seats offer an invitation only at a table for more than two; showPlayerAt then
        // hides it at the seats that are taken.
        inviteSprites_[s]->setVisible(s == 0 || s == 2 || !soloTable_);
    }
    hostIcon_->setVisible(false);

    for (const auto& [index, relative] : placePlayers(players_)) {
        const PlayerData& p = players_[index];
        showPlayerAt(p, relative);
        readyMarkers_[relative]->setVisible(p.ready);
        // The tag tells whether the user is the host: 1 only when seated, so a watcher never gets
        // it.
        if (p.seat == 0) hostIcon_->setTag(p.userId == myUserId_ && !isWatching() ? 1 : 0);
        if (isWatching() || p.userId != myUserId_) continue;
        // The ready request toggles, so it is sent only while the server still lists the player as
        // not ready; sent again, it would undo the readiness.
        if (autoReady_ && !p.ready) {
            tableState_ = 2;
            btnUnready_->setVisible(true);
            btnReady_->setVisible(false);
            requests().RequestGameReady();
        } else if (!tourTable_) {
            btnReady_->setVisible(!p.ready);
            btnUnready_->setVisible(p.ready);
        }
    }

    if (players_.size() >= 2) {
        // Room data arrives with each change at the table; a countdown already on screen runs on
        // instead of starting over.
        if (data.countdown != 0 && !countdownLabel_->isVisible()) startCountdown(startCountdown_, Color3B::RED, 1.5f, kReadyCountdownPlace);
        // Kicking is for the host, outside tournaments. The host's own seat is 0 on screen too, so
        // the loop starts at 1.
        if (mySeat_ == 0 && !tourTable_) {
            for (int s = 1; s < 4; ++s)
                kickButtons_[s]->setVisible(seats_[s]->isVisible() && utils().dynamicConfig.kich);
        }
    } else if (players_.size() == 1) {
        // Alone at the table there is nobody to play: the countdown ends and readiness is
        // withdrawn from view.
        countdownLabel_->setVisible(false);
        countdownLabel_->stopAllActionsByTag(kCountdownTag);
        btnReady_->setVisible(false);
        btnUnready_->setVisible(false);
        readyMarkers_[0]->setVisible(false);
    }

    // Ready for the next match.
    pendingAction_ = -1;
    // With -1 here onChooseHost draws a new pile instead of reusing the last match's.
    hostSeat_ = -1;
    stiltPile_ = -1;
    hostPile_ = -1;
    selectedIndex_ = -1;
    punished_ = false;
    currentTableCard_ = nullptr;
    lastCards_ = {};
    // Must come before the piles are put back at the end of this method: it stops their flights,
    // which would carry them off again.
    clearDeal();
    tableState_ = data.countdown != 0 ? 1 : 2;
    stiltLabel_->setString("23");
    hideActionButtons();
    hideChoosing();
    stiltNode_->setVisible(false);
    stiltButton_->setVisible(true);
    hideTimer();
    resetEndOfMatch();
    // Nothing of the last hand may come back: no fan, no hand to rebuild it from, no flight.
    handFan_.clear();
    myHand_ = {};
    rowCounts_ = {};
    // The pooled sprites are hidden, not removed, since later hands and rows reuse them.
    for (Sprite* s : cardPool_) {
        s->stopAllActions();
        s->setVisible(false);
    }
    // carryPilesToPlayers leaves the piles at the seats, turned and hidden. All five have to be
    // visible again, or onChooseStilt would ignore the next choice.
    for (int p = 0; p < 5; ++p) {
        piles_[p]->setPosition(kPileOffsets[p]);
        piles_[p]->setRotation(0);
        piles_[p]->setVisible(true);
    }
}

void GameScene::startCountdown(int seconds, Color3B colour, float scale, Vec2 place, const std::string& caption) {
    countdownLeft_ = seconds;
    countdownCaption_ = caption;
    countdownLabel_->setPosition(place);
    countdownLabel_->setVisible(true);
    countdownLabel_->resume();
    countdownLabel_->setScale(scale);
    countdownLabel_->setColor(colour);
    countdownLabel_->setString(countdownCaption_ + std::to_string(countdownLeft_));
    countdownLabel_->stopAllActionsByTag(kCountdownTag);
    Action* tick = RepeatForever::create(Sequence::create(DelayTime::create(1), CallFunc::create([this] {
        // Views of the last match's cards go once the table has moved on.
        if (tableState_ != 8 && tableState_ != 9 && (btnViewStilt_->isVisible() || btnViewWinner_->isVisible())) {
            btnViewStilt_->setVisible(false);
            btnViewWinner_->setVisible(false);
            cardsDisplay_->removeAllChildren();
        }
        if (countdownLeft_ > 0) {
            countdownLabel_->setString(countdownCaption_ + std::to_string(--countdownLeft_));
        } else {
            countdownLabel_->setVisible(false);
            countdownLabel_->pause();
        }
    })));
    tick->setTag(kCountdownTag);
    countdownLabel_->runAction(tick);
}

void GameScene::showMoneyChanges() {
    // Each seat's money has a stretch of its own: the own one left of the ready button, the top
    // one between its "Sẵn sàng" and the ga pot, the side ones between the verdict and the window's edge (or
    // the unfolded menu). A wide amount shrinks to its stretch.
    const Node* verdict = resultPanel_->getChildByName("spbg");
    const Rect panel = verdict ? verdict->getBoundingBox() : Rect();
    const float verdictLeft = resultPanel_->getPositionX() + panel.getMinX();
    const float verdictRight = resultPanel_->getPositionX() + panel.getMaxX();
    const float menuLeft = btnExpand_->getBoundingBox().getMinX();
    float gaLeft = menuLeft;
    for (const Node* ga : std::initializer_list<const Node*>{btnGa_, gaLabel_})
        if (ga->isVisible()) gaLeft = std::min(gaLeft, ga->getBoundingBox().getMinX());
    const std::array<std::pair<float, float>, 4> stretches = {{
        {10, btnReady_->getBoundingBox().getMinX() - 4},
        {verdictRight + 4, menuLeft - 4},
        {readyMarkers_[2]->getBoundingBox().getMaxX() + 4, gaLeft - 4},
        {10, verdictLeft - 4},
    }};
    for (std::size_t i = 0; i < moneyChanges_.sfsIds.size() && i < moneyChanges_.amounts.size(); ++i) {
        const int seat = seatOf(moneyChanges_.sfsIds[i]);
        const double amount = moneyChanges_.amounts[i];
        Label* l = moneyLabels_[seat];
        const std::string money = Utils::formatMoneyWithComma(amount);
        l->setString(amount > 0 ? "+" + money : money);
        l->enableOutline(Color4B(0, 0, 0, 255), 1);
        l->setColor(amount > 0 ? Color3B::YELLOW : Color3B::RED);
        l->stopAllActions();
        const auto [lo, hi] = stretches[seat];
        const float width = std::max(1.0f, l->getContentSize().width);
        const float scale = std::clamp((hi - lo) / width, 0.1f, 1.0f);
        l->setScale(scale);
        const float half = width * scale / 2;
        Vec2 at = kSeatPositions[seat] + kMoneyChangeOffsets[seat];
        at.x = std::clamp(at.x, lo + half, std::max(lo + half, hi - half));
        l->setPosition(at - Vec2(0, 20));
        l->setOpacity(0);
        l->setVisible(true);
        l->runAction(Spawn::create(FadeIn::create(0.2f), MoveBy::create(0.5f, Vec2(0, 20))));
    }
    moneyChanges_ = {};
}

// Stopping the actions matters as much as hiding: a label still fading or rising would carry its
// movement into the next settlement.
void GameScene::hideSettlement() {
    resultPanel_->setVisible(false);
    resultPanel_->stopAllActions();
    for (Label* l : moneyLabels_) {
        l->stopAllActions();
        l->setVisible(false);
    }
}

void GameScene::leaveToLobby() {
    requests().RequestJoinRoom(utils().lobbyRoomName, true);
    utils().goToLobbyScene();
    AudioEngine::stopAll();
}

// ---- A match in progress ----------------------------------------------------------------------------------------------

void GameScene::clearRows() {
    // The tag tells row cards from the rest of the pool, so the player's hand stays as it is.
    for (Sprite* s : cardPool_)
        if (s->getTag() >= kRowTagBase) s->setVisible(false);
    rowCounts_ = {};
    currentTableCard_ = nullptr;
    lastCards_ = {};
}

void GameScene::onGamePlayingDataResponse(const PlayingTableData& data) {
    // The server answers a refused draw or pass with the table as it is: the same turn again.
    const bool refusal = snapshotTurn_.sent >= 0 && data.turnSfsId == snapshotTurn_.turnSfsId &&
                         data.tableByte == snapshotTurn_.stiltLeft;
    snapshotTurn_ = SnapshotTurn{data.turnSfsId, data.tableByte, -1, refusal ? snapshotTurn_.sent : -1};
    tableState_ = 7;
    players_ = data.players;
    findMe(players_);
    // A snapshot replaces the table's picture: cards already on the rows would be counted twice.
    clearRows();
    hideActionButtons();
    hideChoosing();
    btnReady_->setVisible(false);
    btnUnready_->setVisible(false);
    countdownLabel_->setVisible(false);
    clearDeal();
    for (int p = 0; p < 5; ++p) piles_[p]->setVisible(false);
    for (int s = 0; s < 4; ++s) {
        inviteSprites_[s]->setVisible(false);
        readyMarkers_[s]->setVisible(false);
    }

    for (const auto& [index, relative] : placePlayers(players_)) {
        const PlayerData& p = players_[index];
        showPlayerAt(p, relative);

        const int row = 2 * relative;
        // A long row lies as the events lay it.
        const int n = static_cast<int>(p.playedCards.size());
        for (int8_t byte : p.playedCards) {
            Sprite* s = getCardSprite(cardMagnitude(byte));
            s->setName(std::to_string(cardMagnitude(byte)));
            s->setRotation(0);
            s->setScale(kTableCardScale);
            if (byte <= 0) s->setColor(Color3B(200, 200, 255));
            s->setLocalZOrder(rowZ(row, rowCounts_[row], n));
            s->setTag(kRowTagBase + row);
            s->setPosition(rowPlace(row, rowCounts_[row], n));
            rowPlaces_[s] = RowPlace{rowCounts_[row], 0};
            ++rowCounts_[row];
            lastCards_[relative] = s;
        }

        const int taken = row + 1;
        const int groups = static_cast<int>(p.takenGroups.size());
        for (const auto& group : p.takenGroups) {
            for (std::size_t j = 0; j < group.size(); ++j) {
                const int8_t byte = group[j];
                Sprite* s = getCardSprite(cardMagnitude(byte));
                s->setName(std::to_string(cardMagnitude(byte)));
                s->setRotation(0);
                s->setScale(kTableCardScale);
                if (byte <= 0) s->setColor(Color3B(200, 200, 255));
                s->setLocalZOrder(static_cast<int>(j) + rowZ(taken, rowCounts_[taken], groups));
                s->setTag(kRowTagBase + taken);
                const Vec2 at = rowPlace(taken, rowCounts_[taken], groups);
                const float dy = group.size() == 2 ? -40 * static_cast<float>(j) : 5 - 15 * static_cast<float>(j);
                s->setPosition(at + Vec2(0, dy));
                rowPlaces_[s] = RowPlace{rowCounts_[taken], dy};
            }
            ++rowCounts_[taken];
        }
    }

    stiltNode_->setVisible(true);
    stiltLabel_->setString(std::to_string(data.tableByte));
    const int32_t turn = data.turnSfsId;
    // On the timer itself: a move that comes first starts the timer anew and cancels this late start.
    hideTimer();
    delayFunction(turnTimer_, 0.5f, [this, turn] { runTimeWaiting(turn, static_cast<float>(turnTime_)); });
}

void GameScene::onGameSpectatorDataResponse(const std::vector<PlayerData>& spectators) {
    // The list replaces the earlier one, so seats that held spectators are freed first; seated
    // players are fully opaque and stay.
    for (UserNode* seat : seats_)
        if (seat->isVisible() && seat->getAlpha() < 255) seat->setVisible(false);
    if (isWatching()) {
        // A watcher is missing from the player list, so findMe cannot supply these ids; they come
        // from the user's own entry here.
        for (const PlayerData& p : spectators) {
            if (p.userId != utils().getUserDataMe().userId) continue;
            myUserId_ = p.userId;
            mySfsId_ = p.sfsId;
            myPlayer_ = p;
        }
    }
    if (soloTable_) return;
    for (const PlayerData& p : spectators) {
        int free = -1;
        for (int s = 0; s < 4 && free < 0; ++s)
            if (!seats_[s]->isVisible()) free = s;
        // Reached only when all four seats are shown. The seat picked is then shown as well, so
        // the loop ends and the remaining spectators get no place.
        if (free < 0) {
            free = p.seat % 4;
            if (seats_[free]->isVisible()) break;
        }
        seatBySfs_[p.sfsId] = free;
        seatByUser_[p.userId] = free;
        inviteSprites_[free]->setVisible(false);
        UserNode* seat = seats_[free];
        seat->setVisible(true);
        seat->setAlpha(150);
        seat->setPlayerName(p.displayName);
        seat->setPlayerMoney(p.money);
        seat->setName(p.userName);
        seat->setSfsId(p.sfsId);
        seat->setAvatarFor(p.userId, p.extraByte);
    }
}

void GameScene::onGameMyReconnectDataResponse(const GameReconnectData& data) {
    if (isReconnecting()) return;
    myHand_ = data.hand;
    if (data.stiltChosen != 0) {
        stiltNode_->setVisible(true);
        showMyCards(false);
        if (tableState_ == 7) offerSnapshotTurn(data.moves);
        return;
    }
    // Back while the stilt is still to be chosen: the five piles lie on the table again.
    stiltNode_->setVisible(false);
    clearDeal();
    static std::mt19937 random(std::random_device{}());
    for (int p = 0; p < 5; ++p) {
        piles_[p]->setVisible(true);
        for (int k = 0; k < 10; ++k) {
            Sprite* back = makeFrameSprite("100.png");
            back->setScale(0.6f);
            back->setRotation(static_cast<float>(static_cast<int>(random() % 60) - 30));
            back->setName(std::to_string(p));
            piles_[p]->addChild(back);
        }
    }
    // The record does not name the chooser, and a returning chooser has a new id: while the
    // stilt is chosen the snapshot's turn is the chooser's.
    startData_.chooserSfsId = snapshotTurn_.turnSfsId;
    promptStiltChoice();
}

void GameScene::offerSnapshotTurn(int moves) {
    if (isWatching() || punished_ || snapshotTurn_.turnSfsId != mySfsId_) return;
    hideActionButtons();
    ++missedOffers_;
    if (moves >= 0) {
        // The server says which moves it takes: offer exactly those.
        btnBash_->setVisible((moves & kMoveDiscard) != 0);
        btnBashBack_->setVisible((moves & kMoveAnswer) != 0);
        btnHold_->setVisible((moves & kMoveTake) != 0);
        btnPick_->setVisible((moves & kMoveDraw) != 0);
        btnForward_->setVisible((moves & kMovePass) != 0);
        return;
    }
    // Otherwise they are worked out from the table and the hand.
    int owned = handCardCount(myHand_);
    for (const auto& group : myPlayer_.takenGroups) owned += static_cast<int>(group.size());
    if (owned >= 20) {
        // Twenty cards: a discard is due, the answer to a chíu when the last group taken is one.
        const bool answer = !myPlayer_.takenGroups.empty() && myPlayer_.takenGroups.back().size() == 4;
        (answer ? btnBashBack_ : btnBash_)->setVisible(true);
        return;
    }
    btnHold_->setVisible(true);
    // A drawn card last in the player's own row may be the draw of this turn (take or pass) or
    // one passed a round ago; any other card on the table is someone else's (take or draw).
    const auto& row = myPlayer_.playedCards;
    const bool ownDraw = !row.empty() && row.back() <= 0;
    btnPick_->setVisible(!ownDraw || snapshotTurn_.refused != 0);
    btnForward_->setVisible(ownDraw && snapshotTurn_.refused != 1);
}

void GameScene::onGameUserReconnectDataResponse(const std::vector<UserReconnectData>& list) {
    for (const UserReconnectData& entry : list) {
        for (const PlayerData& p : players_) {
            if (p.userName != entry.userName) continue;
            const int seat = seatOf(p.sfsId);
            seatBySfs_[entry.sfsId] = seat;
            seats_[seat]->setSfsId(entry.sfsId);
            seats_[seat]->setAway(false);
            break;
        }
    }
}

std::string GameScene::tableNumber(const std::string& room) {
    const auto b = room.rfind('b');
    return b == std::string::npos ? room : room.substr(b + 1);
}

void GameScene::onTableResponse(const GameTableData& table) {
    turnTime_ = table.turnSeconds;
    rule411_ = table.rule411;
    quickTable_ = table.option3;
    const std::string tableName = tableNumber(utils().currentRoomName);
    const bool quan = utils().getCurrentMoneyGroup() == 1;
    if (GameLogger* logger = GameLogger::getSingletonPtr()) logger->setRoom(quan, table.bet, tableName);
    tableInfo_->getChildByName<Label*>("lbname")->setString(utils().getStringForKey("table") + " " + tableName);
    tableInfo_->getChildByName<Label*>("lbbet")->setString(Utils::formatMoneyWithComma(table.bet));
    tableInfo_->getChildByName<Label*>("lbtype")->setString(
        utils().getStringForKey(table.rule411 ? "win_411" : "win_free") + ", " + std::to_string(table.turnSeconds) +
        "s");
    if (auto* coin = tableInfo_->getChildByName<Sprite*>("icmoney")) coin->setSpriteFrame(quan ? "icon_gold.png" : "icon_silver.png");
}

void GameScene::onUserExitRoom(int32_t sfsId) {
    if (sfsId == mySfsId_) {
        if (isReconnecting()) {
            requests().RequestJoinRoom(utils().lobbyRoomName, true);
            utils().goToLobbyScene();
        }
        AudioEngine::stopAll();
        return;
    }
    const int seat = seatOf(sfsId);
    UserNode* node = seats_[seat];
    if (node->isVisible() && node->getAlpha() == 150) {
        node->setName("");
        node->setVisible(false);
        inviteSprites_[seat]->setVisible(tableState_ == 1 || tableState_ == 2);
        readyMarkers_[seat]->setVisible(false);
        kickButtons_[seat]->setVisible(false);
        circles_[seat]->setVisible(false);
    } else if (node->isVisible() && node->getSfsId() == sfsId &&
               (tableState_ == 0 || (tableState_ >= 3 && tableState_ <= 8))) {
        // A player of the match has gone; the seat stays in it and the server plays for it.
        node->setAway(true);
    }
    if (turnTimer_->getTag() == seat) hideTimer();
}

void GameScene::onUserReadyResponse(int32_t userId, bool ready) {
    readyMarkers_[seatOfUser(userId)]->setVisible(ready);
    // The marker follows any player, the buttons only the user, and only between matches: an
    // answer arriving after the start must not bring them back.
    if (userId == myUserId_ && !tourTable_ && (tableState_ == 1 || tableState_ == 2)) {
        btnReady_->setVisible(!ready);
        btnUnready_->setVisible(ready);
    }
}

void GameScene::onJoinRoom(int32_t, const std::string& roomName) {
    // Table rooms are recognised by shape, a 'g' first and a 'b' third, as in "g1b12". The length
    // is checked first so that both characters exist.
    if (roomName.size() >= 3 && roomName[0] == 'g' && roomName[2] == 'b') {
        // The join answers the rejoin guarded by the waiting indicator; left up it would report a failure.
        if (!isReconnecting()) hideWaiting();
        if (isTourJoin())
            utils().goToGameScene();
        else
            reset();
    } else if (tourJoinPending_ && utils().getCurrentZoneName() != "AutoTourQVX") {
        utils().goToLobbyScene();
    }
}

void GameScene::onLobbyListTableResponse(const LobbyListTable&) {
    // The server names a held seat before the lobby's list; back after a lost link without one
    // (the server restarted, the match ended meanwhile), the table is gone.
    const bool matchGone = takeBackAfterLostLink() && !seatOffered_ && !reconnectToLobby_;
    // Cleared once read, so that the next lost link is judged by its own answer;
    // onTableReconnectDataResponse sets it again.
    seatOffered_ = false;
    if (matchGone) utils().noticeOnEntry = utils().getStringForKey("match_gone");
    if (matchGone || reconnectToLobby_) utils().goToLobbyScene();
}

void GameScene::onTableReconnectDataResponse(const TableReconnectData& data) {
    // Used here: the next lobby must not seat the player at this table again.
    utils().takeTableReconnect();
    seatOffered_ = true;
    requests().RequestJoinRoom(data.roomName, false);
    showWaiting(10);
}

void GameScene::onUserDataResponse(const UserData& user) { showPopupUserInfo(user, false); }

// Clears the table in place by playing an empty room through onRoomDataResponse, so both paths
// share one way of clearing. With no players in it, findMe leaves mySeat_ at -1 until real room
// data arrives.
void GameScene::reset() {
    hideSettlement();
    hideActionButtons();
    clearDeal();
    for (Node* pile : piles_) pile->setVisible(false);
    // The fan goes first, while its list still says which sprites belong to it.
    for (Sprite* s : handFan_) {
        s->stopAllActions();
        s->setVisible(false);
    }
    handFan_.clear();
    moneyChanges_ = {};
    RoomData empty;
    // The known settings travel with the empty record, as onRoomDataResponse copies the choosing
    // time and the room byte from it and would otherwise lose them. The countdown value sets the
    // state but starts no countdown, which takes two players.
    empty.countdown = static_cast<uint8_t>(startCountdown_);
    empty.roomByte1 = roomByte1_;
    empty.turnSeconds = static_cast<uint8_t>(chooseTime_);
    onRoomDataResponse(empty);
}
