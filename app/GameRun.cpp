#include "app/GameRun.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/AppDelegate.h"
#include "app/Autoplay.h"
#include "app/UserFolders.h"
#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/UserDefault.h"
#include "platform/engine/sdl/SdlPlatform.h"
#include "platform/host/LocalServer.h"
#include "screens/LoginScene.h"
#include "services/CardSheet.h"

using namespace velmora::engine;

namespace {

double wallClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

velmora::host::LocalServer::Settings localServerSettings(const GameRunOptions& options, const UserFolders& folders) {
    velmora::host::LocalServer::Settings s;
    s.program = velmora::host::LocalServer::findProgram(VELMORA_BUILD_SERVER_PROGRAM);
    s.dataDir = folders.data + "server";
    s.assetDir = options.assetDir;
    s.logFile = folders.state + "server.log";
    s.extraArgs = {"--bots", "3"};
    // A person at the window plays against bots at a human pace; a headless run wants quick ones.
    if (options.headless) s.extraArgs.insert(s.extraArgs.end(), {"--bot-wait-ms", "200", "--bot-pace-ms", "100"});
    return s;
}

}  // namespace

int runGame(sdl::SdlPlatform& platform, const GameRunOptions& options) {
    const UserFolders folders = options.dataDir.empty() ? UserFolders::fromEnvironment() : UserFolders::under(options.dataDir);
    std::string folderError;
    if (!folders.prepare(&folderError)) {
        std::fprintf(stderr, "velmora: %s\n", folderError.c_str());
        return 1;
    }
    FileUtils::getInstance()->setWritablePath(folders.data);
    UserDefault::getInstance()->setFilePath(folders.settingsFile());
    // The card faces with or without their names, as the player's setting says.
    loadTableSheet();

    // Lives as long as the game; its end stops the child.
    velmora::host::LocalServer localServer(localServerSettings(options, folders));
    LoginScene::offlineServer() = &localServer;
    struct Forget {
        ~Forget() { LoginScene::offlineServer() = nullptr; }
    } forget;
    Autoplay::Goal goal = Autoplay::Goal::Lobby;
    if (!options.until.empty() && !Autoplay::goalFromName(options.until, &goal)) {
        std::fprintf(stderr, "velmora: --until takes login, main, lobby, table or settlement, not '%s'\n", options.until.c_str());
        return 2;
    }

    AppDelegate app(AppDelegate::Options{options.configUrl});
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "velmora: the application did not start\n");
        return 1;
    }
    platform.setBackgroundHandlers([&app] { app.enterBackground(); }, [&app] { app.enterForeground(); });
    if (!options.autoplay && !options.headless) return platform.run();

    int shots = 0;
    Autoplay::Options play;
    play.until = goal;
    play.timeout = options.timeout;
    play.matches = options.matches;
    if (!options.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.shotsDir, ec);
        play.screenshot = [&](const std::string& screen) {
            char name[64];
            std::snprintf(name, sizeof name, "%02d-%s.png", ++shots, screen.c_str());
            const std::string path = (std::filesystem::path(options.shotsDir) / name).string();
            if (platform.saveScreenshot(path))
                std::printf("autoplay: screenshot %s\n", path.c_str());
            else
                std::fprintf(stderr, "velmora: cannot write %s\n", path.c_str());
        };
    }
    Autoplay autoplay(play);

    Director* director = Director::getInstance();
    int status = 0;
    bool reached = false;
    while (!director->isEnded()) {
        if (!platform.pumpEvents()) {
            std::fprintf(stderr, "velmora: the window was closed\n");
            break;
        }
        director->mainLoop();
        if (options.autoplay) {
            const Autoplay::Result result = autoplay.tick(wallClock());
            if (result == Autoplay::Result::Done) {
                std::printf("autoplay: reached %s\n", options.until.empty() ? "lobby" : options.until.c_str());
                reached = true;
                break;
            }
            if (result == Autoplay::Result::Failed) {
                std::fprintf(stderr, "velmora: autoplay failed: %s\n", autoplay.failure().c_str());
                status = 1;
                break;
            }
        }
        const double wait = director->timeUntilNextFrame();
        if (wait > 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(wait - 0.0005));
    }
    // Ending before the goal is a failure too, whatever ended it.
    if (options.autoplay && !reached && status == 0) {
        std::fprintf(stderr, "velmora: the game ended before the autoplay reached its goal\n");
        status = 1;
    }
    std::fflush(stdout);
    return status;
}
