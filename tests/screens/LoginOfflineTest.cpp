// Play against the computer from the login screen: the bundled server is started, its
// configuration fetched, a local account registered on first use and logged in with afterwards.
// A shell script stands in for velmora-server.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ScreensFixture.h"
#include "platform/host/LocalServer.h"
#include "screens/LoginScene.h"
#include "services/PasswordVault.h"

using velmora::engine::UserDefault;
using velmora::host::LocalServer;
namespace fs = std::filesystem;

namespace {

class LoginOfflineTest : public ScreensFixture {
protected:
    fs::path dir;
    std::unique_ptr<LocalServer> server;
    LoginScene* login = nullptr;

    void SetUp() override {
        ScreensFixture::SetUp();
        addFrame("btn_offline.png", 300, 60);
        utils->addViLangFromData("<plist><dict><key>offline_failed</key><string>Khong choi voi may</string></dict></plist>");
        dir = fs::temp_directory_path() / ("velmora-offline-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        LoginScene::configUrl() = "";
    }
    void TearDown() override {
        LoginScene::offlineServer() = nullptr;
        LoginScene::configUrl() = "http://127.0.0.1:8899/qmv.txt";
        server.reset();
        fs::remove_all(dir);
        ScreensFixture::TearDown();
    }

    void useServer(const std::string& body) {
        const fs::path program = dir / "fake-server";
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        ::chmod(program.c_str(), 0700);
        server = std::make_unique<LocalServer>(LocalServer::Settings{program.string(), (dir / "data").string(), "", "", {}});
        LoginScene::offlineServer() = server.get();
    }
    // Frames (and real time for the child) until the screen asked for a configuration or gave up.
    void enterAndWaitForServer() {
        Utils::getSingleton().gameConfig = GameConfig{};
        gets.clear();
        login = enterReal<LoginScene>();
        for (int i = 0; i < 500 && configGets() == 0 && noticeTexts().empty(); ++i) {
            step(6);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The local server's configuration arrives, the link comes up, the guest login is done.
    void reachZone() {
        ASSERT_EQ(configGets(), 1u);
        answer(0, configBody(false));
        linkUp();
        zoneLoggedIn("Authen");
    }
    static std::string registeredName(const velmora::sfs2x::SFSObjectPtr& p) {
        velmora::sfs2x::ByteArray bytes(p->GetByteArray("d"));
        return bytes.ReadUTF();
    }
};

TEST_F(LoginOfflineTest, FirstUseRegistersALocalAccountThenLogsInWithIt) {
    UserDefault::getInstance()->setStringForKey("KEY_USERNAME", "online01");
    useServer("echo 'ready tcp 1 ws 2 http 4567' >&3\nexec sleep 30");
    enterAndWaitForServer();
    ASSERT_EQ(configGets(), 1u) << "no configuration address: the screen starts the local server";
    EXPECT_EQ(gets[0].url, "http://127.0.0.1:4567/qmv.txt");
    EXPECT_EQ(utils->contentBaseUrl, "http://127.0.0.1:4567/Resources/");
    EXPECT_TRUE(login->isWaitingShown());
    reachZone();

    auto reg = lastSent("711");
    ASSERT_NE(reg, nullptr) << "first use makes the account";
    const std::string name = registeredName(reg);
    EXPECT_TRUE(Utils::isUsernameValid(name)) << name;
    serverError(48, "Dang ky thanh cong");
    EXPECT_TRUE(noticeTexts().empty()) << "nothing to read for the player";
    EXPECT_TRUE(login->isWaitingShown());
    auto first = lastSent("710");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUtfString("1"), name);

    // Kept for next time, its password sealed; the saved online account is left alone.
    auto* store = UserDefault::getInstance();
    EXPECT_EQ(store->getStringForKey("KEY_OFFLINE_USERNAME"), name);
    EXPECT_TRUE(PasswordVault::isSealed(store->getStringForKey("KEY_OFFLINE_PASSWORD")));
    setMe(name, "");
    fire(hub->onUserDataMeResponse);
    EXPECT_EQ(store->getStringForKey("KEY_USERNAME"), "online01");
    EXPECT_EQ(utils->getUserName(), name);
    EXPECT_EQ(utils->getPasswordDigest(), first->GetUtfString("2"));

    // The next start logs in with the same account, without registering.
    server->stop();
    client()->connected = false;
    LoginScene::configUrl() = "";
    sent.clear();
    enterAndWaitForServer();
    reachZone();
    EXPECT_EQ(lastSent("711"), nullptr);
    ASSERT_NE(lastSent("710"), nullptr);
    EXPECT_EQ(lastSent("710")->GetUtfString("1"), name);
    EXPECT_EQ(lastSent("710")->GetUtfString("2"), first->GetUtfString("2"));

    // A server that no longer knows it (its data was removed): a new account, once.
    serverError(3, "Sai mat khau");
    ASSERT_NE(lastSent("711"), nullptr);
    EXPECT_NE(registeredName(lastSent("711")), name);
    serverError(3, "Ten da co");
    EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Khong choi voi may\nTen da co"});
    EXPECT_FALSE(login->isWaitingShown());
}

TEST_F(LoginOfflineTest, AServerThatDoesNotStartIsReportedAndTheButtonTriesAgain) {
    useServer("exit 3");
    enterAndWaitForServer();
    EXPECT_EQ(configGets(), 0u);
    ASSERT_EQ(noticeTexts().size(), 1u);
    EXPECT_NE(noticeTexts()[0].find("Khong choi voi may\nvelmora-server exited with status 3"), std::string::npos)
        << noticeTexts()[0];
    EXPECT_FALSE(login->isWaitingShown());
    for (auto* n : notices()) login->hidePopup(n, false);

    std::ofstream(dir / "fake-server") << "#!/bin/sh\necho 'ready tcp 1 ws 2 http 4568' >&3\nexec sleep 30\n";
    tapNamed("btnoffline");
    for (int i = 0; i < 500 && configGets() == 0; ++i) {
        step(6);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(configGets(), 1u);
    EXPECT_EQ(gets[0].url, "http://127.0.0.1:4568/qmv.txt");
}

// With an address configured the screen goes online as before; the button switches over, and
// the link to the online server is dropped first.
TEST_F(LoginOfflineTest, TheButtonLeavesAnOnlineServerForTheLocalOne) {
    LoginScene::configUrl() = "http://10.0.0.9/qmv.txt";
    useServer("echo 'ready tcp 1 ws 2 http 4569' >&3\nexec sleep 30");
    Utils::getSingleton().gameConfig = GameConfig{};
    login = enterReal<LoginScene>();
    ASSERT_EQ(configGets(), 1u);
    EXPECT_EQ(gets[0].url, "http://10.0.0.9/qmv.txt");
    EXPECT_EQ(server->state(), LocalServer::State::Stopped) << "not started unless asked";
    answer(0, configBody(false));
    linkUp();
    zoneLoggedIn("Authen");

    const int disconnects = log.disconnects;
    tapNamed("btnoffline");
    for (int i = 0; i < 500 && log.disconnects == disconnects; ++i) {
        step(6);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.disconnects, disconnects + 1);
    EXPECT_EQ(configGets(), 1u) << "the new configuration waits for the old link to go";
    step(2);  // the link's end arrives
    ASSERT_EQ(configGets(), 2u);
    EXPECT_EQ(gets[1].url, "http://127.0.0.1:4569/qmv.txt");
    EXPECT_TRUE(noticeTexts().empty()) << ::testing::PrintToString(noticeTexts());
}

}  // namespace
