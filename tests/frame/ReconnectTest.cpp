/*
 * Checks how a screen recovers when its server link drops, is closed on purpose, or moves to
 * another zone. Each test feeds client events in with emit(), lets frames or seconds pass, then
 * compares the fixture's records of connects, logins, disconnects, commands and requested screens.
 * A recovery runs in a fixed order: loss, connect, CONNECTION success, login request, then LOGIN
 * or LOGIN_ERROR. The reason given with the loss decides whether the player is asked first, sent
 * to login, or reconnected silently.
 */
#include "frame/FrameFixture.h"

using namespace velmora::engine;

namespace {

class ReconnectFixture : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        utils->setZoneTable(twoGroupZoneTable());
        utils->saveUsernameAndPassword("player01", "abc123");
        utils->loginZoneByIndex(0, 1);  // SanDinh at h-sd:9002
        utils->setCurrentMoneyGroup(0);
        enterScreen();
        connectClient();
        // Drops the traffic of the setup itself, so tests can compare whole lists and exact
        // counts.
        log = {};
    }
    // Leaves client()->connected alone: a test clears it first for a link that is really down, or
    // keeps it true to get the path where the old link must still be closed.
    void lose(const std::string& reason) {
        emit("CONNECTION_LOST", {{"reason", reason}});
        step(1);
    }
};

}  // namespace

TEST_F(ReconnectFixture, KickShowsOneNoticeThenLeadsToLogin) {
    client()->connected = false;
    lose("kick");
    // A repeated loss must not stack a second notice on the open one.
    lose("kick");
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "Bạn bị mời ra");
    EXPECT_FALSE(openNotices()[0]->getChildByName("btnclose")->isVisible());
    advance(0.5);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login});
    EXPECT_TRUE(log.connects.empty());
    EXPECT_EQ(utils->getCurrentZoneName(), "") << "on the way to login the player is logged out";
}

TEST_F(ReconnectFixture, IdleNoticeOkReconnectsAndLogsInAgain) {
    client()->connected = false;
    lose("idle");
    ASSERT_EQ(openNotices().size(), 1u);
    advance(0.5);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    EXPECT_TRUE(screen->isWaitingShown());
    EXPECT_TRUE(screen->isReconnecting());
    // With the link already down, the tap connects at once, to the host and port of the zone
    // chosen in SetUp().
    EXPECT_EQ(log.connects, (std::vector<std::pair<std::string, int32_t>>{{"h-sd", 9002}}));

    emit("CONNECTION", {{"success", true}});
    step(1);
    EXPECT_EQ(log.logins, (std::vector<std::pair<std::string, std::string>>{{"player01", "SanDinh"}}));
    // The connection alone only leads to the login request; the reconnecting state and the waiting
    // display are checked as over once LOGIN arrives.
    emit("LOGIN", {{"zone", std::string("SanDinh")}});
    step(1);
    EXPECT_FALSE(screen->isReconnecting());
    EXPECT_FALSE(screen->isWaitingShown());
    advance(12);
    EXPECT_TRUE(openNotices().empty()) << "a reconnection that worked reports nothing";
    EXPECT_TRUE(screensAsked.empty());
}

TEST_F(ReconnectFixture, FailedLoginDuringReconnectionLeadsToLogin) {
    client()->connected = false;
    lose("unknown");
    advance(0.5);
    EXPECT_TRUE(openNotices().empty()) << "a link lost without a word is tried again at once";
    client()->connected = true;
    emit("CONNECTION", {{"success", true}});
    step(1);
    emit("LOGIN_ERROR", {{"errorCode", int16_t(2)}, {"errorMessage", std::string("bad")}});
    // Giving up and leaving are separate steps: the flag is up after these frames, the login
    // screen is asked for within the next two.
    step(2);
    EXPECT_TRUE(screen->isGiveUp());
    step(2);
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login});
}

// A server that went away (restarting) refuses connections for a while: each failure is tried
// again, quickly at first, with nothing for the player to answer, until it takes the login; a
// server that stays away past the window ends in the connection-failed notice.
TEST_F(ReconnectFixture, LostLinkIsTriedAgainUntilTheServerAnswersThenGivesUp) {
    double now = 1'800'000'000;
    // This clock moves only when the test changes now. The seconds run by advance() below
    // therefore do not use up the retry window.
    Utils::setClockForTesting([&now] { return now; });
    client()->connected = false;
    lose("unknown");
    ASSERT_EQ(log.connects.size(), 1u) << "tried at once";
    for (const double pause : {0.5, 1.0, 2.0}) {
        emit("CONNECTION", {{"success", false}});
        step(1);
        advance(pause - 0.1);
        // Counted just before the pause ends, so the attempt must fall within 0.1 s of it: for the
        // 0.5 pause, between 0.4 and 0.6 s. An earlier attempt would already be in the count and
        // fail the check.
        const std::size_t before = log.connects.size();
        advance(0.2);
        EXPECT_EQ(log.connects.size(), before + 1) << "after " << pause << " s";
        EXPECT_TRUE(openNotices().empty());
        EXPECT_TRUE(screen->isReconnecting());
    }
    client()->connected = true;
    emit("CONNECTION", {{"success", true}});
    step(1);
    EXPECT_EQ(log.logins, (std::vector<std::pair<std::string, std::string>>{{"player01", "SanDinh"}}));

    client()->connected = false;
    lose("unknown");
    // now has stood still since the first loss, so this failure comes 61 s after either loss, past
    // the window, and no further retry hides the notice.
    now += 61;
    emit("CONNECTION", {{"success", false}});
    step(1);
    advance(6);
    ASSERT_EQ(openNotices().size(), 1u) << "the window is over";
    EXPECT_EQ(noticeText(openNotices()[0]), utils->getStringForKey("connection_failed"));
    Utils::setClockForTesting(nullptr);
}

TEST_F(ReconnectFixture, HomeKeyClosesTheLinkAndReturningReconnectsSilently) {
    Director::getInstance()->getEventDispatcher()->key(KeyCode::HOME);
    EXPECT_EQ(log.disconnects, 1);
    // The loss caused by our own disconnect arrives in this frame; it must show the waiting
    // display instead of a notice.
    step(1);
    EXPECT_TRUE(openNotices().empty());
    EXPECT_TRUE(screen->isWaitingShown());
    advance(1.9);
    EXPECT_TRUE(log.connects.empty()) << "the reconnection waits two seconds";
    advance(0.2);
    EXPECT_EQ(log.connects, (std::vector<std::pair<std::string, int32_t>>{{"h-sd", 9002}}));
    emit("CONNECTION", {{"success", true}});
    step(1);
    EXPECT_EQ(log.logins.size(), 1u);
    EXPECT_TRUE(openNotices().empty());
}

TEST_F(ReconnectFixture, OkWhileStillConnectedDropsTheLinkAndReconnects) {
    lose("idle");  // the client still reports a live link
    advance(0.5);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    // The live link is closed first and the connect follows the resulting loss after the
    // two-second wait, unlike the immediate connect when the link is already down.
    EXPECT_EQ(log.disconnects, 1);
    step(1);
    advance(2.1);
    EXPECT_EQ(log.connects.size(), 1u);
    EXPECT_TRUE(openNotices().empty());
}

TEST_F(ReconnectFixture, OverlapLoginErrorRenamesTheNextDisconnection) {
    // The error has to come before the loss: it is remembered and replaces the usual text for
    // "kick".
    serverError(38, "elsewhere");
    client()->connected = false;
    lose("kick");
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "Đăng nhập nơi khác");
}

TEST_F(ReconnectFixture, TourSwitchGoesThroughTheGoldGroup) {
    // An unregistered player would get a notice from joinIntoTour() and no switch.
    utils->tourRegistered = true;
    screen->joinIntoTour();
    EXPECT_TRUE(screen->isTourJoin());
    EXPECT_EQ(screen->getTargetZoneIndex(), 5);
    step(1);  // the lost link from the disconnection
    // A zone switch connects in the frame of the loss, without the two-second wait.
    EXPECT_EQ(log.connects, (std::vector<std::pair<std::string, int32_t>>{{"h-tour", 9006}}));
    emit("CONNECTION", {{"success", true}});
    step(1);
    EXPECT_EQ(log.logins, (std::vector<std::pair<std::string, std::string>>{{"player01", "AutoTourQVX"}}));
    // The target index is held only until the login request has gone out.
    EXPECT_EQ(screen->getTargetZoneIndex(), -1);

    // Refused: back to the zone it came from, silently, with the server's message.
    client()->connected = true;
    emit("LOGIN_ERROR", {{"errorCode", int16_t(3)}, {"errorMessage", std::string("full")}});
    step(1);
    EXPECT_FALSE(screen->isTourJoin());
    // The zone name is restored at once, while the link to that zone follows after the pause. A
    // refusal outside a switch leads to the login screen instead.
    EXPECT_EQ(utils->getCurrentZoneName(), "SanDinh");
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "full");
    step(1);
    advance(2.1);
    EXPECT_EQ(log.connects.back(), (std::pair<std::string, int32_t>{"h-sd", 9002}));
}

TEST_F(ReconnectFixture, TableRoomJoinOpensTheTable) {
    const struct {
        // "gxb" shows that a table name needs no digits, "g1" and "g1c3" that the leading g is not
        // enough without the b.
        const char* room;
        bool table;
    } cases[] = {{"g1b3", true}, {"gxb", true}, {"cho1", false}, {"g1", false}, {"", false}, {"g1c3", false}};
    for (const auto& c : cases) {
        screensAsked.clear();
        hub->onJoinRoom(1, c.room);
        EXPECT_EQ(!screensAsked.empty(), c.table) << c.room;
        // Opening a table asks for another screen, so the next case starts on a fresh one.
        if (!screensAsked.empty()) enterScreen();
    }
}

TEST_F(ReconnectFixture, TournamentCodesOfferTheirConfirmations) {
    serverError(37, "join now?");
    ASSERT_EQ(openNotices().size(), 1u);
    Node* confirm = openNotices()[0];
    EXPECT_EQ(confirm->getChildByName("btnsubmit")->getChildByName<Label*>("btnoktitle")->getString(), "Tham gia");
    EXPECT_EQ(confirm->getChildByName("btnclose")->getChildByName<Label*>("btncanceltitle")->getString(), "Bỏ qua");
    advance(0.5);
    tapNode(confirm->getChildByName("btnsubmit"));
    EXPECT_TRUE(screen->isTourJoin());
    step(1);
    EXPECT_EQ(log.connects.back().first, "h-tour");

    // A new screen leaves the switch begun above behind, and the cleared log lets "88" be the sole
    // command.
    enterScreen(SceneTag::Game);
    connectClient();
    log = {};
    serverError(34, "register?");
    EXPECT_TRUE(utils->tourRegistrationOpen);
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_FLOAT_EQ(openNotices()[0]->getChildByName("spbg")->getScale(), 0.6f) << "the compact form on the table";
    EXPECT_EQ(openNotices()[0]->getPosition(), screen->compactPromptPlace());
    advance(0.5);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    EXPECT_EQ(log.commands, std::vector<std::string>{"88"});
    EXPECT_FALSE(utils->tourRegistered) << "registered only once the server says so";
}

TEST_F(ReconnectFixture, ConnectionKeeperPingsEveryHundredSecondsExceptInTheBackground) {
    screen->runConnectionKeeper();
    advance(100.1);
    EXPECT_EQ(log.commands, std::vector<std::string>{"55"});
    hub->onApplicationDidEnterBackground();
    // Long enough for two more pings if the keeper were still running.
    advance(200);
    EXPECT_EQ(log.commands.size(), 1u);
    hub->onApplicationWillEnterForeground();
    screen->runConnectionKeeper();  // a second call only resumes
    advance(100);
    // Exactly one new ping: a second timer started by the repeated call would have added another.
    EXPECT_EQ(log.commands, (std::vector<std::string>{"55", "55"}));
}
