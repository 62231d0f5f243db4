// Ranking, play history, jackpot and the event ticker on a test screen.

#include "frame/HeaderScene.h"
#include "frame/PanelsFixture.h"
#include "platform/engine/Button.h"

using namespace velmora::engine;
using velmora::sfs2x::ByteArray;

namespace {

// Builds the body of answer "45": for each list a two-byte length and its block, and inside the
// block a one-byte length before each entry. An entry is a name, a double and two ints, so "an"
// takes 4 + 8 + 4 + 4 = 20 bytes and a list holding just that entry has length 21. The one-byte
// length ends at 255, which leaves 237 bytes for a name.
ByteArray rankPayload(const std::vector<std::vector<std::pair<std::string, double>>>& lists) {
    ByteArray out;
    for (const auto& list : lists) {
        ByteArray block;
        for (const auto& [name, money] : list) {
            ByteArray entry;
            entry.WriteUTF(name);
            entry.WriteDouble(money);
            entry.WriteInt(1);
            entry.WriteInt(2);
            block.WriteByte(static_cast<std::uint8_t>(entry.Length()));
            block.WriteBytes(entry);
        }
        out.WriteShort(static_cast<std::int16_t>(block.Length()));
        out.WriteBytes(block);
    }
    return out;
}

// Entries follow one another with no count in front. The number starts at 90 and falls by one for
// each name, so the second winner carries 89, which the ranking test looks for.
ByteArray rankWinPayload(const std::vector<std::string>& names) {
    ByteArray out;
    int wins = 90;
    for (const auto& name : names) {
        out.WriteInt(1);
        out.WriteUTF(name);
        out.WriteInt(wins--);
        out.WriteUTF(name);
        out.WriteUTF("van thang");
    }
    return out;
}

// Leaves out alpha so that the result compares with a Color3B. The row must hold a Label of that
// name.
Color3B colourOf(Node* row, const char* name) {
    const Color4B c = dynamic_cast<Label*>(row->getChildByName(name))->getTextColor();
    return Color3B(c.r, c.g, c.b);
}

// A tab counts as lit only with both the black title and the light picture, and a missing tab
// gives false. The ranking test adds that picture as a frame before the screen is entered.
bool tabLit(Node* tabs, int tag) {
    auto* tab = tabs->getChildByTag<Button*>(tag);
    return tab && tab->getTitleColor() == Color3B::BLACK && tab->getNormalTextureName() == "btn_light.png";
}

}  // namespace

TEST_F(PanelsFixture, RankingDrawsTheListsAndSwitchesTabs) {
    addFrame("btn_light.png", 255, 50);
    enterReady(true);
    screen->openRanking();
    // Both requests leave together, but the panel waits for the answer "45", so no empty ranking
    // is shown.
    EXPECT_EQ(commands(), (std::vector<std::string>{"44", "715"}));
    EXPECT_EQ(screen->getRankPanel(), nullptr) << "the answer opens it";

    // Four names in gold cover the three coloured places and the first plain one. Silver is
    // shorter, so switching to it has to hide rows.
    respond("45", rankPayload({{{"an", 5000000}, {"binh", 40000}, {"chi", 3000}, {"dung", 20}},
                               {{"em", 900}, {"giang", 800}}}));
    respond("715", rankWinPayload({"hoa", "khanh"}));
    Node* panel = screen->getRankPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    Node* tabs = find(panel, {"nodecontent", "nodetabs"});
    EXPECT_EQ(panel->getTag(), 0);
    EXPECT_TRUE(tabLit(tabs, 0));
    EXPECT_FALSE(tabLit(tabs, 1));

    auto gold = shownRows(find(panel, {"nodecontent", "scroll"}));
    ASSERT_EQ(gold.size(), 4u);
    EXPECT_EQ(textOf(gold[0], "lbpos"), "1");
    EXPECT_EQ(textOf(gold[0], "lbname"), "an");
    EXPECT_EQ(textOf(gold[0], "lbmoney"), "5.000.000");
    const Color3B places[] = {{255, 0, 0}, {255, 102, 0}, {255, 153, 51}, Color3B::WHITE};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(colourOf(gold[i], "lbpos"), places[i]) << "place " << i + 1;
    EXPECT_GT(gold[0]->getPositionY(), gold[1]->getPositionY()) << "first place on top";

    // Silver reuses the rows and hides the surplus.
    tapNode(tabs->getChildByTag(1));
    EXPECT_EQ(panel->getTag(), 1);
    EXPECT_TRUE(tabLit(tabs, 1));
    auto silver = shownRows(find(panel, {"nodecontent", "scroll"}));
    ASSERT_EQ(silver.size(), 2u);
    // The same node as in the gold list, which shows that rows are refilled and not built again on
    // a tab change.
    EXPECT_EQ(silver[0], gold[0]);
    EXPECT_EQ(textOf(silver[1], "lbname"), "giang");

    tapNode(tabs->getChildByTag(2));
    EXPECT_FALSE(find(panel, {"nodecontent", "scroll"})->isVisible());
    auto wins = shownRows(find(panel, {"nodecontent", "scrollwin"}));
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(textOf(wins[1], "lbtext1"), "khanh");
    EXPECT_EQ(textOf(wins[1], "lbmoney"), "89");
    EXPECT_EQ(colourOf(wins[1], "lbmoney"), Color3B(255, 255, 102));

    // A later winners list redraws the tab showing it.
    respond("715", rankWinPayload({"hoa"}));
    EXPECT_EQ(shownRows(find(panel, {"nodecontent", "scrollwin"})).size(), 1u);

    // Once loaded, the header's button opens the ranking without asking again.
    screen->hidePopup(panel, false);
    sent.clear();
    screen->openRanking();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getTag(), 0);
}

TEST_F(PanelsFixture, WithoutPaymentsTheRankingHasNoGoldTabAndTheJackpotStaysHidden) {
    enterReady(false);
    // The answer holds both lists here too. Without a gold tab the panel opens on tag 1 and must
    // show the second list, so "em" and not "an" comes first. No openRanking call was made: the
    // answer alone opens the panel.
    respond("45", rankPayload({{{"an", 1}}, {{"em", 2}}}));
    Node* panel = screen->getRankPanel();
    ASSERT_NE(panel, nullptr);
    Node* tabs = find(panel, {"nodecontent", "nodetabs"});
    EXPECT_EQ(tabs->getChildByTag(0), nullptr);
    EXPECT_NE(tabs->getChildByTag(1), nullptr);
    EXPECT_EQ(panel->getTag(), 1);
    EXPECT_EQ(textOf(shownRows(find(panel, {"nodecontent", "scroll"}))[0], "lbname"), "em");

    screen->showPopupHistory();
    EXPECT_FALSE(lastPayload("714").ReadBool()) << "silver history first";

    screen->initCofferView(Vec2(700, 640), 99, 1);
    EXPECT_FALSE(screen->getCofferButton()->isVisible());
    screen->initEventView(Vec2(100, 500), Size(800, 40));
    // The lambda is called on the spot to build an answer with one event. The list reaches the
    // screen, yet the view must stay hidden.
    respond("213", [&] {
        ByteArray b;
        b.WriteByte(1);
        b.WriteUTF("khuyen mai");
        b.WriteUTF("");
        return b;
    }());
    EXPECT_FALSE(screen->getEventView()->isVisible());
}

TEST_F(PanelsFixture, HistoryPagesNumberRowsAndResetOnTheOtherTab) {
    addFrame("btn_light.png", 255, 50);
    enterReady(true);
    screen->showPopupHistory();
    Node* panel = screen->getHistoryPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Kept in a local because each read moves on through the bytes: first the flag, true for gold,
    // then the page number counted from 0.
    ByteArray first = lastPayload("714");
    EXPECT_TRUE(first.ReadBool()) << "gold first";
    EXPECT_EQ(first.ReadInt(), 0);

    Node* content = find(panel, {"nodecontent"});
    Node* pager = find(content, {"nodepager"});
    tapNode(pager->getChildByTag(1002));
    ByteArray second = lastPayload("714");
    EXPECT_TRUE(second.ReadBool());
    EXPECT_EQ(second.ReadInt(), 1) << "page 2 is 1 on the wire";

    ByteArray page;
    // The answer carries the page number first, then the count of rows. Page 1 on the wire, with
    // ten rows to a page, makes the first row 1 * 10 + 1 = 11, so the three rows are numbered 11
    // to 13.
    page.WriteInt(1);
    page.WriteByte(3);
    for (int i = 0; i < 3; ++i) {
        page.WriteUTF("12:0" + std::to_string(i));
        page.WriteUTF("  SanDinh  ");
        page.WriteInt(5000);
        page.WriteDouble(-12500);
        page.WriteInt(25077 + i);
    }
    respond("714", page);
    auto rows = shownRows(find(content, {"scrolllog"}));
    EXPECT_EQ(content->getChildByName("lbempty"), nullptr) << "a page with rows needs no empty line";
    ASSERT_EQ(rows.size(), 3u);
    // Every column has its caption, over its own cells.
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        auto* caption = dynamic_cast<Label*>(content->getChildByName("lbcaption" + std::to_string(c)));
        ASSERT_NE(caption, nullptr);
        Node* cell = rows[0]->getChildByName("lbcell" + std::to_string(c));
        // A caption hangs on the content node and a cell on its row, so their middles are compared
        // in world coordinates, with one unit allowed.
        const auto centre = [](Node* n) { return n->convertToWorldSpace(Vec2(n->getContentSize().width / 2, 0)).x; };
        EXPECT_NEAR(centre(caption), centre(cell), 1);
    }
    EXPECT_EQ(textOf(rows[0], "lbcell0"), "11");
    EXPECT_EQ(textOf(rows[2], "lbcell0"), "13");
    EXPECT_EQ(textOf(rows[0], "lbcell2"), "SanDinh");
    EXPECT_EQ(textOf(rows[0], "lbcell3"), "5.000");
    EXPECT_EQ(textOf(rows[0], "lbcell4"), "-12.500");
    EXPECT_EQ(textOf(rows[2], "lbcell5"), "25.079") << "every amount in one format";

    // A row opens its detail with the same six texts.
    Node* detail = find(content, {"nodedetail"});
    EXPECT_FALSE(detail->isVisible());
    tapNode(rows[1]);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(textOf(detail, "lbcell0"), "12");
    EXPECT_EQ(textOf(detail, "lbcell1"), "12:01");
    tapNode(detail->getChildByName("btnclose"));
    EXPECT_FALSE(detail->isVisible());

    // The silver tab asks for its first page and the selector starts again at page 1.
    sent.clear();
    // Page 2 is still chosen on the gold side at this point, so a page selector that was left
    // alone would be caught below.
    tapNode(find(content, {"nodetabs"})->getChildByTag(11));
    ASSERT_EQ(commands(), std::vector<std::string>{"714"});
    ByteArray silver = lastPayload("714");
    EXPECT_FALSE(silver.ReadBool());
    EXPECT_EQ(silver.ReadInt(), 0);
    EXPECT_EQ(panel->getTag(), 1);
    EXPECT_EQ(pager->getChildByName("nodepage")->getTag(), 1);
    EXPECT_EQ(pager->getChildByTag<Button*>(1001)->getColor(), BaseScene::kPageSelectedColour);
    EXPECT_EQ(pager->getChildByTag<Button*>(1002)->getColor(), BaseScene::kPageColour);
    sent.clear();
    tapNode(find(content, {"nodetabs"})->getChildByTag(11));
    EXPECT_TRUE(sent.empty()) << "the shown tab does nothing";

    // A silver history with no games says so instead of showing an empty frame.
    ByteArray none;
    // No rows after a page of three: the row nodes in use must be hidden, and the empty line,
    // which was not there after the first page, must now exist.
    none.WriteInt(0);
    none.WriteByte(0);
    respond("714", none);
    EXPECT_TRUE(shownRows(find(content, {"scrolllog"})).empty());
    ASSERT_NE(content->getChildByName("lbempty"), nullptr);
    EXPECT_TRUE(content->getChildByName("lbempty")->isVisible());
}

// With the server's match records offered, each history page also asks which of its rows are
// kept, and only those rows offer "Xem lại"; a record the server will not give says why.
TEST_F(PanelsFixture, KeptHistoryRowsOfferXemLaiOnlyWhenTheServerHasRecords) {
    addFrame("btn_light.png", 255, 50);
    enterReady(true);
    utils->dynamicConfig.matchRecords = true;
    screen->showPopupHistory();
    EXPECT_EQ(commands(), (std::vector<std::string>{"714", "730"}));
    ByteArray ask = lastPayload("730");
    EXPECT_TRUE(ask.ReadBool()) << "the same tab as the history";
    EXPECT_EQ(ask.ReadInt(), 0);

    ByteArray page;
    page.WriteInt(1);
    page.WriteByte(3);
    for (int i = 0; i < 3; ++i) {
        page.WriteUTF("12:0" + std::to_string(i));
        page.WriteUTF("Thắng");
        page.WriteInt(5000);
        page.WriteDouble(12500);
        page.WriteInt(25077);
    }
    respond("714", page);
    ByteArray kept;
    kept.WriteShort(3);
    // One entry for each history row, in the same order, with id 0 for a row that is not kept. The
    // middle row therefore gets no button, giving true, false, true.
    for (const std::int64_t id : {17, 0, 15}) {
        kept.WriteLong(id);
        kept.WriteLong(1700000000);
        kept.WriteUTF("NhaTranh");
        kept.WriteUTF("g1b4");
        kept.WriteUTF(id ? "ABCDEFGHJK" : "");
        kept.WriteDouble(12500);
    }
    respond("730", kept);
    Node* content = find(screen->getHistoryPanel(), {"nodecontent"});
    auto rows = shownRows(find(content, {"scrolllog"}));
    ASSERT_EQ(rows.size(), 3u);
    std::vector<bool> offered;
    for (Node* row : rows) offered.push_back(row->getChildByName("btnreplay")->isVisible());
    EXPECT_EQ(offered, (std::vector<bool>{true, false, true}));

    // A kept row's detail gives its share code; a row that is not kept has none.
    utils->addViLangFromData(R"(<plist><dict><key>ma_chia_se</key><string>Mã chia sẻ: [p1]</string></dict></plist>)");
    Node* detail = find(content, {"nodedetail"});
    // The order counts: both rows use the same detail node, so the code shown for row 0 must be
    // gone when row 1 is opened after it.
    for (const auto& [row, code] : {std::pair{0, "Mã chia sẻ: ABCDEFGHJK"}, std::pair{1, ""}}) {
        tapNode(rows[row]->getChildByName("lbcell0"));  // the row, away from its button
        EXPECT_EQ(textOf(detail, "lbsharecode"), code) << row;
        tapNode(detail->getChildByName("btnclose"));
    }

    sent.clear();
    // The id must come from the row's own entry: row 2 gives 15, although it is only the second
    // kept one.
    tapNode(rows[2]->getChildByName("btnreplay"));
    ASSERT_EQ(commands(), std::vector<std::string>{"731"});
    ByteArray fetch = lastPayload("731");
    EXPECT_EQ(fetch.ReadByte(), 0);
    EXPECT_EQ(fetch.ReadLong(), 15);
    ByteArray refused;
    refused.WriteBool(false);
    refused.WriteUTF("Ván đấu này không còn được lưu.");
    respond("731", refused);
    const auto notices = openNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(noticeText(notices[0]), "Ván đấu này không còn được lưu.");
}

TEST_F(PanelsFixture, JackpotCounterAndItsGuideFetchedOncePerRun) {
    enterReady(true);
    screen->initCofferView(Vec2(700, 640), 99, 1);
    Button* coffer = screen->getCofferButton();
    ASSERT_TRUE(coffer->isVisible());
    ByteArray amount;
    amount.WriteInt(1234567);
    respond("777", amount);
    EXPECT_EQ(utils->cofferMoney, 1234567);
    EXPECT_EQ(textOf(coffer, "lbcoffer"), "1.234.567");

    const std::string tutorial = utils->getStringFromTable("lang/tutorials.xml", "tutorial_5");
    // Looks the label up on each call, because enterReady brings a new screen with a panel of its
    // own and a stored pointer would belong to the old one.
    auto guideLabel = [this] {
        return find<Label*>(screen->getCofferPanel(), {"nodecontent", "scrollguide", "lbcontent"});
    };
    // A failed fetch leaves the tutorial text.
    tapNode(coffer);
    ASSERT_NE(screen->getCofferPanel(), nullptr);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].url, utils->contentBaseUrl + "huvang.txt");
    EXPECT_EQ(gets[0].tag, "2");
    EXPECT_EQ(commands(), std::vector<std::string>{"717"});
    answerHttp(0, "", false);
    EXPECT_EQ(guideLabel()->getString(), tutorial);

    // The next screen asks again; its answer is kept for the rest of the run.
    enterReady(true);
    // The failed fetch must not have counted as the run's one fetch, or the number of requests
    // would stay at 1 here.
    screen->showPopupCoffer();
    ASSERT_EQ(gets.size(), 2u);
    answerHttp(1, "Huong dan hu vang");
    EXPECT_EQ(guideLabel()->getString(), "Huong dan hu vang");
    EXPECT_EQ(utils->cofferGuideText, "Huong dan hu vang");

    ByteArray winners;
    winners.WriteInt(1);
    winners.WriteUTF("Nguyễn Hường");  // byte 14 falls inside a letter
    winners.WriteInt(900000);
    winners.WriteUTF("Thap thanh");
    winners.WriteUTF("20:15 01/02");
    winners.WriteDouble(1500000);
    utils->addViLangFromData(R"(<plist><dict><key>hu_cuoc</key><string>Cược: [p1]</string>
<key>hu_no</key><string>Nổ: [p1]</string></dict></plist>)");
    respond("717", winners);
    auto rows = shownRows(find(screen->getCofferPanel(), {"nodecontent", "nodehistory", "scrollhistory"}));
    ASSERT_EQ(rows.size(), 1u);
    // The name is cut at 14 bytes or just below: "Nguyễn " takes 9, H makes 10, ư two more for 12,
    // and ờ would fill 13 to 15. As 14 splits that letter, it is dropped whole and 12 bytes
    // remain.
    EXPECT_EQ(textOf(rows[0], "lbname"), "Nguyễn Hư") << "whole letters only";
    EXPECT_EQ(textOf(rows[0], "lbcrest"), "Thap thanh");
    EXPECT_EQ(textOf(rows[0], "lbstake"), "Cược: 900.000") << "both amounts are labelled";
    EXPECT_EQ(textOf(rows[0], "lbamount"), "Nổ: 1.500.000");
    EXPECT_EQ(colourOf(rows[0], "lbamount"), Color3B(102, 255, 51));

    // Reopening neither fetches nor asks for the winners again.
    sent.clear();
    screen->hidePopup(screen->getCofferPanel(), false);
    screen->showPopupCoffer();
    EXPECT_EQ(gets.size(), 2u);
    EXPECT_TRUE(sent.empty());

    // The guide text is held in utils, which outlives the screens, so a new screen shows it
    // without a fetch.
    enterReady(true);
    screen->showPopupCoffer();
    EXPECT_EQ(gets.size(), 2u);
    EXPECT_EQ(guideLabel()->getString(), "Huong dan hu vang");
}

TEST_F(PanelsFixture, TickerPassesEachListTwiceThenHidesAndResumesOnTheNextScreen) {
    enterReady(true);
    screen->initEventView(Vec2(100, 500), Size(800, 40));
    Node* view = screen->getEventView();
    EXPECT_FALSE(view->isVisible());
    ByteArray events;
    for (const char* text : {"Khuyen mai", "Giai dau toi nay"}) {
        events.WriteByte(1);
        events.WriteUTF(text);
        events.WriteUTF("");
    }
    respond("213", events);
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(utils->eventTickerRunning);
    Node* row = find(view, {"scroll", "nodelb"});
    EXPECT_FLOAT_EQ(row->getPositionX(), 800) << "starts at the view's right edge";
    auto* first = row->getChildByTag<Label*>(0);
    auto* second = row->getChildByTag<Label*>(1);
    EXPECT_FLOAT_EQ(second->getPositionX(), first->getContentSize().width + 100);
    // The row's full length, gap included, decides how long a pass lasts, because the row travels
    // from 800 to 100 - width. A width of 300 would mean 800 - (100 - 300) = 1000 units, or 10 s;
    // part seconds are rounded up so that the wait does not fall short.
    const float width = second->getPositionX() + second->getContentSize().width;

    // 100 units a second until the last text has passed x = 100.
    const int onePass = static_cast<int>(std::ceil((800 - (100 - width)) / 100));
    // After 3 s at 100 units a second the row should stand near 800 - 300 = 500.
    pass(3);
    EXPECT_NEAR(utils->eventTickerPosition, 500, 50);
    // Brings the total to one second more than the rounded pass, so the row is between one and two
    // seconds into its second pass, at about 600 to 700.
    pass(onePass - 3 + 1);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getTag(), 1) << "second pass";
    EXPECT_GT(row->getPositionX(), 600) << "back at the start";

    // A screen entered meanwhile picks the ticker up where it was.
    pass(2);
    // The position is read from utils, not from the screen, and so survives the change. The new
    // screen is sent no "213" before its check, so the list has to be kept outside the old screen
    // as well.
    const float at = utils->eventTickerPosition;
    enterReady(true);
    screen->initEventView(Vec2(100, 500), Size(800, 40));
    view = screen->getEventView();
    row = find(view, {"scroll", "nodelb"});
    EXPECT_TRUE(view->isVisible());
    EXPECT_FLOAT_EQ(row->getPositionX(), at);

    // One short text: two passes, then the ticker hides and starts over next time.
    ByteArray one;
    one.WriteByte(1);
    one.WriteUTF("Vui");
    one.WriteUTF("");
    respond("213", one);
    const float shortWidth = row->getChildByTag<Label*>(0)->getContentSize().width;
    const int shortPass = static_cast<int>(std::ceil((800 - (100 - shortWidth)) / 100));
    EXPECT_FALSE(row->getChildByTag(1)->isVisible()) << "surplus label hidden";
    // The rounded wait ends the first pass, and the next one, a second longer, is sure to end the
    // second. With a width of 30 a pass would take 7.3 s: 8 s falls in the second pass, and 17 s
    // in total is past its end at 14.6 s.
    pass(shortPass);
    EXPECT_TRUE(view->isVisible());
    pass(shortPass + 1);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(utils->eventTickerRunning);
    EXPECT_FLOAT_EQ(utils->eventTickerPosition, 1500);
    const float stopped = row->getPositionX();
    pass(2);
    EXPECT_FLOAT_EQ(row->getPositionX(), stopped);
}

namespace {

// Builds its header in onInit, so the test can reach the panels through the header's buttons
// rather than by calling the screen's methods.
class HeaderScreen : public HeaderScene {
public:
    void onInit() override { initHeaderWithInfos(); }
};

}  // namespace

TEST_F(PanelsFixture, HeaderOpensTheRankingTheHistoryAndTheJackpot) {
    for (const char* name : {"btn_rank.png", "avatar.png", "btn_lichsu.png", "money_bg.png"}) addFrame(name, 72, 72);
    // The flag and the user data are set before the scene is created, so they are in place
    // whenever onInit builds the header.
    utils->gameConfig.pmE = true;
    UserData me;
    me.userId = 7;
    me.userName = "me";
    utils->setUserDataMe(me);
    auto* header = BaseScene::createScene<HeaderScreen>();
    header->setTag(static_cast<int>(SceneTag::Main));
    utils->replaceScene(header);
    step(1);
    connectClient();
    header->onDownloadedPlistTexture(2);

    // The test does not call initCofferView, so finding the button shows that the header sets up
    // the jackpot itself.
    Button* coffer = header->getCofferButton();
    ASSERT_NE(coffer, nullptr);
    EXPECT_TRUE(coffer->isVisible());
    EXPECT_GT(coffer->getLocalZOrder(), header->getRootLayer()->getChildByName("header")->getLocalZOrder())
        << "drawn over the bar";

    Node* rank = header->getRootLayer()->getChildByName("btnrank");
    tapNode(rank);
    EXPECT_EQ(commands(), (std::vector<std::string>{"44", "715"}));
    // The answer "45" is enough on its own: none is given for "715" in this test, and the next
    // opening still sends nothing.
    respond("45", rankPayload({{{"an", 1}}, {{"em", 2}}}));
    ASSERT_NE(header->getRankPanel(), nullptr);
    header->hidePopup(header->getRankPanel(), false);
    sent.clear();
    tapNode(rank);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(header->getRankPanel()->isVisible());
    header->hidePopup(header->getRankPanel(), false);

    tapNode(header->getRootLayer()->getChildByName("btnavatar"));
    advance(0.5);
    tapNode(header->getUserInfoPanel()->getChildByName("btnhistory"));
    ASSERT_NE(header->getHistoryPanel(), nullptr);
    EXPECT_TRUE(header->getHistoryPanel()->isVisible());
    // Just "714" goes out, with no "730" after it, as this test does not turn matchRecords on.
    EXPECT_EQ(commands(), std::vector<std::string>{"714"});
}
