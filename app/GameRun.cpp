#include "app/GameRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include <SDL.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/Autoplay.h"
#include "app/DriverHands.h"
#include "app/UserFolders.h"
#include "frame/BaseScene.h"
#include "net/MatchRecord.h"
#include "net/Constants.h"
#include "net/SFSConnector.h"
#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/HttpClient.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/TextureCache.h"
#include "platform/engine/View.h"
#include "platform/engine/UserDefault.h"
#include "platform/engine/sdl/SdlPlatform.h"
#include "platform/host/LocalServer.h"
#include "screens/GameConfig.h"
#include "screens/LoginScene.h"
#include "services/CardSheet.h"
#include "services/InterfaceScale.h"
#include "services/Utils.h"
#include "table/GameScene.h"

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

// The process's CPU time (every thread), the wall clock and the frames drawn, at one moment.
struct CpuMark {
    double cpu = 0, wall = 0;
    std::uint64_t frames = 0, drawn = 0;
};

CpuMark cpuMark(sdl::SdlPlatform& platform) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wallClock(), Director::getInstance()->getTotalFrames(),
            platform.presentedFrames()};
}

void reportIdle(const CpuMark& start, sdl::SdlPlatform& platform) {
    const CpuMark end = cpuMark(platform);
    const double wall = end.wall - start.wall;
    std::printf("autoplay: idle %.1f s: CPU %.2f s, %.1f%% of a core; %llu frames run, %llu drawn\n", wall,
                end.cpu - start.cpu, wall > 0 ? 100 * (end.cpu - start.cpu) / wall : 0.0,
                static_cast<unsigned long long>(end.frames - start.frames),
                static_cast<unsigned long long>(end.drawn - start.drawn));
}

// The longest frame from a screen switch until the new screen has run a second and a half:
// decoding and first uploads land there, and a player feels them as a hitch.
class SwitchWatch {
public:
    void frame(double seconds, Scene* running) {
        if (running != scene_) {
            if (scene_ || longest_ > 0) report();
            scene_ = running;
            const auto* screen = dynamic_cast<BaseScene*>(running);
            tag_ = screen ? static_cast<int>(screen->getSceneTag()) : -1;
            since_ = wallClock();
            longest_ = seconds;
            open_ = true;
            return;
        }
        if (!open_) return;
        longest_ = std::max(longest_, seconds);
        if (wallClock() - since_ > 1.5) report();
    }
    void report() {
        if (!open_) return;
        open_ = false;
        static const char* names[] = {"login", "main menu", "lobby", "table"};
        std::printf("autoplay: switch to the %s: longest frame %.1f ms\n", tag_ >= 0 && tag_ < 4 ? names[tag_] : "screen",
                    longest_ * 1000);
    }

private:
    Scene* scene_ = nullptr;  // compared only: the scene may be gone
    int tag_ = -1;
    double since_ = 0, longest_ = 0;
    bool open_ = false;
};

// The driver's last actions (the picture of the goal) are done before the game goes.
void finishDriving(sdl::SdlPlatform& platform, DriverHands* driver) {
    if (!driver) return;
    Director* director = Director::getInstance();
    const double until = wallClock() + 20;
    while (driver->busy() && wallClock() < until && platform.pumpEvents()) {
        director->mainLoop();
        driver->update(wallClock());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The home key on command, for fault runs: a line "home SECONDS [AWAY]" on standard input sends
// the game to the background through the window's own key events and brings it back after
// SECONDS; with AWAY, the wall clock has moved that far by then, as after a long absence.
class HomeControl {
public:
    // Once a frame; true while the game is away.
    bool update(double now) {
        if (away_) {
            if (now < backAt_) return true;
            away_ = false;
            if (pendingAhead_ > 0) {
                // The time away, as the game's clock sees it, is longer than the real wait.
                clockAhead_ += pendingAhead_;
                pendingAhead_ = 0;
                const double total = clockAhead_;
                Utils::setClockForTesting([total] {
                    using namespace std::chrono;
                    return duration<double>(system_clock::now().time_since_epoch()).count() + total;
                });
            }
            pressHome();
            std::printf("autoplay: back from the home screen\n");
            return false;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (!open_ || ::poll(&in, 1, 0) <= 0) return false;
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            open_ = false;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending_.find('\n')) != std::string::npos) {
            double seconds = 0, away = 0;
            const std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            const int got = std::sscanf(line.c_str(), "home %lf %lf", &seconds, &away);
            if (got < 1 || seconds < 0 || seconds > 600 || away < 0) {
                std::fprintf(stderr, "velmora: control line not understood: %s\n", line.c_str());
                continue;
            }
            pendingAhead_ = away > seconds ? away - seconds : 0;
            std::printf("autoplay: home key, back in %.0f s%s\n", seconds,
                        away > seconds ? (", the clock " + std::to_string(static_cast<int>(away)) + " s on").c_str() : "");
            pressHome();
            away_ = true;
            backAt_ = now + seconds;
            break;
        }
        return away_;
    }

private:
    // Through SDL's queue, so the key takes the same way as one pressed on the window.
    static void pressHome() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_HOME;
        SDL_PushEvent(&e);
    }

    bool open_ = true;
    bool away_ = false;
    double backAt_ = 0;
    double clockAhead_ = 0;
    double pendingAhead_ = 0;
    std::string pending_;
};

}  // namespace

namespace {

// One GET through the engine's HTTP client, waited for here: no frame runs, so the login screen
// waiting in the director never starts (nor connects). Not succeeded, with its error, when no
// answer came.
HttpResponse fetchNow(const std::string& url, std::size_t maxBytes) {
    std::optional<HttpResponse> answer;
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = maxBytes;
    request.callback = [&answer](const HttpResponse& r) { answer = r; };
    HttpClient* http = HttpClient::getInstance();
    http->send(std::move(request));
    // The client's own connect and read time-outs bound the wait; this is the backstop.
    http->waitForIdle(http->getTimeoutForConnect() + http->getTimeoutForRead() + 5);
    Director::getInstance()->getScheduler()->drainMainThreadQueue();
    if (!answer) {
        answer.emplace();
        answer->error = "no answer in time";
    }
    return *answer;
}

// The bundled server (the one played against the computer) when no server address is given:
// its configuration address once it runs, empty when it cannot start.
std::string startBundledServer(velmora::host::LocalServer& local) {
    if (!local.start()) return {};
    const double until = wallClock() + 20;
    while (local.poll() == velmora::host::LocalServer::State::Starting && wallClock() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return local.state() == velmora::host::LocalServer::State::Ready ? local.configUrl() : std::string();
}

// A share code's record from the server the game would log in to. The text, or nullopt with the
// reason printed. The same words for a code that is none and for one the server does not know.
std::optional<std::string> fetchSharedRecord(const std::string& typed, const std::string& givenConfigUrl,
                                             velmora::host::LocalServer& local) {
    const auto code = MatchRecord::shareCode(typed);
    auto unknown = [&typed] {
        std::fprintf(stderr, "velmora: %s: no such record file, and no kept match has this share code (%zu letters and digits)\n",
                     typed.c_str(), MatchRecord::kShareCodeLength);
        return std::optional<std::string>();
    };
    if (!code) return unknown();
    const std::string configUrl = givenConfigUrl.empty() ? startBundledServer(local) : givenConfigUrl;
    if (configUrl.empty()) {
        std::fprintf(stderr, "velmora: no server to ask for share code %s: the bundled velmora-server did not start (%s); "
                             "give the server with --config-url\n",
                     code->c_str(), local.error().c_str());
        return std::nullopt;
    }
    const auto document = fetchNow(configUrl, GameConfig::kMaxBytes + 1);
    if (!document.succeeded) {
        std::fprintf(stderr, "velmora: cannot reach the server at %s to open share code %s (%s)\n", configUrl.c_str(),
                     code->c_str(), document.error.c_str());
        return std::nullopt;
    }
    std::string why = "HTTP " + std::to_string(document.responseCode);
    const auto config = document.responseCode == 200
                            ? GameConfig::parse(document.body, Utils::getSingleton().getVersionName(), &why)
                            : std::nullopt;
    if (!config) {
        std::fprintf(stderr, "velmora: %s is not a game configuration (%s)\n", configUrl.c_str(), why.c_str());
        return std::nullopt;
    }
    if (!config->matchRecords) {
        std::fprintf(stderr, "velmora: the server at %s cannot open shared records\n", configUrl.c_str());
        return std::nullopt;
    }
    const std::string url = AppDelegate::sharedRecordUrlFor(configUrl, *code);
    const auto started = wallClock();
    const auto answer = fetchNow(url, MatchRecord::kMaxBytes);
    if (!answer.succeeded) {
        std::fprintf(stderr, "velmora: %s: %s\n", url.c_str(), answer.error.c_str());
        return std::nullopt;
    }
    if (answer.responseCode == 404) return unknown();
    if (answer.responseCode != 200) {
        std::fprintf(stderr, "velmora: %s answered HTTP %ld\n", url.c_str(), answer.responseCode);
        return std::nullopt;
    }
    std::printf("replay: share code %s: %zu bytes from %s in %.1f ms\n", code->c_str(), answer.body.size(),
                url.c_str(), (wallClock() - started) * 1000);
    return answer.body;
}

// A kept match opened on the table screen: from its record file, or by its share code from the
// server when no file has that name. Head-less it plays every step to the end, keeping a picture
// of the first move, the middle and the verdict when --shots names a folder.
int runReplay(sdl::SdlPlatform& platform, const GameRunOptions& options, velmora::host::LocalServer& local) {
    std::string text, source = options.replay;
    std::error_code missing;
    if (std::filesystem::exists(options.replay, missing)) {
        std::ifstream in(options.replay, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "velmora: %s: cannot read the file\n", options.replay.c_str());
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (text.size() > MatchRecord::kMaxBytes) text.resize(MatchRecord::kMaxBytes + 1);
    } else {
        auto fetched = fetchSharedRecord(options.replay, options.configUrl, local);
        if (!fetched) return 2;
        text = std::move(*fetched);
        source = "the record of share code " + *MatchRecord::shareCode(options.replay);
    }
    std::string why;
    auto record = MatchRecord::parse(text, &why);
    if (!record) {
        std::fprintf(stderr, "velmora: %s: %s\n", source.c_str(), why.c_str());
        return 2;
    }
    Director* director = Director::getInstance();
    const auto shared = std::make_shared<const MatchRecord>(std::move(*record));
    Utils::getSingleton().openReplay(shared, [director] { director->end(); });
    if (!options.headless) return platform.run();
    platform.renderFor(0.2);
    auto* table = dynamic_cast<GameScene*>(Utils::getSingleton().getCurrentScene());
    if (!table || !table->replaying()) {
        std::fprintf(stderr, "velmora: the table did not open the record\n");
        return 1;
    }
    // Frames on the engine's own clock, each one drawn.
    auto frames = [&](int n) { platform.renderFor(static_cast<double>(n) / 60); };
    auto shot = [&](const char* name) {
        if (options.shotsDir.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(options.shotsDir, ec);
        // Named as the autoplay names its screens' pictures.
        const std::string path = (std::filesystem::path(options.shotsDir) / name).string() + ".png";
        frames(30);
        if (platform.saveScreenshot(path)) std::printf("replay: screenshot %s\n", path.c_str());
    };
    const std::size_t moves = shared->moves.size();
    table->showReplayStep(1);
    shot("replay-first-move");
    table->showReplayStep(moves / 2);
    shot("replay-middle");
    for (std::size_t step = 0; step <= moves; ++step) {
        table->showReplayStep(step);
        frames(1);
    }
    shot("replay-verdict");
    std::printf("replay: %zu moves played to the %s\n", moves, shared->finished ? "verdict" : "end of the record");
    return 0;
}

}  // namespace

void loadFrameSheets() {
    const View* view = Director::getInstance()->getView();
    const Size frame = view ? view->getFrameSize() : Size(constants::kDesignWidth, constants::kDesignHeight);
    const float unit = std::max(frame.width / constants::kDesignWidth, frame.height / constants::kDesignHeight);
    TextureCache* textures = TextureCache::getInstance();
    const int density = TextureCache::artDensityFor(unit);
    if (density == textures->getArtDensity() && SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("imgs/login.plist"))
        return;
    if (density != textures->getArtDensity()) {
        // Pictures already read at the other density are read again.
        textures->setArtDensity(density);
        textures->removeAllTextures();
    }
    for (const char* sheet : {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist"})
        if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet))
            std::fprintf(stderr, "velmora: cannot load %s (%s)\n", sheet, SpriteFrameCache::getInstance()->lastError().c_str());
}

int runGame(sdl::SdlPlatform& platform, const GameRunOptions& options) {
    const UserFolders folders = options.dataDir.empty() ? UserFolders::fromEnvironment() : UserFolders::under(options.dataDir);
    std::string folderError;
    if (!folders.prepare(&folderError)) {
        std::fprintf(stderr, "velmora: %s\n", folderError.c_str());
        return 1;
    }
    FileUtils::getInstance()->setWritablePath(folders.data);
    UserDefault::getInstance()->setFilePath(folders.settingsFile());
    // The window opens at the kept share of the design; --width/--height or --interface-scale win.
    if (options.interfaceScale != 0) setInterfaceScale(options.interfaceScale);
    else if (!options.headless && !options.windowSizeGiven && keptInterfaceScale() != 100) applyInterfaceScale();
    if (options.textSize != 0) setTextSize(options.textSize);
    else applyTextSize();
    loadFrameSheets();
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
        std::fprintf(stderr, "velmora: --until takes login, main, lobby, seated, table or settlement, not '%s'\n", options.until.c_str());
        return 2;
    }

    AppDelegate app(AppDelegate::Options{options.configUrl, folders.data});
    if (!app.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "velmora: the application did not start\n");
        return 1;
    }
    if (auto* connector = SFSConnector::getSingletonPtr()) {
        connector->ForceEncryption(options.encrypt, options.caFile);
        connector->SetReconnection(!options.noResume);
    }
    platform.setBackgroundHandlers([&app] { app.enterBackground(); }, [&app] { app.enterForeground(); });
    if (!options.replay.empty()) return runReplay(platform, options, localServer);
    if (!options.autoplay && !options.headless) return platform.run();

    int shots = 0;
    Autoplay::Route route = Autoplay::Route::Play;
    if (!Autoplay::routeFromName(options.route, &route)) {
        std::fprintf(stderr, "velmora: --route takes tournament, restart or switch-account, not '%s'\n",
                     options.route.c_str());
        return 2;
    }
    Autoplay::Options play;
    play.until = goal;
    play.route = route;
    play.pressHome = [] {
        // The key takes the way one pressed on the window takes.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_HOME;
        SDL_PushEvent(&e);
    };
    play.timeout = options.timeout;
    play.matches = options.matches;
    play.menuPopups = options.menuPopups;
    std::unique_ptr<DriverHands> driver;
    if (!options.driveDir.empty()) {
        driver = std::make_unique<DriverHands>(platform, options.driveDir, options.driveKeysOnly);
        play.hands = driver.get();
    }
    if (!options.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.shotsDir, ec);
        play.screenshot = [&](const std::string& screen) {
            char name[64];
            std::snprintf(name, sizeof name, "%02d-%s.png", ++shots, screen.c_str());
            const std::string path = (std::filesystem::path(options.shotsDir) / name).string();
            // The driver takes the window's picture from the display, as a person would see it.
            if (driver) {
                driver->shot(path);
                std::printf("autoplay: screenshot %s\n", path.c_str());
            } else if (platform.saveScreenshot(path))
                std::printf("autoplay: screenshot %s\n", path.c_str());
            else
                std::fprintf(stderr, "velmora: cannot write %s\n", path.c_str());
        };
    }
    play.account = options.account;
    play.password = options.password;
    play.cardsCheckUrl = options.cardsCheckUrl;
    if (options.control) play.momentPause = 0.8;
    Autoplay autoplay(play);
    HomeControl home;

    Director* director = Director::getInstance();
    int status = 0;
    bool reached = false;
    double idleUntil = -1;
    CpuMark idleStart;
    SwitchWatch switches;
    double lingerUntil = -1;
    while (!director->isEnded()) {
        if (!platform.pumpEvents()) {
            std::fprintf(stderr, "velmora: the window was closed\n");
            break;
        }
        const double frameStart = wallClock();
        if (director->mainLoop()) switches.frame(wallClock() - frameStart, director->getRunningScene());
        if (driver) driver->update(wallClock());
        if (options.control && home.update(wallClock())) {
            // Away: nobody taps.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (idleUntil >= 0) {
            if (wallClock() >= idleUntil) {
                reportIdle(idleStart, platform);
                break;
            }
        } else if (lingerUntil >= 0) {
            if (wallClock() >= lingerUntil) break;
            autoplay.tick(wallClock());  // still closes the notices a player would close
        } else if (options.autoplay) {
            const Autoplay::Result result = autoplay.tick(wallClock());
            if (result == Autoplay::Result::Done) {
                std::printf("autoplay: reached %s\n", options.until.empty() ? "lobby" : options.until.c_str());
                reached = true;
                finishDriving(platform, driver.get());
                if (options.idle > 0) {
                    std::printf("autoplay: idle for %.0f s\n", options.idle);
                    std::fflush(stdout);
                    idleStart = cpuMark(platform);
                    idleUntil = idleStart.wall + options.idle;
                    continue;
                }
                if (options.linger <= 0) break;
                lingerUntil = wallClock() + options.linger;
                continue;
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
    switches.report();
    if (reached) autoplay.report();
    // Ending before the goal is a failure too, whatever ended it.
    if (options.autoplay && !reached && status == 0) {
        std::fprintf(stderr, "velmora: the game ended before the autoplay reached its goal\n");
        status = 1;
    }
    std::fflush(stdout);
    return status;
}
