/*
 * Prepares the engine's view and frame rate, creates the singletons, installs the host bridge and
 * puts the login screen up. The singletons are created before the hub is fetched, and the hub gets
 * its resource address and screen factories before the first screen is shown. The static helpers
 * build their addresses from the configuration document's server, and background and foreground
 * changes are handed on to free functions.
 */
#include "app/AppDelegate.h"

#include <memory>

#include "app/Singletons.h"
#include "platform/engine/Director.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/UserDefault.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/View.h"
#include "screens/LobbyScene.h"
#include "screens/LoginScene.h"
#include "screens/MainScene.h"
#include "services/HostBridge.h"
#include "services/Utils.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

// "http://h:p/qmv.txt" gives "http://h:p".
std::string serverOf(const std::string& configUrl) {
    const auto scheme = configUrl.find("://");
    const auto pathStart = configUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return configUrl.substr(0, pathStart);
}

}  // namespace

std::string AppDelegate::resourceBaseFor(const std::string& configUrl) { return serverOf(configUrl) + "/Resources/"; }

std::string AppDelegate::sharedRecordUrlFor(const std::string& configUrl, const std::string& shareCode) {
    return serverOf(configUrl) + "/match-records/" + shareCode;
}

LinkSettings AppDelegate::linkSettingsFromStore() {
    LinkSettings settings;
    const auto* store = UserDefault::getInstance();
    // Each built-in value is passed as the fallback for its own key.
    settings.registerTourPhone = store->getStringForKey(constants::kKeyRegisterTourPhone, settings.registerTourPhone);
    settings.logHost = store->getStringForKey(constants::kKeyLogHost, settings.logHost);
    return settings;
}

void AppDelegate::registerScreens() {
    Utils& u = Utils::getSingleton();
    u.setSceneFactory(SceneTag::Login, [] { return static_cast<BaseScene*>(BaseScene::createScene<LoginScene>()); });
    u.setSceneFactory(SceneTag::Main, [] { return static_cast<BaseScene*>(BaseScene::createScene<MainScene>()); });
    u.setSceneFactory(SceneTag::Lobby, [] { return static_cast<BaseScene*>(BaseScene::createScene<LobbyScene>()); });
    u.setSceneFactory(SceneTag::Game, [] { return static_cast<BaseScene*>(BaseScene::createScene<GameScene>()); });
    u.setReplayOpener([](std::shared_ptr<const MatchRecord> record, std::function<void()> onBack) {
        GameScene* table = BaseScene::createScene<GameScene>();
        Utils::getSingleton().replaceScene(table);
        table->startReplay(std::move(record), std::move(onBack));
    });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching() {
    Director* director = Director::getInstance();
    // A view that is already there is kept, but still gets the frame interval and the design
    // resolution below.
    if (!director->getView())
        director->setView(std::make_unique<View>("Velmora", Size(constants::kDesignWidth, constants::kDesignHeight)));
    director->setAnimationInterval(1.0 / 60);
    director->getView()->setDesignResolutionSize(constants::kDesignWidth, constants::kDesignHeight,
                                                 ResolutionPolicy::NO_BORDER);
    // Set before the login sheet is loaded, because the default applies to textures created after
    // it: 16 bits a pixel instead of 32.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("imgs/login.plist");

    Singletons::create(linkSettingsFromStore());
    // The host the library calls and that answers through the native callbacks.
    auto host = velmora::host::DesktopHost::settingsFromEnvironment();
    if (!options_.hostDataDir.empty()) host.dataDir = options_.hostDataDir;
    host_ = std::make_unique<HostBridge>(std::move(host));
    Utils& u = Utils::getSingleton();
    LoginScene::configUrl() = options_.configUrl;
    // Without an address the hub keeps its own base; an empty one would give just "/Resources/".
    if (!options_.configUrl.empty()) u.contentBaseUrl = resourceBaseFor(options_.configUrl);
    registerScreens();

    auto* login = BaseScene::createScene<LoginScene>();
    if (!login) return false;
    u.replaceScene(login);
    return true;
}

// The leading :: picks the free function. Without it the method would call itself without end.
void AppDelegate::applicationDidEnterBackground() { ::applicationDidEnterBackground(); }

void AppDelegate::applicationWillEnterForeground() { ::applicationWillEnterForeground(); }
