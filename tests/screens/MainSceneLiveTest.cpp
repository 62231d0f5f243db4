// The main menu's mailbox, top-up and shop against a real velmora-server on loopback: the
// welcome mails of a new account, a development scratch card, an exchange and its cancellation.

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "frame/FrameFixture.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/ScrollView.h"
#include "screens/MainScene.h"
#include "server/Accounts.h"
#include "server/Content.h"
#include "server/Economy.h"
#include "server/GameServer.h"
#include "services/HostBridge.h"
#include "tests/server/ServerFixture.h"

using namespace velmora::engine;
using velmora::server::GameServer;

namespace {

// Drives the real main menu as a player would, against a server that runs inside the test process.
// SetUp starts the server, registers and logs in one account through a temporary screen, moves on
// to the game zone and only then puts the menu on show. The tests tap nodes found by name and pump
// the client until an answer shows, since replies come over a real connection. Where the screen
// alone proves too little they read or prepare the server's own state through onServer. TearDown
// stops the client's network thread before the server goes.
constexpr const char* kName = "player01";
constexpr const char* kPassword = "secret99";

// Gives null for a null node as well as for one of another type, so a search through mixed
// children can use it as a type test.
template <class T>
T* as(Node* node) {
    return dynamic_cast<T*>(node);
}

// Writes each event to the journal before the base class handles it, which gives the login steps
// something to wait on. With no journal set it behaves as a plain TestScreen.
class LiveScreen : public TestScreen {
public:
    void onConnected() override {
        if (journal) journal->push_back("connected");
        TestScreen::onConnected();
    }
    void onLoginZone() override {
        if (journal) journal->push_back("loginzone");
        TestScreen::onLoginZone();
    }
};

class MenuLiveTest : public FrameFixture {
protected:
    std::unique_ptr<velmora::server::testing::RunningServer> server;
    MainScene* menu = nullptr;

    void SetUp() override {
        FrameFixture::SetUp();
        for (const char* name : {"btn_light.png", "VIETTEL.png", "MOBIFONE.png", "VINAPHONE.png", "btn_nap.png",
                                 "box_shop.png", "box0.png", "check.png", "box1.png", "white.png", "money_bg.png",
                                 "icon_mail.png", "icon_shop.png", "icon_charge.png"})
            addFrame(name, 160, 60);
        auto settings = velmora::server::testing::testSettings();
        settings.assetDir = std::string(VELMORA_BINARY_DIR) + "/assets";
        server = std::make_unique<velmora::server::testing::RunningServer>(settings);
        // Has to be in place before logIntoGameZone, which opens the first connection.
        connector->setClientFactory([] { return makeSmartFoxClient(false); });
        // The tests compare notices and status labels with these exact texts, so a change here
        // must be made in their expectations too.
        utils->addViLangFromData(R"(<plist><dict>
<key>khong_du_tien_doi_thuong</key><string>Khong du Quan</string>
<key>xac_nhan_mua_vat_pham</key><string>Doi %s gia %s?</string>
<key>ban_muon_huy_don_hang_nay</key><string>Huy don?</string>
<key>dat_hang</key><string>Da dat</string>
<key>huy</key><string>Huy</string>
<key>20000</key><string>20.000 VND</string>
</dict></plist>)");
        logIntoGameZone();
        // A display name already chosen, so that its form does not cover the menu.
        UserData me = utils->getUserDataMe();
        me.displayName = "Player01";
        // The edited copy is stored back whole, so the balances and the user name that the login
        // brought are kept.
        utils->setUserDataMe(me);
        // Payments are switched on before the menu is created, so the scene never sees the other
        // setting.
        utils->gameConfig.pmE = true;
        menu = BaseScene::createScene<MainScene>();
        utils->replaceScene(menu);
        step(1);
        menu->onDownloadedPlistTexture(2);
    }

    // The null check covers a SetUp that stopped early. The order matters: the network thread is
    // joined while the server and the base fixture's objects still exist.
    void TearDown() override {
        if (request) request->Disconnect();
        connector.reset();  // joins the client's network thread
        server.reset();
        FrameFixture::TearDown();
    }

    // Registers, logs in, then enters "SanDinh" the way the menu's zone join does.
    void logIntoGameZone() {
        auto* live = BaseScene::createScene<LiveScreen>();
        live->setTag(static_cast<int>(SceneTag::Main));
        live->journal = &journal;
        // The disconnect further down is intended, so the base screen must not answer it as a lost
        // link.
        live->handleLostLinkByBase = false;
        utils->replaceScene(live);
        step(1);
        request->Connect("127.0.0.1", server->tcpPort());
        ASSERT_TRUE(pumpUntil([&] { return journalHas("connected"); }));
        // A guest login to the "Authen" zone comes first; registration and account login are
        // requests sent from inside it.
        request->LoginZone("", "g", "Authen");
        ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone"); }));
        // The password travels as its MD5 digest. Registration takes it twice, as password and as
        // retype, and the login must send the same digest.
        const std::string digest = Utils::md5Hex(kPassword);
        request->RequestRegister(kName, digest, digest);
        // The server reports a successful registration through the error message too, so an entry
        // here means "answered", not "failed".
        ASSERT_TRUE(pumpUntil([&] { return !live->errors.empty(); })) << "registration answered";
        request->RequestLogin(kName, digest);
        // The zone table and the user data are separate conditions; waiting for both makes the
        // order of their arrival unimportant.
        ASSERT_TRUE(pumpUntil([&] { return utils->getZoneTable().size() == 2 && utils->getUserDataMe().userName == kName; }));
        // Stored before the zone login below, which is passed nothing but indexes.
        utils->saveUsernameAndPassword(kName, kPassword);
        utils->setCurrentMoneyGroup(0);
        request->Disconnect();
        ASSERT_TRUE(pumpUntil([&] { return !request->IsConnected(); }));
        step(2);
        // Without this the entries of the first connection would satisfy both waits below at once,
        // before the game zone is reached.
        journal.clear();
        utils->connectZoneByIndex(0, 1);
        ASSERT_TRUE(pumpUntil([&] { return journalHas("connected"); }));
        utils->loginZoneByIndex(0, 1);
        // The zone login alone is not enough: the menu is built only after the server's
        // configuration has arrived as well.
        ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone") && utils->dynamicConfig.received; }));
    }

    // The condition is never true, so pumpUntil runs for its whole limit of 0.4 and its result is
    // ignored. A null node fails the test here instead of crashing in the tap.
    void touch(Node* node) {
        ASSERT_NE(node, nullptr);
        tapNode(node);
        pumpUntil([] { return false; }, 0.4);  // past the show and hide effects
    }
    Node* named(const std::string& name) const { return find(menu, name); }
    // Searches depth first and returns the first match, so of two nodes with the same name the
    // earlier one wins. Hidden nodes are found too.
    static Node* find(Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (auto* child : root->getChildren())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }
    // A notice is recognised by a direct child called "lbcontent", which keeps other popups out.
    // The list follows the layer's child order, so the last entry is taken as the top one.
    std::vector<Node*> notices() const {
        std::vector<Node*> out;
        for (auto* child : menu->getRootLayer()->getChildren())
            if (child->isVisible() && child->getChildByName("lbcontent")) out.push_back(child);
        return out;
    }
    // Empty when no notice is up, so a wait can poll it without checking first.
    std::string lastNotice() const { return notices().empty() ? "" : noticeText(notices().back()); }
    void okTopNotice() {
        ASSERT_FALSE(notices().empty());
        touch(notices().back()->getChildByName("btnsubmit"));
    }
    // Counts on the server's side, independent of what the menu shows. The account must exist,
    // which the registration in SetUp ensures.
    int64_t unreadOnServer() {
        return server->onServer([](GameServer& g) {
            return static_cast<int64_t>(g.economy().unreadMails(g.accounts().findByName(kName)->id));
        });
    }
};

TEST_F(MenuLiveTest, MailboxListsTheWelcomeMailsAndOpeningOneReadsIt) {
    touch(named("btnmail"));
    ASSERT_TRUE(pumpUntil([&] { return menu->getMailPopup() && menu->getMailPopup()->isVisible(); }));
    auto* scroll = as<ScrollView>(find(menu->getMailPopup(), "scroll"));
    // Each row owns five tags: 0 to 3 for its labels and 4 for its button. The third row's first
    // label is therefore 5 * 2 + 0 = 10, and the first row's button is 4.
    auto cell = [&](int row, int column) { return as<Label>(scroll->getChildByTag(5 * row + column)); };
    ASSERT_NE(cell(2, 0), nullptr) << "three welcome mails";
    EXPECT_EQ(cell(0, 0)->getString(), "1");
    EXPECT_EQ(cell(0, 3)->getString(), "Ban quản trị");
    const int64_t unread = unreadOnServer();
    ASSERT_GT(unread, 0);

    // Open the mail in the first row.
    auto* row = as<Button>(scroll->getChildByTag(4));
    touch(row);
    Node* detail = find(menu->getMailPopup(), "nodedetail");
    ASSERT_TRUE(pumpUntil([&] { return detail->isVisible(); }));
    const std::string body = as<Label>(detail->getChildByTag(2))->getString();
    EXPECT_NE(body, cell(0, 2)->getString()) << "the mail's text replaces its subject";
    EXPECT_FALSE(body.empty());
    EXPECT_EQ(unreadOnServer(), unread - 1);
    Node* badge = menu->getMailBadge()->getParent();
    // The new count has to travel back to the client, so the label is waited for. With three
    // unread mails it goes to "2" and stays visible; with one it goes to "0" and the badge hides.
    ASSERT_TRUE(pumpUntil([&] { return menu->getMailBadge()->getString() == std::to_string(unread - 1); }));
    EXPECT_EQ(badge->isVisible(), unread - 1 > 0);
}

TEST_F(MenuLiveTest, ScratchCardCreditsGoldThatBuysACardWhoseOrderIsThenCancelled) {
    // A development card: VIETTEL 20000, the sixth of the seed list.
    touch(named("btncharge"));
    ASSERT_TRUE(pumpUntil([&] { return menu->getTopUpPopup() && menu->getTopUpPopup()->isVisible(); }));
    as<EditBox>(named("tfserial"))->setText("5000100000005");
    as<EditBox>(named("tfcode"))->setText("1000100000005");
    touch(named("btnmenhgia"));
    touch(named("btnvalue1"));
    const double goldBefore = utils->getUserDataMe().gold;
    touch(named("btnnap"));
    // Amounts are whole numbers, which a double holds exactly, so comparing with == is sound here.
    ASSERT_TRUE(pumpUntil([&] { return utils->getUserDataMe().gold == goldBefore + 20000; }));
    // A result of 0 means the notice starts with this text; whatever follows is left open.
    ASSERT_TRUE(pumpUntil([&] { return lastNotice().find("Nạp thẻ thành công") == 0; })) << lastNotice();
    okTopNotice();
    menu->hidePopup(menu->getTopUpPopup(), false);

    // The shop's cards come from the server, in their columns.
    touch(named("btnshop"));
    Node* cards = named("scrollcard");
    ASSERT_TRUE(pumpUntil([&] { return cards && find(cards, "item5"); }));
    EXPECT_EQ(menu->getShopItems().at(0).name, velmora::server::defaultContent().shop.at(0).name);
    EXPECT_FLOAT_EQ(find(cards, "item3")->getPositionX() - find(cards, "item1")->getPositionX(), 154);

    touch(find(cards, "item4"));  // 118000: beyond the balance
    EXPECT_EQ(lastNotice(), "Khong du Quan");
    okTopNotice();
    // The 20000 just credited covers this price, so the same balance serves for both the refusal
    // and the purchase.
    touch(find(cards, "item1"));  // 12000
    // This OK answers the confirmation question; the one after the wait closes the server's reply.
    okTopNotice();
    ASSERT_TRUE(pumpUntil([&] { return !menu->isWaitingShown() && !notices().empty(); }));
    EXPECT_FALSE(lastNotice().empty()) << "the server's answer";
    okTopNotice();

    // The order, then its cancellation.
    touch(named("btnlichsu"));
    Node* rows = named("scrollhistory");
    ASSERT_TRUE(pumpUntil([&] { return find(rows, "lbstatus0") != nullptr; }));
    EXPECT_EQ(as<Label>(find(rows, "lbstatus0"))->getString(), "Da dat");
    Node* cancel = nullptr;
    // The cancel button is picked out by its title. The account is new and has placed one order,
    // so there is one such button to find.
    for (Node* n : rows->getChildren())
        if (auto* b = as<Button>(n); b && b->getTitleText() == "[Huy]") cancel = b;
    ASSERT_NE(cancel, nullptr);
    touch(cancel);
    EXPECT_EQ(lastNotice(), "Huy don?");
    okTopNotice();
    // The label is looked up again on every pass, because the refreshed history may have built new
    // ones.
    ASSERT_TRUE(pumpUntil([&] { return as<Label>(find(rows, "lbstatus0"))->getString() == "Huy"; }))
        << "the history is asked again after the answer";
    EXPECT_FALSE(lastNotice().empty());
}

// The desktop host as the program installs it: its simulated store signs the purchase, the
// server checks the signature and credits the pack once, and nothing is left pending.
TEST_F(MenuLiveTest, DesktopStorePurchaseIsCreditedByTheServer) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto hostDir = std::filesystem::temp_directory_path() / ("velmora-store-" + std::to_string(::getpid()));
    velmora::host::DesktopHost::Settings settings;
    settings.dataDir = hostDir.string();
    HostBridge bridge(settings);
    // Set before the product query and before the popup opens; the pack tapped below carries the
    // same number.
    utils->gameConfig.inapp = "20000";
    utils->queryIAPProduct();
    touch(named("btncharge"));
    ASSERT_TRUE(pumpUntil([&] { return menu->getTopUpPopup() && menu->getTopUpPopup()->isVisible(); }));
    touch(named("btnnapiap"));
    // A copy, not a reference: it must keep the old balances while the purchase changes the live
    // data.
    const UserData before = utils->getUserDataMe();
    touch(find(named("nodestore"), "com.chan.brisela.goi.20000"));
    okTopNotice();  // yes to the pack and its price
    ASSERT_TRUE(pumpUntil([&] {
        const UserData& me = utils->getUserDataMe();
        // Gold and silver are added up, so the check holds whichever of them the pack credits. The
        // pending list is part of the condition because it may empty later than the balance rises.
        return me.gold + me.silver > before.gold + before.silver && utils->pendingPurchases.empty();
    })) << "pending: " << utils->pendingPurchases.size();
    const UserData& me = utils->getUserDataMe();
    // The exact difference catches a double credit, which would give 40000.
    EXPECT_DOUBLE_EQ(me.gold + me.silver - before.gold - before.silver, 20000);
    std::filesystem::remove_all(hostDir);
}

}  // namespace

namespace {

// Looks at direct children only, unlike find. A null root or a missing child counts as not shown.
bool shownIn(Node* root, const std::string& name) {
    Node* node = root ? root->getChildByName(name) : nullptr;
    return node && node->isVisible();
}

}  // namespace

// The play history as the server pages it: twelve games make a full first page of ten and a second
// of two, and no page past it; the other money's tab has none and says so.
TEST_F(MenuLiveTest, PlayHistoryShowsTheServersRowsOnTheirPagesOnly) {
    server->onServer([](GameServer& g) {
        const auto id = g.accounts().findByName(kName)->id;
        // Even rounds are losses of 500 and odd ones wins of 900. Each time stamp is one higher
        // than the last, so the rows have a definite order.
        for (int i = 0; i < 12; ++i) g.accounts().addPlayLog(id, 1, i % 2 ? "Thắng" : "Thua", 500, i % 2 ? 900 : -500, 1767225600 + i);
        return 0;
    });
    menu->showPopupHistory();
    Node* content = menu->getHistoryPanel()->getChildByName("nodecontent");
    auto* rows = as<ScrollView>(content->getChildByName("scrolllog"));
    // Counts visible rows, not children, so rows that are kept but hidden on a shorter page do not
    // distort the number.
    auto shownRows = [&] {
        int n = 0;
        for (Node* row : rows->getChildren()) n += row->isVisible();
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return shownRows() == 10; })) << shownRows() << " rows on page 1";
    Node* pager = content->getChildByName("nodepager");
    // Page selectors are tagged 1000 plus their page, so page 2 is 1002. The selector for page 3
    // must exist even though it is hidden.
    auto pageShown = [&](int page) { return pager->getChildByTag(1000 + page)->isVisible(); };
    EXPECT_TRUE(pageShown(1) && pageShown(2));
    EXPECT_FALSE(pageShown(3));
    touch(pager->getChildByTag(1002));
    ASSERT_TRUE(pumpUntil([&] { return shownRows() == 2; })) << shownRows() << " rows on page 2";
    // Numbering runs on across pages: ten rows on page 1 make the first of page 2 number 11.
    EXPECT_EQ(as<Label>(rows->getChildByTag(0)->getChildByName("lbcell0"))->getString(), "11");
    EXPECT_TRUE(pageShown(2));
    EXPECT_FALSE(pageShown(3)) << "no page past the last";
    EXPECT_FALSE(shownIn(content, "lbempty"));

    // The Xu tab: nothing played there.
    touch(content->getChildByName("nodetabs")->getChildByTag(11));
    ASSERT_TRUE(pumpUntil([&] { return shownIn(content, "lbempty"); })) << "an empty tab says so";
    EXPECT_EQ(shownRows(), 0);
    EXPECT_FALSE(pageShown(1)) << "one empty page needs no selector";
}

// The news of the content file: one page of four, with no page selector past it.
TEST_F(MenuLiveTest, NewsShowsTheContentsItemsOnTheirOnlyPage) {
    touch(named("btnnews"));
    ASSERT_TRUE(pumpUntil([&] { return menu->getNewsPopup() && menu->getNewsPopup()->isVisible(); }));
    Node* popup = menu->getNewsPopup();
    auto* titles = as<ScrollView>(find(popup, "scrolltitle"));
    // The popup can be visible before its news has arrived, so the first title gets a wait of its
    // own.
    ASSERT_TRUE(pumpUntil([&] { return titles->getChildByTag(0) && titles->getChildByTag(0)->isVisible(); }));
    int shown = 0;
    for (Node* t : titles->getChildren()) shown += t->isVisible();
    EXPECT_EQ(shown, 4);
    for (int page = 1; page <= 5; ++page) EXPECT_FALSE(popup->getChildByTag(1000 + page)->isVisible()) << page;
    EXPECT_FALSE(shownIn(popup, "lbempty"));
}

// Back on the menu from a lobby the unread-mail badge shows again: the menu asks for the count.
TEST_F(MenuLiveTest, UnreadMailBadgeComesBackWithTheMenu) {
    const int64_t unread = unreadOnServer();
    ASSERT_GT(unread, 0);
    // Proves that the first menu showed the badge, so the check on the second menu is about its
    // return.
    ASSERT_TRUE(pumpUntil([&] { return menu->getMailBadge()->getParent()->isVisible(); }));
    // The member is reassigned, not shadowed, because named() and notices() search whatever menu
    // it points to.
    menu = BaseScene::createScene<MainScene>();
    utils->replaceScene(menu);
    step(1);
    ASSERT_TRUE(pumpUntil([&] { return menu->getMailBadge()->getParent()->isVisible(); })) << "the badge is gone";
    EXPECT_EQ(menu->getMailBadge()->getString(), std::to_string(unread));
}
