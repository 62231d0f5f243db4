// The player's turns as they run: the chíu from its offer to the discard back, the turn timer
// with its seconds and its end, players leaving mid-turn, the kick switch, the coffer, and the
// settlement that stays with every seat's money.

#include "platform/engine/Label.h"
#include "table/TableFixture.h"
#include "tests/LayoutCheck.h"

using namespace velmora::engine;

namespace {

// Adds to the fixture a builder for discard messages and two readers of what the table shows, so
// that each test reads as server messages and taps followed by what is then on screen.
class TurnsTest : public TableFixture {
protected:
    using Names = std::vector<std::string>;

    // Sets only who discards, which card and whose turn follows. The other fields keep their
    // defaults, so a test that needs the chíu offer sets canPenet on the result.
    BashData bashBy(int32_t by, uint8_t card, int32_t next) {
        BashData d;
        d.sfsId = by;
        d.card = card;
        d.nextSfsId = next;
        return d;
    }
    // Null when the node is missing or is not a Label, so a caller that reads the text straight
    // away needs the label to exist.
    Label* label(const std::string& name) const { return dynamic_cast<Label*>(find(game, name)); }
    // The text of the system notice on screen; none shown reads as "(none)".
    std::string systemNotice() const {
        // Visibility decides, not the text: a hidden notice may still hold its last message.
        Node* system = game->getRootLayer()->getChildByName("system");
        return system && system->isVisible() ? system->getChildByName<Label*>("lbcontent")->getString() : "(none)";
    }
};

}  // namespace

TEST_F(TurnsTest, AChiuOfferThatRunsOutOrIsDeclinedOpensTheTurn) {
    struct Case {
        const char* what;
        bool decline;
        double wait;
        std::size_t dropsSent;
    };
    // Both cases must end with the same two buttons. They differ in what goes to the server:
    // declining sends one "113", while waiting 7.1 seconds sends none.
    const Case cases[] = {{"declined", true, 0, 1}, {"run out", false, 7.1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playing(singles(19));
        // Drops what was sent during the setup and the case before, so the counts below belong to
        // this case alone.
        sent.clear();
        BashData d = bashBy(10, 4, kMySfs);
        d.canPenet = true;
        hub->onUserBash(d);
        EXPECT_EQ(shownButtons(), (Names{"btnpenet", "btndroppenet"}));
        if (c.decline) tapNamed("btndroppenet");
        advance(c.wait);
        EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));
        EXPECT_EQ(sentCount("113"), c.dropsSent);
        // "14" is what accepting the offer sends, as the next test shows, so neither case may send
        // it.
        EXPECT_EQ(sentCount("14"), 0u);
    }
}

TEST_F(TurnsTest, TheOwnChiuTakesThreeCardsAndItsDiscardBackAnswers) {
    CardHandData hand = singles(16);
    // Sixteen singles and three 20s make the usual nineteen cards. The left player's 20 is the
    // fourth of the group.
    hand.que.insert(hand.que.end(), {20, 20, 20});
    playing(hand);
    BashData d = bashBy(10, 20, kMySfs);
    d.canPenet = true;
    hub->onUserBash(d);
    tapNamed("btnpenet");
    ASSERT_EQ(sentCount("14"), 1u);
    EXPECT_EQ(shownButtons(), Names{}) << "the offer goes with the answer";

    PenetData p;
    p.sfsId = kMySfs;
    p.card = 20;
    // The hand in the reply is the one without the three 20s: 19 - 3 = 16.
    p.hand = singles(16);
    hub->onUserPenet(p);
    advance(1);
    EXPECT_EQ(game->getHandFan().size(), 16u) << "three cards left the hand";
    EXPECT_EQ(game->getRowCount(1), 1) << "one group of four in the own taken row";
    int inRow = 0;
    // getRowCount counts the group as one, so the cards are counted apart, by visible sprites that
    // carry the row's tag: three from the hand and the one taken.
    for (Sprite* s : game->getCardPool()) inRow += s->isVisible() && s->getTag() == GameScene::kRowTagBase + 1;
    EXPECT_EQ(inRow, 4);
    EXPECT_EQ(shownButtons(), Names{"btnbashback"});

    // The answer: a raised card back into the door the chíu came from.
    touchFan(GameScene::fanAngle(16, 3));
    tapNamed("btnbashback");
    auto answer = lastSent("17");
    ASSERT_TRUE(answer);
    // The message names the raised card by its value, the same 3 that the server's reply then lays
    // on the table.
    EXPECT_EQ(answer->GetByte("1"), 3);
    BashBackData back;
    back.sfsId = kMySfs;
    back.card = 3;
    // Player 10 made the discard that was taken, so the answer goes to that player, who also has
    // the next turn. The hand drops from 16 to 15.
    back.targetSfsId = 10;
    back.nextSfsId = 10;
    back.hand = singles(15);
    hub->onUserBashBack(back);
    // The chíu took the left player's discard; the answer lies in that row in its place.
    EXPECT_EQ(game->getRowCount(6), 1);
    EXPECT_EQ(game->getCurrentTableCard()->getName(), "3");
    EXPECT_EQ(game->getCurrentTableCard()->getTag(), GameScene::kRowTagBase + 6);
    EXPECT_EQ(shownButtons(), Names{});
}

TEST_F(TurnsTest, TheTurnTimerCountsItsSecondsAndItsEndLowersTheRaisedCard) {
    playing(singles(19));
    hub->onUserBash(bashBy(10, 4, kMySfs));
    EXPECT_TRUE(game->getTurnTimer()->isVisible());
    EXPECT_EQ(game->getTimerLabel()->getString(), "20");
    // The extra 0.05 seconds carries the clock just past the fifth second, so 20 - 5 = 15 does not
    // hang on rounding at the boundary.
    advance(5.05);
    EXPECT_EQ(game->getTimerLabel()->getString(), "15");
    touchFan(GameScene::fanAngle(19, 2));
    ASSERT_EQ(game->getSelectedIndex(), 2);

    // 5.05 + 15 = 20.05 seconds, just past the end of the turn.
    advance(15);
    EXPECT_EQ(game->getTimerLabel()->getString(), "0");
    EXPECT_EQ(game->getSelectedIndex(), -1);
    // The index alone could be reset while the card still stands raised, so the sprite's own
    // anchor is checked against its resting one.
    EXPECT_EQ(game->getHandFan()[2]->getAnchorPoint(), GameScene::fanAnchor(game->getHandFan()[2]));
    EXPECT_EQ(systemNotice(), "(none)") << "nothing is said before the server acts";

    // The server draws for the late player, and says so.
    PickData drawn;
    // A draw in this player's name with no tap on the draw button before it is what brings the
    // notice up.
    drawn.sfsId = kMySfs;
    drawn.card = 11;
    drawn.nextSfsId = kMySfs;
    hub->onUserPick(drawn);
    EXPECT_EQ(systemNotice(), utils->getStringForKey("turn_played_for_you"));
    // The notice lies clear of the stilt, where the card drawn for the player comes from.
    using velmora::testing::layout_detail::worldBox;
    // The two nodes have different parents, so their boxes can only be compared in world space.
    const Rect notice = worldBox(game->getRootLayer()->getChildByName("system")->getChildByName("lbcontent"));
    EXPECT_FALSE(notice.intersectsRect(worldBox(game->getStiltNode())));
}

TEST_F(TurnsTest, AMoveOfTheOwnIsNotToldAsPlayedForThePlayer) {
    playing(singles(19));
    hub->onUserBash(bashBy(10, 4, kMySfs));
    // This tap is what sets the test apart from the one before: the same draw arrives, but the
    // player asked for it.
    tapNamed("btnpick");
    PickData drawn;
    drawn.sfsId = kMySfs;
    drawn.card = 11;
    drawn.nextSfsId = kMySfs;
    hub->onUserPick(drawn);
    EXPECT_EQ(systemNotice(), "(none)");
}

TEST_F(TurnsTest, ASeatedPlayerLeavingWhileTheTimerIsOnThemStopsIt) {
    playing(singles(19));
    // The turn goes to player 8, who sits at seat 1; the timer's tag holds the seat it runs for.
    hub->onUserBash(bashBy(kMySfs, 0, 8));
    ASSERT_TRUE(game->getTurnTimer()->isVisible());
    ASSERT_EQ(game->getTurnTimer()->getTag(), 1);
    hub->onUserExitRoom(9);  // another seat: the timer goes on
    EXPECT_TRUE(game->getTurnTimer()->isVisible());
    hub->onUserExitRoom(8);
    EXPECT_FALSE(game->getTurnTimer()->isVisible());
    EXPECT_TRUE(game->getSeat(1)->isVisible()) << "a player of the match keeps the seat";
}

TEST_F(TurnsTest, KickButtonsFollowTheServersSwitch) {
    // On first, then off at the same table, so the second pass also proves that buttons left
    // showing by the first go away.
    for (const bool kich : {true, false}) {
        DynamicConfig config;
        config.kich = kich;
        utils->setDynamicConfig(config);
        fourAtTable();
        // Seat 0 is this player's own and never gets the button; with the switch on, seats 1 to 3
        // do.
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(game->getKickButton(s)->isVisible(), kich && s > 0) << "KICH " << kich << " seat " << s;
    }
}

TEST_F(TurnsTest, TheCofferShowsItsAmountUntilTheNextTable) {
    utils->gameConfig.pmE = true;
    fourAtTable();
    serverError(52, "12.000.000");
    Node* coffer = find(game, "coffereffect");
    ASSERT_NE(coffer, nullptr);
    EXPECT_TRUE(coffer->isVisible());
    EXPECT_EQ(dynamic_cast<Label*>(find(coffer, "lbmoney"))->getString(), "12.000.000");
    advance(0.5);
    // After half a second the coffer must rest at the scale the table computes for 1, which
    // depends on the window, hence no fixed number.
    EXPECT_NEAR(coffer->getScaleX(), game->getScaleSmoothly(1).x, 1e-4);
    fourAtTable();
    EXPECT_FALSE(coffer->isVisible());
}

TEST_F(TurnsTest, TheSettlementShowsEverySeatsMoneyUntilTheNextMatchOrContinue) {
    for (const bool pressContinue : {false, true}) {
        SCOPED_TRACE(pressContinue ? "Tiếp tục" : "the next match");
        playing(singles(19));
        CrestResponseData verdict;
        verdict.winnerSfsId = 8;
        verdict.points = 6;
        hub->onCrestResponse(verdict);
        EndMatchMoneyData money;
        // The ids and amounts run in parallel. Player 8, at seat 1, gains 3 x 1500 = 4500, and
        // each of the others loses 1500.
        money.sfsIds = {kMySfs, 8, 9, 10};
        money.amounts = {-1500, 4500, -1500, -1500};
        hub->onEndMatchMoney(money);
        advance(1);
        EXPECT_EQ(game->getMoneyChangeLabel(1)->getString(), "+4.500");
        EXPECT_EQ(game->getMoneyChangeLabel(1)->getColor(), Color3B::YELLOW);
        EXPECT_EQ(game->getMoneyChangeLabel(0)->getString(), "-1.500");
        EXPECT_EQ(game->getMoneyChangeLabel(0)->getColor(), Color3B::RED);

        // The table gets ready for the next match; the verdict and the money stay meanwhile.
        fourAtTable(15);
        // Five of the fifteen seconds pass, so the next match is still to come.
        advance(5);
        EXPECT_TRUE(game->getResultPanel()->isVisible());
        for (int s = 0; s < 4; ++s) EXPECT_TRUE(game->getMoneyChangeLabel(s)->isVisible()) << s;
        EXPECT_TRUE(shown("btnready")) << "the ready button stays within reach";

        if (pressContinue) {
            tapNode(find(game, "btncontinue"));
        } else {
            StartGameData start;
            start.chooserSfsId = 8;
            start.hand = singles(19);
            hub->onStartGameDataResponse(start);
        }
        // Both ways out must clear the panel and all four amounts.
        EXPECT_FALSE(game->getResultPanel()->isVisible());
        for (int s = 0; s < 4; ++s) EXPECT_FALSE(game->getMoneyChangeLabel(s)->isVisible()) << s;
    }
}

TEST_F(TurnsTest, TheChooserReadsOnePromptAndTheOthersTheMarker) {
    fourAtTable();
    for (const int32_t chooser : {kMySfs, int32_t{9}}) {
        StartGameData start;
        start.chooserSfsId = chooser;
        start.firstTurnSfsId = chooser;
        start.hand = singles(19);
        hub->onStartGameDataResponse(start);
        // Long enough for the deal to finish; the prompt or the marker is looked for only then.
        advance(8.1);
        const bool mine = chooser == kMySfs;
        EXPECT_EQ(shown("lbchoose"), mine);
        EXPECT_EQ(shown("choosermarker"), !mine);
        if (mine) {
            // The chooser's second step reuses the same label, so its text must change from the
            // stilt to the host.
            hub->onChooseStilt(2);
            EXPECT_EQ(label("lbchoose")->getString(), utils->getStringForKey("choose_host"));
        }
        fourAtTable();
    }
}
