// Coming back to a match: the turn a snapshot hands to this player, a seat tap showing that
// player, and a reset that leaves nothing of the match behind.

#include "platform/engine/Label.h"
#include "services/Avatars.h"
#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

class ComebackTest : public TableFixture {
protected:
    using Names = std::vector<std::string>;

    // The match as a returning player is given it: the table, then the own hand.
    void backAtTable(const CardHandData& hand, int32_t turn, const PlayerData& me, uint8_t stiltLeft = 12,
                     uint8_t stiltChosen = 1) {
        PlayingTableData snapshot;
        snapshot.turnSfsId = turn;
        snapshot.tableByte = stiltLeft;
        snapshot.players = {me, seated(43, 8, 1, "p1"), seated(44, 9, 2, "p2"), seated(45, 10, 3, "p3")};
        snapshot.players[3].playedCards = {21};
        hub->onGamePlayingDataResponse(snapshot);
        GameReconnectData mine;
        mine.stiltChosen = stiltChosen;
        mine.hand = hand;
        hub->onGameMyReconnectDataResponse(mine);
    }
    void raiseAndTap(const std::string& button) {
        touchFan(GameScene::fanAngle(static_cast<int>(game->getHandFan().size()), 0));
        tapNamed(button);
    }
};

}  // namespace

TEST_F(ComebackTest, SnapshotOnTheOwnTurnOffersWhatIsOpenAndTheButtonSends) {
    struct Case {
        const char* what;
        int single;                      // cards in the hand, all singles
        std::vector<int8_t> takenGroup;  // one taken group, or none
        std::vector<int8_t> ownRow;      // the own discard row
        int32_t turn;
        Names shown;
        const char* press;
        const char* sends;
    };
    const std::vector<Case> cases = {
        {"twenty cards: discard", 20, {}, {}, kMySfs, {"btnbash"}, "btnbash", "132"},
        {"a take brought twenty", 18, {5, 5}, {3}, kMySfs, {"btnbash"}, "btnbash", "132"},
        {"after a chíu: discard back", 16, {6, 6, 6, 6}, {}, kMySfs, {"btnbashback"}, "btnbashback", "17"},
        {"another's card on the table: take or draw", 19, {}, {3}, kMySfs, {"btnhold", "btnpick"}, "btnpick", "9"},
        {"an own draw may be this turn's: take, draw or pass", 19, {}, {-3}, kMySfs,
         {"btnhold", "btnpick", "btnforward"}, "btnforward", "5"},
        {"take with a raised card", 19, {}, {3}, kMySfs, {"btnhold", "btnpick"}, "btnhold", "11"},
        {"another's turn: nothing", 19, {}, {3}, 9, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fourAtTable();
        sent.clear();
        PlayerData me = seated(kMe, kMySfs, 0, "me");
        if (!c.takenGroup.empty()) me.takenGroups = {c.takenGroup};
        me.playedCards = c.ownRow;
        backAtTable(singles(c.single), c.turn, me);
        EXPECT_EQ(shownButtons(), c.shown);
        if (!c.press) continue;
        raiseAndTap(c.press);
        EXPECT_EQ(sentCount(c.sends), 1u);
    }
}

TEST_F(ComebackTest, TheDrawOrPassTheServerRefusesIsNotOfferedAgain) {
    fourAtTable();
    PlayerData me = seated(kMe, kMySfs, 0, "me");
    me.playedCards = {-3};  // drawn a round ago and passed: the card on the table is the left seat's
    backAtTable(singles(19), kMySfs, me);
    tapNamed("btnforward");
    ASSERT_EQ(sentCount("5"), 1u);
    // The server refuses the pass and sends the table as it is.
    backAtTable(singles(19), kMySfs, me);
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));
    tapNamed("btnpick");
    EXPECT_EQ(sentCount("9"), 1u);

    // A later turn starts afresh: a draw of the stilt changed the table.
    backAtTable(singles(19), kMySfs, me, 11);
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick", "btnforward"}));
}

// Back while the stilt is still to be chosen, under a new id: the snapshot's turn says who
// chooses, so a returning chooser is asked again and its tap goes out; the others only wait.
TEST_F(ComebackTest, BackDuringTheStiltChoiceTheChooserIsAskedAgain) {
    for (const bool mine : {true, false}) {
        SCOPED_TRACE(mine ? "the own choice" : "another's choice");
        fourAtTable();
        sent.clear();
        backAtTable(singles(19), mine ? kMySfs : 9, seated(kMe, kMySfs, 0, "me"), 23, 0);
        EXPECT_EQ(game->getTableState(), 5);
        EXPECT_EQ(find(game, "lbchoose")->isVisible(), mine);
        touchAt(Vec2(560, 350) + GameScene::kPileOffsets[2]);
        EXPECT_EQ(sentCount("70"), mine ? 1u : 0u);
    }
}

// The server says which moves it takes now; the table offers exactly those, even where the table
// alone would suggest more (an own drawn card left from an earlier round looks like this turn's).
TEST_F(ComebackTest, TheMovesTheServerNamesAreTheOnesOffered) {
    struct Case {
        const char* what;
        int moves;
        Names shown;
    };
    const std::vector<Case> cases = {
        {"take or pass", kMoveTake | kMovePass, {"btnhold", "btnforward"}},
        {"take or draw", kMoveTake | kMoveDraw, {"btnhold", "btnpick"}},
        {"nothing pairs: draw only", kMoveDraw, {"btnpick"}},
        {"discard back", kMoveAnswer, {"btnbashback"}},
        {"not the own turn", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fourAtTable();
        PlayerData me = seated(kMe, kMySfs, 0, "me");
        me.playedCards = {-3};
        PlayingTableData snapshot;
        snapshot.turnSfsId = kMySfs;
        snapshot.tableByte = 12;
        snapshot.players = {me, seated(43, 8, 1, "p1"), seated(44, 9, 2, "p2"), seated(45, 10, 3, "p3")};
        hub->onGamePlayingDataResponse(snapshot);
        GameReconnectData mine;
        mine.stiltChosen = 1;
        mine.hand = singles(19);
        mine.moves = static_cast<int16_t>(c.moves);
        hub->onGameMyReconnectDataResponse(mine);
        EXPECT_EQ(shownButtons(), c.shown);
    }
}

// Back during the declaration: the snapshot puts the match on the table, then the win arrives with
// the seconds the server still waits. The winner gets the crest panel and can declare; the others
// wait for the verdict. No turn button is left under the dim layer.
TEST_F(ComebackTest, BackDuringTheDeclarationTheWinnerDeclaresAndTheOthersWait) {
    for (const bool winner : {true, false}) {
        SCOPED_TRACE(winner ? "the winner" : "another player");
        fourAtTable();
        sent.clear();
        backAtTable(singles(19), winner ? kMySfs : 9, seated(kMe, kMySfs, 0, "me"));
        EndMatchData end;
        end.winnerSfsId = winner ? kMySfs : 9;
        for (uint8_t c = 0; c < 20; ++c) end.winnerHand.chan.push_back(c);
        end.secondsLeft = 30;
        hub->onEndMatch(end);
        EXPECT_EQ(game->getTableState(), 8);
        EXPECT_EQ(shownButtons(), Names{});
        EXPECT_EQ(find(game, "crestpanel")->isVisible(), winner);
        EXPECT_TRUE(find(game, "dimlayer")->isVisible());
        // The count keeps the table's margin before the server's own time-out.
        EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbcountdown"))->getString(), "25");
        if (!winner) continue;
        tapNamed("crest0");
        tapNamed("btnxuong");
        EXPECT_EQ(sentCount("23"), 1u) << "the declaration goes out";
    }
}

// The server picks the stilt when the chooser's time runs out; the host pile is still the
// chooser's to tap, with a fresh choosing time, and the tap goes out.
TEST_F(ComebackTest, AStiltPickedByTheServerLeavesTheHostPileToTheChooser) {
    fourAtTable();
    StartGameData start;
    start.chooserSfsId = kMySfs;
    start.firstTurnSfsId = 9;
    start.firstCard = 6;
    start.hand = singles(19);
    hub->onStartGameDataResponse(start);
    advance(8.1);  // the deal and its gathering into piles
    ASSERT_EQ(game->getTableState(), 5);
    advance(15.5);  // the chooser's time runs out without a tap
    hub->onChooseStilt(3);
    EXPECT_EQ(game->getTableState(), 6);
    EXPECT_TRUE(find(game, "lbchoose")->isVisible());
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbtimeleft"))->getString(), "15");
    sent.clear();
    touchAt(Vec2(560, 350) + GameScene::kPileOffsets[0]);
    EXPECT_EQ(sentCount("72"), 1u);
}

// A player of the match who leaves greys the seat; back under a new id, the seat is whole again.
TEST_F(ComebackTest, ASeatWhosePlayerLeftTheMatchGreysUntilItsPlayerIsBack) {
    playing(singles(19));
    UserNode* right = game->getSeat(1);
    hub->onUserExitRoom(8);
    EXPECT_TRUE(right->isAway());
    EXPECT_TRUE(right->isVisible());
    UserReconnectData back;
    back.sfsId = 18;
    back.userName = "p1";
    hub->onGameUserReconnectDataResponse({back});
    EXPECT_FALSE(right->isAway());
    // An id the table does not know leaves the own seat alone.
    hub->onUserExitRoom(99);
    EXPECT_FALSE(game->getSeat(0)->isAway());
}

TEST_F(ComebackTest, ASeatTapOpensThePlayerInformationWithTheAnswer) {
    fourAtTable();
    touchAt(GameScene::kSeatPositions[1]);
    auto info = lastSent("92");
    ASSERT_TRUE(info);
    UserData bot;
    bot.userName = "p1";
    bot.displayName = "Bác Ba";
    bot.silver = 25000;
    bot.wins = 3;
    hub->onUserDataResponse(bot);
    Node* popup = game->getUserInfoPanel();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(dynamic_cast<Label*>(find(popup, "lbuname1"))->getString(), "Bác Ba");
    EXPECT_FALSE(find(popup, "btnhistory")->isVisible()) << "another player's history is not theirs to open";

    // The same popup again for the next seat, not a second one.
    game->hidePopup(popup, false);
    touchAt(GameScene::kSeatPositions[2]);
    bot.displayName = "Cô Tư";
    hub->onUserDataResponse(bot);
    EXPECT_EQ(game->getUserInfoPanel(), popup);
    EXPECT_EQ(dynamic_cast<Label*>(find(popup, "lbuname1"))->getString(), "Cô Tư");
}

TEST_F(ComebackTest, ABotsNamedPortraitIsTheOneOnItsSeatAndInItsInformation) {
    auto* pixel = Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1);
    for (int n = 1; n <= kAvatarCount; ++n)
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(pixel, Rect(0, 0, 80, 80)),
                                                        "avatar_" + std::to_string(n) + ".png");
    RoomData r;
    r.players = {seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1")};
    r.players[1].extraByte = 5;  // the server names bots' portraits
    hub->onRoomDataResponse(r);
    SpriteFrame* fifth = SpriteFrameCache::getInstance()->getSpriteFrameByName("avatar_5.png");
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(game->getSeat(2)->getAvatar()->getSpriteFrame(), fifth) << "two players face each other";
    EXPECT_NE(game->getSeat(0)->getAvatar()->getSpriteFrame(), fifth) << "a person keeps the one picked by id";

    touchAt(GameScene::kSeatPositions[2]);
    ASSERT_TRUE(lastSent("92"));
    UserData bot;
    bot.userId = 43;
    bot.userName = "p1";
    hub->onUserDataResponse(bot);
    auto* portrait = dynamic_cast<Sprite*>(find(game->getUserInfoPanel(), "spavatar"));
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->getSpriteFrame(), fifth) << "the popup shows the seat's portrait, not another";
}

TEST_F(ComebackTest, AResetRightAfterTheOwnDiscardLeavesNoCardOnTheTable) {
    playing(singles(19));
    CardHandData twenty = singles(20);
    GameReconnectData mine;
    mine.stiltChosen = 1;
    mine.hand = twenty;
    hub->onGameMyReconnectDataResponse(mine);
    BashData d;
    d.sfsId = kMySfs;
    d.card = 19;
    d.nextSfsId = 8;
    d.hand = singles(19);
    hub->onUserBash(d);
    advance(0.4);
    game->reset();
    advance(2);  // past the fan's one-second check
    EXPECT_TRUE(game->getHandFan().empty());
    int shownCards = 0;
    for (Sprite* s : game->getCardPool()) shownCards += s->isVisible() ? 1 : 0;
    EXPECT_EQ(shownCards, 0) << "no ghost hand or card between matches";
}
