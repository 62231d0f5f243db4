// The screen frame's reconnection against a real velmora-server on loopback.

#include <chrono>
#include <thread>

#include "frame/FrameFixture.h"
#include "platform/engine/HttpClient.h"
#include "server/Accounts.h"
#include "server/GameServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/FaultProxy.h"

using namespace velmora::engine;
using velmora::server::DisconnectReason;
using velmora::server::GameServer;

namespace {

constexpr const char* kName = "player01";
constexpr const char* kPassword = "secret99";

// Notes the link's events in the journal before handing each to TestScreen, so a test can wait for
// a stage of the login by name. The journal pointer is tested because the fixture sets it only
// after the scene has been created.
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
    void onLoginZoneError(int16_t code, const std::string& message) override {
        if (journal) journal->push_back("loginzone error");
        TestScreen::onLoginZoneError(code, message);
    }
};

class LiveServerFixture : public FrameFixture {
protected:
    std::unique_ptr<velmora::server::testing::RunningServer> server;
    LiveScreen* live = nullptr;

    // The base fixture comes first because utils, connector and request are used here, the server
    // must exist before the login asks for its port, and the client factory must be set before the
    // first Connect. A fatal failure inside logIntoGameZone only returns from that helper, but
    // GoogleTest then skips the test body.
    void SetUp() override {
        FrameFixture::SetUp();
        auto settings = velmora::server::testing::testSettings();
        settings.assetDir = std::string(VELMORA_BINARY_DIR) + "/assets";
        // The stalled proxy holds the request too; the server must not give up on its header first.
        settings.httpHeaderTimeout = std::chrono::seconds(30);
        server = std::make_unique<velmora::server::testing::RunningServer>(settings);
        connector->setClientFactory([] { return makeSmartFoxClient(false); });

        live = BaseScene::createScene<LiveScreen>();
        live->setTag(static_cast<int>(SceneTag::Main));
        live->journal = &journal;
        utils->replaceScene(live);
        step(1);
        screen = live;
        logIntoGameZone();
    }

    // Takes the client down before the server: the link is closed, the network thread joined, and
    // only then is the server destroyed, so that thread does not outlive the server it talks to.
    void TearDown() override {
        if (request) request->Disconnect();
        connector.reset();  // joins the client's network thread
        server.reset();
        FrameFixture::TearDown();
    }

    // The login road: guest into the login zone, register, log in, then into "SanDinh".
    void logIntoGameZone() {
        // Off during the login because this helper closes the first link itself. It is switched on
        // at the end, so that the drops made by the tests reach the screen's own handling.
        live->handleLostLinkByBase = false;
        request->Connect("127.0.0.1", server->tcpPort());
        ASSERT_TRUE(pumpUntil([&] { return journalHas("connected"); }));
        request->LoginZone("", "g", "Authen");
        ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone"); }));
        // The password goes out as its MD5 hex digest: registration takes it twice and login must
        // send the same one, while saveUsernameAndPassword below gets the plain text.
        const std::string digest = Utils::md5Hex(kPassword);
        request->RequestRegister(kName, digest, digest);
        // The registration's answer turns up in the screen's errors, so a filled list here means
        // answered, not refused. The login that follows is what proves the account exists.
        ASSERT_TRUE(pumpUntil([&] { return !live->errors.empty(); })) << "registration answered";
        request->RequestLogin(kName, digest);
        ASSERT_TRUE(pumpUntil([&] { return utils->getZoneTable().size() == 2 && utils->getUserDataMe().userName == kName; }));
        utils->saveUsernameAndPassword(kName, kPassword);
        utils->setCurrentMoneyGroup(0);
        // Fixes what the pair (0, 1) stands for, as the connect and the zone login below pass the
        // same pair and the tests compare against this name.
        ASSERT_EQ(utils->getZoneByIndex(0, 1).name, "SanDinh");

        request->Disconnect();
        ASSERT_TRUE(pumpUntil([&] { return !request->IsConnected(); }));
        step(2);
        // The first link has already written "connected" and "loginzone", so without this the
        // waits below would be met at once. The second clearing, at the end, does the same for the
        // tests, whose "loginzone" must come from a reconnection.
        journal.clear();
        utils->connectZoneByIndex(0, 1);
        ASSERT_TRUE(pumpUntil([&] { return journalHas("connected"); }));
        utils->loginZoneByIndex(0, 1);
        ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone"); }));
        ASSERT_EQ(utils->getCurrentZoneName(), "SanDinh");
        journal.clear();
        live->handleLostLinkByBase = true;
    }

    // Reads the id inside the callable given to onServer and brings out only the number, so no
    // pointer into the accounts is kept. The account must exist, which the login in SetUp ensures.
    std::int64_t accountId() {
        return server->onServer([](GameServer& g) { return g.accounts().findByName(kName)->id; });
    }
    // The lookup and the disconnect share one onServer call, and its result is carried out so that
    // a player who is not online fails here, rather than later in a wait that runs out.
    void serverDrops(DisconnectReason reason) {
        const std::int64_t id = accountId();
        const bool found = server->onServer([id, reason](GameServer& g) {
            auto* user = g.userByAccount(id);
            if (user) g.disconnect(*user, reason);
            return user != nullptr;
        });
        ASSERT_TRUE(found);
    }
    // The engine's HTTP client behind the request catalogue, as at start-up.
    void useEngineHttp() {
        request->setHttpSender([](HttpGet get) {
            HttpRequest r;
            r.url = std::move(get.url);
            r.headers = std::move(get.headers);
            r.tag = std::move(get.tag);
            // The answer is a local built from the engine's response and done gets only its
            // address, so a receiver may use it only during the call. The tag goes out with the
            // request and comes back with the response, which lets the receiver tell its requests
            // apart.
            r.callback = [done = std::move(get.done)](const HttpResponse& response) {
                const HttpAnswer answer{response.tag, response.responseCode, response.body, response.succeeded};
                if (done) done(&answer);
            };
            HttpClient::getInstance()->send(std::move(r));
        });
        utils->contentBaseUrl = "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/Resources/";
    }
    // Downloaded pictures decoded into textures, as the game does.
    void decodeDownloadedPictures() {
        request->setTextureMaker([](const std::string& bytes, const std::string& key) -> Texture2D* {
            Image image;
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            // Bytes that are no readable picture give nullptr. Otherwise the texture is cached
            // under the caller's key, which the stalled-server test reads back to tell downloaded
            // sheets from packaged ones.
            if (!image.initWithImageData(std::span<const std::uint8_t>(data, bytes.size()))) return nullptr;
            return TextureCache::getInstance()->addImage(image, key);
        });
    }
    void pressNoticeOk() {
        advance(0.5);  // past the show effect
        ASSERT_FALSE(openNotices().empty());
        tapNode(openNotices().back()->getChildByName("btnsubmit"));
    }
};

}  // namespace

TEST_F(LiveServerFixture, IdleDropThenOkReconnectsAndLogsInAgain) {
    serverDrops(DisconnectReason::Idle);
    ASSERT_TRUE(pumpUntil([&] { return !openNotices().empty(); }));
    EXPECT_EQ(noticeText(openNotices()[0]), "Lâu không hoạt động");
    pressNoticeOk();
    EXPECT_TRUE(live->isWaitingShown());
    ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone"); }));
    EXPECT_FALSE(live->isReconnecting());
    EXPECT_FALSE(live->isWaitingShown());
    EXPECT_EQ(utils->getCurrentZoneName(), "SanDinh");
    EXPECT_TRUE(pumpUntil([&] { return openNotices().empty(); }, 1)) << "the notice closes";
    EXPECT_TRUE(screensAsked.empty());
}

TEST_F(LiveServerFixture, KickShowsItsNoticeOnceThenTheLoginScreen) {
    serverDrops(DisconnectReason::Kick);
    ASSERT_TRUE(pumpUntil([&] { return !openNotices().empty(); }));
    // A condition that is never true makes this run its full 0.3, giving a second notice, such as
    // one for the closed link, time to appear before they are counted.
    pumpUntil([] { return false; }, 0.3);
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "Bạn bị mời ra");
    pressNoticeOk();
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login});
}

TEST_F(LiveServerFixture, HomeKeyClosesTheLinkAndReturningReconnectsSilently) {
    // One HOME event is the test's only input: the link goes down first, and the zone login seen
    // after it comes with no notice and no tap.
    Director::getInstance()->getEventDispatcher()->key(KeyCode::HOME);
    ASSERT_TRUE(pumpUntil([&] { return !request->IsConnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return journalHas("loginzone"); }));
    EXPECT_TRUE(openNotices().empty());
    EXPECT_EQ(utils->getCurrentZoneName(), "SanDinh");
    EXPECT_TRUE(request->IsConnected());
}

TEST_F(LiveServerFixture, FailedLoginDuringReconnectionLeadsToTheLoginScreen) {
    // The server no longer knows the digest it would check the zone login against.
    const std::int64_t id = accountId();
    // Comes before the drop, so that the client cannot log in again while the old digest is still
    // in place.
    server->onServer([id](GameServer& g) {
        g.rememberDigest(id, std::string(32, '0'));
        return true;
    });
    serverDrops(DisconnectReason::Idle);
    ASSERT_TRUE(pumpUntil([&] { return !openNotices().empty(); }));
    pressNoticeOk();
    ASSERT_TRUE(pumpUntil([&] { return !screensAsked.empty(); }));
    EXPECT_TRUE(journalHas("loginzone error"));
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login});
}

TEST_F(LiveServerFixture, MenuSheetsComeFromTheContentServer) {
    useEngineHttp();
    decodeDownloadedPictures();
    FileUtils::getInstance()->setSearchPaths({servicesFixtureDir()});  // no packaged sheets to fall back on
    EXPECT_FALSE(live->isSheetsReady());

    utils->downloadPlistTextures();
    // With no packaged sheets in the search path, state 2 has to be reached through the download.
    ASSERT_TRUE(pumpUntil([&] { return utils->getPlistState() == 2; }));
    EXPECT_TRUE(live->isSheetsReady());
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_shop.png"), nullptr);
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("title_giftcode.png"), nullptr);
}

// The content server stalls behind a proxy: the menu is not held up, the packaged sheets stand in
// within a few seconds of the game's clock, and the server's replace them once the stall ends.
TEST_F(LiveServerFixture, AStalledContentServerHoldsNothingUpAndItsSheetsComeInLater) {
    useEngineHttp();
    decodeDownloadedPictures();
    FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets"});
    velmora::testing::FaultProxy proxy(server->httpPort());
    utils->contentBaseUrl = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/Resources/";
    // The times depend on each other: a stall of 6 s outlasts the 5.5 s wait below, so sheets
    // ready within it did not come through the proxy, and it stays under the server's 30 s header
    // limit, so the held request can still be answered afterwards.
    proxy.stall(std::chrono::milliseconds(6000));
    const auto start = std::chrono::steady_clock::now();
    utils->downloadPlistTextures();
    ASSERT_TRUE(pumpUntil([&] { return utils->getPlistState() == 2; }, 5.5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500)) << "not the HTTP time-out, nor the stall";
    auto* shop = SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_shop.png");
    ASSERT_NE(shop, nullptr);
    EXPECT_NE(shop->getTexture()->getKey(), "menu1.png") << "the packaged sheet, while the server stalls";
    ASSERT_TRUE(pumpUntil([&] {
        // Looked up afresh on each turn, because the frame under this name is replaced when the
        // download arrives and the pointer taken above stands for the packaged one.
        auto* f = SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_shop.png");
        return f && f->getTexture()->getKey() == "menu1.png";
    }));
    EXPECT_EQ(utils->getPlistState(), 2);
}

TEST_F(LiveServerFixture, RankingAndJackpotFromTheServersAnswers) {
    useEngineHttp();
    utils->gameConfig.pmE = true;
    live->onDownloadedPlistTexture(2);
    // The zone login's burst carried the jackpot amount.
    ASSERT_GT(utils->cofferMoney, 0);
    live->initCofferView(Vec2(790, 642), 99, 1);
    EXPECT_TRUE(live->getCofferButton()->isVisible());
    EXPECT_EQ(live->getCofferButton()->getChildByName<Label*>("lbcoffer")->getString(),
              Utils::formatMoneyWithComma(utils->cofferMoney));

    live->openRanking();
    ASSERT_TRUE(pumpUntil([&] { return live->getRankPanel() && live->getRankPanel()->isVisible(); }));
    ASSERT_EQ(live->getRankLists().size(), 2u);
    // The panel's tag is both the number of the shown tab and the index into the rank lists, so
    // the row checked below belongs to the visible list.
    const int tab = live->getRankPanel()->getTag();
    ASSERT_EQ(tab, 0) << "gold first";
    const auto& ranks = live->getRankLists()[tab];
    ASSERT_FALSE(ranks.empty());
    Node* list = live->getRankPanel()->getChildByName("nodecontent")->getChildByName("scroll");
    Node* top = list->getChildByTag(0);
    ASSERT_NE(top, nullptr);
    // Only the first three bytes are compared, so a name that the row shortens still matches.
    EXPECT_EQ(top->getChildByName<Label*>("lbname")->getString().substr(0, 3), ranks[0].name.substr(0, 3));
    EXPECT_EQ(top->getChildByName<Label*>("lbmoney")->getString(), Utils::formatMoneyWithComma(ranks[0].money));
    ASSERT_TRUE(pumpUntil([&] { return !live->getRankWinList().empty(); }));

    live->showPopupCoffer();
    Node* content = live->getCofferPanel()->getChildByName("nodecontent");
    // The label is fetched before the wait for the guide, so the check below also shows that the
    // text goes into this label and not into a new one.
    auto* guide = dynamic_cast<Label*>(content->getChildByName("scrollguide")->getChildByName("lbcontent"));
    ASSERT_TRUE(pumpUntil([&] { return !utils->cofferGuideText.empty(); }));
    EXPECT_EQ(guide->getString(), utils->cofferGuideText);
    EXPECT_NE(guide->getString().find("Hũ vàng"), std::string::npos);
    Node* history = content->getChildByName("nodehistory")->getChildByName("scrollhistory");
    ASSERT_TRUE(pumpUntil([&] { return !history->getChildren().empty(); }));
    EXPECT_FALSE(history->getChildByTag(0)->getChildByName<Label*>("lbname")->getString().empty());
}
