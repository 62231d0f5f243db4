// Draws the table's popups off-screen with the generated assets and sample data, one PNG each,
// for looking at by hand:  table-popup-pictures OUTPUT_DIR

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/Singletons.h"
#include "net/EventHandler.h"
#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/View.h"
#include "services/Utils.h"
#include "table/GameScene.h"
#include "tests/PictureStage.h"

using namespace velmora::engine;

namespace {

PlayerData player(int32_t userId, int32_t sfsId, uint8_t seat, const std::string& name) {
    PlayerData p;
    p.userId = userId;
    p.sfsId = sfsId;
    p.seat = seat;
    p.userName = name;
    p.displayName = name;
    p.money = 125000;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(out);
    auto platform = velmora::testing::openPictureStage(
        "table-popup-pictures", VELMORA_ASSET_DIR,
        {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist"});
    if (!platform) return 1;
    Director* director = Director::getInstance();

    Singletons::create();
    Utils& u = Utils::getSingleton();
    UserData me;
    me.userId = 42;
    me.userName = "player01";
    me.displayName = "Player01";
    u.setUserDataMe(me);
    u.setCurrentZoneName("NhaTranh");
    u.setCurrentRoom(3, "g1b4");
    GameScene* table = BaseScene::createScene<GameScene>();
    director->runWithScene(table);
    platform->renderFor(0.2);

    RoomData room;
    room.turnSeconds = 15;
    room.players = {player(42, 7, 0, "Player01"), player(43, 8, 1, "Bot Hai"), player(44, 9, 2, "Bot Ba")};
    table->onRoomDataResponse(room);
    GameTableData settings;
    settings.bet = 500;
    settings.turnSeconds = 20;
    settings.rule411 = true;
    table->onTableResponse(settings);

    int status = 0;
    auto shot = [&](const std::string& name) {
        platform->renderFor(0.5);
        const std::string path = (out / (name + ".png")).string();
        if (!platform->saveScreenshot(path)) status = 1;
        std::printf("%s\n", path.c_str());
    };

    table->showMenuButtons();
    table->onRoomDataGaResponse(true, 24000);
    shot("table-menu");
    table->showSettings();
    shot("table-settings");
    table->hidePopup(table->getSettingsPopup(), false);
    table->showChat();
    shot("table-chat");
    table->hidePopup(table->getChatPopup(), false);
    table->onPublicMessage(9, "Chào cả bàn!");
    shot("table-chat-message");

    resetEngine();
    Singletons::destroy();
    return status;
}
