// Around the match: chat and quick phrases, invitations, kicking, the ga pot, the settings popup,
// leaving and the server errors the table handles itself.

#include "platform/engine/ScrollView.h"
#include "platform/engine/UserDefault.h"
#include "table/TableFixture.h"
#include "tests/LayoutCheck.h"

using namespace velmora::engine;

namespace {

// Checks what a player can do at the table besides playing cards. Each test seats players by
// firing records through the hub, taps buttons or calls the scene, steps the clock past the
// animations with advance, and then reads what came of it: popups, labels, captured requests and
// chats, and the screens asked for. The captured lists grow through a whole test, so a check of
// one step either clears them first or compares counts. Tournament tables reuse these helpers
// through a derived fixture that enters the table a second time under another zone name.
class TableMenuTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        addFrame("btn_settings.png", 72, 72);
        addFrame("btn_chat.png", 72, 72);
        addFrame("btn_down.png", 72, 72);
        addFrame("btn_up.png", 72, 72);
        addFrame("btn_back.png", 72, 72);
        addFrame("btn_send.png", 140, 60);
        addFrame("btn_moi.png", 120, 54);
        addFrame("btn_ga_off.png", 72, 72);
        addFrame("btn_ga_on.png", 72, 72);
        addFrame("check.png", 44, 44);
        addFrame("box_input.png", 80, 54);
        // The tests compare notices with these exact strings: the first two tell registering a
        // leave from cancelling it, the third is the question before a kick.
        utils->addViLangFromData(R"(<plist><dict>
<key>dang_ky_roi_ban_khi_het_van</key><string>Da dang ky roi ban</string>
<key>huy_dang_ky_roi_ban_khi_het_van</key><string>Da huy dang ky roi ban</string>
<key>ban_muon_da_nguoi_nay_ra</key><string>Moi nguoi nay ra?</string>
</dict></plist>)");
    }

    // The other player takes seat 1 when this one has seat 0, and seat 0 otherwise, so the two
    // never collide. The tests treat seat 0 as the owner's, so twoAtTable(1) makes this player a
    // guest. It may be called again later in a test to reseat the same scene, which also brings
    // the table back from a match.
    void twoAtTable(uint8_t mySeat = 0) {
        RoomData r;
        r.turnSeconds = 15;
        r.players = {seated(kMe, kMySfs, mySeat, "me"), seated(43, 8, mySeat == 0 ? 1 : 0, "p1")};
        hub->onRoomDataResponse(r);
    }
    // Unfolds the menu only when it is folded, so it can be called in either state. The first wait
    // is needed because the folded buttons are disabled until they have arrived; the second lets
    // the popup finish opening before anything in it is touched.
    void openMenu(const std::string& item) {
        if (shown("btndown")) tapNamed("btndown");
        advance(0.3);
        tapNamed(item);
        advance(0.5);
    }
    // Popups are kept and reused after closing, so a non-null pointer does not mean an open one:
    // it must be visible and on the scene's popup stack. The pointer is dereferenced at once, so a
    // popup that may not exist yet needs a null check before this call.
    bool isOpen(Node* popup) const {
        const auto& stack = game->getPopupStack();
        return popup->isVisible() && std::find(stack.begin(), stack.end(), popup) != stack.end();
    }
    // Sets the text directly and sends it with the popup's own button, so the chat popup has to
    // exist already. The wait lets the popup close when the text is accepted.
    void typeChat(const std::string& text) {
        auto* box = dynamic_cast<EditBox*>(find(game->getChatPopup(), "tfinput"));
        box->setText(text);
        tapNode(find(game->getChatPopup(), "btnsend"));
        advance(0.5);
    }
    // Converts the bytes under "d" to unsigned ones, ready for shifting and comparing. A null
    // request gives an empty vector, so the caller's comparison fails instead of the test
    // crashing.
    static std::vector<uint8_t> payload(const velmora::sfs2x::SFSObjectPtr& p) {
        if (!p) return {};
        const auto bytes = p->GetByteArray("d");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

}  // namespace

TEST_F(TableMenuTest, ChatSendsTypedTextsAndQuickPhrasesAndShowsMessagesAtTheSendersSeat) {
    fourAtTable();
    struct Case {
        const char* typed;
        const char* sent;
    };
    // The prefix is stripped repeatedly while something remains behind it: the first text has 23
    // characters, loses 10 twice and goes out as the 3 of "xin". Incoming messages that carry the
    // prefix are not displayed, as the end of this test shows.
    const Case cases[] = {
        {"codedata::codedata::xin", "xin"},
        {"codedata::", "codedata::"},  // not longer than the prefix: sent as it is
        {"ban oi", "ban oi"},
    };
    // Sending closes the popup, so each round opens it again through the menu. The box must also
    // come back empty, or the next message would start with the old text.
    for (const auto& c : cases) {
        openMenu("btnchat");
        ASSERT_TRUE(isOpen(game->getChatPopup()));
        typeChat(c.typed);
        ASSERT_FALSE(chats.empty()) << c.typed;
        EXPECT_EQ(chats.back(), c.sent);
        EXPECT_FALSE(isOpen(game->getChatPopup())) << c.typed;
        EXPECT_EQ(dynamic_cast<EditBox*>(find(game->getChatPopup(), "tfinput"))->getText(), "");
    }
    // An empty box sends nothing and keeps the popup.
    openMenu("btnchat");
    // The loop has already filled chats, so only an unchanged count shows that the empty box sent
    // nothing.
    const std::size_t before = chats.size();
    typeChat("");
    EXPECT_EQ(chats.size(), before);
    EXPECT_TRUE(isOpen(game->getChatPopup()));

    // A quick phrase goes out as its key.
    Node* phrase = find(game->getChatPopup(), "c1");
    ASSERT_NE(phrase, nullptr);
    // The popup is still open from the empty attempt, which is why the phrase can be tapped
    // without going through the menu again.
    tapNode(phrase);
    advance(0.5);
    EXPECT_EQ(chats.back(), "c1");
    EXPECT_FALSE(isOpen(game->getChatPopup()));

    // Messages show over the sender's seat; coded ones are not shown.
    hub->onPublicMessage(9, "chao ca ban");
    // The toast node is named after the sender's sfs id, here 9 for p2, and is looked up by that
    // name. seatOf turns the same id into the index of the screen position it floats 30 above.
    Node* toast = game->getRootLayer()->getChildByName("9");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->getChildByName<Label*>("lbcontent")->getString(), "chao ca ban");
    EXPECT_FLOAT_EQ(toast->getPositionY(), GameScene::kSeatPositions[game->seatOf(9)].y + 30);
    hub->onPublicMessage(10, "codedata::42");
    EXPECT_EQ(game->getRootLayer()->getChildByName("10"), nullptr);
}

// The notice of a lost server covers the whole table, the chat open beneath it included.
TEST_F(TableMenuTest, TheDisconnectNoticeLiesAboveEverythingOnTheTable) {
    twoAtTable();
    game->showChat();
    advance(0.5);
    game->handleClientDisconnectionReason("manual");
    advance(0.5);
    // Both the chat and the notice must be on the stack; with only one popup open the cover check
    // below would prove nothing about their order.
    ASSERT_GE(game->getPopupStack().size(), 2u);
    const auto faults =
        velmora::testing::checkCover(game->getRootLayer(), game->getCoverLayer(), game->getPopupStack());
    EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
}

TEST_F(TableMenuTest, AnEmptySeatInvitesFromTheLobbyList) {
    twoAtTable();
    // The two ids are kept 100 apart so that a request carrying the wrong one is noticed.
    auto user = [](int32_t userId, int32_t sfsId, const std::string& name) {
        UserData u;
        u.userId = userId;
        u.sfsId = sfsId;
        u.displayName = name;
        u.silver = 12345;
        return u;
    };
    // A list nobody asked for opens nothing.
    hub->onLobbyUserResponse({user(60, 160, "a")});
    // The invite popup is created only when a requested list arrives, so before that its pointer
    // is null rather than a hidden node.
    EXPECT_EQ(game->getInvitePopup(), nullptr);

    // Position 1 offers an invitation although p1 has room seat 1: the index here is a place on
    // the screen, not the room's seat number.
    ASSERT_TRUE(game->getInviteSprite(1)->isVisible());
    touchAt(GameScene::kSeatPositions[1]);
    EXPECT_EQ(sentCount("27"), 1u);
    hub->onLobbyUserResponse({user(60, 160, "a"), user(61, 161, "b"), user(62, 162, "c")});
    ASSERT_NE(game->getInvitePopup(), nullptr);
    EXPECT_TRUE(isOpen(game->getInvitePopup()));
    // The answer uses up the request, so a further list that nobody asked for is ignored again.
    EXPECT_FALSE(game->isInviteListRequested());

    // Collects the rows afresh on every call, because a new list refills the same nodes and hides
    // those it does not need; counting all children would include the hidden ones.
    auto rows = [&] {
        std::vector<Node*> out;
        for (Node* r : dynamic_cast<ScrollView*>(find(game->getInvitePopup(), "scroll"))->getInnerContainer()->getChildren())
            if (r->isVisible()) out.push_back(r);
        return out;
    };
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[1]->getChildByName<Label*>("lbmoney")->getString(), Utils::formatMoneyWithComma(12345));
    // The invitation names the game server's id of the user, not the account.
    tapNode(rows()[1]->getChildByName("btninvite"));
    auto bytes = payload(lastSent("39"));
    ASSERT_EQ(bytes.size(), 4u);
    // The last two bytes hold the id with the high byte first: 161 travels as 0 and 161. The
    // account id 61 would show here as 61.
    EXPECT_EQ((bytes[2] << 8) | bytes[3], 161);
    EXPECT_FALSE(rows()[1]->getChildByName("btninvite")->isVisible());

    // A shorter list later reuses the rows and hides the rest.
    game->hidePopup(game->getInvitePopup(), false);
    touchAt(GameScene::kSeatPositions[3]);
    hub->onLobbyUserResponse({user(63, 163, "d")});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->getChildByName<Label*>("lbname")->getString(), "d");
    EXPECT_TRUE(rows()[0]->getChildByName("btninvite")->isVisible());
    // The empty-list label may not have been created yet, so either a missing or a hidden one is
    // accepted here; after the empty list below it must exist and be visible.
    EXPECT_FALSE(game->getInvitePopup()->getChildByName("lbempty") &&
                 game->getInvitePopup()->getChildByName("lbempty")->isVisible());

    // Nobody in the lobby: the list says so rather than open blank.
    game->hidePopup(game->getInvitePopup(), false);
    touchAt(GameScene::kSeatPositions[3]);
    hub->onLobbyUserResponse({});
    EXPECT_TRUE(isOpen(game->getInvitePopup()));
    EXPECT_TRUE(rows().empty());
    ASSERT_NE(game->getInvitePopup()->getChildByName("lbempty"), nullptr);
    EXPECT_TRUE(game->getInvitePopup()->getChildByName("lbempty")->isVisible());
}

TEST_F(TableMenuTest, TheOwnerKicksAfterConfirmingAndTheKickedPlayerGoesToTheLobby) {
    // Kicking depends on this setting; with it on, the player at seat 0 gets a kick button beside
    // the others.
    DynamicConfig config;
    config.kich = true;
    utils->setDynamicConfig(config);
    fourAtTable();
    ASSERT_TRUE(button("btnkick1")->isVisible());
    tapNamed("btnkick1");
    ASSERT_EQ(noticeTexts(), std::vector<std::string>{"Moi nguoi nay ra?"});
    EXPECT_EQ(sentCount("35"), 0u) << "nothing goes before the confirmation";
    // The notice has to finish appearing before its OK button is tapped.
    advance(0.5);
    tapNoticeOk(notices()[0]);
    ASSERT_NE(lastSent("35"), nullptr);
    // The request names the kicked player by sfs id, read from the same seat the tapped button
    // belongs to.
    EXPECT_EQ(lastSent("35")->GetInt("1"), game->getSeat(1)->getSfsId());

    // On the other side: the server's error 19, and OK is the only way on.
    advance(0.5);
    serverError(19, "Ban da bi moi ra");
    EXPECT_TRUE(game->isLeftByError());
    ASSERT_EQ(noticeTexts(), std::vector<std::string>{"Ban da bi moi ra"});
    EXPECT_FALSE(notices()[0]->getChildByName("btnclose")->isVisible());
    // The back key cannot leave the player at the table: it does what OK does.
    advance(0.5);
    game->onKeyBack();
    ASSERT_FALSE(screensAsked.empty());
    EXPECT_EQ(screensAsked.back(), SceneTag::Lobby);
}

TEST_F(TableMenuTest, OnlyTheWaitingOwnerTogglesTheGaPotAndEveryoneSeesTheAnswer) {
    struct Case {
        const char* what;
        uint8_t mySeat;
        bool playing;
        std::size_t requests;
    };
    const Case cases[] = {
        {"owner between matches", 0, false, 1},
        {"another player", 1, false, 0},
        {"owner during a match", 0, true, 0},
    };
    for (const auto& c : cases) {
        // Requests of the earlier rounds would otherwise be counted again.
        sent.clear();
        // playing() puts this player at seat 0 itself, so mySeat has no effect in that round and
        // the running match is the only reason for the missing request.
        if (c.playing)
            playing(singles(3));
        else
            twoAtTable(c.mySeat);
        tapNode(game->getGaButton());
        EXPECT_EQ(sentCount("78"), c.requests) << c.what;
    }
    hub->onRoomDataGaResponse(true, 12000);
    EXPECT_EQ(game->getGaButton()->getTag(), 1);
    EXPECT_EQ(game->getGaLabel()->getString(), Utils::formatMoneyWithComma(12000));
    // Switching the pot off clears the label even though the answer still carries an amount.
    hub->onRoomDataGaResponse(false, 12000);
    EXPECT_EQ(game->getGaButton()->getTag(), 0);
    EXPECT_EQ(game->getGaLabel()->getString(), "");
}

TEST_F(TableMenuTest, SettingsLetOnlyTheWaitingOwnerChangeTheTableAndApplyTheRest) {
    twoAtTable();
    GameTableData t;
    t.bet = 500;
    t.turnSeconds = 20;
    t.rule411 = true;
    t.option3 = false;
    hub->onTableResponse(t);

    openMenu("btnsettings");
    Node* popup = game->getSettingsPopup();
    ASSERT_TRUE(isOpen(popup));
    EXPECT_FALSE(popup->getChildByName("btnno")->isVisible());
    EXPECT_FALSE(popup->getChildByName("btnnoautoready")->isVisible());
    EXPECT_TRUE(game->getSettingsBox(0)->isSelected());
    EXPECT_EQ(game->getSpeedChoice()->getTag(), 1) << "slow";

    // Quick and slow are one choice: picking one clears the other, picking it again keeps it.
    for (int again = 0; again < 2; ++again) {
        // The second tap hits a choice that is already selected; a plain toggle would flip it back
        // to slow.
        tapNode(find(game->getSpeedChoice(), "btnquick"));
        EXPECT_EQ(game->getSpeedChoice()->getTag(), 0) << "quick";
    }
    // Box 0 is the 4-11 rule, ticked by the table data above, so this tap clears it. Boxes 3 and 4
    // turn automatic ready on and the sound off.
    tapNode(game->getSettingsBox(0));
    tapNode(game->getSettingsBox(3));
    tapNode(game->getSettingsBox(4));
    // A visible ready button means the player is not ready yet, so the ready request counted below
    // can only come from submitting.
    ASSERT_TRUE(shown("btnready"));
    tapNode(popup->getChildByName("btnsubmit"));
    advance(0.5);
    EXPECT_FALSE(isOpen(popup));
    // The speed is sent the other way round from the choice's tag: quick has tag 0 but goes out as
    // 1. The second byte is 0 because the 4-11 box was just cleared.
    EXPECT_EQ(payload(lastSent("31")), (std::vector<uint8_t>{1, 0})) << "quick, then 4-11";
    EXPECT_TRUE(game->isAutoReady());
    EXPECT_EQ(sentCount("16"), 1u) << "automatic ready readies at once";
    EXPECT_EQ(game->getTableState(), 2);
    EXPECT_FALSE(utils->soundOn);
    // The default passed is true, so false proves that the setting was really stored.
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("KEY_SOUND", true));

    // The server's answer is what the boxes show next time.
    t.rule411 = false;
    t.option3 = true;
    hub->onTableResponse(t);
    game->showSettings();
    EXPECT_FALSE(game->getSettingsBox(0)->isSelected());
    EXPECT_EQ(game->getSpeedChoice()->getTag(), 0) << "quick";
    game->hidePopup(popup, false);

    // Another player sees the options dimmed and shielded; submitting sends no table options.
    sent.clear();
    twoAtTable(1);
    game->showSettings();
    EXPECT_EQ(game->getSettingsBox(0)->getOpacity(), 200);
    EXPECT_TRUE(popup->getChildByName("btnno")->isVisible());
    tapNode(game->getSettingsBox(0));
    // The last table data left this box cleared, so a touch that got through would have ticked it.
    EXPECT_FALSE(game->getSettingsBox(0)->isSelected()) << "the shield takes the touch";
    tapNode(popup->getChildByName("btnsubmit"));
    EXPECT_EQ(sentCount("31"), 0u);
}

TEST_F(TableMenuTest, BackLeavesBetweenMatchesAndRegistersTheLeaveDuringOne) {
    // During a match, leaving is only a flag: the back button sets it and the back key clears it
    // again, each replacing the text of the same system notice and neither asking for another
    // screen.
    playing(singles(3));
    tapNamed("btnback");
    EXPECT_TRUE(game->isLeaveAtEnd());
    EXPECT_EQ(dynamic_cast<Label*>(find(game->getRootLayer()->getChildByName("system"), "lbcontent"))->getString(),
              "Da dang ky roi ban");
    game->onKeyBack();
    EXPECT_FALSE(game->isLeaveAtEnd());
    EXPECT_EQ(dynamic_cast<Label*>(find(game->getRootLayer()->getChildByName("system"), "lbcontent"))->getString(),
              "Da huy dang ky roi ban");
    EXPECT_TRUE(screensAsked.empty());
    EXPECT_EQ(sentCount("42"), 0u) << "only tournament tables tell the server";

    // With a popup open the back key closes it first.
    twoAtTable();
    // The new room data has ended the match, so now back would leave at once; the open popup is
    // what holds it. The wait between the two key presses lets that popup close first.
    game->showSettings();
    game->onKeyBack();
    EXPECT_TRUE(screensAsked.empty());
    advance(0.5);
    game->onKeyBack();
    ASSERT_FALSE(screensAsked.empty());
    EXPECT_EQ(screensAsked.back(), SceneTag::Lobby);
}

TEST_F(TableMenuTest, TableErrorsNoticeStayOrTakeThePlayerAway) {
    struct Case {
        uint8_t code;
        bool popup;       // a popup notice rather than the system notice
        bool closable;
        bool toLobby;     // OK leads to the lobby
    };
    // The order matters: the OK on 42 leads to the lobby, so no case can follow it on this table.
    const Case cases[] = {
        {29, false, false, false},
        {35, false, false, false},  // only tournament tables send the player away on 35
        {40, true, true, false},
        {77, false, false, false},
        {42, true, false, true},  // last: the table is gone after it
    };
    for (const auto& c : cases) {
        // Without this, a screen asked for by an earlier case could pass for this one's.
        screensAsked.clear();
        const std::string message = "loi " + std::to_string(c.code);
        serverError(c.code, message);
        if (!c.popup) {
            Node* system = game->getRootLayer()->getChildByName("system");
            ASSERT_NE(system, nullptr) << int(c.code);
            EXPECT_EQ(system->getChildByName<Label*>("lbcontent")->getString(), message);
            continue;
        }
        // The system notice of an earlier code may still be showing, so it is left out before
        // counting popups.
        std::vector<Node*> popups;
        for (Node* n : notices())
            if (n->getName() != "system") popups.push_back(n);
        ASSERT_EQ(popups.size(), 1u) << int(c.code);
        EXPECT_EQ(noticeText(popups[0]), message);
        EXPECT_EQ(popups[0]->getChildByName("btnclose")->isVisible(), c.closable) << int(c.code);
        advance(0.5);
        tapNoticeOk(popups[0]);
        advance(0.5);
        // Checks for emptiness first, since a closable notice asks for no screen and back() on an
        // empty list is undefined.
        EXPECT_EQ(!screensAsked.empty() && screensAsked.back() == SceneTag::Lobby, c.toLobby) << int(c.code);
    }
}

TEST_F(TableMenuTest, ATournamentStartingDuringAMatchWaitsForItsEnd) {
    utils->addViLangFromData(
        "<plist><dict><key>ban_se_vao_giai_dau_sau_khi_het_van</key><string>Vao giai sau van</string></dict></plist>");
    playing(singles(3));
    utils->tourRegistered = true;
    game->joinIntoTour();
    // The join is only remembered here. Room data, even with no players in it, is what later turns
    // the pending join into a real one.
    EXPECT_TRUE(game->isTourJoinPending());
    EXPECT_FALSE(game->isTourJoin()) << "no zone switch in the middle of a match";
    EXPECT_EQ(dynamic_cast<Label*>(find(game->getRootLayer()->getChildByName("system"), "lbcontent"))->getString(),
              "Vao giai sau van");
    // The room data after the match hands over to the tournament.
    hub->onRoomDataResponse({});
    EXPECT_TRUE(game->isTourJoin());
}

TEST_F(TableMenuTest, TheTournamentWaitingClockCountsDownAndHides) {
    twoAtTable();
    hub->onTourTimeWaitPlayer(3);
    auto* time = dynamic_cast<Label*>(game->getRootLayer()->getChildByName("lbtimewaitplayer"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getString(), "00:00:03");
    EXPECT_TRUE(game->getRootLayer()->getChildByName("lbTitleWaitPlayer")->isVisible());
    // The extra 0.05 carries the clock safely past the whole second. Together with the next step
    // 3.1 seconds pass, so the count of 3 has run out and both labels hide.
    advance(1.05);
    EXPECT_EQ(time->getString(), "00:00:02");
    advance(2.05);
    EXPECT_FALSE(time->isVisible());
    EXPECT_FALSE(game->getRootLayer()->getChildByName("lbTitleWaitPlayer")->isVisible());
    // A new count reuses the labels.
    hub->onTourTimeWaitPlayer(5);
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->getString(), "00:00:05");
}

namespace {

// The same table in the tournament zone.
class TourTableTest : public TableMenuTest {
protected:
    // The base has already entered an ordinary table, so the tournament data, texts and zone name
    // are set first and a second scene is entered to read them. game must be reassigned, or the
    // tests would go on using the first scene.
    void SetUp() override {
        TableMenuTest::SetUp();
        utils->addViLangFromData(
            "<plist><dict><key>van</key><string>Van</string><key>con</key><string>Con</string></dict></plist>");
        utils->tourInfo.tourByte1 = 5;
        // This is a point on the test clock, not a duration: 3661 seconds ahead is one hour, one
        // minute and one second, shown as 01:01:01.
        utils->tourInfo.time1 = clock + 3661;
        utils->setCurrentZoneName("AutoTourQVX");
        game = enterReal<GameScene>();
    }
    std::string info(const std::string& name) const {
        return dynamic_cast<Label*>(find(game, name))->getString();
    }
};

}  // namespace

TEST_F(TourTableTest, TheInformationPanelCountsMatchesAndTheTimeLeft) {
    EXPECT_FALSE(game->getGaButton()->isVisible());
    EXPECT_FALSE(find(game, "icmoney")->isVisible());
    EXPECT_EQ(info("lbmatch"), "Van: 0/ 5");
    // The argument replaces the number before the slash; the 5 behind it comes from tourByte1.
    hub->onTourRoomMatch(2);
    EXPECT_EQ(info("lbmatch"), "Van: 2/ 5");
    EXPECT_EQ(info("lbtourtime"), "Con: 01:01:01");
    advance(1.05);
    EXPECT_EQ(info("lbtourtime"), "Con: 01:01:00");
}

TEST_F(TourTableTest, LeavingIsToldToTheServerAndTheOptionsStayShielded) {
    playing(singles(3));
    tapNamed("btnback");
    tapNamed("btnback");
    // The second tap cancels the first, yet both are sent, while an ordinary table sends nothing
    // for the same taps.
    EXPECT_FALSE(game->isLeaveAtEnd());
    EXPECT_EQ(sentCount("42"), 2u) << "every toggle goes to the server";

    game->showSettings();
    // This player sits at seat 0, where an ordinary table would leave both shields hidden; in the
    // tournament zone the owner is shielded too.
    EXPECT_TRUE(game->getSettingsPopup()->getChildByName("btnno")->isVisible());
    EXPECT_TRUE(game->getSettingsPopup()->getChildByName("btnnoautoready")->isVisible());
    game->hidePopup(game->getSettingsPopup(), false);

    // Tournament errors end the player's part at the table.
    serverError(36, "Het giai");
    EXPECT_EQ(game->getTableState(), 1);
    // The notice for the error is the newest, so it is taken from the back; earlier ones may still
    // be listed before it.
    ASSERT_EQ(noticeTexts().back(), "Het giai");
    Node* notice = notices().back();
    EXPECT_FALSE(notice->getChildByName("btnclose")->isVisible());
    advance(0.5);
    tapNoticeOk(notice);
    ASSERT_FALSE(screensAsked.empty());
    EXPECT_EQ(screensAsked.back(), SceneTag::Lobby);
}

TEST_F(TableMenuTest, TheMenuUnfoldsBelowTheCornerAndFoldsBack) {
    auto* settings = button("btnsettings");
    auto* chat = button("btnchat");
    // The folded buttons wait at this corner, disabled so that they cannot be touched there. The
    // later positions are measured from it: settings one step of 90 below, chat two steps, and
    // after folding chat is back at the start.
    const Vec2 corner = chat->getPosition();
    EXPECT_FALSE(chat->isEnabled());
    game->showMenuButtons();
    game->hideMenuButtons();  // ignored: the buttons are still on their way
    advance(0.3);
    EXPECT_TRUE(shown("btnup"));
    EXPECT_FALSE(shown("btndown"));
    EXPECT_TRUE(chat->isEnabled());
    EXPECT_FLOAT_EQ(settings->getPositionY(), corner.y - 90);
    EXPECT_FLOAT_EQ(chat->getPositionY(), corner.y - 180);
    tapNamed("btnup");
    advance(0.3);
    EXPECT_TRUE(shown("btndown"));
    EXPECT_FALSE(chat->isEnabled());
    EXPECT_FLOAT_EQ(chat->getPositionY(), corner.y);
}
