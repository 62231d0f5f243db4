// Table events: the consistency checks that resync, the offers and what declining them opens, the
// rows filling up, and takes, penets and passes.

#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

// The tests feed server records straight into the hub and check the buttons, rows and messages
// that result. Players 8, 9 and 10 sit on seats 1, 2 and 3. A seat's discards lie in row 2 * seat
// and its taken groups in the row after, so player 10 uses rows 6 and 7.
class EventsTest : public TableFixture {
protected:
    // Sets only who discarded, which card and whose turn follows. Offers such as canPenetWin keep
    // their defaults until a test sets them.
    BashData bash(int32_t by, uint8_t card, int32_t next) {
        BashData d;
        d.sfsId = by;
        d.card = card;
        d.nextSfsId = next;
        return d;
    }
    using Names = std::vector<std::string>;
};

}  // namespace

TEST_F(EventsTest, ActorOnTheBottomSeatWhoIsNotMeResyncsASeatedPlayerOnly) {
    playing(singles(19));
    hub->onUserBash(bash(555, 4, 8));  // an id no seat holds answers the bottom seat
    EXPECT_TRUE(game->isResyncing());
    EXPECT_TRUE(game->isWaitingShown());
    EXPECT_EQ(log.disconnects, 1);
    EXPECT_EQ(game->getRowCount(0), 0) << "nothing drawn from a record the table does not trust";

    // A watcher's bottom seat belongs to someone else: the same record is fine there.
    RoomData r;
    // None of the four players is this one, which is what makes the scene a watcher's.
    r.players = {seated(43, 8, 0, "p0"), seated(44, 9, 1, "p1"), seated(45, 10, 2, "p2"), seated(46, 11, 3, "p3")};
    hub->onRoomDataResponse(r);
    ASSERT_TRUE(game->isWatching());
    EXPECT_EQ(game->getRowOrigin(0), GameScene::kOwnDiscardOrigin);
    hub->onUserBash(bash(11, 4, 8));
    EXPECT_EQ(game->getRowCount(0), 1);
    // Still the one disconnect from the first half: the watcher's record started no second resync.
    EXPECT_EQ(log.disconnects, 1);
}

TEST_F(EventsTest, OffersAndWhatDecliningThemOpens) {
    playing(singles(19));
    // A penet win with rule 4-11 off: nothing at all for this event.
    GameTableData free;
    free.turnSeconds = 20;
    hub->onTableResponse(free);
    // The turn passes to this player, so the empty button list comes from the win offer and not
    // from its being another's turn.
    BashData d = bash(10, 4, kMySfs);
    d.canPenetWin = true;
    hub->onUserBash(d);
    EXPECT_EQ(shownButtons(), Names{});

    // Rule on: the win offer; declining it opens take and draw.
    GameTableData rule = free;
    rule.rule411 = true;
    hub->onTableResponse(rule);
    d.card = 5;
    hub->onUserBash(d);
    EXPECT_EQ(shownButtons(), (Names{"btnwin", "btndropwin"}));
    tapNamed("btndropwin");
    EXPECT_EQ(sentCount("74"), 1u);
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));

    // After a discard back that allows a pass: take and pass.
    tapNamed("btnpick");
    EXPECT_EQ(sentCount("9"), 1u);
    PickData drawn;
    drawn.sfsId = kMySfs;
    drawn.card = 11;
    // The turn goes on to player 8, which closes the offers before the next record opens new ones.
    drawn.nextSfsId = 8;
    hub->onUserPick(drawn);
    EXPECT_EQ(shownButtons(), Names{});
    BashBackData b;
    b.sfsId = 8;
    b.card = 6;
    b.targetSfsId = 10;
    // passAllowed decides the second button once the win is declined: pass here, where the plain
    // discard above gave draw.
    b.passAllowed = true;
    b.nextSfsId = kMySfs;
    b.canPenetWin = true;
    hub->onUserBashBack(b);
    tapNamed("btndropwin");
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnforward"}));
    // Cards 4 and 5 from player 10 are already in row 6, and the 6 played by player 8 makes three.
    // The first discard counts although it opened no buttons.
    EXPECT_EQ(game->getRowCount(6), 3) << "the answer lies in front of the player answered";
}

TEST_F(EventsTest, WinOfferRunningOutActsAsDeclinedWithoutSending) {
    playing(singles(19));
    BashData d = bash(10, 4, kMySfs);
    d.canPenetWin = true;
    hub->onUserBash(d);
    // Clearing the log here lets the last check prove that the timeout itself sends nothing, not
    // even the 74 that a tap on btndropwin sends.
    sent.clear();
    // The offer lasts ten seconds: still open at 9.9, gone at 10.1.
    advance(9.9);
    EXPECT_EQ(shownButtons(), (Names{"btnwin", "btndropwin"}));
    advance(0.2);
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));
    EXPECT_TRUE(sent.empty());
}

// A long row of discards goes on in a second line under the first, starting at the row's origin;
// past two full lines both squeeze into the row's stretch. Places are (step, line) from the origin.
TEST_F(EventsTest, ALongDiscardRowTakesASecondLine) {
    struct Case {
        int row;
        int cards;
        std::vector<std::pair<float, int>> places;  // card i: steps from the origin, line
    };
    const Case cases[] = {
        // The left seat's discards, room for five: five, then two beneath.
        {6, 7, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}}},
        // The own discards, room for four: twelve lie six a line at 3/5 of a step.
        {0, 12, {{0, 0}, {0.6f, 0}, {1.2f, 0}, {1.8f, 0}, {2.4f, 0}, {3, 0},
                 {0, 1}, {0.6f, 1}, {1.2f, 1}, {1.8f, 1}, {2.4f, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        playing(singles(19));  // the snapshot clears the rows
        for (int i = 0; i < c.cards; ++i) {
            if (c.row == 0) {
                PickData p;
                p.sfsId = kMySfs;
                p.card = static_cast<uint8_t>(1 + i);
                p.nextSfsId = 8;
                hub->onUserPick(p);
            } else {
                hub->onUserBash(bash(10, static_cast<uint8_t>(1 + i), 8));
            }
        }
        advance(1);
        ASSERT_EQ(game->getRowCount(c.row), c.cards);
        const Vec2 origin = game->getRowOrigin(c.row);
        for (int i = 0; i < c.cards; ++i) {
            Sprite* card = nullptr;
            for (auto* s : game->getCardPool())
                if (s->isVisible() && s->getTag() == GameScene::kRowTagBase + c.row && s->getName() == std::to_string(1 + i))
                    card = s;
            ASSERT_NE(card, nullptr) << "row " << c.row << " card " << i;
            const auto [steps, line] = c.places[static_cast<std::size_t>(i)];
            EXPECT_NEAR(card->getPositionX(), origin.x + 43 * steps, 0.01) << "row " << c.row << " card " << i;
            EXPECT_NEAR(card->getPositionY(), origin.y - GameScene::kRowLineDrop * static_cast<float>(line), 0.01)
                << "row " << c.row << " card " << i;
        }
    }
}

TEST_F(EventsTest, TakeMovesThePairToTheTakenRowAndOpensTheDiscard) {
    CardHandData h;
    h.que = {3, 4, 9};
    playing(h);
    hub->onUserBash(bash(10, 4, kMySfs));
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));
    // The fan reads 3, 4, 9, so index 1 raises the 4, and the take message carries that raised
    // card.
    touchFan(GameScene::fanAngle(3, 1));
    tapNamed("btnhold");
    auto take = lastSent("11");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->GetByte("1"), 4);

    HoldData t;
    t.sfsId = kMySfs;
    t.handCard = 4;
    t.tableCard = 4;
    // The turn stays with the taker, who must now discard; that is why btnbash is the one button
    // left.
    t.nextSfsId = kMySfs;
    t.hand.que = {3, 9};
    hub->onUserHold(t);
    advance(1.2);
    EXPECT_EQ(game->getRowCount(6), 0) << "the card left the discard row";
    // A taken row counts groups, not cards: the pair of fours is one.
    EXPECT_EQ(game->getRowCount(1), 1);
    EXPECT_EQ(game->getCurrentTableCard(), nullptr);
    EXPECT_EQ(game->getHandFan().size(), 2u);
    EXPECT_EQ(shownButtons(), Names{"btnbash"});
}

// Nothing has been discarded yet, so a take has no table card to move. The scene resyncs even
// though the record is about another player.
TEST_F(EventsTest, TakeWithNoCardToTakeResyncs) {
    playing(singles(19));
    HoldData t;
    t.sfsId = 9;
    t.handCard = 4;
    t.tableCard = 4;
    t.nextSfsId = 10;
    hub->onUserHold(t);
    EXPECT_TRUE(game->isResyncing());
}

TEST_F(EventsTest, OthersPenetAndPassesFollowTheRecords) {
    playing(singles(19));
    hub->onUserBash(bash(8, 12, 9));
    PenetData p;
    // Player 10 takes the card although the discard gave the turn to player 9.
    p.sfsId = 10;
    p.card = 12;
    hub->onUserPenet(p);
    advance(1);
    EXPECT_EQ(game->getRowCount(2), 0);
    EXPECT_EQ(game->getRowCount(7), 1);
    int inTaken = 0;
    for (auto* c : game->getCardPool())
        if (c->isVisible() && c->getTag() == GameScene::kRowTagBase + 7) ++inTaken;
    // One group in the count but four sprites on the table, all under the row's tag.
    EXPECT_EQ(inTaken, 4);

    ForwardData f;
    f.sfsId = 9;
    f.nextSfsId = kMySfs;
    hub->onUserForward(f);
    EXPECT_EQ(shownButtons(), (Names{"btnhold", "btnpick"}));
    EXPECT_EQ(game->getTurnTimer()->getTag(), 0);
}

TEST_F(EventsTest, PunishedPlayerKeepsWatchingWithoutButtons) {
    playing(singles(19));
    hub->onPunishResponse(kMySfs, "Phat");
    EXPECT_TRUE(game->isPunished());
    EXPECT_TRUE(game->getPunishedMarker(0)->isVisible());
    // The same record offers take and draw to a player who is not punished. Here only the buttons
    // are held back; the discard still enters the row.
    hub->onUserBash(bash(10, 4, kMySfs));
    EXPECT_EQ(shownButtons(), Names{});
    EXPECT_EQ(game->getRowCount(6), 1);
}
