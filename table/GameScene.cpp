// The card table: building the screen, binding it to the hub, touches, the link and the background.

#include "table/GameScene.h"

#include <algorithm>
#include <cmath>

#include "frame/CoverLayer.h"
#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Director.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/Touch.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {
Utils& utils() { return Utils::getSingleton(); }
}  // namespace

// The own seat sits left of the fan so that the hand never covers its avatar.
const Vec2 GameScene::kSeatPositions[4] = {{280, 85}, {1050, 320}, {560, 610}, {70, 320}};
// The arc turns about (640, -755), 800 below y 45, so a fan card at angle 0 has its lower edge at
// y 45. Changing kFanRadius moves the pivot with it and leaves that height alone.
const Vec2 GameScene::kFanPivot(640, 45 - GameScene::kFanRadius);
const Vec2 GameScene::kOwnDiscardOrigin(640, 350);
const Vec2 GameScene::kReadyCountdownPlace(745, 190);
const Vec2 GameScene::kCrestCountdownPlace(560, 245);
const Vec2 GameScene::kPlayedForYouPlace(560, 470);
// Above the names at the sides and below, right of the avatar at the top: clear of the verdict.
// Beside the avatar, clear of its face, its name and balance, the kick cross and the verdict:
// right of the bottom and top seats, under the side seats' balances.
const Vec2 GameScene::kMarkerPlaces[4] = {{408, 85}, {1050, 220}, {688, 600}, {70, 220}};
// Added to the seat's position: the label of seat 0 stands at (280, 195). The top seat, already at
// y 610, takes its label 150 to the right instead of above.
const Vec2 GameScene::kMoneyChangeOffsets[4] = {{0, 110}, {0, 110}, {150, 0}, {0, 110}};
// Measured from the table's centre (560, 350), where pileContainer_ stands: pile 0 lies at (440,
// 180). The index is the pile number sent to the server minus one, so the order must not change.
const Vec2 GameScene::kPileOffsets[5] = {{-120, -170}, {120, -170}, {180, 15}, {0, 120}, {-180, 15}};
// Points on the table itself, not offsets: 130 from the centre towards the bottom, right, top and
// left, in the same order as kSeatPositions.
const Vec2 GameScene::kPileDestinations[4] = {{560, 220}, {690, 350}, {560, 480}, {430, 350}};

// ---- Building ---------------------------------------------------------------------------------------------

void GameScene::onInit() {
    setTag(static_cast<int>(SceneTag::Game));
    auto* frames = SpriteFrameCache::getInstance();
    // One known frame tells whether the atlas is already in the cache, so a second visit to a
    // table does not load it again. It must be there before the build steps below ask for frames.
    if (!frames->getSpriteFrameByName("100.png")) frames->addSpriteFramesWithFile("imgs/game.plist");
    soloTable_ = utils().isSoloGame();
    tourTable_ = utils().isTourGame();

    // The zone's own felt; solo tables share the palace felt with its two dragons.
    std::string zone = utils().getCurrentZoneName();
    // Cuts from the last Q on, so that zones differing after it share a picture: "AbcQ2" gives
    // "Abc" and so imgs/bgAbc.jpg. A name whose only Q comes first ends up empty and falls back on
    // the next line.
    if (const auto q = zone.rfind('Q'); q != std::string::npos) zone = zone.substr(0, q);
    if (zone.empty() || tourTable_) zone = "VuongPhu";
    const std::string background = soloTable_ ? "imgs/bgVuongPhu.jpg" : "imgs/bg" + zone + ".jpg";
    // The felt is one wide soft gradient: at sixteen levels a channel it would show as rings.
    const PixelFormat format = Texture2D::getDefaultAlphaPixelFormat();
    // This setting is global to all textures loaded afterwards. The old value is kept in format
    // and put back once the felt and the dragons are loaded; an early return in between would
    // leave other pictures at the larger format.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    Sprite* bg = Sprite::create(background);
    // A zone without a picture of its own gets an empty sprite, so the calls below still have an
    // object to work on.
    if (!bg) bg = Sprite::create();
    bg->setPosition(560, 350);
    rootLayer_->addChild(bg, -1);
    if (soloTable_) {
        for (int i = 0; i < 2; ++i) {
            if (Sprite* dragon = Sprite::create("imgs/dragon.png")) {
                // The pair stands 250 to either side of the centre at 560, the right one mirrored.
                dragon->setPosition(i == 0 ? 310 : 810, 350);
                dragon->setFlippedX(i == 1);
                rootLayer_->addChild(dragon, -1);
            }
        }
    }
    Texture2D::setDefaultAlphaPixelFormat(format);

    // The widgets go into this layer, so it has to exist before the build steps run. Its order 1
    // puts it over the felt and the dragons at -1.
    mainLayer_ = Layer::create();
    rootLayer_->addChild(mainLayer_, 1);

    // Each row has a stretch of the table of its own: clear of the avatars, names and balances,
    // the fan, the buttons, the information box, the signal icon and the unfolded menu. A full
    // row squeezes into its stretch instead of growing out of it.
    // A long row of discards takes a second line; taken groups squeeze no closer than their corners.
    rowOrigins_ = {kOwnDiscardOrigin, Vec2(25, 125), Vec2(950, 345), Vec2(984, 522),
                   Vec2(645, 520), Vec2(460, 520), Vec2(170, 345), Vec2(30, 522)};
    // The origins, steps and capacities are parallel arrays with one entry for each of the eight
    // rows. The sign of a step is the direction of growth: row 2 starts at x 950 by the right seat
    // and runs left, row 6 starts at x 170 and runs right.
    rowSteps_ = {43, 40, -43, -42, 43, -43, 43, 43};
    rowCapacities_ = {4, 5, 4, 5, 4, 5, 5, 5};

    buildSeats();
    buildMiddle();
    buildButtons();
    buildEndOfMatch();
    buildMenu();
    buildChat();
    buildSettings();
    // The hints hang on buttons, so this has to come after buildButtons().
    buildKeys();
    if (tourTable_) buildTourInfo();
    // Opened to watch a kept match before the screen was on: it starts now that the table stands.
    if (replay_) beginReplay();
}

// Makes the widgets of the four seats once, all hidden; later records show and hide them instead
// of creating new ones. The index s is the relative seat, 0 being the player's own place at the
// bottom, and is the same in all these arrays.
void GameScene::buildSeats() {
    for (int s = 0; s < 4; ++s) {
        const Vec2 at = kSeatPositions[s];
        seats_[s] = UserNode::create();
        seats_[s]->setPosition(at);
        seats_[s]->setVisible(false);
        mainLayer_->addChild(seats_[s], 20);

        inviteSprites_[s] = makeFrameSprite("btn_invite.png");
        inviteSprites_[s]->setPosition(at);
        inviteSprites_[s]->setVisible(false);
        // One below the seat's 20 at the same point, so a seated player is drawn over the
        // invitation.
        mainLayer_->addChild(inviteSprites_[s], 19);

        readyMarkers_[s] = makeFrameSprite("txt_sansang.png");
        readyMarkers_[s]->setScale(0.8f);
        readyMarkers_[s]->setPosition(kMarkerPlaces[s]);
        readyMarkers_[s]->setVisible(false);
        mainLayer_->addChild(readyMarkers_[s], 25);

        punishedMarkers_[s] = makeFrameSprite("txt_bat_bao.png");
        punishedMarkers_[s]->setPosition(at);
        punishedMarkers_[s]->setVisible(false);
        mainLayer_->addChild(punishedMarkers_[s], 26);

        // What the match won or cost this seat, beside it and above the verdict's dim layer.
        moneyLabels_[s] = Label::createWithTTF("", "fonts/UTM AZUKI.ttf", 36);
        moneyLabels_[s]->setName("lbmoneychange" + std::to_string(s));
        moneyLabels_[s]->setPosition(at + kMoneyChangeOffsets[s]);
        moneyLabels_[s]->setVisible(false);
        // A child of rootLayer_, so its 202 ranks beside mainLayer_ at 1 and not among the widgets
        // inside that layer.
        rootLayer_->addChild(moneyLabels_[s], 202);

        circles_[s] = makeFrameSprite("circle_red.png");
        circles_[s]->setPosition(at + Vec2(40, -35));
        circles_[s]->setVisible(false);
        mainLayer_->addChild(circles_[s], 27);
        circleLabels_[s] = Label::createWithTTF("0", "fonts/aurora.ttf", 25);
        const Size c = circles_[s]->getContentSize();
        // A child's coordinates start at its parent's lower left corner, so half the circle's size
        // centres the number.
        circleLabels_[s]->setPosition(c.width / 2, c.height / 2);
        circles_[s]->addChild(circleLabels_[s]);

        // On the avatar's upper corner that faces the table, below the name, inside the window.
        kickButtons_[s] = Button::create();
        kickButtons_[s]->setContentSize(Size(40, 40));
        // The right seat takes the cross on its left side, at x 998; the others take it 52 to the
        // right of their centre.
        kickButtons_[s]->setPosition(at + Vec2(s == 1 ? -52 : 52, 28));
        kickButtons_[s]->setVisible(false);
        kickButtons_[s]->setName("btnkick" + std::to_string(s));
        Sprite* cross = makeFrameSprite("btn_dong.png");
        cross->setScale(0.6f);
        cross->setPosition(20, 20);
        kickButtons_[s]->addChild(cross);
        mainLayer_->addChild(kickButtons_[s], 28);
        // s is captured by value because the loop is long over when the touch comes. The seat is
        // checked again at that moment, so a tap on an empty one asks nothing.
        addTouchEventListener(kickButtons_[s], [this, s] {
            if (seats_[s]->isVisible()) showKickConfirm(s);
        });
    }
    hostIcon_ = makeFrameSprite("chuphong.png");
    hostIcon_->setVisible(false);
    mainLayer_->addChild(hostIcon_, 29);
}

void GameScene::buildMiddle() {
    matchClock_ = Node::create();
    mainLayer_->addChild(matchClock_);
    pileContainer_ = Node::create();
    // The piles are placed relative to this node. onTouchBegan() repeats the same point for the
    // stilt choice, so the two must be changed together.
    pileContainer_->setPosition(560, 350);
    mainLayer_->addChild(pileContainer_, 100);
    for (int p = 0; p < 5; ++p) {
        piles_[p] = Node::create();
        piles_[p]->setPosition(kPileOffsets[p]);
        piles_[p]->setName("pile" + std::to_string(p));
        piles_[p]->setVisible(false);
        pileContainer_->addChild(piles_[p], p);
    }

    stiltNode_ = Node::create();
    stiltNode_->setPosition(560, 350);
    stiltNode_->setVisible(false);
    mainLayer_->addChild(stiltNode_, 50);
    stiltButton_ = makeFrameButton("bg_napnoc.png", "");
    stiltButton_->setName("spcardnoc");
    stiltNode_->addChild(stiltButton_);
    // The stilt itself is a draw button while drawing is open.
    addTouchEventListener(stiltButton_, [this] {
        if (btnPick_->isVisible()) onPick();
    });
    stiltLabel_ = Label::createWithTTF("23", "fonts/arialbd.ttf", 30);
    stiltLabel_->setName("lbnoc");
    stiltNode_->addChild(stiltLabel_, 1);

    countdownLabel_ = Label::createWithTTF("", "fonts/arialbd.ttf", 50);
    countdownLabel_->setName("lbcountdown");
    countdownLabel_->setPosition(kReadyCountdownPlace);
    countdownLabel_->setVisible(false);
    mainLayer_->addChild(countdownLabel_, 205);  // over the shade of the match's end

    auto* ring = makeFrameSprite("time_line.png");
    turnTimer_ = ProgressTimer::create(ring);
    turnTimer_->setType(ProgressTimer::Type::RADIAL);
    turnTimer_->setReverseDirection(true);
    turnTimer_->setColor(Color3B::GREEN);
    turnTimer_->setName("timeline");
    turnTimer_->setVisible(false);
    // No position is set here because the ring moves to the seat that has the turn. At 21 it is
    // drawn just over the seats at 20.
    mainLayer_->addChild(turnTimer_, 21);
    // The seconds left, over the avatar whose turn it is.
    timerLabel_ = Label::createWithTTF("", "fonts/arialbd.ttf", 30);
    timerLabel_->setName("lbtimeleft");
    timerLabel_->enableOutline(Color4B(0, 0, 0, 255), 2);
    const Size ringSize = turnTimer_->getContentSize();
    timerLabel_->setPosition(ringSize.width / 2, ringSize.height / 2);
    // As a child of the ring, the number moves and hides with it and needs no handling of its own.
    turnTimer_->addChild(timerLabel_, 1);

    chooseLabel_ = Label::createWithTTF("", "fonts/arialbd.ttf", 35);
    chooseLabel_->setName("lbchoose");
    chooseLabel_->setPosition(560, 270);  // between the piles, clear of them
    chooseLabel_->setVisible(false);
    mainLayer_->addChild(chooseLabel_, 120);

    chooserMarker_ = makeFrameSprite("txt_choncai.png");
    chooserMarker_->setName("choosermarker");
    chooserMarker_->setScale(0.8f);  // the size of "Sẵn sàng", in the same place
    chooserMarker_->setVisible(false);
    mainLayer_->addChild(chooserMarker_, 30);

    // Table information: its number, stake and rules.
    tableInfo_ = makeFrameSprite("bg_table_info.png");
    tableInfo_->setName("tableinfo");
    tableInfo_->setPosition(255, 640);  // right of the back button
    mainLayer_->addChild(tableInfo_, 150);
    const Size info = tableInfo_->getContentSize();
    const char* names[] = {"lbname", "lbbet", "lbtype"};
    for (int i = 0; i < 3; ++i) {
        Label* l = Label::createWithTTF("", "fonts/arial.ttf", 18);
        l->setName(names[i]);
        l->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        l->setPosition(i == 1 ? 50 : 14, info.height - 22 - 32 * i);
        tableInfo_->addChild(l, 1);
    }
    Sprite* coin = makeFrameSprite("icon_silver.png");
    coin->setName("icmoney");
    coin->setScale(0.6f);
    coin->setPosition(30, info.height - 54);
    tableInfo_->addChild(coin, 1);
}

// Makes a button hidden and in mainLayer_, at an order above the stilt and the piles. Showing it
// later is what offers the action to the player; the callback is moved in and runs on a tap.
Button* GameScene::makeActionButton(const std::string& frame, const std::string& name, Vec2 position,
                                    Callback callback) {
    Button* b = makeFrameButton(frame, "");
    b->setName(name);
    b->setPosition(position);
    b->setVisible(false);
    mainLayer_->addChild(b, 140);
    addTouchEventListener(b, std::move(callback));
    return b;
}

// Several buttons share a place: ready and unready, five actions at first, and draw with the two
// declines at second. Buttons of one place must not be visible together, or the upper one hides
// the other and takes its taps. Taking, drawing and passing have three different places and can be
// offered at once.
void GameScene::buildButtons() {
    // One column right of the fan, below the right player's balance: the action on top, the
    // alternatives and declines under it.
    const Vec2 first(1030, 190);
    const Vec2 second(1030, 120);
    const Vec2 third(1030, 50);
    // Below the verdict, which stays up while the next match is got ready.
    btnReady_ = makeActionButton("btn_ready.png", "btnready", Vec2(560, 190), [this] { onReady(); });
    btnUnready_ = makeActionButton("btn_unready.png", "btnunready", Vec2(560, 190), [this] { onUnready(); });
    btnBash_ = makeActionButton("btn_danh.png", "btnbash", first, [this] { onBash(); });
    btnBashBack_ = makeActionButton("btn_danh.png", "btnbashback", first, [this] { onBashBack(); });
    btnHold_ = makeActionButton("btn_an.png", "btnhold", first, [this] { onHold(); });
    btnPick_ = makeActionButton("btn_boc.png", "btnpick", second, [this] { onPick(); });
    btnForward_ = makeActionButton("btn_duoi.png", "btnforward", third, [this] { onForward(); });
    btnPenet_ = makeActionButton("btn_chiu.png", "btnpenet", first, [this] { onPenet(); });
    btnDropPenet_ = makeActionButton("btn_bo_chiu.png", "btndroppenet", second, [this] { dropPenet(); });
    btnWin_ = makeActionButton("btn_u.png", "btnwin", first, [this] { onWin(); });
    btnDropWin_ = makeActionButton("btn_bou.png", "btndropwin", second, [this] { dropWin(); });
}

// ---- Hub binding ----------------------------------------------------------------------------------------------

void GameScene::registerEventListenner() {
    BaseScene::registerEventListenner();
    if (replay_) return;  // a replay listens to none of the table's events
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    // A slot holds a single function, so setting it replaces the former one. These lambdas keep a
    // bare pointer to the scene, so a slot added here also needs its nullptr in
    // unregisterEventListenner(), or the hub would call a scene that is gone.
    hub->onRoomDataResponse = [this](RoomData d) { onRoomDataResponse(d); };
    hub->onGamePlayingDataResponse = [this](PlayingTableData d) { onGamePlayingDataResponse(d); };
    hub->onGameSpectatorDataResponse = [this](std::vector<PlayerData> d) { onGameSpectatorDataResponse(d); };
    hub->onGameMyReconnectDataResponse = [this](GameReconnectData d) { onGameMyReconnectDataResponse(d); };
    hub->onGameUserReconnectDataResponse = [this](std::vector<UserReconnectData> d) {
        onGameUserReconnectDataResponse(d);
    };
    hub->onTableResponse = [this](GameTableData d) { onTableResponse(d); };
    hub->onUserExitRoom = [this](int32_t id) { onUserExitRoom(id); };
    hub->onUserReadyResponse = [this](int32_t id, bool ready) { onUserReadyResponse(id, ready); };
    // The slot and its handler have different names: the list of lobby tables arrives here.
    hub->onTableDataResponse = [this](LobbyListTable list) { onLobbyListTableResponse(list); };
    hub->onTableReconnectDataResponse = [this](TableReconnectData d) { onTableReconnectDataResponse(d); };
    hub->onUserDataResponse = [this](UserData d) { onUserDataResponse(d); };
    hub->onStartGameDataResponse = [this](StartGameData d) { onStartGameDataResponse(d); };
    hub->onChooseStilt = [this](uint8_t pile) { onChooseStilt(pile); };
    hub->onChooseHost = [this](uint8_t a, uint8_t flag, uint8_t b) { onChooseHost(a, flag, b); };
    hub->onUserBash = [this](BashData d) { onUserBash(d); };
    hub->onUserBashBack = [this](BashBackData d) { onUserBashBack(d); };
    hub->onUserHold = [this](HoldData d) { onUserHold(d); };
    hub->onUserPick = [this](PickData d) { onUserPick(d); };
    hub->onUserPenet = [this](PenetData d) { onUserPenet(d); };
    hub->onUserForward = [this](ForwardData d) { onUserForward(d); };
    hub->onPunishResponse = [this](int32_t id, std::string message) { onPunishResponse(id, message); };
    hub->onUserWin = [this](int32_t id, uint8_t flag) { onUserWin(id, flag); };
    hub->onEndMatch = [this](EndMatchData d) { onEndMatch(d); };
    hub->onEndMatchTie = [this](std::vector<uint8_t> cards) { onEndMatchTie(cards); };
    hub->onCrestResponse = [this](CrestResponseData d) { onCrestResponse(d); };
    hub->onEndMatchMoney = [this](EndMatchMoneyData d) { onEndMatchMoney(d); };
    hub->onPublicMessage = [this](int32_t id, std::string message) { onPublicMessage(id, message); };
    hub->onLobbyUserResponse = [this](std::vector<UserData> users) { onLobbyUserResponse(users); };
    hub->onRoomDataGaResponse = [this](bool hasGa, double amount) { onRoomDataGaResponse(hasGa, amount); };
    hub->onTourRoomMatch = [this](int32_t match) { onTourRoomMatch(match); };
    hub->onTourTimeWaitPlayer = [this](int32_t seconds) { onTourTimeWaitPlayer(seconds); };
}

// Empties the slots without asking who filled them. When one table follows another, the old one
// has to unregister before the new one registers, otherwise the new table would lose its events.
void GameScene::unregisterEventListenner() {
    BaseScene::unregisterEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onRoomDataResponse = nullptr;
    hub->onGamePlayingDataResponse = nullptr;
    hub->onGameSpectatorDataResponse = nullptr;
    hub->onGameMyReconnectDataResponse = nullptr;
    hub->onGameUserReconnectDataResponse = nullptr;
    hub->onTableResponse = nullptr;
    hub->onUserExitRoom = nullptr;
    hub->onUserReadyResponse = nullptr;
    hub->onTableDataResponse = nullptr;
    hub->onTableReconnectDataResponse = nullptr;
    hub->onUserDataResponse = nullptr;
    hub->onStartGameDataResponse = nullptr;
    hub->onChooseStilt = nullptr;
    hub->onChooseHost = nullptr;
    hub->onUserBash = nullptr;
    hub->onUserBashBack = nullptr;
    hub->onUserHold = nullptr;
    hub->onUserPick = nullptr;
    hub->onUserPenet = nullptr;
    hub->onUserForward = nullptr;
    hub->onPunishResponse = nullptr;
    hub->onUserWin = nullptr;
    hub->onEndMatch = nullptr;
    hub->onEndMatchTie = nullptr;
    hub->onCrestResponse = nullptr;
    hub->onEndMatchMoney = nullptr;
    hub->onPublicMessage = nullptr;
    hub->onLobbyUserResponse = nullptr;
    hub->onRoomDataGaResponse = nullptr;
    hub->onTourRoomMatch = nullptr;
    hub->onTourTimeWaitPlayer = nullptr;
}

// ---- Touches ------------------------------------------------------------------------------------------------------

bool GameScene::onTouchBegan(Touch* touch, Event* event) {
    // When the base class has used the touch, this scene answers false so as not to claim it as
    // well.
    if (BaseScene::onTouchBegan(touch, event)) return false;
    if ((coverLayer_ && coverLayer_->isVisible()) || !popups_.empty()) return false;
    // In a replay the table is drawn smaller, but the slider is tested in the screen's own
    // coordinates. Nothing below is reached, so a replay sends no request from here.
    if (replay_) return touchReplaySlider(rootLayer_->convertToNodeSpace(touch->getLocation()));
    // Tested before the dim layer, so the pot still takes taps while the verdict covers the table.
    if (touchGa(touch)) return true;
    if (dimLayer_->isVisible()) return false;
    const Vec2 at = mainLayer_->convertToNodeSpace(touch->getLocation());
    // An id of -1 means the player is not known yet; without the second test it could equal a
    // chooser id that is also -1.
    const bool chooser = startData_.chooserSfsId == mySfsId_ && mySfsId_ >= 0;

    // The chooser taps a pile: first the stilt, then the pile that decides the host.
    if (chooser && tableState_ == 5 && stiltPile_ < 0) {
        for (int p = 0; p < 5; ++p) {
            // A tap counts within 100 of a pile's centre. Piles 0 and 4 are only about 194 apart
            // (60 across, 185 up), so their circles overlap slightly, and there the lower index
            // wins.
            if (!piles_[p]->isVisible() || at.distance(Vec2(560, 350) + kPileOffsets[p]) >= 100) continue;
            // The state moves on before the request goes out, so a quick second tap cannot send
            // another stilt choice. The server counts piles from 1: pile 0 is sent as 1.
            tableState_ = 6;
            stiltPile_ = p;
            SFSRequest::getSingleton().RequestGameChooseStilt(p + 1);
            return true;
        }
    } else if (chooser && tableState_ == 6 && hostPile_ < 0) {
        // Here the tap is turned into the container's own space and compared with where the piles
        // now stand, so the test still holds if the container or a pile has moved.
        const Vec2 local = pileContainer_->convertToNodeSpace(touch->getLocation());
        for (int p = 0; p < 5; ++p) {
            // The pile taken as the stilt cannot decide the host too, so a tap on it falls through
            // to the seats.
            if (p == stiltPile_ || local.distance(piles_[p]->getPosition()) >= 100) continue;
            hostPile_ = p;
            // State 0 together with hostPile_ closes both branches above, so the choice is sent
            // once.
            tableState_ = 0;
            SFSRequest::getSingleton().RequestGameChooseHost(p + 1);
            missedOffers_ = 0;
            return true;
        }
    }

    // Seats come before the fan, so a tap within 60 of an avatar is not taken for a card. The
    // touch is claimed even when the place shows neither a named player nor an invitation.
    for (int s = 0; s < 4; ++s) {
        if (at.distance(kSeatPositions[s]) >= 60) continue;
        if (seats_[s]->isVisible() && !seats_[s]->getName().empty()) {
            SFSRequest::getSingleton().RequestUserInfo(seats_[s]->getName());
        } else if (inviteSprites_[s]->isVisible()) {
            // Set before the request, so it is already in place when onLobbyUserResponse() gets
            // the list.
            inviteListRequested_ = true;
            SFSRequest::getSingleton().RequestGameLobbyUser();
        }
        return true;
    }

    // The fan answers touches in play alone, state 7; during the deal and the choice of piles the
    // cards cannot be raised.
    if (tableState_ == 7) return touchHandAt(at);
    return false;
}

// ---- The link, the home key and the background ----------------------------------------------------------------------

bool GameScene::onConnectionLost(const std::string& reason) {
    if (BaseScene::onConnectionLost(reason)) return true;
    AudioEngine::stopAll();
    // A watcher, or a player still waiting in state 1 or 2, has no match to come back to, so the
    // return leads to the lobby.
    reconnectToLobby_ = isWatching() || tableState_ == 1 || tableState_ == 2;
    // The scene dropped the link itself to get fresh snapshots. The flag is cleared first so that
    // the next loss counts as a real one, event handling is switched on again, and the resync
    // reason replaces the one reported.
    if (resyncing_) {
        resyncing_ = false;
        if (SFSGEvent::getSingletonPtr()) SFSGEvent::getSingleton().DoWork(true);
        handleClientDisconnectionReason(constants::kReasonSync);
    } else {
        handleClientDisconnectionReason(reason);
    }
    return true;
}

void GameScene::onConnectionFailed() {
    BaseScene::onConnectionFailed();
    AudioEngine::stopAll();
}

void GameScene::onKeyHome() {
    // The mark and the time are read by onApplicationWillEnterForeground(): the mark tells that
    // the player left by the home key, the time how long ago.
    setSilentDisconnect(true);
    homeTime_ = Utils::getCurrentSystemTimeInSecs();
    // Coming back within five minutes resumes this match, even after a restart.
    if (tableState_ != 1 && tableState_ != 2 && !isWatching()) utils().saveResumePoint();
}

void GameScene::onApplicationDidEnterBackground() {
    // Either widget may be absent, hence the tests here and in the matching resume.
    if (signalIcon_) signalIcon_->pause();
    if (pingLabel_) pingLabel_->pause();
}

void GameScene::onApplicationWillEnterForeground() {
    if (signalIcon_) signalIcon_->resume();
    if (pingLabel_) pingLabel_->resume();
    // Without the home key's mark there is no valid homeTime_ to measure from, so nothing more is
    // done. The mark is cleared below so that one absence is handled once.
    if (!isSilentDisconnect()) return;
    setSilentDisconnect(false);
    const double away = Utils::getCurrentSystemTimeInSecs() - homeTime_;
    // Up to two minutes away, the table simply goes on with the events it receives.
    if (away <= 120) return;
    // The table moved on meanwhile: hold the events back, then rebuild from the snapshots.
    const float wait = static_cast<float>(std::min(away / 40, 20.0));
    // Asked for ten more than the wait, 20 in the example of 400 seconds, so the notice is still
    // up while the table resyncs.
    showWaiting(std::floor(wait + 10));
    if (SFSGEvent::getSingletonPtr()) SFSGEvent::getSingleton().DoWork(false);
    delayFunction(this, wait, [this] {
        // Undoes the false set before the delay, ahead of the resync. The singleton is looked up
        // again because it may have gone in the meantime.
        if (SFSGEvent::getSingletonPtr()) SFSGEvent::getSingleton().DoWork(true);
        disconnectToSync();
    });
}

// Plays the phrase with the given index, if sound is on. The index is simply the place in the
// list, so 0 plays soundaction/anchoso.mp3 and 4 plays soundaction/baovecheocanh.mp3. A name put
// in or taken out before the end would shift all later indices to other phrases.
void GameScene::playSoundAction(int index) {
    static const char* const kNames[] = {
        "anchoso", "angidanhnay", "angidanhnaychangmaymau", "anluon", "baovecheocanh", "batsach", "batvan",
        "batvanj", "bomdo", "bottom", "botomomleo", "cakheo", "caulai", "chayrothoi", "chichi", "chiuchiu",
        "chonggay", "chuachiroi", "cudida", "cuusach", "cuuvan", "cuuvanj", "danhcacaluon", "danhcailayaimau",
        "danhchingoichochidung", "dayroi", "dinotluon", "duoian", "duoidung", "duoiluon", "hetbatroi", "hetcuuroi",
        "hetlucroi", "hetnguroi", "hettamroi", "hetthatroi", "hetturoi", "lucsach", "lucvan", "lucvanj", "nguchua",
        "ngusach", "nguvan", "nguvangoichichi", "nguvanj", "nhairoi", "nhatdinhiu", "nhidao", "nhisach", "nhivan",
        "nhivanj", "nhoxa", "nhoxacaybat", "nhoxacaycuu", "nhoxacayluc", "nhoxacayngu", "nhoxacaythat",
        "nhoxacaytunhe", "nhoxacaynhi", "nhoxacaytam", "oihetnhiroi", "phatom", "phatom1", "quocdat", "rarongthoi",
        "tamsach", "tamvan", "tamvanj", "taydo", "thatsach", "thatvan", "thatvanj", "thatvong", "tubung", "tusach",
        "tuvan", "tuvanj", "tuxebo", "uluon", "unhanhnao", "uroi"};
    constexpr int kCount = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
    // The count follows the list's length, and an index outside it is dropped silently, before the
    // array is read.
    if (!utils().soundOn || index < 0 || index >= kCount) return;
    AudioEngine::play2d(std::string("soundaction/") + kNames[index] + ".mp3", false, 1.0f);
}
