// Draws the card table off-screen with the generated assets and sample records, one PNG per
// state of a match and per table popup, for looking at by hand:
//   table-pictures OUTPUT_DIR [WIDTHxHEIGHT]
// A window of another shape than 1120x700 shows how the table fits itself to it.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Singletons.h"
#include "net/EventHandler.h"
#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Layer.h"
#include "services/Utils.h"
#include "table/GameScene.h"
#include "tests/PictureStage.h"

using namespace velmora::engine;

namespace {

// Plays one scripted match on a real table scene and saves a screenshot at each stage. Server
// records are built by hand and passed straight to the scene's handlers, with taps in between
// where a player would act, and rendered time lets animations settle before a picture is taken.
// The steps form one chain: turn, hand and pile left over from one stage are the start of the
// next, so moving or dropping a step changes the later pictures. This player is kMe at seat 0, and
// the others have the ids that follow.
constexpr int32_t kMe = 7;
const char* const kNames[4] = {"Nguyễn Phương Thảo", "Trần Hoàng Long Vũ", "Lê Thị Ngọc Hạnh", "Phạm Minh Khôi Nguyên"};

// Ids run with the seat: seat 0 gets user id 42, the same as the logged-in user set in main, and
// sfs id 7; seat 3 gets 45 and 10.
PlayerData player(int seat, bool ready = false) {
    PlayerData p;
    p.userId = 42 + seat;
    p.sfsId = kMe + seat;
    p.seat = static_cast<uint8_t>(seat);
    p.userName = "player0" + std::to_string(seat + 1);
    p.displayName = kNames[seat];
    p.money = 1250000 + 31000 * seat;
    p.ready = ready;
    return p;
}

CardHandData dealtHand() {
    CardHandData h;
    h.chan = {4, 9, 13};
    h.ca = {3, 1, 3, 6, 2, 3};
    h.baDau = {2};
    h.que = {1, 11, 15, 17, 24, 25};  // nineteen cards
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    int width = 1120;
    int height = 700;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "table-pictures: the window size is WIDTHxHEIGHT, not %s\n", argv[2]);
        return 2;
    }
    std::filesystem::create_directories(out);
    auto platform = velmora::testing::openPictureStage(
        "table-pictures", VELMORA_ASSET_DIR, {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist"}, width,
        height);
    if (!platform) return 1;
    Director* director = Director::getInstance();

    Singletons::create();
    Utils& u = Utils::getSingleton();
    UserData me;
    me.userId = 42;
    me.userName = "player01";
    me.displayName = kNames[0];
    u.setUserDataMe(me);
    u.setCurrentZoneName("NhaTranh");
    u.setCurrentRoom(3, "g1b4");
    u.dynamicConfig.kich = true;
    GameScene* table = BaseScene::createScene<GameScene>();
    director->runWithScene(table);
    platform->renderFor(0.2);

    int status = 0;
    int count = 0;
    const std::string suffix = width == 1120 && height == 700 ? "" : "-" + std::to_string(width) + "x" + std::to_string(height);
    auto shot = [&](const std::string& name, double settle = 0.5) {
        platform->renderFor(settle);
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++count);
        const std::string path = (out / (number + name + suffix + ".png")).string();
        if (!platform->saveScreenshot(path)) status = 1;
        std::printf("%s\n", path.c_str());
    };
    auto tapTable = [&](Vec2 at) {
        director->getEventDispatcher()->tap(table->getMainLayer()->convertToWorldSpace(at));
        platform->renderFor(0.05);
    };
    auto raise = [&](int index) {
        const auto& fan = table->getHandFan();
        if (index < 0 || index >= static_cast<int>(fan.size())) return;
        const float r = fan[index]->getRotation() * 3.14159265f / 180;
        tapTable(GameScene::kSeatPositions[0] + Vec2(std::sin(r), std::cos(r)) * 150);
    };

    // Waiting: four long names, ready marks, the owner's kick buttons, the start countdown.
    RoomData room;
    room.countdown = 15;
    room.turnSeconds = 15;
    room.players = {player(0), player(1, true), player(2, true), player(3, true)};
    table->onRoomDataResponse(room);
    GameTableData settings;
    settings.bet = 500;
    settings.turnSeconds = 20;
    settings.rule411 = true;
    table->onTableResponse(settings);
    table->onRoomDataGaResponse(true, 24000);
    shot("waiting");

    // The deal, then the chooser (this player) picks the stilt and the host pile.
    StartGameData start;
    start.firstCard = 13;
    start.chooserSfsId = kMe;
    start.firstTurnSfsId = kMe;
    start.hand = dealtHand();
    start.hand.que.push_back(26);
    table->onStartGameDataResponse(start);
    shot("deal", 3.5);
    shot("stilt-choice", 5.0);
    tapTable(Vec2(560, 350) + GameScene::kPileOffsets[1]);
    table->onChooseStilt(2);
    shot("host-choice");
    tapTable(Vec2(560, 350) + GameScene::kPileOffsets[3]);
    table->onChooseHost(2, 1, 0);
    platform->renderFor(6.5);
    raise(5);
    shot("own-turn-discard");
    // The same turn from the keyboard: the arrows on another card, raised, a button focused.
    {
        EventDispatcher* keys = director->getEventDispatcher();
        keys->key(KeyCode::LEFT);
        keys->key(KeyCode::LEFT);
        keys->key(KeyCode::UP);
        keys->key(KeyCode::TAB);
        shot("own-turn-keyboard");
        raise(5);
    }

    // The own discard, the others' turns, then the card on the left is this player's to take.
    BashData bash;
    bash.sfsId = kMe;
    bash.card = static_cast<uint8_t>(std::stoi(table->getHandFan()[5]->getName()) % 1000);
    bash.nextSfsId = kMe + 1;
    bash.hand = dealtHand();
    table->onUserBash(bash);
    platform->renderFor(0.6);
    for (int32_t by : {kMe + 1, kMe + 2, kMe + 3}) {
        BashData other;
        other.sfsId = by;
        other.card = static_cast<uint8_t>(by == kMe + 3 ? 17 : 5 + by);
        other.nextSfsId = by == kMe + 3 ? kMe : by + 1;
        table->onUserBash(other);
        platform->renderFor(0.5);
    }
    int pair = -1;
    for (std::size_t i = 0; i < table->getHandFan().size(); ++i)
        if (table->getHandFan()[i]->getName() == "17") pair = static_cast<int>(i);
    raise(pair);
    shot("take-or-draw");

    HoldData hold;
    hold.sfsId = kMe;
    hold.handCard = 17;
    hold.tableCard = 17;
    hold.nextSfsId = kMe;
    hold.hand = dealtHand();
    hold.hand.que = {1, 11, 15, 24, 25};
    table->onUserHold(hold);
    platform->renderFor(1.2);
    raise(18);
    shot("take");

    BashData mine = bash;
    mine.card = 25;
    mine.nextSfsId = kMe + 1;
    mine.hand = hold.hand;
    mine.hand.que = {1, 11, 15, 24};
    table->onUserBash(mine);
    platform->renderFor(0.5);
    for (int32_t by : {kMe + 1, kMe + 2, kMe + 3}) {
        PickData pick;
        pick.sfsId = by;
        pick.card = static_cast<uint8_t>(256 - (1 + by));
        pick.nextSfsId = by == kMe + 3 ? kMe : by + 1;
        pick.stiltLeft = static_cast<uint8_t>(20 - by + kMe);
        table->onUserPick(pick);
        platform->renderFor(0.4);
        if (by == kMe + 3) break;
        ForwardData pass;
        pass.sfsId = by;
        pass.nextSfsId = by + 1;
        table->onUserForward(pass);
    }
    PickData myPick;
    myPick.sfsId = kMe;
    myPick.card = 256 - 21;
    myPick.nextSfsId = kMe;
    myPick.stiltLeft = 16;
    ForwardData passLeft;
    passLeft.sfsId = kMe + 3;
    passLeft.nextSfsId = kMe;
    table->onUserForward(passLeft);
    table->onUserPick(myPick);
    shot("take-or-pass", 1.0);

    // A chíu on the left's discard: the offer, then the own chíu with three cards and its answer.
    ForwardData myPass;
    myPass.sfsId = kMe;
    myPass.nextSfsId = kMe + 1;
    table->onUserForward(myPass);
    CardHandData three = mine.hand;
    three.que = {1, 11, 15};
    three.thienKhai = {};
    three.chan = {4, 9, 13};
    CardHandData chiu = three;
    chiu.que = {1, 11, 15, 20, 20, 20};
    GameReconnectData fan;
    fan.stiltChosen = 1;
    fan.hand = chiu;
    table->syncHandCard(chiu);
    BashData offer;
    offer.sfsId = kMe + 3;
    offer.card = 20;
    offer.nextSfsId = kMe;
    offer.canPenet = true;
    table->onUserBash(offer);
    shot("chiu-offer");
    table->onPenet();
    PenetData penet;
    penet.sfsId = kMe;
    penet.card = 20;
    penet.hand = three;
    table->onUserPenet(penet);
    platform->renderFor(0.8);
    raise(0);
    shot("chiu-answer");

    // A draw that would complete the hand at a 4-11 table: the win offer.
    BashBackData back;
    back.sfsId = kMe;
    back.card = 1;
    back.targetSfsId = kMe + 3;
    back.nextSfsId = kMe + 3;
    back.hand = three;
    back.hand.que = {11, 15};
    table->onUserBashBack(back);
    PickData winning;
    winning.sfsId = kMe + 3;
    winning.card = 256 - 22;
    winning.nextSfsId = kMe + 3;
    winning.canWin = true;
    winning.stiltLeft = 15;
    table->onUserPick(winning);
    shot("win-offer");

    // A full table of four: long rows of discards and taken groups, a 20-card fan.
    PlayingTableData full;
    full.turnSfsId = kMe;
    full.tableByte = 9;
    full.players = {player(0), player(1), player(2), player(3)};
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 8; ++k) full.players[s].playedCards.push_back(static_cast<int8_t>((k % 2 ? -1 : 1) * (3 + (3 * k + s) % 23)));
        for (int g = 0; g < 5; ++g) {
            const int8_t c = static_cast<int8_t>(1 + 5 * g + s);
            full.players[s].takenGroups.push_back(g == 4 ? std::vector<int8_t>{c, c, c, c} : std::vector<int8_t>{c, c});
        }
    }
    full.players[0].takenGroups.resize(2);
    table->onGamePlayingDataResponse(full);
    GameReconnectData back20;
    back20.stiltChosen = 1;
    back20.hand = dealtHand();
    back20.hand.chan = {4, 9};  // twenty cards: the most a hand holds
    table->onGameMyReconnectDataResponse(back20);
    shot("full-table", 1.0);

    // The most crowded match: every row at its longest, a slow table's three-digit count, the menu open.
    PlayingTableData crowded = full;
    for (int s = 0; s < 4; ++s) {
        auto& p = crowded.players[s];
        p.playedCards.clear();
        p.takenGroups.clear();
        for (int k = 0; k < 12; ++k) p.playedCards.push_back(static_cast<int8_t>((k % 2 ? -1 : 1) * (1 + (3 * k + s) % 25)));
        for (int g = 0; g < 8; ++g) {
            const auto c = static_cast<int8_t>(1 + (3 * g + s) % 25);
            p.takenGroups.push_back(g == 7 ? std::vector<int8_t>{c, c, c, c} : std::vector<int8_t>{c, c});
        }
    }
    crowded.turnSfsId = kMe + 1;
    table->onGamePlayingDataResponse(crowded);
    table->onGameMyReconnectDataResponse(back20);
    platform->renderFor(0.6);
    table->runTimeWaiting(kMe + 1, 120);
    table->showMenuButtons();
    shot("most-crowded", 1.0);
    table->hideMenuButtons();
    table->onGamePlayingDataResponse(full);
    table->onGameMyReconnectDataResponse(back20);
    platform->renderFor(0.6);

    // A tournament opens its registration during the match: the compact prompt, clear of the seats.
    table->onErrorResponse(34, "Giải đấu \"Lôi Đài Chiến\" đang mở đăng ký, phí 1.000 Quan. Đăng ký ngay?");
    shot("tour-prompt", 1.0);
    for (Node* child : table->getRootLayer()->getChildren())
        if (child->isVisible() && child->getChildByName("lbcontent")) child->setVisible(false);

    // The end: the own win, the crest panel, the verdict, the settlement.
    table->onUserWin(kMe, 0);
    EndMatchData end;
    end.winnerSfsId = kMe;
    // The server sends the winner's twenty cards as ten pairs.
    end.winnerHand.chan = {4, 4, 9, 9, 13, 13, 16, 16, 19, 19, 21, 21, 2, 5, 8, 11, 6, 6, 7, 7};
    end.winnerHand.que = {3, 14, 18, 25, 22, 23, 6, 7};
    table->onEndMatch(end);
    table->onCrestButton(11);
    table->onCrestButton(11);
    table->onCrestButton(3);
    shot("crest-panel");
    table->declareCrests();
    CrestResponseData verdict;
    verdict.winnerSfsId = kMe;
    verdict.declared = {12, 3};
    verdict.points = 9;
    verdict.ga = 1;
    verdict.note = "Ù chì, thêm 1 điểm";
    table->onCrestResponse(verdict);
    shot("verdict");
    EndMatchMoneyData money;
    money.sfsIds = {kMe, kMe + 1, kMe + 2, kMe + 3};
    money.amounts = {45000, -15000, -15000, -15000};
    table->onEndMatchMoney(money);
    room.countdown = 15;
    table->onRoomDataResponse(room);
    shot("settlement", 1.0);

    // The table's popups.
    table->showMenuButtons();
    shot("menu");
    table->showSettings();
    shot("settings");
    table->hidePopup(table->getSettingsPopup(), false);
    table->showChat();
    shot("chat");
    table->hidePopup(table->getChatPopup(), false);
    table->onPublicMessage(kMe + 2, "Chào cả bàn!");
    shot("chat-message");
    UserData bot;
    bot.userName = "botbaba";
    bot.displayName = "Bác Ba";
    bot.silver = 500000;
    table->onUserDataResponse(bot);
    shot("seat-info");

    // Coming back to a match: a seat whose player has gone, the chooser back at the host piles,
    // the winner back at the crest panel.
    while (!table->getPopupStack().empty()) table->hidePopup(table->getPopupStack().back(), false);
    PlayingTableData again;
    again.turnSfsId = kMe;
    again.tableByte = 23;
    again.players = {player(0), player(1), player(2), player(3)};
    table->onGamePlayingDataResponse(again);
    StartGameData deal;
    deal.firstCard = 6;
    deal.chooserSfsId = kMe;
    deal.firstTurnSfsId = kMe + 2;
    deal.hand = dealtHand();
    table->onStartGameDataResponse(deal);
    GameReconnectData piles;
    piles.hand = dealtHand();
    table->onGameMyReconnectDataResponse(piles);
    table->onChooseStilt(4);
    table->onUserExitRoom(kMe + 1);
    shot("comeback-host-piles-and-away-seat");
    table->onGamePlayingDataResponse(again);
    table->onGameMyReconnectDataResponse(back20);
    end.secondsLeft = 31;
    table->onEndMatch(end);
    shot("comeback-crest-panel");

    // The right seat chooses the stilt on a slow table: "Chọn cái" beside it, the count on its face.
    table->onRoomDataResponse(room);
    StartGameData theirs = deal;
    theirs.chooserSfsId = kMe + 1;
    table->onStartGameDataResponse(theirs);
    platform->renderFor(9.0);
    table->runTimeWaiting(kMe + 1, 120);
    shot("other-chooses", 0.5);

    // Inviting into an empty seat: the lobby's players, then a lobby with nobody in it.
    RoomData two = room;
    two.players = {player(0), player(2, true)};
    table->onRoomDataResponse(two);
    platform->renderFor(0.3);
    auto invitees = [&](int n) {
        std::vector<UserData> list;
        const char* names[] = {"Bác Ba", "Cô Tư", "Phương Thảo 1992", "Hùng Chắn Vương"};
        for (int i = 0; i < n; ++i) {
            UserData u;
            u.userName = "lobby" + std::to_string(i);
            u.displayName = names[i % 4];
            u.silver = 250000 + 12500 * i;
            u.sfsId = 40 + i;
            list.push_back(u);
        }
        return list;
    };
    tapTable(GameScene::kSeatPositions[1]);
    table->onLobbyUserResponse(invitees(4));
    shot("invite");
    table->hidePopup(table->getInvitePopup(), false);
    tapTable(GameScene::kSeatPositions[1]);
    table->onLobbyUserResponse({});
    shot("invite-empty");
    table->hidePopup(table->getInvitePopup(), false);

    resetEngine();
    Singletons::destroy();
    return status;
}
