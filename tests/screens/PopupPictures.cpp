// Draws the main menu's popups off-screen with the generated assets and sample data, one PNG
// each, for looking at by hand:  menu-popup-pictures OUTPUT_DIR [WIDTHxHEIGHT]

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Singletons.h"
#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/View.h"
#include "screens/LoginScene.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "screens/MainScene.h"
#include "services/Utils.h"
#include "tests/PictureStage.h"
#include "tests/screens/MenuScenes.h"

using namespace velmora::engine;

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(out);
    // An optional window size, as the table's pictures take it.
    int width = 1120;
    int height = 700;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 64 || height < 64)) {
        std::fprintf(stderr, "menu-popup-pictures: the size must read WIDTHxHEIGHT, e.g. 1280x720\n");
        return 2;
    }
    auto platform = velmora::testing::openPictureStage(
        "menu-popup-pictures", VELMORA_ASSET_DIR,
        {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist", "menu1.plist", "menu2.plist"}, width, height);
    if (!platform) return 1;
    Director* director = Director::getInstance();

    Singletons::create();
    menu_scenes::sampleState(Utils::getSingleton());
    MainScene* menu = BaseScene::createScene<MainScene>();
    director->runWithScene(menu);
    platform->renderFor(0.2);
    menu->onDownloadedPlistTexture(2);

    int status = 0;
    auto shot = [&](const std::string& name) {
        platform->renderFor(0.5);
        const std::string suffix = width == 1120 && height == 700 ? "" : "-" + std::to_string(width) + "x" + std::to_string(height);
        const std::string path = (out / (name + suffix + ".png")).string();
        if (!platform->saveScreenshot(path)) status = 1;
        std::printf("%s\n", path.c_str());
    };
    // The menu from the keyboard: a few Tabs in, the focused button framed; a touch hides it.
    EventDispatcher* keys = director->getEventDispatcher();
    for (int i = 0; i < 4; ++i) keys->key(KeyCode::TAB);
    shot("menu-keyboard-focus");
    keys->getFocusRing().pointerUsed();
    menu_scenes::play(menu, [&](const std::string& name, Node*) { shot(name); });

    // The login screen: its form, the registration form, and a configuration that cannot be
    // fetched (the picture stage has no network, so the retry fails too).
    LoginScene* login = BaseScene::createScene<LoginScene>();
    director->replaceScene(login);
    platform->renderFor(0.5);
    login->onDownloadedPlistTexture(2);
    login->hideWaiting();
    // The fetch on entry has already failed here: the form first, the notice after.
    while (!login->getPopupStack().empty()) login->hidePopup(login->getPopupStack().back(), false);
    shot("login");
    keys->key(KeyCode::TAB);
    keys->key(KeyCode::TAB);
    shot("login-keyboard-focus");
    if (EditBox* box = EditBox::getFocused()) box->closeKeyboard();
    keys->getFocusRing().reset();
    login->showRegisterPanel(true);
    shot("register");
    login->showRegisterPanel(false);
    login->onHttpResponseFailed(LoginScene::kConfigTag);
    login->onHttpResponseFailed(LoginScene::kConfigTag);
    shot("login-config-unreachable");

    resetEngine();
    Singletons::destroy();
    return status;
}
