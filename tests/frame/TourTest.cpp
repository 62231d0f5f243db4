// The tournament panel: its clock across the timetable, registration, joining, info and winners.

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "frame/PanelsFixture.h"
#include "platform/engine/Button.h"
#include "services/UtilsTestSupport.h"

using namespace velmora::engine;
using velmora::sfs2x::ByteArray;

namespace {

// Seconds on the server's clock, in rising order: registration runs from t1 to t2, play opens at
// t3 and its countdown runs to t6.
struct Times {
    double t1, t2, t3, t4, t6;
};

// Builds the 806 record field by field. The fields carry no names, so the order of the writes is
// the layout: a write added or moved shifts everything read after it.
ByteArray tourPayload(const std::string& name, const Times& t, double serverNow, bool flag3 = false) {
    ByteArray out;
    out.WriteShort(0);
    out.WriteByte(2);                                       // tourByte1
    for (int32_t v : {10000, 20000, 4, 0, 0, 0}) out.WriteInt(v);  // tourInt1 2 3 5 6 7
    out.WriteByte(2);                                       // tourByte2: the 4-11 rule
    // Eight times from five values: t4 fills the fourth and fifth places and t6 the last three.
    // The info text shows them as the ranges t1 - t2, t3 - t4 and t4 - t6.
    for (double v : {t.t1, t.t2, t.t3, t.t4, t.t4, t.t6, t.t6, t.t6}) out.WriteDouble(v);
    out.WriteBool(true);
    out.WriteBool(false);
    out.WriteUTF(name);
    out.WriteInt(7);   // tourInt8
    out.WriteInt(90);  // tourInt4: the prize share
    out.WriteBool(flag3);
    out.WriteDouble(serverNow);
    return out;
}

// Opens the panel and reads its buttons and countdown back by node name. reg, join and countdown
// look the panel up on each call, so they need it to exist already.
class TourFixture : public PanelsFixture {
protected:
    // Server clock 40 s behind the device: every time is shown and compared shifted.
    static constexpr double kLag = 40;
    // The instants are fixed and do not follow clock, so repeated calls give the same timetable
    // while a test moves time on.
    Times times() const {
        const double t1 = 1'800'000'000 + 10 - kLag;  // 10 s after the panel opens
        return {t1, t1 + 100, t1 + 200, t1 + 250, t1 + 300};
    }

    Node* openTour(const std::string& name = "Loi dai") {
        utils->setZoneTable(twoGroupZoneTable());
        enterReady(true);
        // Sent before the panel opens; stamping it with clock - kLag is what gives the client its
        // 40 s offset.
        respond("806", tourPayload(name, times(), clock - kLag));
        screen->showPopupTour();
        return screen->getTourPanel();
    }
    Button* reg() const { return screen->getTourPanel()->getChildByName<Button*>("btnregister"); }
    Button* join() const { return screen->getTourPanel()->getChildByName<Button*>("btnjoin"); }
    Label* countdown() const { return screen->getTourPanel()->getChildByName<Label*>("lbcountdown"); }

    // Engine frames sum up to a hair under whole seconds: let a due step run.
    void settle() { step(2); }

    // "hidden", "off" (shown, grey, disabled) or "on" (shown, white, enabled).
    static std::string look(Button* b) {
        // A button whose enabled state and colour disagree comes out as mixed, which no test
        // expects, so a half-made change fails.
        if (!b->isVisible()) return "hidden";
        if (b->isEnabled() && b->getColor() == Color3B::WHITE) return "on";
        if (!b->isEnabled() && b->getColor() != Color3B::WHITE) return "off";
        return "mixed";
    }
};

}  // namespace

TEST_F(TourFixture, ClockFollowsTheTimetable) {
    struct Case {
        double at;  // device seconds after time1
        bool registered;  // as the server said
        int phase;
        std::string countdown, registerLook, joinLook;
        Color3B joinTitle;
    };
    const Color3B dim{130, 130, 80}, lit{255, 255, 80}, any{};
    const std::vector<Case> cases{
        {-10, false, 0, "", "off", "hidden", any},
        {50, false, 1, "00:00:53", "on", "hidden", any},
        {50, true, 1, "00:00:53", "hidden", "off", dim},
        {150, true, 2, "", "hidden", "off", dim},
        {250, true, 3, "00:00:53", "hidden", "on", lit},
        {250, false, 3, "00:00:53", "off", "hidden", any},
        {400, true, 4, "", "off", "hidden", any},
    };
    openTour();
    const double time1 = clock + 10;
    for (const Case& c : cases) {
        SCOPED_TRACE("at time1 + " + std::to_string(c.at) + (c.registered ? "" : ", not registered"));
        clock = time1 + c.at;
        utils->tourRegistered = c.registered;
        respond("806", tourPayload("Loi dai", times(), clock - kLag));
        EXPECT_EQ(countdown()->getTag(), c.phase + 1);
        EXPECT_EQ(countdown()->getString(), c.countdown);
        EXPECT_EQ(look(reg()), c.registerLook);
        EXPECT_EQ(look(join()), c.joinLook);
        if (c.joinLook != "hidden") {
            EXPECT_EQ(join()->getTitleColor(), c.joinTitle);
        }
    }
}

TEST_F(TourFixture, RegisteringBeforePlayLeadsToAnEnabledJoinAtTheStart) {
    openTour();
    ASSERT_NE(screen->getTourPanel(), nullptr);
    EXPECT_TRUE(screen->getTourPanel()->isVisible());
    EXPECT_EQ(look(reg()), "off") << "10 s before registration opens";
    EXPECT_EQ(countdown()->getString(), "");

    pass(12);
    EXPECT_FALSE(utils->tourRegistrationOpen);
    pass(1);
    settle();
    EXPECT_TRUE(utils->tourRegistrationOpen) << "3 s after time1";
    EXPECT_EQ(look(reg()), "on");
    EXPECT_EQ(countdown()->getString(), "00:01:40");
    pass(10);
    settle();
    EXPECT_EQ(countdown()->getString(), "00:01:30");

    // Every login tells the registration too: that word does not end another exchange's wait.
    screen->showWaiting(10);
    ByteArray notYet;
    notYet.WriteBool(false);
    respond("88", notYet);
    EXPECT_TRUE(screen->isWaitingShown());
    EXPECT_EQ(look(reg()), "on");
    screen->hideWaiting();

    sent.clear();
    tapNode(reg());
    EXPECT_EQ(commands(), std::vector<std::string>{"88"});
    EXPECT_EQ(look(reg()), "hidden") << "not twice";
    EXPECT_EQ(look(join()), "hidden") << "no claim before the server's answer";
    EXPECT_TRUE(screen->isWaitingShown());
    ByteArray yes;
    yes.WriteBool(true);
    respond("88", yes);
    EXPECT_FALSE(screen->isWaitingShown());
    EXPECT_TRUE(utils->tourRegistered);
    EXPECT_FALSE(utils->tourRegistrationOpen);
    EXPECT_EQ(look(reg()), "hidden");
    EXPECT_EQ(look(join()), "off");
    EXPECT_EQ(join()->getTitleColor(), Color3B(130, 130, 80));
    // The dimmed join says what happens next instead of nothing.
    utils->addViLangFromData("<plist><dict><key>tour_cho_bat_dau</key><string>at [p1]</string></dict></plist>");
    pass(1);
    tapNode(join());
    EXPECT_FALSE(screen->isTourJoin());
    ASSERT_EQ(openNotices().size(), 1u);
    const std::string start =
        Utils::getSystemTimeStringBySecs(times().t3 + utils->getServerTimeOffset(), "%H:%M:%S");
    EXPECT_NE(noticeText(openNotices()[0]).find(start), std::string::npos) << noticeText(openNotices()[0]);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    pass(1);

    pass(89);  // time2 + 4: waiting for play
    EXPECT_EQ(countdown()->getTag(), 3);
    EXPECT_EQ(countdown()->getString(), "");
    EXPECT_FALSE(utils->tourPlayOpen);
    pass(99);  // time3 + 3
    settle();
    EXPECT_TRUE(utils->tourPlayOpen);
    EXPECT_EQ(look(join()), "on");
    EXPECT_EQ(join()->getTitleColor(), Color3B(255, 255, 80));
    EXPECT_EQ(countdown()->getString(), "00:01:40");

    // Joining switches into the tournament zone of the gold group.
    tapNode(join());
    EXPECT_TRUE(screen->isTourJoin());
    EXPECT_GE(log.disconnects, 1);
    step(2);
    ASSERT_FALSE(log.connects.empty());
    EXPECT_EQ(log.connects.back(), (std::pair<std::string, int32_t>{"h-tour", 9006}));

    // During the switch the announced room is joined at once.
    utils->setCurrentRoom(3, "cho1");
    sent.clear();
    ByteArray room;
    room.WriteUTF("tour12b");
    respond("kk", room);
    ASSERT_EQ(commands(), std::vector<std::string>{"7"});
    EXPECT_EQ(sent[0].second->GetUtfString("1"), "tour12b");
    EXPECT_EQ(utils->lobbyRoomName, "cho1");
}

TEST_F(TourFixture, ServerPromptToRegisterOpensThePanelOnItsRegisterButton) {
    utils->setZoneTable(twoGroupZoneTable());
    enterReady(true);
    clock += 20;  // registration is open
    respond("806", tourPayload("Loi dai", times(), clock - kLag));
    serverError(34, "Dang ky giai dau");
    EXPECT_TRUE(utils->tourRegistrationOpen);
    EXPECT_EQ(screen->getTourPanel(), nullptr);
    advance(0.5);
    tapNode(openNotices().back()->getChildByName("btnsubmit"));
    ASSERT_NE(screen->getTourPanel(), nullptr);
    EXPECT_TRUE(screen->getTourPanel()->isVisible());
    EXPECT_EQ(look(reg()), "on");
    EXPECT_EQ(look(join()), "hidden");

    sent.clear();
    tapNode(reg());
    EXPECT_EQ(commands(), std::vector<std::string>{"88"});
    ByteArray no;
    no.WriteBool(false);
    respond("88", no);  // refused (say, not enough gold): the button comes back
    EXPECT_TRUE(utils->tourRegistrationOpen);
    EXPECT_EQ(look(reg()), "on");

    // A second prompt while the panel shows registers from the confirmation.
    serverError(34, "Dang ky giai dau");
    EXPECT_TRUE(utils->tourRegistrationOpen);
    EXPECT_EQ(look(reg()), "on");
    advance(0.5);
    sent.clear();
    tapNode(openNotices().back()->getChildByName("btnsubmit"));
    EXPECT_EQ(commands(), std::vector<std::string>{"88"});
    ByteArray yes;
    yes.WriteBool(true);
    respond("88", yes);
    EXPECT_FALSE(utils->tourRegistrationOpen);
    EXPECT_EQ(look(reg()), "hidden");
    EXPECT_EQ(look(join()), "off");
}

// Never registered: the dimmed join says so, and joining does not start a switch that could only
// leave the player linked to the tournament zone on this screen.
TEST_F(TourFixture, AnUnregisteredPlayerIsToldSoAndNeverSwitchesIn) {
    utils->addViLangFromData(
        "<plist><dict><key>tour_chua_dang_ky</key><string>not registered</string>"
        "<key>tour_cho_bat_dau</key><string>registered, at [p1]</string></dict></plist>");
    openTour();
    clock += 10 + 150;  // between registration and play
    respond("806", tourPayload("Loi dai", times(), clock - kLag));
    ASSERT_EQ(look(join()), "off");
    tapNode(screen->getTourPanel()->getChildByName("btnjoinhint"));
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "not registered");
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    pass(1);

    clock += 100;  // play
    respond("806", tourPayload("Loi dai", times(), clock - kLag));
    EXPECT_EQ(look(join()), "hidden");
    const int disconnects = log.disconnects;
    screen->joinIntoTour();
    EXPECT_FALSE(screen->isTourJoin());
    EXPECT_EQ(log.disconnects, disconnects);
    EXPECT_EQ(noticeText(openNotices().back()), "not registered");
}

TEST_F(TourFixture, InfoValuesRulesFetchedOnceAndNoTournament) {
    Node* panel = openTour();
    ASSERT_NE(panel, nullptr);
    Node* inner = find(panel, {"nodetour", "infonode", "scrollinfo", "nodecontent"});
    Node* captions = find(inner, {"nodecontent1"});
    EXPECT_TRUE(captions->isVisible());
    EXPECT_TRUE(captions->getChildByTag(9)->isVisible());
    EXPECT_FALSE(captions->getChildByTag(10)->isVisible());
    EXPECT_TRUE(captions->getChildByTag(11)->isVisible()) << "the last value has its caption too";
    EXPECT_NEAR(captions->getChildByTag(0)->getPositionY() - captions->getChildByTag(1)->getPositionY(), 25.7, 1e-3);

    const Times t = times();
    auto shown = [](double serverTime) {
        return Utils::getSystemTimeStringBySecs(serverTime + kLag, "%H:%M:%S");
    };
    const std::string values = textOf(captions, "lbcontent3");
    EXPECT_EQ(values, "Loi dai\n2\n10.000 Quan\n20.000 Quan\n4\n0 Quan\n" + utils->getStringForKey("win_411") + "\n" +
                          shown(t.t1) + " - " + shown(t.t2) + "\n" + shown(t.t3) + " - " + shown(t.t4) + "\n" +
                          shown(t.t4) + " - " + shown(t.t6) + "\n7");
    // One caption for each value line, the last one level with the last line.
    int shownCaptions = 0;
    float lowest = 0;
    // Named children are left out, so that the value label is not counted as a caption.
    for (Node* caption : captions->getChildren())
        if (caption->getTag() < 12 && caption->isVisible() && caption->getName().empty()) {
            ++shownCaptions;
            lowest = std::min(lowest, caption->getPositionY());
        }
    EXPECT_EQ(shownCaptions, static_cast<int>(std::count(values.begin(), values.end(), '\n')) + 1);
    // Captions start at 0 and go down by 25.7, so the last of n is at -25.7 * (n - 1), for eleven
    // -257.
    EXPECT_NEAR(lowest, -25.7f * static_cast<float>(shownCaptions - 1), 1e-3);
    // The rules' first line is wholly in the view or wholly below it, never cut by its edge.
    auto* rulesLabel = dynamic_cast<Label*>(inner->getChildByName("lbcontent2"));
    const float view = find(panel, {"nodetour", "infonode", "scrollinfo"})->getContentSize().height;
    // Positions below the top are negative; the sign is turned to compare with the view height.
    const float rulesTop = -rulesLabel->getPositionY();
    EXPECT_TRUE(rulesTop + rulesLabel->getLineHeight() <= view || rulesTop >= view) << rulesTop;

    // The rules: the kept text once fetched, meanwhile the tutorial; "[p1]" is the prize share.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].url, utils->contentBaseUrl + "giaidau.txt");
    EXPECT_EQ(gets[0].tag, "7");
    respond("806", tourPayload("Loi dai", times(), clock - kLag, true));
    EXPECT_EQ(gets.size(), 1u) << "one fetch in flight is enough";
    EXPECT_TRUE(captions->getChildByTag(10)->isVisible());
    answerHttp(0, "Giai chia [p1] quy thuong, [p1] cho nguoi thang");
    EXPECT_EQ(textOf(inner, "lbcontent2"), "Giai chia 90% quy thuong, 90% cho nguoi thang");
    // The kept text still has its placeholders, which lets the next record put in 85 without a
    // second fetch.
    EXPECT_EQ(utils->tourGuideText, "Giai chia [p1] quy thuong, [p1] cho nguoi thang");

    // No tournament: no captions, the default share, no clock.
    respond("806", tourPayload("", times(), clock - kLag));
    EXPECT_FALSE(captions->isVisible());
    EXPECT_EQ(textOf(inner, "lbcontent2"), "Giai chia 85% quy thuong, 85% cho nguoi thang");
    EXPECT_EQ(countdown()->getTag(), 0);
    EXPECT_EQ(countdown()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(gets.size(), 1u);
}

// With the server's zone in the configuration the timetable reads as the news gives it, whatever
// the device's own zone, and the panel names that zone once.
TEST_F(TourFixture, TimesReadInTheServersZoneWhichThePanelNamesOnce) {
    const char* was = std::getenv("TZ");
    const std::string saved = was ? was : "";
    setenv("TZ", "EST5", 1);  // the device is five hours west of UTC
    tzset();
    utils->gameConfig.utcOffsetMinutes = 7 * 60;
    Node* panel = openTour();
    Node* captions = find(panel, {"nodetour", "infonode", "scrollinfo", "nodecontent", "nodecontent1"});
    const std::string values = textOf(captions, "lbcontent3");
    // 1 799 999 970 s is 07:59:30 UTC: 14:59:30 on the server's clock.
    EXPECT_NE(values.find("14:59:30 - 15:01:10"), std::string::npos) << values;
    EXPECT_NE(values.find("UTC+07:00"), std::string::npos) << values;
    EXPECT_EQ(values.find("UTC+07:00"), values.rfind("UTC+07:00")) << "said once";
    EXPECT_TRUE(captions->getChildByTag(12)->isVisible());
    if (was)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TourFixture, WinnersTabAndTheRoomToJoin) {
    Node* panel = openTour();
    Node* tabs = find(panel, {"nodetour", "nodetabs"});
    sent.clear();
    tapNode(tabs->getChildByTag(11));
    EXPECT_EQ(commands(), std::vector<std::string>{"462"});
    EXPECT_TRUE(find(panel, {"nodetour", "nodehonor"})->isVisible());
    EXPECT_FALSE(find(panel, {"nodetour", "infonode"})->isVisible());
    tapNode(tabs->getChildByTag(11));
    EXPECT_EQ(sent.size(), 1u) << "the shown tab does nothing";
    // Before a tournament has ended the server has no winners: the list says so.
    Node* honor = find(panel, {"nodetour", "nodehonor"});
    respond("462", ByteArray());
    ASSERT_NE(honor->getChildByName("lbempty"), nullptr);
    EXPECT_TRUE(honor->getChildByName("lbempty")->isVisible());

    ByteArray block;
    block.WriteInt(3);
    block.WriteUTF("Loi dai sang");
    ByteArray winner;
    winner.WriteInt(1);
    for (int i = 0; i < 2; ++i) winner.WriteInt(0);
    winner.WriteUTF("player01");
    winner.WriteUTF("");
    winner.WriteUTF("");
    for (int i = 0; i < 4; ++i) winner.WriteInt(0);
    winner.WriteDouble(425000);
    winner.WriteUTF("");
    block.WriteByte(static_cast<std::uint8_t>(winner.Length()));
    block.WriteBytes(winner);
    ByteArray awards;
    awards.WriteShort(static_cast<std::int16_t>(block.Length()));
    awards.WriteBytes(block);
    respond("462", awards);
    auto boxes = shownRows(find(panel, {"nodetour", "nodehonor", "scrollhonor"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(honor->getChildByName("lbempty")->isVisible());
    EXPECT_EQ(textOf(boxes[0], "lbtitle"), "Loi dai sang");
    EXPECT_EQ(textOf(boxes[0], "lbname0"), "1. player01");
    EXPECT_EQ(textOf(boxes[0], "lbprize0"), "425.000");
    screen->setDisplayName("Ten moi");
    EXPECT_EQ(textOf(boxes[0], "lbname0"), "1. player01");

    // Announced outside a switch: the names the table will use next.
    ByteArray room;
    room.WriteUTF("tour12b");
    respond("kk", room);
    EXPECT_EQ(screen->getNextTourRoomBase(), "tour12");
    EXPECT_EQ(screen->getNextTourRoom(), "tour121");
    EXPECT_EQ(utils->lobbyRoomName, "cho3");
}
