// The login screen on the headless engine: configuration retries, pending actions, the guest
// login, the main gate, the resumption deadline and the remembered password.

#include "screens/LoginScene.h"
#include "screens/MainScene.h"

#include "ScreensFixture.h"
#include "services/HostBridge.h"

using velmora::engine::EditBox;
using velmora::engine::UserDefault;

namespace {

// Takes the login screen from fetching its configuration, through the connection and the guest
// login, to the account commands and the change of screen. The tests play the server: answer
// settles an HTTP request by its index, linkUp and zoneLoggedIn move the connection on, and fire
// delivers hub events. readyAndIdle runs that start in its required order and leaves the guest
// zone logged in. The game configuration is global and outlives a screen, so it is reset wherever
// a new screen has to fetch it again.
class LoginTest : public ScreensFixture {
protected:
    LoginScene* login = nullptr;

    LoginScene* enterLogin() {
        login = enterReal<LoginScene>();
        return login;
    }
    // Sets the text in one go, past the length limit that applies to typed keys, which lets a
    // 17-character name reach the screen's own check. The box must name an EditBox, as the cast
    // isn't tested.
    void type(const std::string& box, const std::string& text) {
        dynamic_cast<EditBox*>(named(box))->setText(text);
    }
    // Configuration loaded, guest zone login done: the player is idle on the screen.
    void readyAndIdle(bool pmE) {
        Utils::getSingleton().gameConfig = GameConfig{};
        // Requests from earlier passes may still be in the list, so the new screen's fetch is
        // found at the old size and not at index 0.
        const std::size_t first = gets.size();
        enterLogin();
        answer(first, configBody(pmE));
        linkUp();
        zoneLoggedIn("Authen");
    }
};

// A failed fetch is retried once at once; when the retry fails too the screen says why at once,
// telling an unreachable server from a missing document and from one that is no configuration.
TEST_F(LoginTest, FailedConfigurationIsRetriedOnceThenItsCauseIsShown) {
    utils->addViLangFromData(R"(<plist><dict>
<key>error_config_unreachable</key><string>unreachable</string>
<key>error_config_not_found</key><string>not found ([p1])</string>
<key>error_config_invalid</key><string>invalid</string>
</dict></plist>)");
    struct Case {
        const char* name;
        long status;  // 0: no answer
        std::string body;
        std::string notice;
    };
    // The cases with status 404 and 500 show that the status decides before the body is looked at.
    // The last body opens 204800 arrays and closes none, so a parser that recurses without a limit
    // would run out of stack.
    const Case cases[] = {{"no answer", 0, "", "unreachable"},
                          {"not found", 404, "<html>Not Found</html>", "not found (HTTP 404)"},
                          {"server error", 500, "", "not found (HTTP 500)"},
                          {"empty", 200, "", "invalid"},
                          {"html", 200, "<html>portal</html>", "invalid"},
                          {"missing key", 200, configBody(true, "invite"), "invalid"},
                          {"missing phone", 200, configBody(true, "phone"), "invalid"},
                          {"200 KB of [", 200, std::string(200 * 1024, '['), "invalid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gets.clear();
        Utils::getSingleton().gameConfig = GameConfig{};
        enterLogin();
        // Hands the answer straight to the request's callback. Status 0 also clears the success
        // flag, which stands for a server that gave no answer.
        auto fail = [&](std::size_t index) {
            const HttpAnswer a{gets[index].tag, c.status, c.body, c.status != 0};
            gets[index].done(&a);
        };
        ASSERT_EQ(configGets(), 1u);
        fail(0);
        EXPECT_EQ(configGets(), 2u) << "retried at once";
        EXPECT_TRUE(noticeTexts().empty());
        fail(1);
        EXPECT_EQ(configGets(), 2u) << "no third attempt";
        EXPECT_EQ(noticeTexts(), std::vector<std::string>{c.notice});
        EXPECT_FALSE(login->isWaitingShown());
        EXPECT_FALSE(utils->gameConfig.isLoaded());
    }
}

TEST_F(LoginTest, ButtonPressedAfterAFailedFetchFetchesAgainAndKeepsItsAction) {
    enterLogin();
    // Each attempt takes two requests, the fetch and its one retry: 0 and 1 belong to the
    // start-up, 2 and 3 to the button.
    answer(0, "", false);
    answer(1, "", false);
    ASSERT_EQ(notices().size(), 1u);
    tapNoticeOk(notices()[0]);
    step(30);
    tapNamed("btnlogin");
    ASSERT_EQ(configGets(), 3u);
    // An empty document and one that lacks a key count as failures just like a missing answer, so
    // the attempt ends here with its own notice.
    answer(2, "");
    answer(3, configBody(true, "invite"));
    EXPECT_EQ(notices().size(), 1u) << "one notice for the failed attempt";
    // Action 1 is the login. It is cleared to 0 when a configuration arrives, not when a fetch
    // fails.
    EXPECT_EQ(login->getPendingAction(), 1) << "kept for a later success";
}

// The start-up fetch failed; the player presses Login, which fetches again and logs in
// once the document arrives.
TEST_F(LoginTest, LoginPressedBeforeTheConfigurationLogsInWhenItArrives) {
    enterLogin();
    answer(0, "", false);
    answer(1, "", false);
    tapNoticeOk(notices().at(0));
    step(30);
    type("tfusername", "player01");
    type("tfpassword", "secret99");
    // The server's address comes with the configuration, so the press can do no more than remember
    // the login and start a fetch.
    tapNamed("btnlogin");
    EXPECT_EQ(login->getPendingAction(), 1);
    EXPECT_TRUE(log.connects.empty());
    ASSERT_EQ(configGets(), 3u);

    answer(2, configBody(false));
    EXPECT_EQ(login->getPendingAction(), 0);
    ASSERT_EQ(log.connects.size(), 1u);
    EXPECT_EQ(log.connects[0], std::make_pair(std::string("10.0.0.1"), 9933));
    linkUp();
    ASSERT_EQ(log.logins.size(), 1u);
    EXPECT_EQ(log.logins[0], std::make_pair(std::string(""), std::string("Authen"))) << "guest login first";
    // The account command has to wait for the guest login to the zone, and appears only after
    // zoneLoggedIn below.
    EXPECT_TRUE(lastSent("710") == nullptr);
    zoneLoggedIn("Authen");
    auto p = lastSent("710");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetUtfString("1"), "player01");
    // The password leaves the screen as its MD5 digest, not as typed text.
    EXPECT_EQ(p->GetUtfString("2"), Utils::md5Hex("secret99"));
    EXPECT_TRUE(login->isWaitingShown());
}

TEST_F(LoginTest, AccountTextsAreCheckedBeforeAnythingIsSent) {
    readyAndIdle(false);
    struct Case {
        std::string name, password;
        bool sent;
    };
    // Names need 6 to 16 letters or digits: five and seventeen characters fail, as do an
    // underscore and a space. Passwords need at least six characters, and the last two cases sit
    // on the accepted limits.
    const Case cases[] = {{"abcde", "secret99", false},      {"player01", "12345", false},
                          {"play_er1", "secret99", false},   {"player 1", "secret99", false},
                          {"abcdefghijklmnopq", "secret99", false}, {"abcdef", "123456", true},
                          {"abcdefghijklmnop", "1234567890123456", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.password);
        sent.clear();
        type("tfusername", c.name);
        type("tfpassword", c.password);
        // The handler is called directly, so the result doesn't depend on whether the button can
        // be reached by a tap.
        login->onLoginButton();
        EXPECT_EQ(lastSent("710") != nullptr, c.sent);
        if (!c.sent) {
            ASSERT_FALSE(noticeTexts().empty());
            EXPECT_EQ(noticeTexts().back(), "Tai khoan khong dung");
        }
        // Open notices would be counted in the next pass, where they could hide that no new one
        // was shown.
        for (auto* n : notices()) login->hidePopup(n, false);
    }
}

// With payments on the menu waits for both the login and the first downloaded sheet, in either
// order; with them off the login alone opens it.
TEST_F(LoginTest, MainGateOpensOnBothBitsInEitherOrder) {
    // onConfigZoneReceived stands for the finished login and onDownloadedPlistTexture for the
    // sheet.
    for (bool sheetFirst : {false, true}) {
        SCOPED_TRACE(sheetFirst ? "sheet first" : "login first");
        screensAsked.clear();
        Utils::getSingleton().gameConfig = GameConfig{};
        readyAndIdle(true);
        setMe("player01", "Player");
        if (sheetFirst)
            fire(hub->onDownloadedPlistTexture, 1);
        else
            fire(hub->onConfigZoneReceived);
        EXPECT_TRUE(screensAsked.empty()) << "one bit is not enough";
        if (sheetFirst)
            fire(hub->onConfigZoneReceived);
        else
            fire(hub->onDownloadedPlistTexture, 1);
        step(1);
        // Comparing the whole list also proves that the menu is asked for once and not once for
        // each event.
        EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Main});
    }
    screensAsked.clear();
    Utils::getSingleton().gameConfig = GameConfig{};
    // Payments are off now and no sheet event is fired, so the login alone has to open the menu.
    readyAndIdle(false);
    setMe("player01", "Player");
    fire(hub->onConfigZoneReceived);
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Main});
}

// The table saves "left at + 300"; 299 s later the player goes back to that zone, 301 s later to
// the main menu. The deadline is used once.
TEST_F(LoginTest, ResumptionDeadlineDecidesBetweenTheMatchAndTheMenu) {
    setZones();
    for (int away : {299, 301}) {
        SCOPED_TRACE(away);
        screensAsked.clear();
        log.connects.clear();
        UserDefault::getInstance()->setDoubleForKey("KEY_RECONNECT_TIME_player01", clock - away + 300);
        UserDefault::getInstance()->setIntegerForKey("KEY_RECONNECT_ZONE_INDEX_player01", 11);
        readyAndIdle(false);
        setMe("player01", "Player");
        log.connects.clear();
        fire(hub->onConfigZoneReceived);
        step(2);
        if (away == 301) {
            EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Main});
            continue;
        }
        EXPECT_TRUE(screensAsked.empty());
        EXPECT_TRUE(login->isResuming());
        ASSERT_EQ(log.connects.size(), 1u) << "the drop leads to the saved zone";
        EXPECT_EQ(log.connects[0].second, 201);
        linkUp();
        EXPECT_EQ(zoneLogins.back(), "SanDinhQuan");
        // The match's zone sends the zone table again: still on the way back, not to the menu.
        fire(hub->onConfigZoneReceived);
        login->onDownloadedPlistTexture(1);
        EXPECT_TRUE(screensAsked.empty());
        EXPECT_GT(UserDefault::getInstance()->getDoubleForKey("KEY_RECONNECT_TIME_player01", -1), clock)
            << "a restart before the table is reached comes back too";
        fire(hub->onTableDataResponse, LobbyListTable{});
        EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Lobby});
        EXPECT_EQ(UserDefault::getInstance()->getDoubleForKey("KEY_RECONNECT_TIME_player01", -1), 0)
            << "no held seat named: the match is gone";
    }
}

// A cleared "remember password" box keeps the name and forgets the stored password.
TEST_F(LoginTest, RememberBoxDecidesWhetherThePasswordIsKept) {
    for (bool remember : {true, false}) {
        SCOPED_TRACE(remember);
        // The pass that remembers must not leave its password behind for the one that forgets.
        UserDefault::getInstance()->deleteValueForKey("KEY_PASSWORD");
        readyAndIdle(false);
        type("tfusername", "player01");
        type("tfpassword", "secret99");
        dynamic_cast<velmora::engine::CheckBox*>(named("cbremember"))->setSelected(remember);
        login->onLoginButton();
        setMe("player01", "Player");
        // The saved values are checked after the account data has arrived, the point at which the
        // login has succeeded.
        fire(hub->onUserDataMeResponse);
        EXPECT_EQ(UserDefault::getInstance()->getStringForKey("KEY_USERNAME"), "player01");
        EXPECT_EQ(utils->getSavedPassword(), remember ? "secret99" : "");
        // The digest in memory is separate from the stored password and is kept in both cases, so
        // a reconnection can still log in.
        EXPECT_EQ(utils->getPasswordDigest(), Utils::md5Hex("secret99")) << "this run still logs in again";

        // A second screen reads everything back from storage, as a new start of the program would.
        Utils::getSingleton().gameConfig = GameConfig{};
        enterLogin();
        EXPECT_EQ(dynamic_cast<EditBox*>(named("tfusername"))->getText(), "player01");
        EXPECT_EQ(dynamic_cast<EditBox*>(named("tfpassword"))->getText(), remember ? "secret99" : "");
        EXPECT_EQ(dynamic_cast<velmora::engine::CheckBox*>(named("cbremember"))->isSelected(), remember);
    }
}

TEST_F(LoginTest, RegistrationAcceptedFillsTheLoginPanel) {
    readyAndIdle(false);
    tapNamed("btnregister");
    EXPECT_TRUE(login->getRegisterNode()->isVisible());
    // Typed key by key, the name stops at the sixteen the server accepts.
    auto* name = dynamic_cast<EditBox*>(named("tfregusername"));
    // Twenty letters are typed and the last four, q to t, are dropped.
    for (char c : std::string("abcdefghijklmnopqrst")) name->insertText(std::string(1, c));
    EXPECT_EQ(name->getText(), "abcdefghijklmnop");
    type("tfregusername", "newbie01");
    type("tfregpassword", "secret99");
    type("tfregretype", "secret98");
    login->onRegisterSubmit();
    EXPECT_EQ(lastSent("702"), nullptr);
    // The empty command list covers every command, where the line above looks for a single one.
    EXPECT_TRUE(commands().empty()) << "a retype mismatch sends nothing";
    type("tfregretype", "secret99");
    login->onRegisterSubmit();
    ASSERT_EQ(commands().size(), 1u);
    // Code 48 arrives by the same route as errors but means that the account was accepted. The
    // screen must treat it as success and still show its text.
    serverError(48, "Dang ky thanh cong");
    EXPECT_TRUE(login->getLoginNode()->isVisible());
    // The panel is filled from the registration fields, so the new player can log in without
    // typing again.
    EXPECT_EQ(dynamic_cast<EditBox*>(named("tfusername"))->getText(), "newbie01");
    EXPECT_EQ(dynamic_cast<EditBox*>(named("tfpassword"))->getText(), "secret99");
    EXPECT_EQ(noticeTexts().back(), "Dang ky thanh cong");
}

// A tournament prompt that reaches the login screen is a question for the next screen, asked there
// with its answer, never a plain notice on a screen that is about to go.
TEST_F(LoginTest, ATournamentPromptIsAskedOnTheScreenAfterTheLogin) {
    readyAndIdle(true);
    serverError(34, "Dang ky giai dau?");
    EXPECT_TRUE(noticeTexts().empty());
    setMe("player01", "Player");
    enterReal<MainScene>();
    ASSERT_EQ(noticeTexts(), std::vector<std::string>{"Dang ky giai dau?"});
    velmora::engine::Node* question = notices().back();
    ASSERT_NE(question->getChildByName("btnsubmit")->getChildByName("btnoktitle"), nullptr) << "a question to answer";
    EXPECT_TRUE(utils->tourRegistrationOpen);
}

TEST_F(LoginTest, BackKeyClosesAPopupBeforeOfferingToQuit) {
    readyAndIdle(false);
    login->showPopupNotice("x", nullptr, true, -1);
    step(30);
    velmora::engine::Director::getInstance()->getEventDispatcher()->key(velmora::engine::KeyCode::BACK);
    step(30);
    EXPECT_TRUE(noticeTexts().empty());
    velmora::engine::Director::getInstance()->getEventDispatcher()->key(velmora::engine::KeyCode::BACK);
    step(30);
    ASSERT_EQ(noticeTexts().size(), 1u) << "the quit question";
    velmora::engine::Node* question = notices().back();
    EXPECT_NE(question->getChildByName("btnsubmit")->getChildByName("btnoktitle"), nullptr) << "quit";
    EXPECT_TRUE(question->getChildByName("btnclose")->isVisible() &&
                question->getChildByName("btnclose")->getChildByName("btncanceltitle"))
        << "or stay";
}

// The version a player reads is the one the package was built as, not a number of its own.
TEST_F(LoginTest, VersionLabelIsThePackageVersion) {
    enterLogin();
    auto* version = dynamic_cast<velmora::engine::Label*>(named("lbversion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getString(), std::string("ver ") + VELMORA_PACKAGE_VERSION);
}

}  // namespace

namespace {

// The desktop host as the program installs it: with the server's development token the login
// goes to the server; with none the player is told at once, with nothing left waiting.
TEST_F(LoginTest, SocialLoginWithTheConfiguredTokenGoesToTheServerAndWithoutOneSaysSoAtOnce) {
    readyAndIdle(false);
    for (const std::string token : {"", "velmora-dev-fb-token"}) {
        SCOPED_TRACE(token);
        velmora::host::DesktopHost::Settings settings;
        settings.dataDir = dir.string();
        settings.facebookToken = token;
        // The bridge lives for one pass, so the one without a token is gone before the one with a
        // token is built.
        HostBridge bridge(settings);
        sent.clear();
        tapNamed("btnfacebook");
        // The host's answer is given a frame to reach the screen.
        step(1);
        if (token.empty()) {
            EXPECT_FALSE(login->isWaitingShown());
            EXPECT_EQ(noticeTexts().size(), 1u);
            EXPECT_TRUE(commands().empty());
            // The notice about the missing token has to go, because the next pass expects none at
            // all.
            for (auto* n : notices()) login->hidePopup(n, false);
        } else {
            EXPECT_TRUE(noticeTexts().empty());
            EXPECT_EQ(commands(), std::vector<std::string>{"712"});
        }
    }
}

TEST_F(LoginTest, SocialLoginCancelledIsSilentAndAnEmptyTokenIsAnError) {
    readyAndIdle(false);
    // The token "cancel" is a signal from the host and not a credential: the player gave up and
    // needs no message. An empty token gives one notice. In both cases the waiting sign must go.
    const std::pair<std::string, std::size_t> cases[] = {{"cancel", 0}, {"", 1}};
    for (const auto& [token, notes] : cases) {
        SCOPED_TRACE(token);
        login->onFacebookButton();
        fire(hub->onLoginFacebook, token);
        EXPECT_EQ(noticeTexts().size(), notes);
        EXPECT_FALSE(login->isWaitingShown());
        for (auto* n : notices()) login->hidePopup(n, false);
    }
    sent.clear();
    login->onFacebookButton();
    // Any other token is passed on. The guest zone has been logged in since readyAndIdle, so there
    // is nothing left to wait for.
    fire(hub->onLoginFacebook, std::string("tok123"));
    ASSERT_EQ(commands().size(), 1u) << "zone already logged in: the token goes at once";
}

}  // namespace
