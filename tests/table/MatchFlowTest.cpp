// The match on this player's client: the deal, the choice of the stilt and the host, the first
// discard, the guards of the buttons, sounds and the return from the background.

#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

// Plays the server's side by calling the hub's handlers directly and moves time with advance(), so
// each step of the deal can be checked at an exact moment. The helpers build a deal and count the
// card backs on the table.
class MatchFlowTest : public TableFixture {
protected:
    // The chooser and the first player are given as session ids, not seats. A hand of 20 goes with
    // opening the match and 19 with waiting for someone else's discard.
    StartGameData start(int32_t chooser, int32_t first, int cards) {
        StartGameData s;
        s.firstCard = 7;  // rank 3: the host sits two seats after the chooser
        s.chooserSfsId = chooser;
        s.firstTurnSfsId = first;
        s.hand = singles(cards);
        return s;
    }
    // Counts children whether or not their pile is visible, so the total stays at 60 after the
    // stilt's pile has been hidden.
    int backsInPiles() const {
        int n = 0;
        for (int p = 0; p < 5; ++p) n += static_cast<int>(game->getPile(p)->getChildrenCount());
        return n;
    }
};

}  // namespace

// Follows one match start with this player in both roles, chooser and first to discard: state 4
// while dealing, 5 for the stilt, 6 for the host, 0 until the server answers, then 7 for play.
TEST_F(MatchFlowTest, DealThenChooserPicksStiltAndHostThenTheFanOpens) {
    fourAtTable();
    hub->onStartGameDataResponse(start(kMySfs, kMySfs, 20));
    EXPECT_EQ(game->getTableState(), 4);
    EXPECT_FALSE(shown("btnready"));
    advance(8.1);
    EXPECT_EQ(game->getTableState(), 5);
    EXPECT_EQ(backsInPiles(), 60);
    EXPECT_TRUE(shown("lbchoose"));
    EXPECT_TRUE(game->getTurnTimer()->isVisible());

    // The chooser taps a pile for the stilt, then another for the host.
    touchAt(Vec2(560, 350) + GameScene::kPileOffsets[2]);
    // The state moves on with the tap itself, before the server has confirmed the stilt.
    EXPECT_EQ(game->getTableState(), 6);
    auto stilt = lastSent("70");
    ASSERT_TRUE(stilt);
    // The server counts piles from 1, the screen from 0: its 3 is the pile at index 2 that was
    // tapped.
    hub->onChooseStilt(3);
    EXPECT_FALSE(game->getPile(2)->isVisible());
    ASSERT_TRUE(find(game, "hostCard"));
    touchAt(Vec2(560, 350) + GameScene::kPileOffsets[2]);  // the stilt itself: not a host pile
    EXPECT_EQ(game->getTableState(), 6);
    touchAt(Vec2(560, 350) + GameScene::kPileOffsets[0]);
    EXPECT_EQ(game->getTableState(), 0);
    ASSERT_TRUE(lastSent("72"));

    hub->onChooseHost(3, 1, 0);
    // The chooser is in seat 0 and the first card moves the host two seats on, 0 + 2 = 2.
    EXPECT_EQ(game->getHostSeat(), 2);
    EXPECT_FALSE(game->getTurnTimer()->isVisible());
    advance(1.05);
    EXPECT_EQ(game->getTableState(), 7);
    advance(3.1);
    EXPECT_EQ(game->getHandFan().size(), 20u);
    EXPECT_TRUE(game->getStiltNode()->isVisible());
    // The fan is open 4.15 s after the host's choice, but the discard button needs the further 2 s
    // below.
    EXPECT_FALSE(shown("btnbash"));
    advance(2);
    EXPECT_TRUE(shown("btnbash")) << "the first player opens with a discard";
    EXPECT_TRUE(game->getTurnTimer()->isVisible());
    // The timer's tag holds the seat whose turn it is, here the own seat 0.
    EXPECT_EQ(game->getTurnTimer()->getTag(), 0);
}

// The choice may come from another player whose client is ahead of this one. The rest of the deal
// is then completed in one go, not cut short: all 60 backs are present at once.
TEST_F(MatchFlowTest, StiltChosenDuringTheDealFinishesItAtOnce) {
    fourAtTable();
    hub->onStartGameDataResponse(start(8, 8, 19));
    advance(2);
    ASSERT_EQ(game->getTableState(), 4);
    hub->onChooseStilt(1);
    EXPECT_EQ(game->getTableState(), 5);
    EXPECT_EQ(backsInPiles(), 60);
    EXPECT_FALSE(game->getPile(0)->isVisible());
    EXPECT_EQ(game->getStiltPile(), 0);
    advance(10);  // the deal's own steps were cancelled with it
    EXPECT_EQ(game->getTableState(), 5);
    hub->onChooseHost(1, 1, 0);
    // The first player's discard button is up 1.05 + 3.1 + 2 = 6.15 s after the host's choice, so
    // 6.2 s is long enough to prove that it stays hidden here.
    advance(6.2);
    EXPECT_EQ(game->getTableState(), 7);
    EXPECT_EQ(game->getHandFan().size(), 19u);
    EXPECT_FALSE(shown("btnbash")) << "19 cards and not first: no opening discard";
}

TEST_F(MatchFlowTest, TwoPlayersHostSeatAlwaysFacesOrIsTheChooser) {
    RoomData r;
    r.players = {seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1")};
    hub->onRoomDataResponse(r);
    struct Case {
        int32_t chooser;
        uint8_t firstCard;
        int hostSeat;
    };
    // The opponent at the top counts as seat 1; a result of 1 or 3 is the top seat, 2.
    const Case cases[] = {{kMySfs, 0, 0}, {kMySfs, 3, 2}, {8, 0, 2}, {8, 3, 0}};
    for (const auto& c : cases) {
        // Room data clears the match of the previous case, so each one starts from a fresh table.
        hub->onRoomDataResponse(r);
        StartGameData s = start(c.chooser, c.chooser, 19);
        s.firstCard = c.firstCard;
        hub->onStartGameDataResponse(s);
        hub->onChooseStilt(1);
        hub->onChooseHost(1, 1, 0);
        // No time is advanced: the host's seat is known as soon as onChooseHost returns, ahead of
        // the animation.
        EXPECT_EQ(game->getHostSeat(), c.hostSeat) << "chooser " << c.chooser << " card " << int(c.firstCard);
    }
}

TEST_F(MatchFlowTest, ButtonsWhoseGuardFailsSendNothing) {
    playing(singles(19));
    game->onReady();
    game->onUnready();
    EXPECT_EQ(sentCount("16"), 0u) << "ready only between matches";
    game->onHold();
    game->onBashBack();
    // The list must be empty altogether, so this covers the two ready calls as well.
    EXPECT_TRUE(sent.empty()) << "no raised card";
}

TEST_F(MatchFlowTest, SoundsComeFromTheServersIndex) {
    game->playSoundAction(80);
    game->playSoundAction(81);
    // An index of -1 or 0 plays nothing, so the history holds just the two sounds before it.
    game->playSoundAction(-1);
    game->playSoundAction(0);
    ASSERT_EQ(AudioEngine::history().size(), 2u);
    EXPECT_EQ(AudioEngine::history()[0].file, "soundaction/uroi.mp3");
    EXPECT_EQ(AudioEngine::history()[1].file, "soundaction/anchoso.mp3");
}

TEST_F(MatchFlowTest, LongAbsenceResyncsAfterTheForeground) {
    playing(singles(19));
    struct Case {
        double away;
        bool resync;
    };
    // The limit is exclusive: 120 s away is still accepted, 121 s is not.
    for (const auto& c : {Case{120, false}, Case{121, true}}) {
        const int disconnectsBefore = log.disconnects;
        game->onKeyHome();
        // The absence is added to the fixture's clock alone; no scene time passes, as for an
        // application in the background.
        clock += c.away;
        game->onApplicationWillEnterForeground();
        EXPECT_EQ(game->isWaitingShown(), c.resync) << c.away;
        advance(3.0);
        // The disconnect is delayed by a fortieth of the absence: 121 / 40 = 3.025 s, which falls
        // between the 3.0 s checked here and the 3.1 s checked next.
        EXPECT_EQ(log.disconnects, disconnectsBefore) << "not before " << c.away / 40 << " s";
        advance(0.1);
        EXPECT_EQ(log.disconnects > disconnectsBefore, c.resync) << c.away;
    }
}

TEST_F(MatchFlowTest, TableResetMidDealLeavesNothingOfIt) {
    fourAtTable();
    // The value also picks the branch below. 0.6 s after the host's choice is still short of the
    // 1.05 s at which play begins, so the reset lands in the middle of that animation.
    for (double after : {2.0, 0.6}) {  // during the deal; the host card already in its pile
        hub->onStartGameDataResponse(start(8, 8, 19));
        if (after > 1) {
            advance(after);
        } else {
            hub->onChooseStilt(2);
            hub->onChooseHost(2, 1, 0);
            advance(after);
        }
        game->reset();
        EXPECT_EQ(find(game, "hostCard"), nullptr);
        EXPECT_EQ(backsInPiles(), 0);
        // Longer than the whole deal of about 8 s, so any step left scheduled would have run and
        // changed the state.
        advance(10);
        EXPECT_EQ(game->getTableState(), 2) << "no step of the old deal runs after the reset";
        EXPECT_TRUE(game->getHandFan().empty());
    }
}
