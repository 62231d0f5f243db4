// A player mid-match while velmora-server is killed and started again on the same data folder,
// after a short and after a long pause: the client keeps trying, logs in again with its saved
// credentials (the server kept what checks them) and, the match having died with the server,
// ends in the lobby with a notice; never in the waiting indicator's timeout.

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Autoplay.h"
#include "table/TableFixture.h"
#include "tests/match/MatchFixture.h"
#include "tests/server/ServerProcess.h"

using namespace velmora::engine;
using velmora::server::testing::kMatchDigest;
using velmora::server::testing::registerAccount;
using velmora::server::testing::ServerProcess;

namespace {

constexpr const char* kName = "restart1";

class ServerRestartTest : public ScreensFixture, public ::testing::WithParamInterface<double> {
protected:
    std::unique_ptr<ServerProcess> server;
    std::uint16_t port = 0;

    // The server program on the test's data folder (on `tcpPort`, 0: a free one), bots quick. It
    // keeps no sessions to resume, so every drop takes the way back this test is about.
    void startServer(std::uint16_t tcpPort) {
        server = std::make_unique<ServerProcess>(
            (dir / "server").string(), std::vector<std::string>{"--tcp-port", std::to_string(tcpPort), "--bots", "3",
                                                                 "--bot-wait-ms", "200", "--bot-pace-ms", "100",
                                                                 "--reconnection-seconds", "0"});
    }

    void SetUp() override {
        ScreensFixture::SetUp();
        addTableFrames();
        startServer(0);
        ASSERT_TRUE(server->started()) << server->log();
        port = server->tcpPort();
        utils->gameConfig.versionIOS = 9;
        connector->setClientFactory([] { return makeSmartFoxClient(false); });
        utils->setSceneFactory(SceneTag::Game,
                               [] { return static_cast<BaseScene*>(BaseScene::createScene<GameScene>()); });
        utils->addViLangFromData("<plist><dict><key>match_gone</key><string>Van da het</string></dict></plist>");
    }
    void TearDown() override {
        if (request) request->Disconnect();
        connector.reset();  // joins the client's network thread
        server.reset();
        ScreensFixture::TearDown();
    }

    // Frames in real time, the client's wall clock moving with them; the table plays its turns.
    bool framesUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Director::getInstance()->stepFrame(1.0f / 60);
            clock += 1.0 / 60;
            if (done()) return true;
            if (table()) Autoplay::playTableTurn(table());
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        return false;
    }
    GameScene* table() const { return dynamic_cast<GameScene*>(utils->getCurrentScene()); }
    std::vector<std::string> visibleNotices() const {
        std::vector<std::string> out;
        BaseScene* now = utils->getCurrentScene();
        if (now && now->getRootLayer())
            for (auto* child : now->getRootLayer()->getChildren())
                if (child->isVisible() && child->getName() != "system" && child->getChildByName("lbcontent"))
                    out.push_back(noticeText(child));
        return out;
    }
};

TEST_P(ServerRestartTest, KilledMidMatchTheClientEndsInTheLobbyWithANotice) {
    registerAccount(port, kName);
    UserData me;
    me.userName = kName;
    utils->setUserDataMe(me);
    utils->setLoginCredentials(kName, kMatchDigest);
    ZoneData zone;
    zone.name = "NhaTranh";
    zone.host = "127.0.0.1";
    zone.port = port;
    utils->setZoneTable({{zone}});
    utils->setCurrentMoneyGroup(0);
    enterScreen(SceneTag::Lobby);
    utils->connectZoneByIndex(0, 0);
    ASSERT_TRUE(framesUntil([&] { return request->IsConnected(); }, 10));
    utils->loginZoneByIndex(0, 0);
    ASSERT_TRUE(framesUntil([&] { return !utils->lobbyRoomName.empty(); }, 10));
    request->RequestJoinRoom("g1b1", true);
    ASSERT_TRUE(framesUntil([&] { return table() && table()->getTableState() == 7; }, 60)) << "a match is on";

    server->kill(SIGKILL);
    EXPECT_TRUE(framesUntil([&] { return table() && table()->isReconnecting(); }, 5));
    framesUntil([] { return false; }, GetParam());
    EXPECT_TRUE(table() && table()->isReconnecting()) << "still trying while the server is away";
    EXPECT_TRUE(visibleNotices().empty());
    startServer(port);
    ASSERT_EQ(server->tcpPort(), port) << server->log();

    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(framesUntil([&] {
        BaseScene* now = utils->getCurrentScene();
        return now && now->getSceneTag() == SceneTag::Lobby && !visibleNotices().empty();
    }, 30)) << "notices: " << (visibleNotices().empty() ? "" : visibleNotices()[0]);
    EXPECT_EQ(visibleNotices(), std::vector<std::string>{"Van da het"});
    EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(10)) << "decided by the server, not a timeout";
    EXPECT_TRUE(request->IsConnected());
    EXPECT_EQ(utils->getCurrentZoneName(), "NhaTranh");
}

INSTANTIATE_TEST_SUITE_P(AfterAPause, ServerRestartTest, ::testing::Values(3.0, 20.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "s"; });

}  // namespace
