// The main menu's popups on the headless engine: top-up by card, SMS and store, the shop with
// its history and cancellation, the gift code, the mailbox and its badge, the news and the guide.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ScreensFixture.h"
#include "net/Constants.h"
#include "platform/engine/Application.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/ScrollView.h"
#include "screens/MainScene.h"

using namespace velmora::engine;
using velmora::sfs2x::ByteArray;

namespace {

// Stands in for the device's host. The overridden calls do nothing but append to a vector, so a
// test can check both that the menu asked for something and in what order. SetUp installs one
// instance for the whole test.
class RecordingActivity : public velmora::host::Activity {
public:
    std::vector<std::pair<std::string, std::string>> sms;  // number, body
    std::vector<std::string> purchases;
    std::vector<std::string> calls;
    // Tests overwrite or clear this list to imitate another device. The list is searched at the
    // moment of the question, so a change made halfway through a test counts from the next query
    // on.
    std::vector<Feature> supported{Feature::Sms};  // a phone sends SMS
    void openSMS(const std::string& number, const std::string& body) override { sms.emplace_back(number, body); }
    void purchaseProduct(const std::string& id) override { purchases.push_back(id); }
    void inviteFacebookFriends() override { calls.push_back("invite"); }
    void activeAccountKit() override { calls.push_back("verify"); }
    bool supports(Feature f) const override {
        return std::find(supported.begin(), supported.end(), f) != supported.end();
    }
};

// Reads the file as raw bytes, so the Vietnamese UTF-8 text comes through unaltered. A path that
// cannot be opened gives an empty string and no error here; it would show up later as texts that
// do not match.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tells whether the label's font path ends in the given file, since the leading directory depends
// on the build. The size check must come first: the subtraction is unsigned and would wrap for a
// path shorter than the file name. "fonts/arial.ttf" does not match a path ending in
// "fonts/arialbd.ttf".
bool fontIs(Label* label, const std::string& file) {
    const std::string& path = label->getFontFilePath();
    return path.size() >= file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0;
}

// Gives null when the node is null or of another class. The tests mostly dereference the result at
// once, so a renamed or retyped node ends the run there instead of failing an expectation.
template <class T>
T* as(Node* node) {
    return dynamic_cast<T*>(node);
}

// Runs a popup test in three steps: SetUp loads the texts and the configuration, enterMenu builds
// the menu from them, and the touch helpers then drive it. Changes to the configuration are
// therefore made before enterMenu, unless the test is about a value that is read later.
class PopupsTest : public ScreensFixture {
protected:
    // Null until enterMenu runs, and replaced by each further call. Nodes fetched from an earlier
    // menu must be looked up again, as the looping tests do.
    MainScene* menu = nullptr;
    RecordingActivity activity;

    void SetUp() override {
        ScreensFixture::SetUp();
        velmora::host::setActivity(&activity);
        // The game's own texts, so that the popups read as they will.
        utils->addViLangFromData(readSource("resources/lang/vi.xml"));
        // The generated fonts tell a read mail from an unread one; the guide reads the packaged rules.
        FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets",
                                                  std::string(VELMORA_SOURCE_DIR) + "/resources", servicesFixtureDir()});
        for (const char* name : {"btn_light.png", "VIETTEL.png", "MOBIFONE.png", "VINAPHONE.png", "GATE.png",
                                 "ZING.png", "btn_nap.png", "box_shop.png", "check.png", "box1.png", "white.png"})
            addFrame(name, 160, 60);
        // The order of the lists matters to the tests. btn2 is expected to pick the second
        // provider, MOBIFONE, while btnvalue1 counts from zero and picks the second value, 20000.
        DynamicConfig config;
        config.cashValues = {"VIETTEL", "MOBIFONE", "VINAPHONE", "GATE", "ZING"};
        config.isCard = {"10000", "20000", "50000"};
        config.isSms = "1";
        config.isInApp = "1";
        utils->setDynamicConfig(config);
        // As the server writes them: the value in the message and in the number.
        utils->gameConfig.smsVT = "VLM NAP vnd uid 87vnd";
        // In these templates the last word is the number and the rest is the message. With a value
        // of 10 and silver chosen, the MOBIFONE panel is expected to turn this one into "VLM 10
        // x42" sent to "9010".
        utils->gameConfig.smsVNPVMS = "VLM vnd uid 90vnd";
        // Has no value to fill in, only the player's id. The shop test expects "VLM KH 42" sent to
        // "8085".
        utils->gameConfig.smsKH = "VLM KH uid 8085";
    }
    // The global host pointer refers to a member of this fixture, so it is cleared before the
    // fixture goes away and before the base class takes the rest down.
    void TearDown() override {
        velmora::host::setActivity(nullptr);
        ScreensFixture::TearDown();
    }

    // Puts the zones, the credentials, the player and the connection in place first and enters the
    // menu last. With sheetsReady false the menu is left without its downloaded sheets, a state in
    // which its entries show the wait instead of a popup.
    MainScene* enterMenu(bool sheetsReady = true) {
        setZones();
        utils->gameConfig.pmE = true;
        utils->gameConfig.name = "Authen";
        utils->setLoginCredentials("player01", Utils::md5Hex("secret99"));
        utils->setCurrentMoneyGroup(0);
        setMe("player01", "Player");
        connectClient();
        menu = enterReal<MainScene>();
        if (sheetsReady) menu->onDownloadedPlistTexture(2);
        return menu;
    }
    // Touches a node and lets the show and hide effects finish.
    void touch(Node* node) {
        // A fatal assertion leaves only this helper, not the test that called it. The test goes on
        // after a missing node, so the first failure reported is the one to read.
        ASSERT_NE(node, nullptr);
        tapNode(node);
        advance(0.5);
    }
    void touchNamed(const std::string& name) { touch(named(name)); }
    // Searches below one node. It is needed where a name occurs more than once, such as
    // "scrollstore", which is in both the top-up popup and the store panel.
    Node* in(Node* root, const std::string& name) const { return find(root, name); }
    // A missing label, or a node that is not a label, gives a visible marker, so the comparison
    // fails with a readable message instead of a null dereference.
    std::string labelText(Node* root, const std::string& name) const {
        auto* l = as<Label>(find(root, name));
        return l ? l->getString() : "<none>";
    }
    // Presses the confirm button of the newest notice, which is also the one whose text
    // noticeTexts().back() returns. With no notice open it records a failure and touches nothing.
    void okTopNotice() {
        ASSERT_FALSE(notices().empty());
        touch(notices().back()->getChildByName("btnsubmit"));
    }
    // Returns the bytes of the latest message sent with this command. Reads advance through them,
    // so the order of the Read calls in a test is the order of the fields in the message. Because
    // an older message still counts as the latest, tests clear the sent list before checking that
    // something new went out.
    ByteArray payload(const std::string& command) const {
        auto p = lastSent(command);
        EXPECT_NE(p, nullptr) << command;
        return p ? ByteArray(p->GetByteArray("d")) : ByteArray();
    }
};

// ---- Top-up ------------------------------------------------------------------------------------------

TEST_F(PopupsTest, CardIsCheckedThenSentWithItsValueAndMoneyAndTheAnswerShown) {
    // Ten percent is taken off what a card credits. A 10k card then reads 10 - 1 = 9k in gold. In
    // silver, at five times the gold amount, it reads 45k, and a 500k card reads 450 x 5 = 2250k.
    DynamicConfig config = utils->dynamicConfig;
    config.moneyq = 10;
    utils->setDynamicConfig(config);
    enterMenu();
    touchNamed("btncharge");
    Node* popup = menu->getTopUpPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getTag(), 0);
    EXPECT_EQ(labelText(popup, "lbrate10"), "9k Quan") << "less the 10% deduction";
    auto* serial = as<EditBox>(named("tfserial"));
    auto* code = as<EditBox>(named("tfcode"));

    // Either box empty: nothing goes out, and the player is told which box to fill.
    const struct {
        // The serial is checked before the code: with both empty the serial's notice is expected,
        // and the code's notice appears only once the serial is filled.
        const char *serial, *code, *notice;
    } empties[] = {{"", "", "Bạn hãy nhập số seri in trên thẻ."},
                   {"123", "", "Bạn hãy nhập mã thẻ (dãy số dưới lớp cào)."},
                   {"", "456", "Bạn hãy nhập số seri in trên thẻ."}};
    for (const auto& e : empties) {
        SCOPED_TRACE(e.notice);
        serial->setText(e.serial);
        code->setText(e.code);
        touchNamed("btnnap");
        // Exactly one notice is expected on each pass, which holds because the pass before closed
        // its own.
        ASSERT_EQ(notices().size(), 1u);
        EXPECT_EQ(noticeTexts().back(), e.notice);
        okTopNotice();
    }
    EXPECT_EQ(lastSent("80"), nullptr);

    // No value chosen: the value is 0.
    serial->setText("11112222");
    code->setText("33334444");
    touchNamed("btnnap");
    // The message holds the code, the serial, the provider, the kind of money (2 for gold, 1 for
    // silver) and the value, in that order. Strings and integers must be read back in the same
    // sequence.
    ByteArray d = payload("80");
    EXPECT_EQ(d.ReadUTF(), "33334444") << "the card code (lower box) first";
    EXPECT_EQ(d.ReadUTF(), "11112222");
    EXPECT_EQ(d.ReadUTF(), "VIETTEL");
    EXPECT_EQ(d.ReadInt(), 2) << "gold";
    EXPECT_EQ(d.ReadInt(), 0);
    // Both boxes are emptied by the send, so a second touch on the button would meet the empty-box
    // check instead of sending the same card twice.
    EXPECT_EQ(serial->getText(), "");
    EXPECT_EQ(code->getText(), "");
    EXPECT_TRUE(menu->isWaitingShown());
    // The provider is remembered from the send until the server answers. The refusal at the end of
    // this test must clear it again.
    EXPECT_EQ(menu->scratchCardProvider, "VIETTEL");
    // No answer is delivered for this first card, so the wait is ended by hand before the next one
    // is entered.
    menu->hideWaiting();

    // A chosen value, a second provider and silver.
    touchNamed("btnmenhgia");
    EXPECT_TRUE(menu->getValueMenu()->isVisible());
    touchNamed("btnvalue1");
    EXPECT_FALSE(menu->getValueMenu()->isVisible());
    // The title carries a leading space and dots between the thousands. cardValueOfTitle has to
    // read the same form back as 20000, the number expected in the message below.
    EXPECT_EQ(as<Button>(named("btnmenhgia"))->getTitleText(), " 20.000 VNĐ");
    touchNamed("btn2");
    touchNamed("btnxu");
    EXPECT_FALSE(menu->isTopUpToGold());
    EXPECT_EQ(named("choicemoney")->getTag(), 1) << "one choice: Xu lit, Quan not";
    EXPECT_EQ(labelText(popup, "lbrate10"), "45k Xu") << "the deduction holds for silver too";
    EXPECT_EQ(labelText(popup, "lbrate500"), "2250k Xu");
    serial->setText("5555");
    code->setText("6666");
    touchNamed("btnnap");
    d = payload("80");
    // The code and the serial are read and dropped only to reach the provider behind them.
    d.ReadUTF();
    d.ReadUTF();
    EXPECT_EQ(d.ReadUTF(), "MOBIFONE");
    EXPECT_EQ(d.ReadInt(), 1) << "silver";
    EXPECT_EQ(d.ReadInt(), 20000);
    // The send also resets the value button to its neutral title, which cardValueOfTitle reads as
    // 0. A value chosen for one card does not carry over to the next.
    EXPECT_EQ(as<Button>(named("btnmenhgia"))->getTitleText(), " Mệnh giá");

    // The server refuses the card: its message shows and no purchase is awaited.
    serverError(32, "Thẻ không hợp lệ");
    step(2);
    EXPECT_EQ(noticeTexts().back(), "Thẻ không hợp lệ");
    EXPECT_TRUE(menu->scratchCardProvider.empty());
}

TEST_F(PopupsTest, CardValueTitles) {
    struct Case {
        const char* title;
        int32_t value;
    };
    for (const Case c : {Case{" Mệnh giá", 0}, Case{" 10.000 VNĐ", 10000}, Case{" 500.000 VNĐ", 500000},
                         Case{" abc", 0}, Case{" 99.999.999.999", 0}})
        EXPECT_EQ(MainScene::cardValueOfTitle(c.title), c.value) << c.title;
}

TEST_F(PopupsTest, PageButtonsFollowTheConfiguration) {
    struct Case {
        bool card, sms, store;
        // Visible buttons are stacked from y = 160 downwards in steps of 70, with no gap for a
        // hidden one. Without SMS the store button therefore moves up from 20 to 90.
        std::vector<std::pair<std::string, float>> shown;  // button, y
        // The tag the popup opens with: 0 for cards, 1 for SMS, and -1 when no way to pay is on.
        // The page's own node has the tag 100 plus this number.
        int32_t firstPage;
    };
    const Case cases[] = {
        {true, true, true, {{"btnnapthe", 160}, {"btnnapsms", 90}, {"btnnapiap", 20}}, 0},
        {true, false, true, {{"btnnapthe", 160}, {"btnnapiap", 90}}, 0},
        {false, true, false, {{"btnnapsms", 160}}, 1},
        {false, false, false, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        // Starts from the current configuration and replaces just the three switches, so the
        // providers set in SetUp stay. The card page is switched by whether its list of values is
        // empty, the others by their strings.
        DynamicConfig config = utils->dynamicConfig;
        config.isCard = c.card ? std::vector<std::string>{"10000"} : std::vector<std::string>{};
        config.isSms = c.sms ? "1" : "";
        config.isInApp = c.store ? "1" : "";
        utils->setDynamicConfig(config);
        enterMenu();
        touchNamed("btncharge");
        Node* popup = menu->getTopUpPopup();
        std::vector<std::pair<std::string, float>> shown;
        // The names are walked in the order the expected lists use, because comparing the vectors
        // compares order as well as content.
        for (const char* name : {"btnnapthe", "btnnapsms", "btnnapiap"})
            if (in(popup, name)->isVisible()) shown.emplace_back(name, in(popup, name)->getPositionY());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(popup->getTag(), c.firstPage);
        if (c.firstPage >= 0) {
            EXPECT_TRUE(popup->getChildByTag(100 + c.firstPage)->isVisible());
        }
    }
}

TEST_F(PopupsTest, SmsPageOffersTheFirstThreeProvidersAndWritesTheMessage) {
    enterMenu();
    touchNamed("btncharge");
    Node* popup = menu->getTopUpPopup();
    // Selects the fourth provider, which the SMS page does not offer, and leaves a serial typed
    // for it. Both must be undone when the page changes below.
    touchNamed("btn4");
    EXPECT_EQ(as<EditBox>(named("tfserial"))->getInputMode(), EditBox::InputMode::SINGLE_LINE);
    as<EditBox>(named("tfserial"))->setText("GATE-SERIAL");

    touchNamed("btnnapsms");
    EXPECT_EQ(popup->getTag(), 1);
    EXPECT_FALSE(in(popup, "nodecard")->isVisible());
    EXPECT_TRUE(in(popup, "nodesms")->isVisible());
    EXPECT_FALSE(in(popup, "btn4")->isVisible());
    EXPECT_FALSE(in(popup, "btn5")->isVisible());
    EXPECT_EQ(in(popup, "btn1")->getTag(), 1) << "the fourth falls back to the first";
    EXPECT_EQ(as<EditBox>(named("tfserial"))->getText(), "") << "back to a carrier clears the boxes";
    EXPECT_EQ(as<Button>(in(popup, "btnnapsms"))->getTitleColor(), Color3B::YELLOW);
    // Each panel is its own message to its own number: a 5k one never reads as a 10k one.
    Node* ten = in(in(popup, "scrollsms"), "10");
    Node* twenty = in(in(popup, "scrollsms"), "20");
    struct Panel {
        Node* panel;
        const char *money, *content, *target;
    };
    // Without a deduction a message credits half its price in gold: the 10k panel gives 5k and the
    // 20k panel 10k. The value goes into both the text and the number, 87 followed by 10 or 20.
    for (const Panel& p : {Panel{ten, "5k Quan", "VLM NAP 10 42", "8710"}, Panel{twenty, "10k Quan", "VLM NAP 20 42", "8720"}}) {
        EXPECT_EQ(labelText(p.panel, "lbsmsmoney"), p.money);
        EXPECT_EQ(labelText(p.panel, "lbsmscontent"), p.content);
        EXPECT_EQ(labelText(p.panel, "lbsmstarget"), p.target);
    }

    // The second provider takes the other message template, and silver multiplies the amount by
    // five: 5k Quan becomes 25k Xu. The panels are the same nodes as before, so their labels must
    // be rewritten in place.
    touchNamed("btn2");
    touchNamed("btnxu");
    EXPECT_EQ(labelText(ten, "lbsmsmoney"), "25k Xu");
    EXPECT_EQ(labelText(ten, "lbsmscontent"), "VLM 10 x42");
    EXPECT_EQ(labelText(ten, "lbsmstarget"), "9010");

    // The host is a stub here: what reaches it is what a phone would send.
    touch(in(ten, "btnsms"));
    EXPECT_EQ(activity.sms, (std::vector<std::pair<std::string, std::string>>{{"9010", "VLM 10 x42"}}));
    // The purchase is reported under the provider's name with the full price of the message,
    // 10000, not with the amount it credits.
    EXPECT_EQ(analytics.purchases, (std::vector<std::pair<std::string, double>>{{"MOBIFONE", 10000}}));
    // A device with nothing that sends SMS says so instead of doing nothing.
    activity.supported.clear();
    touch(in(ten, "btnsms"));
    // The count stays at one from the message sent before, so the second touch reached the notice
    // and not the host.
    EXPECT_EQ(activity.sms.size(), 1u);
    EXPECT_EQ(notices().size(), 1u);
    for (auto* n : notices()) menu->hidePopup(n, false);

    touchNamed("btnnapthe");
    EXPECT_TRUE(in(popup, "btn5")->isVisible()) << "the card page shows every provider";
}

// A pack reads what it credits in the money chosen, asks once, and only a yes charges it; the
// receipt then goes to the server with that same money.
TEST_F(PopupsTest, StorePageAsksBeforeThePurchaseAndCreditsTheMoneyItShows) {
    // Each pack is named by its gold amount here, and inappXu gives what the same pack credits in
    // silver. The product id ends in that gold amount, while its price of 22000 is separate from
    // both.
    utils->gameConfig.inapp = "20000";
    utils->gameConfig.inappXu = "100000";
    utils->products = {ProductData{22000, "com.chan.brisela.goi.20000", "20000 Quan", "vnd"}};
    enterMenu();
    touchNamed("btncharge");
    Node* popup = menu->getTopUpPopup();
    touchNamed("btnnapiap");
    EXPECT_FALSE(in(popup, "scrollprovider")->isVisible());
    EXPECT_TRUE(in(popup, "nodemoneytype")->isVisible()) << "the money to credit is chosen here too";
    // Looks the card up at each use, so the checks hold even if choosing the other money rebuilds
    // the list.
    auto card = [&] { return in(in(popup, "nodestore"), "com.chan.brisela.goi.20000"); };
    EXPECT_EQ(labelText(card(), "lbtitle"), "20.000 Quan");
    EXPECT_EQ(labelText(card(), "lbprice"), "22.000 VNĐ");
    touchNamed("btnxu");
    EXPECT_EQ(labelText(card(), "lbtitle"), "100.000 Xu") << "the money it will be credited in";

    touch(card());
    EXPECT_TRUE(activity.purchases.empty()) << "nothing is charged before the answer";
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_EQ(noticeTexts().back(), "Bạn có chắc muốn mua gói 100.000 Xu với giá 22.000 VNĐ không?");
    // Declines with the close button. The steps that follow give a late reaction time to appear
    // before the empty purchase list is checked.
    tapNode(notices().back()->getChildByName("btnclose"));
    step(30);
    EXPECT_TRUE(activity.purchases.empty()) << "a no charges nothing";

    touch(card());
    okTopNotice();
    EXPECT_EQ(activity.purchases, std::vector<std::string>{"com.chan.brisela.goi.20000"});
    EXPECT_TRUE(menu->isWaitingShown());
    // The host reports a purchase as one string: product, token and order, separated by spaces.
    // The token must arrive as field "3" of the message, and field "5" tells whether the credit is
    // in gold.
    fire(hub->onPurchaseSuccess, std::string("com.chan.brisela.goi.20000 token-1 order-1"));
    auto p = lastSent("716");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetUtfString("3"), "token-1");
    EXPECT_FALSE(p->GetBool("5")) << "credited as Xu, as the card read";
    // Sent again on a new link (no answer came), it still goes as Xu, not as the login's default.
    sent.clear();
    // The purchase was not answered, so it is still cached and goes out again. The sent list was
    // emptied just before, which proves that the message found next is the second one.
    utils->solveCachedPurchases();
    p = lastSent("716");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->GetBool("5")) << "the money it was bought for travels with it";
}

// Starts with no products at all, then lets them arrive in two stages: first the ids from the
// configuration, then the store's answer with a price. Both lists are open to change meanwhile,
// and neither may end up with a card twice.
TEST_F(PopupsTest, StoreProductsThatArriveLateAreAddedToBothStoreLists) {
    utils->products.clear();
    enterMenu();
    touchNamed("btncharge");
    touchNamed("btnnapiap");
    // Builds the second list, the one in the store panel, so that both exist before any product is
    // known.
    menu->initPopupIAP();
    // Collects the card names in child order, so a duplicate, a missing card or a changed order
    // all fail the comparison.
    auto cards = [](Node* list) {
        std::vector<std::string> out;
        for (Node* card : list->getChildren()) out.push_back(card->getName());
        return out;
    };
    Node* topUpList = in(in(menu->getTopUpPopup(), "nodestore"), "scrollstore");
    Node* storeList = in(menu->getStorePanel(), "scrollstore");
    ASSERT_NE(topUpList, nullptr);
    ASSERT_NE(storeList, nullptr);
    EXPECT_TRUE(cards(topUpList).empty());

    utils->gameConfig.inapp = "1,2";
    // The configured "1,2" is enough to create a card for each id, before the store has said
    // anything about prices.
    utils->queryIAPProduct();
    const std::vector<std::string> ids{"com.chan.brisela.goi.1", "com.chan.brisela.goi.2"};
    EXPECT_EQ(cards(topUpList), ids);
    EXPECT_EQ(cards(storeList), ids);
    Utils::callbackQueryIAPProduct(
        {R"({"productId":"com.chan.brisela.goi.2","price_amount_micros":99000000000,"price_currency_code":"VND"})"});
    // The price comes in millionths of the currency unit: 99,000,000,000 / 1,000,000 = 99,000,
    // shown as "99.000 VNĐ". The product already has a card, so that card is updated and the list
    // keeps its two entries.
    EXPECT_EQ(cards(topUpList), ids) << "refilled, not added twice";
    EXPECT_EQ(labelText(in(topUpList, ids[1]), "lbprice"), "99.000 VNĐ");
    EXPECT_EQ(labelText(in(storeList, ids[1]), "lbtitle"), "2 Quan");

    touch(in(topUpList, ids[1]));
    okTopNotice();
    EXPECT_EQ(activity.purchases, std::vector<std::string>{ids[1]}) << "a late card buys its product";
}

// Each entry does its job through the host, or says plainly why this device cannot.
TEST_F(PopupsTest, HostEntriesActOrSayWhyNot) {
    using Feature = velmora::host::Activity::Feature;
    utils->gameConfig.invite = true;
    std::vector<std::string> opened;
    // The opener captures a local vector by reference, so it is removed at the end of the test,
    // before that vector is gone. Returning true reports the address as opened.
    velmora::engine::Application::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* entry;
        Feature feature;
        std::string call;  // what the host is asked for when it can
    };
    const Case cases[] = {{"btnfriends", Feature::FriendInvite, "invite"},
                          {"btnactive", Feature::AccountVerification, "verify"}};
    for (bool can : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.entry) + (can ? " supported" : " not supported"));
            activity.calls.clear();
            // The device supports either exactly the feature under test or nothing, so an entry
            // that asked about the wrong feature would fail here.
            activity.supported = can ? std::vector<Feature>{c.feature} : std::vector<Feature>{};
            enterMenu();
            utils->dynamicConfig.isActive = true;
            // This button sits in the player's own info panel, which has to be open before the
            // button can be touched. The friends button is on the menu itself.
            if (std::string(c.entry) == "btnactive") menu->showPopupUserInfo(utils->getUserDataMe(), true);
            advance(0.5);
            touchNamed(c.entry);
            if (can) {
                EXPECT_EQ(activity.calls, std::vector<std::string>{c.call});
                EXPECT_TRUE(notices().empty());
            } else {
                EXPECT_TRUE(activity.calls.empty());
                ASSERT_EQ(notices().size(), 1u);
                EXPECT_FALSE(noticeTexts()[0].empty());
            }
        }
    }
    // The server's switch turns account activation off: no button to offer it.
    utils->dynamicConfig.isActive = false;
    // The switch is read when the panel opens: it is turned off after the menu was entered, and
    // the button must still be hidden.
    menu->showPopupUserInfo(utils->getUserDataMe(), true);
    EXPECT_FALSE(menu->getUserInfoPanel()->getChildByName("btnactive")->isVisible());

    for (const std::string page : {"https://facebook.com/velmora", "javascript:alert(1)"}) {
        SCOPED_TRACE(page);
        opened.clear();
        utils->gameConfig.fb = page;
        enterMenu();
        touchNamed("btnfanpage");
        const bool safe = page.starts_with("https://");
        // Exactly one of the two happens: an https address reaches the opener without a notice,
        // and an address with another scheme gives a notice without reaching the opener.
        EXPECT_EQ(opened.size(), safe ? 1u : 0u);
        EXPECT_EQ(notices().size(), safe ? 0u : 1u) << "an address that cannot open is said";
    }
    velmora::engine::Application::setUrlOpener(nullptr);
}

// Opens the popup before any events are known and fills it afterwards, so both the empty text and
// the update of an open popup are covered.
TEST_F(PopupsTest, EventEntryListsTheServersEventsOrSaysThereAreNone) {
    enterMenu();
    touchNamed("btnevent");
    ASSERT_NE(menu->getEventsPopup(), nullptr) << "no page view on this device: the events as text";
    EXPECT_TRUE(menu->getEventsPopup()->isVisible());
    EXPECT_FALSE(menu->getWebViewPopup()->isVisible());
    EXPECT_EQ(labelText(menu->getEventsPopup(), "lbcontent"), "Hiện chưa có sự kiện nào.");

    std::vector<EventData> events{{1, "Nạp thẻ tặng 50%", "Chỉ tối nay"}, {1, "Lôi đài 20:00", ""}};
    // The list is stored first and announced second. The second event has no text, so its title
    // must stand alone with no line break after it; a blank line separates the two events.
    utils->setEventList(events);
    fire(hub->onListEventDataResponse, events);
    EXPECT_EQ(labelText(menu->getEventsPopup(), "lbcontent"), "• Nạp thẻ tặng 50%\nChỉ tối nay\n\n• Lôi đài 20:00")
        << "a list that arrives while it shows fills it";
}

// ---- Shop ---------------------------------------------------------------------------------------------------

std::vector<ShopItemData> shopItems() {
    // The prices sit on both sides of the player's gold: 1000 can just be paid, 1001 cannot. The
    // first name has spaces around it to show that names are trimmed on arrival.
    auto item = [](uint8_t id, const std::string& name, int32_t price, int16_t type) {
        ShopItemData i;
        i.itemId = id;
        i.name = name;
        i.price = price;
        i.itemType = type;
        i.imageUrl = "item.png";
        return i;
    };
    // The player holds 1000 gold.
    return {item(1, " Thẻ 10K ", 1000, 1), item(2, "Thẻ Mobi", 1001, 3), item(3, "Áo", 500, 2), item(4, "Thẻ 20K", 900, 1)};
}

TEST_F(PopupsTest, ShopExchangesWhatTheGoldAffordsAfterConfirmation) {
    enterMenu();
    touchNamed("btnshop");
    ASSERT_NE(menu->getShopPopup(), nullptr);
    EXPECT_TRUE(menu->getShopPopup()->isVisible());
    EXPECT_NE(lastSent("120"), nullptr);
    fire(hub->onShopItemsDataResponse, shopItems());
    EXPECT_EQ(menu->getShopItems()[0].name, "Thẻ 10K");
    Node* cards = named("scrollcard");
    // Types 1, 3, 4, 5 take the columns in that order; goods go to their own tab.
    EXPECT_FLOAT_EQ(in(cards, "item1")->getPositionX(), in(cards, "item4")->getPositionX());
    // Items 1 and 4 share type 1, so they share a column, and the later one stands below the
    // earlier.
    EXPECT_GT(in(cards, "item1")->getPositionY(), in(cards, "item4")->getPositionY());
    // Item 2 is the first of type 3, which is the next column, 154 to the right.
    EXPECT_FLOAT_EQ(in(cards, "item2")->getPositionX() - in(cards, "item1")->getPositionX(), 154);
    EXPECT_EQ(in(cards, "item3"), nullptr);
    EXPECT_NE(in(named("scrollitem"), "item3"), nullptr);

    sent.clear();
    touch(in(cards, "item2"));
    EXPECT_EQ(noticeTexts().back(), "Bạn không đủ Quan để đổi vật phẩm này.");
    // The price is compared with the gold on the client, so an item that costs one too much ends
    // in a notice and no exchange is requested.
    EXPECT_EQ(lastSent("121"), nullptr);
    okTopNotice();

    touch(in(cards, "item1"));
    // A price equal to the gold held is accepted. The question quotes the trimmed name, and
    // nothing is sent until it is confirmed.
    EXPECT_EQ(noticeTexts().back(), "Bạn có chắc muốn đổi Thẻ 10K với giá " + Utils::formatMoneyWithComma(1000) +
                                         " Quan không?");
    okTopNotice();
    EXPECT_EQ(payload("121").ReadByte(), 1);

    fire(hub->onExchangeItemResponse, std::string("Đổi thưởng thành công"));
    EXPECT_EQ(noticeTexts().back(), "Đổi thưởng thành công");
    EXPECT_FALSE(menu->isWaitingShown());

    // An account not yet activated: the answer offers the activation SMS.
    serverError(0, "Tài khoản chưa kích hoạt");
    step(2);
    Node* notice = notices().back();
    // The notice has no way to decline; its one button opens the SMS. The text and the number come
    // from the activation template set in SetUp.
    EXPECT_FALSE(notice->getChildByName("btnclose")->isVisible());
    okTopNotice();
    EXPECT_EQ(activity.sms, (std::vector<std::pair<std::string, std::string>>{{"8085", "VLM KH 42"}}));
}

TEST_F(PopupsTest, OrderHistoryShowsStatusesPagesAndCancels) {
    enterMenu();
    touchNamed("btnshop");
    touchNamed("btnlichsu");
    EXPECT_EQ(menu->getShopPopup()->getTag(), 2);
    EXPECT_EQ(payload("122").ReadInt(), 1);
    // The row number of the order and its id differ on purpose: id 7 gets 1007 in historyInt1. The
    // cancel button is named by the latter, while the cancellation must send the former.
    auto order = [](int32_t id, uint8_t status) {
        ShopHistoryData o;
        o.orderId = id;
        o.historyInt1 = id + 1000;
        o.status = status;
        o.product = "Thẻ Viettel 10.000";
        o.exchangeTime = "22/12 10:00";
        o.deliveryTime = "";
        o.detail = "Mã thẻ 1234";
        return o;
    };
    fire(hub->onShopHistoryDataResponse, std::vector<ShopHistoryData>{order(7, 0), order(8, 7), order(9, 3)});
    Node* rows = named("scrollhistory");
    // The status labels are numbered by row, not by order: rows 0, 1 and 2 hold the orders with
    // status 0, 7 and 3.
    EXPECT_EQ(labelText(rows, "lbstatus0"), "Đã đặt");
    EXPECT_EQ(labelText(rows, "lbstatus1"), "Hoàn trả");
    EXPECT_EQ(labelText(rows, "lbstatus2"), "Hoàn tất");
    // Of these three, only the order with status 0 gets a cancel button.
    EXPECT_NE(in(rows, "1007"), nullptr) << "an order just placed can be cancelled";
    EXPECT_EQ(in(rows, "1008"), nullptr);
    EXPECT_EQ(in(rows, "1009"), nullptr);

    touch(in(rows, "order2"));
    EXPECT_EQ(noticeTexts().back(), "Mã thẻ 1234");
    EXPECT_FALSE(notices().back()->getChildByName("btnclose")->isVisible());
    okTopNotice();

    touch(in(rows, "1007"));
    EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Bạn có muốn hủy đơn hàng này không?"});
    okTopNotice();
    // Field "1" carries the order's id, 7, and not the 1007 that names the button.
    EXPECT_EQ(lastSent("802")->GetInt("1"), 7);
    EXPECT_TRUE(menu->isWaitingShown());

    // The answer asks again for the page in view, before and after moving to page 2.
    sent.clear();
    // The answer to a cancellation comes as a server error with code 32, the code that also
    // refused a card. Here it must show its message and fetch the list again, so that the
    // cancelled order gets its new status.
    serverError(32, "Đã hủy đơn hàng");
    step(2);
    EXPECT_EQ(noticeTexts().back(), "Đã hủy đơn hàng");
    EXPECT_EQ(payload("122").ReadInt(), 1);
    okTopNotice();
    // Page buttons have the tag 1000 plus the page number, so this one asks for page 2.
    touch(menu->getShopPopup()->getChildByTag(12)->getChildByTag(1002));
    EXPECT_EQ(payload("122").ReadInt(), 2);
    fire(hub->onShopHistoryDataResponse, std::vector<ShopHistoryData>{order(3, 4)});
    EXPECT_EQ(in(rows, "order1"), nullptr) << "rows of the longer page are gone";
    EXPECT_EQ(labelText(rows, "lbstatus0"), "Hủy");
    serverError(32, "Đã hủy đơn hàng");
    step(2);
    EXPECT_EQ(payload("122").ReadInt(), 2);
}

// Input of nothing but spaces counts as empty and stops on the client. Otherwise the spaces around
// the code are removed before it is sent, and the box is emptied by the send.
TEST_F(PopupsTest, GiftCodeIsTrimmedSentAndItsAnswerShown) {
    enterMenu();
    touchNamed("btngiftcode");
    ASSERT_NE(menu->getGiftcodePopup(), nullptr);
    EXPECT_TRUE(menu->getGiftcodePopup()->isVisible());
    auto* box = as<EditBox>(named("tfgiftcode"));
    EXPECT_EQ(box->getMaxLength(), 20);
    box->setText("   ");
    touch(in(menu->getGiftcodePopup(), "btnsubmit"));
    EXPECT_EQ(lastSent("81"), nullptr);
    EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Bạn hãy nhập mã quà tặng."});
    okTopNotice();
    box->setText("  VELMORA2026 ");
    touch(in(menu->getGiftcodePopup(), "btnsubmit"));
    EXPECT_EQ(payload("81").ReadUTF(), "VELMORA2026");
    EXPECT_EQ(box->getText(), "");
    serverError(1, "Mã quà tặng không tồn tại.");
    step(2);
    EXPECT_EQ(noticeTexts().back(), "Mã quà tặng không tồn tại.");
    EXPECT_FALSE(menu->isWaitingShown());
}

// Without the downloaded sheets no popup is built and nothing is asked of the server.
TEST_F(PopupsTest, EntriesWaitForTheSheets) {
    // Enters the menu in the state before its sheets are there, where a touch on an entry may only
    // show the wait.
    enterMenu(false);
    for (const char* entry : {"btnguide", "btncharge", "btnshop", "btnnews", "btnmail", "btngiftcode"}) {
        SCOPED_TRACE(entry);
        sent.clear();
        // The wait of the entry before is ended first, so the wait expected below belongs to the
        // entry just touched.
        menu->hideWaiting();
        touchNamed(entry);
        EXPECT_TRUE(menu->isWaitingShown());
        EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(menu->getMailPopup(), nullptr);
    EXPECT_EQ(menu->getShopPopup(), nullptr);
    menu->hideWaiting();
    menu->onDownloadedPlistTexture(2);
    touchNamed("btnmail");
    EXPECT_NE(lastSent("719"), nullptr) << "the next touch tries again";
}

// ---- Mail ---------------------------------------------------------------------------------------------------

std::vector<MailData> mailPage(int count, int firstId) {
    // Builds a page with consecutive ids in which even rows are unread and odd rows are read, so
    // rows 0 and 1 show both fonts. The sender is padded with spaces to show that the list trims
    // it.
    std::vector<MailData> out;
    for (int i = 0; i < count; ++i) {
        MailData m;
        m.mailId = firstId + i;
        m.mailSender = " Hệ thống ";
        m.mailText2 = "22/12/2026";
        m.mailText3 = "Chào mừng " + std::to_string(i);
        m.isRead = i % 2 == 1;
        out.push_back(m);
    }
    return out;
}

TEST_F(PopupsTest, MailboxPagesOpensMailsAndTheBadgeFollowsTheUnreadCount) {
    enterMenu();
    // The badge is the node that holds the count's label, and it is this parent that is shown and
    // hidden.
    Node* badge = menu->getMailBadge()->getParent();
    fire(hub->onNewMailResponse, uint8_t{3});
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(menu->getMailBadge()->getString(), "3");

    touchNamed("btnmail");
    EXPECT_EQ(payload("719").ReadInt(), 1);
    EXPECT_TRUE(menu->isMailLoading());
    EXPECT_FALSE(menu->getMailPopup()->isVisible()) << "opens when the list arrives";
    fire(hub->onListMailDataResponse, mailPage(10, 100));
    advance(0.5);
    Node* popup = menu->getMailPopup();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(menu->isWaitingShown());
    EXPECT_TRUE(badge->isVisible()) << "left alone on the first opening";
    auto* scroll = as<ScrollView>(in(popup, "scroll"));
    // The list keeps five cells to a row, tagged 5 x row + column. Row 9 starts at tag 45 and ends
    // at 49.
    auto cell = [&](int row, int column) { return as<Label>(scroll->getChildByTag(5 * row + column)); };
    EXPECT_EQ(cell(0, 0)->getString(), "1");
    EXPECT_EQ(cell(9, 0)->getString(), "10");
    EXPECT_EQ(cell(0, 3)->getString(), "Hệ thống");
    EXPECT_TRUE(fontIs(cell(0, 1), "fonts/arialbd.ttf")) << "unread: " << cell(0, 1)->getFontFilePath();
    EXPECT_TRUE(fontIs(cell(1, 1), "fonts/arial.ttf"));

    touch(popup->getChildByTag(1002));
    EXPECT_EQ(payload("719").ReadInt(), 2);
    fire(hub->onListMailDataResponse, mailPage(3, 200));
    // Numbers run on across pages: with ten mails to a page, the first row of page 2 is 11 and the
    // third is 13.
    EXPECT_EQ(cell(0, 0)->getString(), "11");
    EXPECT_EQ(cell(2, 0)->getString(), "13");
    // A shorter page reuses the cells of the longer one, so the rows it does not fill have to be
    // hidden, up to the last cell of row 9.
    EXPECT_FALSE(cell(3, 0)->isVisible());
    EXPECT_FALSE(scroll->getChildByTag(5 * 9 + 4)->isVisible());

    touch(in(scroll, "200"));
    // The row's button is named by the mail's id, and the same id is sent to ask for its text.
    EXPECT_EQ(payload("720").ReadInt(), 200);
    // Row 0 was unread and turns to the plain font as soon as it is touched, before the text has
    // come.
    EXPECT_TRUE(fontIs(cell(0, 2), "fonts/arial.ttf")) << "opened is read";
    Node* detail = in(popup, "nodedetail");
    EXPECT_FALSE(detail->isVisible()) << "shown when the text arrives";
    fire(hub->onMailContentResponse, std::string("Tặng bạn 1000 Quan"));
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(as<Label>(detail->getChildByTag(2))->getString(), "Tặng bạn 1000 Quan");
    EXPECT_EQ(as<Label>(detail->getChildByTag(0))->getString(), cell(0, 2)->getString()) << "the subject heads it";
    EXPECT_EQ(as<Label>(detail->getChildByTag(3))->getString(), "Hệ thống");
    // An empty answer must not wipe the mail being read.
    fire(hub->onMailContentResponse, std::string());
    EXPECT_EQ(as<Label>(detail->getChildByTag(2))->getString(), "Tặng bạn 1000 Quan") << "kept";
    // An empty page says so, and the line goes once mails come.
    fire(hub->onListMailDataResponse, std::vector<MailData>{});
    ASSERT_NE(popup->getChildByName("lbempty"), nullptr);
    EXPECT_TRUE(popup->getChildByName("lbempty")->isVisible());
    EXPECT_FALSE(cell(0, 0)->isVisible());
    fire(hub->onListMailDataResponse, mailPage(3, 200));
    EXPECT_FALSE(popup->getChildByName("lbempty")->isVisible());
    // A count of zero hides the badge rather than showing "0".
    fire(hub->onNewMailResponse, uint8_t{0});
    EXPECT_FALSE(badge->isVisible());

    menu->hidePopup(popup, false);
    // Lights the badge again, so that the check for a hidden badge below has something to prove.
    fire(hub->onNewMailResponse, uint8_t{2});
    sent.clear();
    touchNamed("btnmail");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(badge->isVisible()) << "hidden on a later opening";
    // A later opening shows the list already held, at once and without a request. That is why the
    // popup is visible here with no answer delivered.
    EXPECT_EQ(lastSent("719"), nullptr);
}

// ---- News ---------------------------------------------------------------------------------------------------

TEST_F(PopupsTest, NewsTitlesAreShortenedOnWholeWordsAndCharacters) {
    struct Case {
        std::string title, shown;
    };
    // The limit is 16 bytes, not letters. In the second title "Khuyen mai lon" takes 14, the space
    // the 15th, and the 16th falls inside "nhat", so that word is dropped. In the last, each
    // letter takes three bytes: five make 15 and a sixth would need 18, so five remain.
    const Case cases[] = {
        {"Giai dau thang 1", "Giai dau thang 1"},                     // exactly 16 bytes
        {"Khuyen mai lon nhat nam 2026", "Khuyen mai lon"},           // 16th byte inside a word
        {"Supercalifragilistic", "Supercalifragili"},                 // no space: 16 bytes
        {"Nạp thẻ được thưởng", "Nạp thẻ"},                           // multi-byte letters
        {"ẢẢẢẢẢẢ", "ẢẢẢẢẢ"},                                           // never half a letter
    };
    for (const Case& c : cases) EXPECT_EQ(MainScene::shortNewsTitle(c.title), c.shown) << c.title;
}

TEST_F(PopupsTest, NewsShowsTheSelectedItemAndPages) {
    enterMenu();
    touchNamed("btnnews");
    // The first opening asks with 0, unlike the mailbox and the order history, which start at 1.
    // Moving to the second page sends 2.
    EXPECT_EQ(payload("124").ReadInt(), 0);
    auto item = [](const std::string& title) {
        NewsData n;
        n.newsTitle = title;
        n.newsText2 = "Nội dung " + title;
        n.newsText4 = "Ban quản trị";
        return n;
    };
    // A full page of ten: a second page may follow.
    std::vector<NewsData> full{item("Một"), item("Hai"), item("Ba")};
    while (full.size() < 10) full.push_back(item("Tin " + std::to_string(full.size() + 1)));
    // Three named items and the fillers "Tin 4" to "Tin 10" make up the full page.
    fire(hub->onNewsDataResponse, full);
    advance(0.5);
    Node* popup = menu->getNewsPopup();
    EXPECT_TRUE(popup->isVisible());
    auto* titles = as<ScrollView>(in(popup, "scrolltitle"));
    auto title = [&](int i) { return as<Button>(titles->getChildByTag(i)); };
    auto content = [&] { return labelText(in(popup, "scrollcontent"), "lbcontent"); };
    // Title, text and signature are joined with a blank line between them. The first item is
    // selected without a touch.
    EXPECT_EQ(content(), "Một\n\nNội dung Một\n\nBan quản trị");
    EXPECT_EQ(title(0)->getNormalTextureName(), "btn_light.png");
    EXPECT_EQ(title(0)->getTitleColor(), Color3B::BLACK);
    EXPECT_EQ(title(1)->getTitleColor(), Color3B::WHITE);

    touch(title(1));
    EXPECT_EQ(content(), "Hai\n\nNội dung Hai\n\nBan quản trị");
    // The list's own tag holds the index of the selected title.
    EXPECT_EQ(titles->getTag(), 1);
    EXPECT_EQ(title(1)->getTitleColor(), Color3B::YELLOW);
    EXPECT_EQ(title(0)->getNormalTextureName(), "empty.png");
    EXPECT_EQ(title(0)->getTitleColor(), Color3B::WHITE);

    touch(popup->getChildByTag(1002));
    EXPECT_EQ(payload("124").ReadInt(), 2);
    // Changing the page resets the selection to the first title at once, before the new list has
    // arrived.
    EXPECT_EQ(titles->getTag(), 0);
    fire(hub->onNewsDataResponse, std::vector<NewsData>{item("Bốn")});
    EXPECT_TRUE(title(0)->isVisible());
    EXPECT_FALSE(title(1)->isVisible());
    EXPECT_FALSE(title(2)->isVisible());
    // Page 2 is the last: no numbers past it, no block forward.
    for (int page = 1; page <= 5; ++page)
        EXPECT_EQ(popup->getChildByTag(1000 + page)->isVisible(), page <= 2) << "page " << page;
    // A single item on page 2 is less than a full page, so nothing can follow it and the forward
    // button goes.
    EXPECT_FALSE(in(popup, "btnpageforward")->isVisible());
    // The empty-list line may not have been created yet, so its existence is tested before its
    // visibility.
    EXPECT_FALSE(in(popup, "lbempty") && in(popup, "lbempty")->isVisible());
    fire(hub->onNewsDataResponse, std::vector<NewsData>{});
    EXPECT_EQ(content(), "");
    EXPECT_FALSE(title(0)->isVisible());
    ASSERT_NE(in(popup, "lbempty"), nullptr);
    EXPECT_TRUE(in(popup, "lbempty")->isVisible()) << "an empty list says so";
}

// ---- Guide ---------------------------------------------------------------------------------------------------

TEST_F(PopupsTest, GuideTabsShowThePackagedRules) {
    enterMenu();
    touchNamed("btnguide");
    Node* popup = menu->getGuidePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    auto content = [&] { return labelText(popup, "lbcontent"); };
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the heading.
    EXPECT_EQ(content().rfind("NỘI QUY", 0), 0u) << content();
    const char* const starts[] = {"NỘI QUY", "CƯỚC Ù", "TÍNH LỖI", "TÍNH ĐIỂM"};
    // The popup opens on tab 0, so starting with 2 makes each touch a real change of tab. Ending
    // on 0 leaves tab 3 visited and deselected, which the checks after the loop rely on.
    for (int tab : {2, 1, 3, 0}) {
        SCOPED_TRACE(tab);
        touch(popup->getChildByTag(tab));
        EXPECT_EQ(content().rfind(starts[tab], 0), 0u) << content();
        EXPECT_EQ(popup->getTag(), tab);
        EXPECT_EQ(as<Button>(popup->getChildByTag(tab))->getTitleColor(), Color3B::YELLOW);
    }
    EXPECT_EQ(as<Button>(popup->getChildByTag(3))->getTitleColor(), Color3B::WHITE);
    EXPECT_EQ(as<Button>(popup->getChildByTag(3))->getNormalTextureName(), "empty.png");
}

// Right after a login: the schedule and the registration state of the login burst reach the
// menu only once it is built (they were held back meanwhile); the arena shows its countdown and
// the panel shows what the server said, and follows its answers.
TEST_F(PopupsTest, ArenaCountdownAndPanelFollowTheServerRightAfterALogin) {
    // Repeats part of enterMenu by hand, because the messages have to arrive between the creation
    // of the scene and its first step, a moment enterMenu gives no access to.
    setZones();
    utils->gameConfig.pmE = true;
    utils->gameConfig.name = "Authen";
    setMe("player01", "Player");
    connectClient();
    // Hands a message straight to the response handler, as if it had come from the server.
    auto deliver = [this](const std::string& command, const velmora::sfs2x::ByteArray& d) {
        auto params = velmora::sfs2x::SFSObject::NewInstance();
        params->PutByteArray("d", d);
        response->onExtensionResponse(command, params);
    };
    auto registered = [](bool yes) {
        velmora::sfs2x::ByteArray d;
        d.WriteBool(yes);
        return d;
    };
    // The handler reads these fields one after another, so their order and types must stay as
    // written; a single field of the wrong width would shift all that follow.
    velmora::sfs2x::ByteArray schedule;
    schedule.WriteShort(0);
    schedule.WriteByte(2);
    for (int32_t v : {1000, 100000, 4, 50000, 0, 7}) schedule.WriteInt(v);
    schedule.WriteByte(1);
    // Registration opened 10 s ago; it closes in 100 s, play runs from 200 s to 300 s.
    for (double t : {-10.0, 100.0, 200.0, 300.0, 300.0, 400.0, 0.0, 0.0})
        schedule.WriteDouble(t == 0 ? 0 : clock + t);
    // In the loop above, a time of 0 is written as a plain 0 and not as an offset from the clock,
    // so it stands for no time at all.
    schedule.WriteBool(true);
    schedule.WriteBool(false);
    schedule.WriteUTF("Loi dai");
    schedule.WriteInt(3);
    schedule.WriteInt(50);
    schedule.WriteBool(false);
    schedule.WriteDouble(clock);

    menu = BaseScene::createScene<MainScene>();
    utils->replaceScene(menu);
    // Both messages are delivered before the step below, when the menu has been created but not
    // yet built.
    deliver("806", schedule);
    deliver("88", registered(false));
    step(1);
    // The scene was not entered through enterReal, so the fixture's current scene is set here by
    // hand.
    current = menu;
    menu->onDownloadedPlistTexture(2);
    auto* countdown = dynamic_cast<Label*>(named("lbtourtime"));
    ASSERT_NE(countdown, nullptr) << "the arena counts down the registration";
    EXPECT_EQ(countdown->getString(), "00:01:43");
    // It reads on its own dark plate, not on the roof's art.
    Node* plate = named("sptourtime");
    ASSERT_NE(plate, nullptr);
    // The label's position must lie on the plate, and the plate must be at least as wide as the
    // text.
    EXPECT_TRUE(plate->getBoundingBox().containsPoint(countdown->getPosition()));
    EXPECT_GE(plate->getContentSize().width, countdown->getContentSize().width);

    touchNamed("btnloidai");
    Node* panel = menu->getTourPanel();
    ASSERT_NE(panel, nullptr);
    auto* reg = as<Button>(panel->getChildByName("btnregister"));
    auto* join = as<Button>(panel->getChildByName("btnjoin"));
    EXPECT_TRUE(reg->isVisible() && reg->isEnabled()) << "not registered: the register button";
    EXPECT_FALSE(join->isVisible());
    touch(reg);
    EXPECT_NE(lastSent("88"), nullptr);
    // After the request neither button is shown until the server has answered, so the panel does
    // not guess the outcome.
    EXPECT_FALSE(reg->isVisible());
    EXPECT_FALSE(join->isVisible()) << "nothing claimed before the answer";
    deliver("88", registered(true));
    EXPECT_FALSE(reg->isVisible());
    // Play begins 200 s from now in the schedule above, so joining is visible but not yet
    // possible.
    EXPECT_TRUE(join->isVisible() && !join->isEnabled()) << "registered: the join button, dimmed until play";
    deliver("88", registered(false));
    EXPECT_TRUE(reg->isVisible() && reg->isEnabled());
}

}  // namespace

// ---- Settings ----------------------------------------------------------------------------------------

// The window's size and the text size: an unoffered kept value reads as 100 %, a choice is kept
// on OK only, and the text size reaches the labels at once.
TEST_F(PopupsTest, TheSizesChosenInTheSettingsAreKeptOnOkOnly) {
    struct Case {
        const char* key;
        const char* prefix;
        int chosen;
    };
    for (const Case& c : {Case{constants::kKeyInterfaceScale, "btnscale", 150}, Case{constants::kKeyTextSize, "btntext", 130}}) {
        SCOPED_TRACE(c.prefix);
        auto* store = UserDefault::getInstance();
        // Neither group of buttons offers 175. The panel must mark 100 instead, yet leave the
        // stored number alone until OK.
        store->setIntegerForKey(c.key, 175);  // kept by hand: not offered
        enterMenu();
        touchNamed("btnsettings");
        Node* panel = named("popupsettings");
        ASSERT_NE(panel, nullptr);
        // A title that is not white marks the selected size.
        auto title = [&](int percent) { return as<Button>(in(panel, c.prefix + std::to_string(percent)))->getTitleColor(); };
        EXPECT_NE(title(100), Color3B::WHITE) << "an unoffered size reads as 100 %";
        EXPECT_EQ(title(c.chosen), Color3B::WHITE);
        touch(in(panel, c.prefix + std::to_string(c.chosen)));
        EXPECT_NE(title(c.chosen), Color3B::WHITE);
        EXPECT_EQ(title(100), Color3B::WHITE);
        EXPECT_EQ(store->getIntegerForKey(c.key, 0), 175) << "not before OK";
        // Holds on both passes: the first changes only the interface scale, and on the second the
        // text size has been chosen but not confirmed.
        EXPECT_EQ(Label::getTextScale(), 1.0f);
        touch(in(panel, "btnsubmit"));
        EXPECT_EQ(store->getIntegerForKey(c.key, 0), c.chosen);
    }
    // The menu's texts are drawn larger at once, the title of a button no wider than the button.
    EXPECT_FLOAT_EQ(Label::getTextScale(), 1.3f);
    // The scale is the chosen percentage over 100, so 130 gives 1.3. The drawn size has to lie
    // between 1.2 and 1.3 times the label's own size, with 0.01 left for rounding.
    auto* name = as<Label>(named("lbdisplayname"));
    ASSERT_NE(name, nullptr);
    EXPECT_GT(name->getDrawnFontSize(), name->getFontSize() * 1.2f);
    EXPECT_LE(name->getDrawnFontSize(), name->getFontSize() * 1.3f + 0.01f);
    // The text scale is shared by all labels, so it is put back to 1 for the tests that run
    // afterwards in the same process.
    Label::setTextScale(1);
}
