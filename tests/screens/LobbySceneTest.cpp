// The lobby on the headless engine: the table grid, the move to the other currency's zone,
// invitations and the resumption of a held table.

#include "screens/LobbyScene.h"

#include <algorithm>

#include "ScreensFixture.h"

using velmora::engine::Button;
using velmora::engine::Label;
using velmora::engine::Sprite;
using velmora::engine::SpriteFrameCache;

namespace {

// Enters a real lobby, feeds it server answers through the hub's signals and reads the result from
// its nodes and from the recorded requests. A test may enter several times, each time with a new
// scene.
class LobbyTest : public ScreensFixture {
protected:
    // The lobby of the latest enterLobby call; a second entry replaces it.
    LobbyScene* lobby = nullptr;

    // The zone, money group and credentials are set before the scene is created, because the lobby
    // works from them as soon as it is entered. The password is stored as its MD5 digest, not as
    // plain text.
    LobbyScene* enterLobby(const std::string& zone, int32_t group) {
        setZones();
        utils->gameConfig.pmE = true;
        setMe("player01", "Player");
        utils->setLoginCredentials("player01", Utils::md5Hex("secret99"));
        utils->setCurrentZoneName(zone);
        utils->setCurrentMoneyGroup(group);
        connectClient();
        lobby = enterReal<LobbyScene>();
        return lobby;
    }
    // The count says how many tables to draw and may exceed the number of records; a table without
    // a record is drawn empty.
    static LobbyListTable tables(uint8_t count, int32_t bet, std::vector<LobbyTableData> records) {
        LobbyListTable list;
        list.tableCount = count;
        list.bet = bet;
        list.tables = std::move(records);
        return list;
    }
    // The players are default-constructed, as only their number matters to the seats.
    static LobbyTableData record(uint8_t number, int players, bool rule411, uint8_t ga) {
        LobbyTableData t;
        t.tableNumber = number;
        t.rule411 = rule411;
        t.hasGa = ga;
        t.players.resize(players);
        return t;
    }
    // Looks up seat0 to seat3; a seat that is missing or hidden does not count.
    static int seatsShown(Button* table) {
        int n = 0;
        for (int s = 0; s < 4; ++s)
            if (auto* seat = table->getChildByName("seat" + std::to_string(s)); seat && seat->isVisible()) ++n;
        return n;
    }
};

// A name ending in Quan loses the ending and others gain it, but the SoLo pair swaps Quan for Xu.
// Quan alone becomes QuanQuan, since stripping it would leave no name.
TEST(ZoneNames, TwinZoneOfEachCurrency) {
    const std::pair<std::string, std::string> cases[] = {{"NhaTranh", "NhaTranhQuan"}, {"NhaTranhQuan", "NhaTranh"},
                                                         {"SoLoQuan", "SoLoXu"},       {"SoLoXu", "SoLoQuan"},
                                                         {"SanDinh", "SanDinhQuan"},   {"Quan", "QuanQuan"}};
    for (const auto& [from, to] : cases) EXPECT_EQ(LobbyScene::twinZoneName(from), to) << from;
    EXPECT_EQ(LobbyScene::zoneBaseName("NhaTranhQuan", false), "NhaTranh");
    // The login zone, an empty name and any tournament lobby (the flag) fall back to VuongPhu.
    EXPECT_EQ(LobbyScene::zoneBaseName("Authen", false), "VuongPhu");
    EXPECT_EQ(LobbyScene::zoneBaseName("", false), "VuongPhu");
    EXPECT_EQ(LobbyScene::zoneBaseName("SanDinh", true), "VuongPhu");
}

// The header switch drops the link, connects to the twin zone of the table, logs into it with the
// stored credentials and then counts in the new currency.
TEST_F(LobbyTest, MoneyTypeSwitchMovesToTheTwinZone) {
    // The zone and money group to start from, the header button of the other currency, and the
    // name and port of the zone the switch must reach.
    struct Case {
        std::string zone;
        int32_t group;
        std::string button;
        std::string twin;
        int32_t port;
    };
    const Case cases[] = {{"NhaTranh", 0, "btngold", "NhaTranhQuan", 200},
                          {"SoLoQuan", 1, "btnsilver", "SoLoXu", 103},
                          {"SoLoXu", 0, "btngold", "SoLoQuan", 203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        enterLobby(c.zone, c.group);
        // Forgets the connections and logins made on entry, so that only those of the switch are
        // counted.
        log.connects.clear();
        zoneLogins.clear();
        tapNamed(c.button);
        EXPECT_TRUE(lobby->isSwitchingMoneyType());
        step(2);
        ASSERT_EQ(log.connects.size(), 1u);
        EXPECT_EQ(log.connects[0].second, c.port);
        // The order is that of a real move: the link comes up, the lobby logs into the twin zone,
        // and the server's answer changes the zone and the currency.
        linkUp();
        ASSERT_EQ(zoneLogins, std::vector<std::string>{c.twin});
        EXPECT_EQ(log.logins.back().first, "player01");
        zoneLoggedIn(c.twin);
        // The groups are 0 and 1, so one minus the old group is the other currency.
        EXPECT_EQ(utils->getCurrentMoneyGroup(), 1 - c.group);
        EXPECT_EQ(utils->getCurrentZoneName(), c.twin);
        // The switch ends only with the first table list of the new zone, not with the login.
        fire(hub->onTableDataResponse, tables(4, 100, {}));
        EXPECT_FALSE(lobby->isSwitchingMoneyType());
    }
}

TEST_F(LobbyTest, SwitchingToTheTypeShownDoesNothing) {
    enterLobby("NhaTranh", 0);
    // Counts from here, leaving out whatever the entry did to the link.
    log.disconnects = 0;
    tapNamed("btnsilver");
    EXPECT_FALSE(lobby->isSwitchingMoneyType());
    EXPECT_EQ(log.disconnects, 0);
}

TEST_F(LobbyTest, TableGridReusesButtonsAndDrawsOnlyWhatTheRecordsSay) {
    enterLobby("NhaTranh", 0);
    // Six tables but only two records, and the second record has five players for four seats. This
    // tries the missing record and the overfull table in one list.
    fire(hub->onTableDataResponse, tables(6, 999999, {record(1, 3, true, 1), record(2, 5, false, 0)}));
    const auto buttons = lobby->getTableButtons();
    ASSERT_EQ(buttons.size(), 6u);
    // The icon is recognised by its frame object, so the same cached frame must be fetched for the
    // comparison.
    auto* gaOn = SpriteFrameCache::getInstance()->getSpriteFrameByName("ga_on.png");
    EXPECT_EQ(seatsShown(buttons[0]), 3);
    EXPECT_TRUE(buttons[0]->getChildByName("lb411")->isVisible());
    EXPECT_EQ(buttons[0]->getChildByName<Sprite*>("icon")->getSpriteFrame(), gaOn);
    EXPECT_EQ(seatsShown(buttons[1]), 4) << "at most four seats";
    EXPECT_EQ(seatsShown(buttons[2]), 0) << "no record: an empty table";
    EXPECT_FALSE(buttons[2]->getChildByName("lb411")->isVisible());
    EXPECT_NE(buttons[2]->getChildByName<Sprite*>("icon")->getSpriteFrame(), gaOn);

    // A later, shorter list hides the rest and clears what the records no longer say.
    fire(hub->onTableDataResponse, tables(2, 1000000, {}));
    // The same six buttons must come back in the same order; the two unused since the list shrank
    // are not removed from it but hidden.
    EXPECT_EQ(lobby->getTableButtons(), buttons) << "buttons are reused";
    EXPECT_TRUE(buttons[1]->isVisible());
    EXPECT_FALSE(buttons[2]->isVisible());
    EXPECT_EQ(seatsShown(buttons[0]), 0);
    EXPECT_EQ(buttons[0]->getChildByName<Label*>("lbmoney")->getString(), "1.000.000");

    // An empty list hides every button but leaves the scroll area with a height.
    fire(hub->onTableDataResponse, tables(0, 0, {}));
    for (Button* b : buttons) EXPECT_FALSE(b->isVisible());
    EXPECT_FLOAT_EQ(lobby->getTableList()->getInnerContainerSize().height, 505);
}

// Every table full, in both grids: each seat and label of a table keeps clear of the others and of
// the neighbouring tables', and none reaches past the grid, where the scroll view would cut it.
TEST_F(LobbyTest, FullTablesKeepTheirSeatsAndLabelsApartAndInsideTheGrid) {
    // One white pixel stands in for the pictures; only the frame sizes count here, 200 by 150 for
    // a table and 48 by 48 for a player. They are registered under the names of both looks used
    // below.
    auto* pixel = velmora::engine::Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1);
    for (const auto& [name, w, h] : {std::tuple{"table_NhaTranh.png", 200.f, 150.f}, {"playerNhaTranh.png", 48.f, 48.f},
                                     {"table_VuongPhu.png", 200.f, 150.f}, {"playerVuongPhu.png", 48.f, 48.f}})
        SpriteFrameCache::getInstance()->addSpriteFrame(
            velmora::engine::SpriteFrame::create(pixel, velmora::engine::Rect(0, 0, w, h)), name);
    using velmora::engine::Rect;
    using velmora::engine::Vec2;
    // A bounding box is given in the parent's coordinates, and the parts of different tables have
    // different parents. Converting two opposite corners to world space makes them comparable and
    // takes the parents' scale into account.
    auto box = [](const velmora::engine::Node* n) {
        const Rect r = n->getBoundingBox();
        const Vec2 a = n->getParent()->convertToWorldSpace(r.origin);
        const Vec2 b = n->getParent()->convertToWorldSpace(Vec2(r.getMaxX(), r.getMaxY()));
        return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    };
    // Twelve tables for the ordinary grid and nine for the tournament one, whose look is VuongPhu
    // whatever the zone is called.
    for (const auto& [zone, count] : {std::pair{"NhaTranh", 12}, {"AutoTourQVX", 9}}) {
        SCOPED_TRACE(zone);
        enterLobby(zone, 1);
        std::vector<LobbyTableData> full;
        for (int n = 1; n <= count; ++n) full.push_back(record(static_cast<uint8_t>(n), 4, false, 0));
        fire(hub->onTableDataResponse, tables(static_cast<uint8_t>(count), 10000, full));
        const Rect grid = box(lobby->getTableList()->getInnerContainer());
        // The parts of all tables go into one list, so the comparison covers neighbouring tables
        // as well as a table's own seats and labels.
        std::vector<std::pair<std::string, Rect>> parts;
        for (Button* b : lobby->getTableButtons()) {
            const std::string table = "table " + std::to_string(b->getTag()) + " ";
            for (int s = 0; s < 4; ++s) parts.emplace_back(table + "seat " + std::to_string(s), box(b->getChildByName("seat" + std::to_string(s))));
            parts.emplace_back(table + "title", box(b->getChildByName("lbtitle")));
            parts.emplace_back(table + "bet", box(b->getChildByName("lbmoney")));
        }
        // Each pair is compared once, as the inner loop starts after the outer one. Twelve tables
        // of six parts make 72 parts and 2556 pairs.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Rect& a = parts[i].second;
            // Touching the edge is allowed; only a part reaching past it fails.
            EXPECT_TRUE(a.getMinX() >= grid.getMinX() && a.getMaxX() <= grid.getMaxX() && a.getMinY() >= grid.getMinY() &&
                        a.getMaxY() <= grid.getMaxY())
                << parts[i].first << " leaves the grid";
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(a.intersectsRect(parts[j].second)) << parts[i].first << " covers " << parts[j].first;
        }
    }
}

TEST_F(LobbyTest, SoloTablesSeatTwoAndTouchJoinsByPrefix) {
    enterLobby("SoLoXu", 0);
    LobbyListRoomType types;
    types.roomTypes = {{1, "g3b", "cho1", "Thuong"}, {2, "g4b", "cho2", "Cao"}};
    // Set before the room types arrive, because the selection is made on their arrival by matching
    // the current room's name. Here cho2 is the second entry, index 1.
    utils->setCurrentRoom(5, "cho2");
    fire(hub->onRoomTypeDataResponse, types);
    EXPECT_EQ(lobby->getSelectedRoomType(), 1);
    // The only record carries number 3 and must land on the third button, so records go by table
    // number and not by their place in the list. Its four players show as two in a solo zone.
    fire(hub->onTableDataResponse, tables(3, 100, {record(3, 4, false, 0)}));
    EXPECT_EQ(seatsShown(lobby->getTableButtons()[2]), 2);

    sent.clear();
    tapNamed("roomtype1");
    EXPECT_TRUE(sent.empty()) << "the selected type sends nothing";
    lobby->hideWaiting();
    tapNamed("table3");
    auto join = lastSent("7");
    ASSERT_NE(join, nullptr);
    // The room name is the prefix of the selected type followed by the table number: g4b and 3
    // give g4b3. The flag under key 2 is true when the player chose the table.
    EXPECT_EQ(join->GetUtfString("1"), "g4b3");
    EXPECT_TRUE(join->GetBool("2"));
}

// Room names a real server may give: nothing like the substitute server's "cho1".
TEST_F(LobbyTest, RoomTypeFollowsTheRoomJoinedThenThePlayersChoice) {
    enterLobby("NhaTranh", 0);
    LobbyListRoomType types;
    types.roomTypes = {{1, "p1t", "sanh_binh_dan", "Binh dan"}, {2, "p2t", "sanh_dai_gia", "Dai gia"}};
    utils->setCurrentRoom(9, "sanh_dai_gia");
    // The names share no pattern with the type's number, so the lobby can only find the selection
    // by comparing the whole room name.
    fire(hub->onRoomTypeDataResponse, types);
    EXPECT_EQ(lobby->getSelectedRoomType(), 1);
    EXPECT_EQ(utils->currentRoomTypeName, "sanh_dai_gia");

    tapNamed("roomtype0");
    // Tapping another type joins that type's own room by name, without a prefix or a table number.
    ASSERT_NE(lastSent("7"), nullptr);
    EXPECT_EQ(lastSent("7")->GetUtfString("1"), "sanh_binh_dan");
    lobby->hideWaiting();
    // Back from a table: the last room joined is no room type, the player's choice stands.
    utils->setCurrentRoom(12, "p1t4");
    // The entry builds a new scene, so the player's choice has to outlive the old one.
    enterLobby("NhaTranh", 0);
    fire(hub->onRoomTypeDataResponse, types);
    EXPECT_EQ(lobby->getSelectedRoomType(), 0);
    fire(hub->onTableDataResponse, tables(4, 100, {}));
    tapNamed("table4");
    // Prefix p1t of the first type plus table 4: the restored selection also decides which room a
    // tap joins.
    EXPECT_EQ(lastSent("7")->GetUtfString("1"), "p1t4");
}

TEST_F(LobbyTest, TournamentTableTapsUseTheTournamentRoomPrefix) {
    enterLobby("AutoTourQVX", 1);
    LobbyListRoomType types;
    types.roomTypes = {{1, "g1b", "cho1", "Thuong"}};
    // An ordinary type is selected as well, so a tap on table 2 would give g1b2 if the tournament
    // prefix did not come first.
    utils->setCurrentRoom(3, "cho1");
    fire(hub->onRoomTypeDataResponse, types);
    fire(hub->onTourRoomToJoin, std::string("tour7r1"));
    fire(hub->onTableDataResponse, tables(3, 100, {}));
    tapNamed("table2");
    ASSERT_NE(lastSent("7"), nullptr);
    // The number at the end of tour7r1 is replaced by that of the tapped table, which gives
    // tour7r2.
    EXPECT_EQ(lastSent("7")->GetUtfString("1"), "tour7r2");
}

TEST_F(LobbyTest, InvitationRefusedAcceptedOrIgnored) {
    InviteData invite;
    invite.inviterName = "Alice";
    invite.roomName = "g1b7";
    invite.bet = 5000;
    invite.inviteByte = 2;
    // Refused by the setting, accepted by a tap on OK, or left until the notice closes by itself.
    enum class Then { Refused, Accepted, Ignored };
    for (Then then : {Then::Refused, Then::Accepted, Then::Ignored}) {
        SCOPED_TRACE(static_cast<int>(then));
        // True turns invitations off. It is written on each pass, so the first pass's refusal does
        // not carry over to the later ones.
        velmora::engine::UserDefault::getInstance()->setBoolForKey("KEY_INVITATION", then == Then::Refused);
        enterLobby("NhaTranh", 0);
        // Drops the requests made on entry, so that a join found later can only come from the
        // invitation.
        sent.clear();
        fire(hub->onInviteDataResponse, invite);
        step(20);
        if (then == Then::Refused) {
            EXPECT_TRUE(noticeTexts().empty());
            continue;
        }
        // The table number is taken from the end of the room name, so g1b7 reads as 7. The bet
        // gets its thousands separator, and the invite byte stands in brackets.
        ASSERT_EQ(noticeTexts(), std::vector<std::string>{"Alice moi ban vao ban 7, cuoc 5.000 (2)"});
        if (then == Then::Accepted) {
            tapNoticeOk(notices()[0]);
            auto join = lastSent("7");
            ASSERT_NE(join, nullptr);
            EXPECT_EQ(join->GetUtfString("1"), "g1b7");
            // An accepted invitation counts as the player's own choice, like a tap on a table.
            EXPECT_TRUE(join->GetBool("2"));
            EXPECT_TRUE(lobby->isWaitingShown());
        } else {
            // After 14 s the notice must still be there, and 2 s more take it past its limit.
            // Closing by itself must not send a join.
            advance(14);
            EXPECT_EQ(notices().size(), 1u);
            advance(2);
            EXPECT_TRUE(notices().empty()) << "closes itself after 15 s";
            EXPECT_EQ(lastSent("7"), nullptr);
        }
    }
}

// A store purchase made in the lobby goes through the pending list: answered, it is done with and
// the next main menu does not send it again.
TEST_F(LobbyTest, AStorePurchaseInTheLobbyIsSentOnceAndForgottenOnItsAnswer) {
    enterLobby("NhaTranh", 0);
    // Counts only the purchase requests, as the entry and the lobby put others in the same list.
    auto purchasesSent = [this] {
        return std::count_if(sent.begin(), sent.end(), [](const auto& s) { return s.first == "716"; });
    };
    Utils::callbackPurchaseSuccess("p1 order1 sig1");
    EXPECT_EQ(purchasesSent(), 1);
    // The answer names the order by the second word of the purchase text, and that is how the
    // pending entry is found and removed.
    velmora::sfs2x::ByteArray order;
    order.WriteUTF("order1");
    auto answer = velmora::sfs2x::SFSObject::NewInstance();
    answer->PutByteArray("d", order);
    // Goes through the response parser instead of firing a hub signal, so that reading the answer
    // is tested too.
    response->onExtensionResponse("716", answer);
    EXPECT_TRUE(utils->pendingPurchases.empty());
    utils->solveCachedPurchases();  // the main menu's entry
    EXPECT_EQ(purchasesSent(), 1) << "not sent again";
}

TEST_F(LobbyTest, ResumptionRecordIsUsedOnce) {
    // A record that came in another zone is not this lobby's: it seats nobody and is dropped.
    utils->setCurrentZoneName("SanDinh");
    utils->setTableReconnect(TableReconnectData{"g1b3", ""});
    // The record was stored while SanDinh was the current zone, and entering NhaTranh must not use
    // it. The current zone at the time of storing is what ties a record to its zone.
    enterLobby("NhaTranh", 0);
    EXPECT_EQ(lastSent("7"), nullptr) << "never a table the player did not choose";
    EXPECT_TRUE(utils->tableReconnect.roomName.empty());

    // The zone must be set before the record this time too, so that the record belongs to the
    // lobby entered next.
    utils->setCurrentZoneName("NhaTranh");
    utils->setTableReconnect(TableReconnectData{"g1b3", ""});
    enterLobby("NhaTranh", 0);
    auto join = lastSent("7");
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->GetUtfString("1"), "g1b3");
    EXPECT_FALSE(join->GetBool("2")) << "a resumption, not a choice";
    EXPECT_TRUE(utils->tableReconnect.roomName.empty());

    // Without this, lastSent would still find the join of the previous entry.
    sent.clear();
    enterLobby("NhaTranh", 0);
    EXPECT_EQ(lastSent("7"), nullptr) << "a later visit does not resume again";

    // A record that arrives while the lobby is already open is used at once, and dropped in the
    // same way.
    fire(hub->onTableReconnectDataResponse, TableReconnectData{"g1b4", ""});
    ASSERT_NE(lastSent("7"), nullptr);
    EXPECT_EQ(lastSent("7")->GetUtfString("1"), "g1b4");
    EXPECT_TRUE(utils->tableReconnect.roomName.empty());
}

TEST_F(LobbyTest, TournamentLobbyListsThreeTablesARowAndItsPlayersInAGrid) {
    enterLobby("AutoTourQVX", 1);
    EXPECT_TRUE(lobby->isTour());
    EXPECT_FALSE(lobby->getRoomTypeList()->isVisible());
    // Entering a tournament lobby sends these two requests by itself, without any tap.
    EXPECT_NE(lastSent("461"), nullptr);
    EXPECT_NE(lastSent("46"), nullptr);
    fire(hub->onTableDataResponse, tables(9, 100, {}));
    // Three rows, with room above the first for its titles and below the last for its seats.
    EXPECT_FLOAT_EQ(lobby->getTableList()->getInnerContainerSize().height, 105 + 2 * 180 + 78);
    // Nine tables in rows of three lie 180 apart, so two steps between three rows plus the space
    // above and below make 543.
    const auto& buttons = lobby->getTableButtons();
    EXPECT_FLOAT_EQ(buttons[3]->getPositionX(), buttons[0]->getPositionX()) << "the fourth starts a row";

    // The second player has no table text. He still needs an empty label in the last column, or
    // the rows would no longer line up.
    std::vector<TourPlayer> players(2);
    players[0].playerName = "An";
    players[0].tourPlayerText = "Ban 1";
    players[1].playerName = "Binh";
    fire(hub->onListTourPlayersResponse, players);
    std::vector<std::string> texts;
    // The children come in the order they were added, so the list shows how the grid is filled:
    // six labels for two players.
    for (auto* label : find(lobby->getTourView(), "nodetext")->getChildren())
        texts.push_back(dynamic_cast<Label*>(label)->getString());
    // Column by column: positions, names, tables.
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "An", "Binh", "Ban 1", ""}));
}

}  // namespace
