// Start-up on the headless engine: the singletons, the first screen, and background and
// foreground with and without a screen listening.

#include "app/AppDelegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/Singletons.h"
#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/engine/Engine.h"
#include "screens/LoginScene.h"
#include "services/HostBridge.h"
#include "services/Tracker.h"
#include "services/Utils.h"

namespace {

using velmora::engine::Director;

// Gives each test a freshly reset engine whose writable path and settings file lie in a temporary
// directory, so a test starts without stored settings and leaves none behind.
class AppDelegateTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        velmora::engine::resetEngine();
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("velmora-app-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        velmora::engine::FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        velmora::engine::UserDefault::getInstance()->setFilePath((dir / "settings.xml").string());
    }
    void TearDown() override {
        // The directory goes last, after the engine that was pointed at it has been reset and the
        // singletons are gone.
        velmora::engine::resetEngine();
        Singletons::destroy();
        std::filesystem::remove_all(dir);
    }
};

TEST(AppDelegateStatics, ResourceFolderSitsNextToTheConfiguration) {
    EXPECT_EQ(AppDelegate::resourceBaseFor("http://127.0.0.1:8899/qmv.txt"), "http://127.0.0.1:8899/Resources/");
    // The whole path is dropped and not just the file name: a configuration two folders deep still
    // gives a Resources folder directly under the host and port.
    EXPECT_EQ(AppDelegate::resourceBaseFor("http://h:1/a/b/qmv.txt"), "http://h:1/Resources/");
}

TEST_F(AppDelegateTest, LaunchShowsTheLoginScreenAndBackgroundOnlyPausesTheLoop) {
    // A port nobody listens on: the fetch fails quietly.
    AppDelegate app(AppDelegate::Options{"http://127.0.0.1:1/qmv.txt", dir.string()});
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_TRUE(Singletons::exist());
    EXPECT_EQ(Utils::getSingleton().contentBaseUrl, "http://127.0.0.1:1/Resources/");
    Director::getInstance()->stepFrames(1);
    // The cast gives null both when there is no current scene and when it is another screen, so
    // the next check covers either case.
    auto* login = dynamic_cast<LoginScene*>(Utils::getSingleton().getCurrentScene());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->getSceneTag(), SceneTag::Login);
    EXPECT_FLOAT_EQ(Director::getInstance()->getView()->getDesignResolutionSize().width, 1120);

    int heard = 0;
    // The callback refers to a local counter, while the handler lives on until TearDown. It has to
    // be cleared before the test returns, which happens below.
    EventHandler::getSingleton().onApplicationDidEnterBackground = [&] { ++heard; };
    app.enterBackground();
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    EXPECT_EQ(heard, 1);
    app.enterForeground();
    EXPECT_TRUE(Director::getInstance()->isAnimating());

    EventHandler::getSingleton().onApplicationDidEnterBackground = nullptr;
    // This test did not set the foreground callback itself; it is cleared too so that neither
    // direction has a listener.
    EventHandler::getSingleton().onApplicationWillEnterForeground = nullptr;
    app.enterBackground();
    EXPECT_FALSE(Director::getInstance()->isAnimating()) << "with nobody listening only the loop stops";
    app.enterForeground();
    EXPECT_TRUE(Director::getInstance()->isAnimating());
}

// What the program's start-up leaves in place: the desktop host, with its device id (sent by the
// registration instead of "unknown") and its analytics log, uninstalled again with the program.
TEST_F(AppDelegateTest, LaunchInstallsTheDesktopHost) {
    // Checked before the launch and again after the block, so the host seen in between is known to
    // come from the AppDelegate.
    EXPECT_EQ(dynamic_cast<velmora::host::DesktopHost*>(&velmora::host::activity()), nullptr);
    {
        // The inner block ends the delegate's life before the last check, which is how its
        // destruction is shown to uninstall the host.
        AppDelegate app(AppDelegate::Options{"http://127.0.0.1:1/qmv.txt", dir.string()});
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        ASSERT_NE(app.hostBridge(), nullptr);
        EXPECT_EQ(&velmora::host::activity(), &app.hostBridge()->host());
        // Both lookups must lead to the same object, the one the bridge owns, so device id and
        // analytics come from one host.
        EXPECT_EQ(&velmora::host::analytics(), &app.hostBridge()->host());
        const std::string id = Utils::getSingleton().getDeviceId();
        EXPECT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(LinkState::current()->getDeviceId(), id) << "what the registration sends";
        Tracker::getSingleton().trackRegistration(constants::kRegistrationNormal);
        // The file is opened right after the tracking call with no flush in between, so the entry
        // must already have been written out when that call returns.
        std::ifstream log(dir / "analytics.jsonl");
        const std::string lines((std::istreambuf_iterator<char>(log)), {});
        EXPECT_NE(lines.find("\"registration\""), std::string::npos) << lines;
        const auto mode = std::filesystem::status(dir / "analytics.jsonl").permissions();
        // Masks out the owner's bits and wants the rest empty: mode 0600 passes, 0640 does not.
        EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
    }
    EXPECT_EQ(dynamic_cast<velmora::host::DesktopHost*>(&velmora::host::activity()), nullptr);
}

TEST_F(AppDelegateTest, TheSettingsStoreOverridesTheTourPhoneAndTheLogHost) {
    auto* store = velmora::engine::UserDefault::getInstance();
    AppDelegate plain(AppDelegate::Options{"http://127.0.0.1:1/qmv.txt", dir.string()});
    ASSERT_TRUE(plain.applicationDidFinishLaunching());
    EXPECT_EQ(SFSRequest::getSingleton().registerTourPhone(), SFSRequest::kDefaultRegisterTourPhone);
    EXPECT_EQ(SFSResponse::getSingleton().defaultLogHost(), "127.0.0.1");
    // Drops the singletons filled by the first launch, so the values checked next must come from
    // the second. The settings store belongs to the engine, and its pointer stays in use.
    Singletons::destroy();

    // Both keys are written before the second launch, because start-up is the step expected to
    // pick them up.
    store->setStringForKey(constants::kKeyRegisterTourPhone, "0987654321");
    store->setStringForKey(constants::kKeyLogHost, "logs.example.org");
    AppDelegate configured(AppDelegate::Options{"http://127.0.0.1:1/qmv.txt", dir.string()});
    ASSERT_TRUE(configured.applicationDidFinishLaunching());
    EXPECT_EQ(SFSRequest::getSingleton().registerTourPhone(), "0987654321");
    EXPECT_EQ(SFSResponse::getSingleton().defaultLogHost(), "logs.example.org");
}

}  // namespace
