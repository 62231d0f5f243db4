// Seats around the own seat, the snapshots between and during matches, coming back, and the reset
// between matches.

#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

// The tests hand server data to the hub and read the seats back. Two numberings meet here:
// PlayerData carries the absolute seat at the table, while seatOf and getSeat use the seat as seen
// by this player, with 0 at the bottom.
class SeatsTest : public TableFixture {};

// A countdown of 0 means that none is running, which leaves the table in state 2 and not 1.
RoomData roomWith(std::vector<PlayerData> players, uint8_t countdown = 0) {
    RoomData r;
    r.countdown = countdown;
    r.turnSeconds = 15;
    r.players = std::move(players);
    return r;
}

std::string seatName(std::size_t i) { return std::string("u").append(std::to_string(i)); }

}  // namespace

// With four players the view is a rotation: from seat 2, absolute 0 is shown at (0 - 2 + 4) % 4 =
// 2 and absolute 3 at 1. With fewer players the seats are spread differently, so two always face
// each other whatever the plain rotation would give.
TEST_F(SeatsTest, PlayersArePlacedRelativeToTheOwnSeat) {
    struct Case {
        const char* what;
        int mySeat;  // -1: this player only watches
        std::vector<uint8_t> seats;
        std::vector<int> relative;  // per entry of seats
    };
    const Case cases[] = {
        {"two players face each other", 0, {0, 1}, {0, 2}},
        {"three players leave the left seat empty", 0, {0, 1, 3}, {0, 1, 2}},
        {"a watcher sees absolute seat 3 at the bottom", -1, {0, 1, 2, 3}, {1, 2, 3, 0}},
        {"seat 2 at the bottom", 2, {0, 1, 2, 3}, {2, 3, 0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<PlayerData> players;
        for (std::size_t i = 0; i < c.seats.size(); ++i) {
            // The seat is promoted to int for this comparison, so -1 equals none of them and the
            // watcher's case seats nobody as this player.
            const bool me = c.seats[i] == c.mySeat;
            players.push_back(seated(me ? kMe : 100 + static_cast<int>(i), 50 + static_cast<int>(i), c.seats[i],
                                     seatName(i)));
        }
        // All cases share one screen, so each room data must also replace the seating of the one
        // before.
        hub->onRoomDataResponse(roomWith(players));
        EXPECT_EQ(game->getMySeat(), c.mySeat) << c.what;
        for (std::size_t i = 0; i < c.seats.size(); ++i) {
            // Players are found by session id, 50 + i, which differs from the user id of 100 + i.
            EXPECT_EQ(game->seatOf(50 + static_cast<int>(i)), c.relative[i]) << c.what << ", player " << i;
            EXPECT_TRUE(game->getSeat(c.relative[i])->isVisible()) << c.what;
            EXPECT_EQ(game->getSeat(c.relative[i])->getName(), seatName(i)) << c.what;
        }
    }
}

TEST_F(SeatsTest, RoomDataShowsReadinessCountdownAndNames) {
    auto longName = seated(43, 8, 1, "p1");
    longName.displayName = "Nguyen Van Anh";  // 14 characters
    hub->onRoomDataResponse(roomWith({seated(kMe, kMySfs, 0, "me"), longName}, 5));
    EXPECT_EQ(game->getTableState(), 1);
    EXPECT_TRUE(shown("lbcountdown"));
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbcountdown"))->getString(), "5");
    // Slightly more than a second, so that one tick of the countdown has certainly passed.
    advance(1.05);
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbcountdown"))->getString(), "4");
    EXPECT_TRUE(shown("btnready"));
    EXPECT_FALSE(shown("btnunready"));
    // Absolute seat 1 is shown at 2 because the table has only two players.
    UserNode* right = game->getSeat(2);
    EXPECT_EQ(right->getPlayerName(), "Nguyen Van Anh");
    // Only the label is shortened; the full 14 characters stay available through getPlayerName.
    EXPECT_LE(right->getNameLabel()->getStringLength(), 10);
    EXPECT_EQ(right->getMoneyLabel()->getString(), Utils::formatMoneyWithComma(1000));

    // Ready toggles through the same request; the server's answer moves the markers.
    tapNamed("btnready");
    // The state and the buttons change with the tap, without waiting for the server.
    EXPECT_EQ(game->getTableState(), 2);
    EXPECT_EQ(sentCount("16"), 1u);
    EXPECT_TRUE(shown("btnunready"));
    hub->onUserReadyResponse(43, true);
    EXPECT_TRUE(game->getReadyMarker(2)->isVisible());

    // One player alone: no ready buttons at all; no countdown leaves the table in state 2.
    hub->onRoomDataResponse(roomWith({seated(kMe, kMySfs, 0, "me")}));
    EXPECT_FALSE(shown("btnready"));
    EXPECT_FALSE(shown("btnunready"));
    EXPECT_EQ(game->getTableState(), 2);
}

// A snapshot describes the whole table, so applying it twice must give the same picture. If the
// rows were added to and not rebuilt, the second round would find 16 cards in place of 8.
TEST_F(SeatsTest, PlayingSnapshotLaysTheRowsOutOnce) {
    PlayingTableData s;
    s.turnSfsId = 8;
    s.tableByte = 11;
    auto me = seated(kMe, kMySfs, 0, "me");
    // The sign is a mark, not part of the card: a negative value is a card drawn from the stilt,
    // and its picture is tinted.
    me.playedCards = {3, -4};
    auto right = seated(43, 8, 1, "p1");
    right.takenGroups = {{5, 5}, {9, 9, 9, 9}};
    s.players = {me, right, seated(44, 9, 2, "p2")};

    for (int round = 0; round < 2; ++round) {  // a resync sends the snapshot again
        hub->onGamePlayingDataResponse(s);
        EXPECT_EQ(game->getTableState(), 7);
        EXPECT_EQ(game->getRowCount(0), 2);
        // The row counts groups and not cards: a pair and a four make 2.
        EXPECT_EQ(game->getRowCount(3), 2);
        EXPECT_EQ(game->getStiltLabel()->getString(), "11");
        int visibleRowCards = 0, tinted = 0;
        for (auto* c : game->getCardPool()) {
            // The pool also holds cards that are hidden or used elsewhere; only visible ones
            // tagged from kRowTagBase up lie in the rows.
            if (!c->isVisible() || c->getTag() < GameScene::kRowTagBase) continue;
            ++visibleRowCards;
            if (c->getColor() == Color3B(200, 200, 255)) ++tinted;
        }
        // Two played cards and 2 + 4 taken ones.
        EXPECT_EQ(visibleRowCards, 8);
        EXPECT_EQ(tinted, 1) << "the card drawn from the stilt";
    }
    advance(0.6);
    EXPECT_TRUE(game->getTurnTimer()->isVisible());
    // Session id 8 has the turn and sits at seat 1.
    EXPECT_EQ(game->getTurnTimer()->getTag(), 1);
}

TEST_F(SeatsTest, ComingBackMapsNewIdsAndRestoresTheHand) {
    playing(singles(3));
    // A player who reconnects gets a new session id. The seat stays and must answer to the new id,
    // or later messages about that player would find nobody.
    hub->onGameUserReconnectDataResponse({UserReconnectData{99, "p2", "", 0}});
    EXPECT_EQ(game->seatOf(99), 2);

    GameReconnectData choosing;
    // Zero says that the stilt is still to be chosen, so the table returns to state 5 with every
    // pile on view.
    choosing.stiltChosen = 0;
    choosing.hand = singles(19);
    hub->onGameMyReconnectDataResponse(choosing);
    EXPECT_EQ(game->getTableState(), 5);
    for (int p = 0; p < 5; ++p) {
        EXPECT_TRUE(game->getPile(p)->isVisible());
        // The piles are filled afresh with 10 backs each, without replaying the deal.
        EXPECT_EQ(game->getPile(p)->getChildrenCount(), 10u);
    }
}

TEST_F(SeatsTest, SpectatorsTakeFreeSeatsHalfSeen) {
    hub->onRoomDataResponse(roomWith({seated(kMe, kMySfs, 0, "me"), seated(43, 8, 2, "p2")}));
    // The watcher's own seat number, 0, is taken, so the free seat 1 is used.
    hub->onGameSpectatorDataResponse({seated(60, 20, 0, "w1")});
    UserNode* w = game->getSeat(1);
    ASSERT_TRUE(w->isVisible());
    // 150 out of 255 keeps a watcher distinguishable from a seated player.
    EXPECT_EQ(w->getAlpha(), 150);
    // The exit goes by the session id, 20. The seat becomes free again and offers its invitation.
    hub->onUserExitRoom(20);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(game->getInviteSprite(1)->isVisible());
}

TEST_F(SeatsTest, RoomDataAfterAMatchResetsTheTable) {
    playing(singles(19));
    // One discard puts a current card on the table, so the reset below has something to clear.
    BashData d;
    d.sfsId = 8;
    d.card = 4;
    d.nextSfsId = 9;
    hub->onUserBash(d);
    // An empty result is enough to end the match and bring the table to state 9.
    hub->onCrestResponse({});
    ASSERT_EQ(game->getTableState(), 9);

    hub->onRoomDataResponse(roomWith({seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1")}));
    EXPECT_EQ(game->getTableState(), 2);
    EXPECT_TRUE(game->getHandFan().empty());
    EXPECT_EQ(game->getCurrentTableCard(), nullptr);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(game->getRowCount(r), 0);
    for (auto* c : game->getCardPool()) EXPECT_FALSE(c->isVisible());
    // The stilt's counter returns to its starting 23.
    EXPECT_EQ(game->getStiltLabel()->getString(), "23");
    EXPECT_TRUE(shown("btnready"));
}

TEST_F(SeatsTest, PlayerWhoLetThreeOffersPassIsSentAway) {
    // The request that gives up the seat names this room, as checked below.
    utils->lobbyRoomName = "cho1";
    // Offers let pass add up until the player acts again, across matches.
    playing(singles(19));
    for (int round = 0; round < 2; ++round) {
        // Two offers and then one: the third is reached only if the count survives the reset
        // between the rounds.
        const int offers = round == 0 ? 2 : 1;
        for (int i = 0; i < offers; ++i) {
            BashData d;
            d.sfsId = 10;
            d.card = static_cast<uint8_t>(20 + i);
            // Naming this player as next makes each discard an offer to them, and nothing here
            // answers it.
            d.nextSfsId = kMySfs;
            hub->onUserBash(d);
        }
        hub->onCrestResponse({});
        hub->onRoomDataResponse(roomWith({seated(kMe, kMySfs, 0, "me"), seated(43, 8, 1, "p1")}));
        if (round == 0) {
            EXPECT_EQ(game->getMissedOffers(), 2);
            EXPECT_EQ(game->getTableState(), 2) << "two missed offers: simply reset";
            EXPECT_TRUE(notices().empty());
        }
    }
    EXPECT_EQ(game->getMissedOffers(), 3);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(noticeText(notices()[0]), utils->getStringForKey("bi_day_ra_vi_khong_thao_tac"));
    // The seat is given up before the notice is read, not when it is dismissed.
    ASSERT_EQ(sentCount("7"), 1u);
    EXPECT_EQ(lastSent("7")->GetUtfString("1"), "cho1");
    // Lets the notice finish opening before its button is tapped.
    advance(0.5);
    tapNoticeOk(notices()[0]);
    EXPECT_EQ(sentCount("7"), 1u) << "the OK asks for nothing more";
    ASSERT_FALSE(screensAsked.empty());
    // The change to the lobby screen does wait for the OK, unlike the request.
    EXPECT_EQ(screensAsked.back(), SceneTag::Lobby);
}

TEST_F(SeatsTest, TableSettingsFillTheInformationPanel) {
    fourAtTable();
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbname"))->getString(), "Ban 4");
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbbet"))->getString(), Utils::formatMoneyWithComma(500));
    // The label joins two settings, the rule's localised name and the seconds for a turn.
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbtype"))->getString(),
              utils->getStringForKey("win_411") + ", 20s");
}
