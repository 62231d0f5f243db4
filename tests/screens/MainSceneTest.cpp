// The main menu and its header on the headless engine: the display-name form, zone joining,
// logout by the back key, purchase tracking and the header without payments.

#include <functional>

#include "screens/LobbyScene.h"
#include "screens/MainScene.h"

#include "ScreensFixture.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Avatars.h"
#include "table/UserNode.h"

using velmora::engine::EditBox;
using velmora::engine::KeyCode;

namespace {

// Each test calls enterMain itself, since its arguments decide what the menu shows. The menu field
// then points at the scene entered last, and the checks read it directly.
class MainTest : public ScreensFixture {
protected:
    MainScene* menu = nullptr;

    // Everything the menu depends on is set before enterReal builds it: zones, settings,
    // credentials, money group, player and connection. Change a setting afterwards and the scene
    // has already been built with the old one. An empty display name is what brings up the name
    // form.
    MainScene* enterMain(bool pmE, const std::string& display = "Player") {
        setZones();
        utils->gameConfig.pmE = pmE;
        utils->gameConfig.phone = "1";
        utils->gameConfig.name = "Authen";
        utils->setLoginCredentials("player01", Utils::md5Hex("secret99"));
        utils->setCurrentMoneyGroup(0);
        setMe("player01", display);
        connectClient();
        menu = enterReal<MainScene>();
        return menu;
    }
    void back() {
        velmora::engine::Director::getInstance()->getEventDispatcher()->key(KeyCode::BACK);
        // The steps let whatever the key started play out, so callers can check the result at
        // once.
        step(30);
    }
    // The way of asking is passed in as a function, so the back key and the header button go
    // through the very same checks.
    void expectAsksBeforeLoggingOut(const std::function<void()>& press);
};

TEST_F(MainTest, NewPlayerMustChooseAValidDisplayName) {
    // With loginKind 0 and no display name, entering the menu must record exactly one
    // registration, "Normal".
    utils->loginKind = 0;
    enterMain(true, "");
    velmora::engine::Node* popup = menu->getDisplayNamePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(analytics.registrations, std::vector<std::string>{"Normal"});
    back();
    EXPECT_TRUE(popup->isVisible()) << "the back key does not close it";
    EXPECT_FALSE(menu->isLoggingOut());

    auto* box = dynamic_cast<EditBox*>(named("tfdisplayname"));
    // Three names that fail in different ways: only five characters, a space inside that trimming
    // the ends cannot remove, and an underscore.
    for (const std::string refused : {"Abcde", "  ab cdef  ", "abc_def1"}) {
        SCOPED_TRACE(refused);
        // Cleared in each round, so the check for "119" speaks of this attempt alone.
        sent.clear();
        box->setText(refused);
        menu->submitDisplayName();
        EXPECT_EQ(lastSent("119"), nullptr);
        EXPECT_EQ(noticeTexts().back(), "Ten hien thi sai");
    }
    // Spaces at the ends are forgiven: ten visible and blank characters around "Player01" are cut
    // to that name, which stays pending until the server answers.
    box->setText("  Player01  ");
    menu->submitDisplayName();
    ASSERT_NE(lastSent("119"), nullptr);
    EXPECT_EQ(menu->getPendingDisplayName(), "Player01");

    // The answer to the name arrives through the error path with code 51, and it counts as
    // acceptance here: the form closes and the pending name moves to the label and the user data.
    serverError(51, "");
    step(30);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(dynamic_cast<velmora::engine::Label*>(named("lbdisplayname"))->getString(), "Player01");
    EXPECT_EQ(utils->getUserDataMe().displayName, "Player01") << "the next visit does not ask again";
}

TEST_F(MainTest, RoomGroupJoinsItsZoneAndOpensTheLobby) {
    enterMain(false);
    menu->showWaiting(10);
    // Counted from zero here, so only the join below could raise it.
    log.disconnects = 0;
    menu->joinIntoLobby(1);
    EXPECT_EQ(log.disconnects, 0) << "ignored while the waiting indicator shows";
    menu->hideWaiting();

    log.connects.clear();
    // The whole path is walked from here: the tap makes one connection, the link coming up sends
    // the zone login, the accepted login is followed by the table data, and only then is the lobby
    // asked for.
    tapNamed("btndinhlang");
    step(2);
    ASSERT_EQ(log.connects.size(), 1u);
    EXPECT_EQ(log.connects[0].second, 101);
    linkUp();
    EXPECT_EQ(zoneLogins.back(), "SanDinh");
    // The target is used up once the zone login has gone out; -1 means no join is waiting.
    EXPECT_EQ(menu->getTargetZoneIndex(), -1);
    zoneLoggedIn("SanDinh");
    // An empty table list is enough to open the lobby.
    fire(hub->onTableDataResponse, LobbyListTable{});
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Lobby});
}

// The back key and the header's back button alike ask first.
void MainTest::expectAsksBeforeLoggingOut(const std::function<void()>& press) {
    // The press must be repeatable, because it runs twice: the first question is answered with the
    // back key and the player stays, the second with OK and the player leaves. The menu is entered
    // here, so callers must not enter it themselves.
    enterMain(false);
    log.disconnects = 0;
    press();
    // The header button's function adds no steps of its own, so they are taken here for both ways.
    step(30);
    EXPECT_FALSE(menu->isLoggingOut());
    ASSERT_EQ(notices().size(), 1u) << "a confirmation first";
    EXPECT_TRUE(notices()[0]->getChildByName("btnclose")->isVisible() &&
                notices()[0]->getChildByName("btnclose")->getChildByName("btncanceltitle"))
        << "log out or stay";
    back();
    EXPECT_TRUE(notices().empty()) << "back keeps the player on the menu";
    EXPECT_EQ(log.disconnects, 0);

    press();
    step(30);
    ASSERT_EQ(notices().size(), 1u);
    tapNoticeOk(notices()[0]);
    EXPECT_TRUE(menu->isLoggingOut());
    EXPECT_EQ(log.disconnects, 1);
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login});
}

TEST_F(MainTest, BackKeyAsksBeforeLoggingOut) {
    expectAsksBeforeLoggingOut([this] { back(); });
}

TEST_F(MainTest, HeaderBackButtonAsksBeforeLoggingOut) {
    expectAsksBeforeLoggingOut([this] { tapNamed("btnback"); });
}

TEST_F(MainTest, WebPageIsAPopupThatSwallowsTapsBehindIt) {
    enterMain(false);
    menu->showWebView("http://127.0.0.1/events");
    velmora::engine::Node* page = menu->getWebViewPopup();
    // The page must be alone on the popup stack, as the back key further down is expected to close
    // it and do nothing else.
    ASSERT_EQ(menu->getPopupStack(), std::vector<velmora::engine::Node*>{page});
    EXPECT_TRUE(menu->getCoverLayer()->isVisible());
    step(30);
    // Connections made while entering the menu are dropped, so an empty list proves that the tap
    // did nothing.
    log.connects.clear();
    tapNamed("btndinhlang");
    step(2);
    EXPECT_TRUE(log.connects.empty()) << "the room group behind the page does not react";
    EXPECT_FALSE(menu->isLobbySwitch());

    back();
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(page->getChildByName("webview")->isVisible());
    EXPECT_FALSE(menu->getCoverLayer()->isVisible());
    EXPECT_FALSE(menu->isLoggingOut()) << "back closed the page only";
}

// The events come in the burst that follows the login, while the login screen shows.
TEST_F(MainTest, EventTickerShowsOnTheMenuAndTheLobbyFromTheLoginBurst) {
    utils->gameConfig.pmE = true;
    // The events arrive before the menu exists, so they have to be kept outside the screen that
    // receives them.
    enterScreen(SceneTag::Login);
    velmora::sfs2x::ByteArray bytes;
    // Two records back to back, each a byte, a text and a second text. No count goes in front, so
    // the reader has to go on until the bytes end.
    for (const char* text : {"Nạp thẻ tặng 50% tối nay", "Lôi đài 20:00"}) {
        bytes.WriteByte(1);
        bytes.WriteUTF(text);
        bytes.WriteUTF("");
    }
    auto params = velmora::sfs2x::SFSObject::NewInstance();
    params->PutByteArray("d", bytes);
    response->onExtensionResponse("213", params);

    auto tickerTexts = [this] {
        std::vector<std::string> out;
        // Looked up through current at each call, so the same function reads the menu first and
        // the lobby later. A missing or hidden ticker gives an empty list.
        velmora::engine::Node* view = current->getEventView();
        if (!view || !view->isVisible()) return out;
        for (auto* label : find(view, "nodelb")->getChildren())
            if (label->isVisible()) out.push_back(dynamic_cast<velmora::engine::Label*>(label)->getString());
        return out;
    };
    const std::vector<std::string> expected{"Nạp thẻ tặng 50% tối nay", "Lôi đài 20:00"};
    enterMain(true);
    EXPECT_EQ(tickerTexts(), expected);
    advance(3);
    const float position = utils->eventTickerPosition;
    EXPECT_LT(position, 1120) << "it moves";

    utils->setCurrentZoneName("NhaTranh");
    enterReal<LobbyScene>();
    EXPECT_EQ(tickerTexts(), expected);
    const float lobbyWidth = current->getEventView()->getContentSize().width;
    // A saved position beyond the lobby's ticker is cut to its width: 1000 on a ticker 800 wide
    // would resume at 800. The tolerance of 5 leaves room for movement since the lobby opened.
    EXPECT_NEAR(find(current->getEventView(), "nodelb")->getPositionX(), std::min(position, lobbyWidth), 5)
        << "resumed where it was";
}

// A host answers "cancel" when the player backs out of an invitation or a verification.
TEST_F(MainTest, HostAnswersReachTheServerOnlyWhenTheyCarryAResult) {
    enterMain(true);
    const struct {
        std::string answer;
        bool sent;
    } cases[] = {{"cancel", false}, {"", false}, {"fb-request-42", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sent.clear();
        fire(hub->onFacebookInvite, c.answer);
        fire(hub->onActiveAccountKit, c.answer);
        EXPECT_EQ(lastSent("800") != nullptr, c.sent);
        EXPECT_EQ(lastSent("805") != nullptr, c.sent);
    }
    // This reads what the last round sent, so the case with a real result must stay last in the
    // table; after a "cancel" round there would be no message to read.
    EXPECT_EQ(lastSent("800")->GetUtfString("1"), "fb-request-42");
}

// The largest card amount not above the gold gained since the screen was entered is reported once.
TEST_F(MainTest, ScratchCardPurchaseIsReportedByTheGoldGained) {
    struct Case {
        double gained;
        double reported;  // 0: nothing yet
    };
    // A gain of 49999 counts as a 30000 card, 5000 is below the smallest amount and reports
    // nothing, 2000000 stops at 1000000, and an exact 10000 matches itself.
    for (const Case c : {Case{49999, 30000}, Case{5000, 0}, Case{2000000, 1000000}, Case{10000, 10000}}) {
        SCOPED_TRACE(c.gained);
        analytics.purchases.clear();
        // Entered anew in each round, so the gain is measured from this entry and not from the
        // round before.
        enterMain(true);
        menu->scratchCardProvider = "VT";
        UserData me = utils->getUserDataMe();
        me.gold += c.gained;
        utils->setUserDataMe(me);
        // The event carries no data, so the new gold has to be stored in utils before it fires.
        fire(hub->onUserDataMeResponse);
        if (c.reported == 0) {
            EXPECT_TRUE(analytics.purchases.empty());
            EXPECT_EQ(menu->scratchCardProvider, "VT") << "kept for the next update";
        } else {
            EXPECT_EQ(analytics.purchases, (std::vector<std::pair<std::string, double>>{{"VT", c.reported}}));
            // The emptied provider is what marks the purchase as reported, so later updates do not
            // count it again.
            EXPECT_TRUE(menu->scratchCardProvider.empty());
        }
    }
}

TEST_F(MainTest, HeaderWithoutPaymentsShowsOnlySilverAndTheBarOnlyItsBasics) {
    // With pmE off, gold disappears from the header and the bar keeps four of the nine buttons
    // checked here.
    enterMain(false);
    EXPECT_FALSE(menu->getGoldButton()->isVisible());
    EXPECT_FALSE(menu->getGoldLabel()->isVisible());
    EXPECT_FLOAT_EQ(menu->getMoneyHighlight()->getPositionX(), 100);
    EXPECT_FALSE(menu->getActivationDot()->isVisible());
    for (const char* shown : {"btnguide", "btncharge", "btnnews", "btnmail"})
        EXPECT_TRUE(named(shown)->isVisible()) << shown;
    for (const char* hidden : {"btnagency", "btnshop", "btnevent", "btngiftcode", "btnfanpage"})
        EXPECT_FALSE(named(hidden)->isVisible()) << hidden;
    tapNamed("btncharge");
    ASSERT_NE(menu->getStorePanel(), nullptr) << "the store stands in for the top-up";
    EXPECT_TRUE(menu->getStorePanel()->isVisible());
}

// The player is one face everywhere: the header's portrait is the one their seat shows.
TEST_F(MainTest, HeaderShowsTheOwnPortraitTheTableShows) {
    const std::string portrait = avatarFrameFor(42);
    // The frame must be registered before the menu is built, or the header would find no portrait
    // to show.
    addFrame(portrait, 96, 96);
    enterMain(true);
    auto* header = dynamic_cast<velmora::engine::Sprite*>(find(named("btnavatar"), "spportrait"));
    ASSERT_NE(header, nullptr) << "only the silhouette";
    UserNode* seat = UserNode::create();
    seat->setAvatarFor(42, 0);
    EXPECT_EQ(header->getSpriteFrame(), seat->getAvatar()->getSpriteFrame());
    // Equality with the seat alone would also hold if both fell back to the same other frame, so
    // the frame is checked by name too.
    EXPECT_EQ(header->getSpriteFrame(), velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(portrait));
}

}  // namespace
