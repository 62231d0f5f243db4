// Draws the main menu's popups off-screen with the generated assets and sample data, one PNG
// each, for looking at by hand:  menu-popup-pictures OUTPUT_DIR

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
#include "screens/MainScene.h"
#include "services/Utils.h"
#include "tests/PictureStage.h"

using namespace velmora::engine;

namespace {

void sampleState(Utils& u) {
    u.gameConfig.pmE = true;
    u.gameConfig.smsVT = "VLM NAP uid vnd 8785";
    u.gameConfig.smsVNPVMS = "VLM uid vnd 9029";
    UserData me;
    me.userId = 1042;
    me.userName = "player01";
    me.displayName = "Player01";
    me.gold = 25000;
    me.silver = 100000;
    u.setUserDataMe(me);
    DynamicConfig config;
    config.cashValues = {"VIETTEL", "MOBIFONE", "VINAPHONE", "VIETNAMOBILE"};
    config.isCard = {"10000", "20000", "50000", "100000", "200000", "500000"};
    config.isSms = "1";
    config.isInApp = "1";
    u.setDynamicConfig(config);
    u.products = {ProductData{22000, "com.chan.brisela.goi.1", "10 Quan", "vnd"},
                  ProductData{105000, "com.chan.brisela.goi.2", "50 Quan", "vnd"},
                  ProductData{210000, "com.chan.brisela.goi.3", "100 Quan", "vnd"}};
}

std::vector<ShopItemData> sampleItems() {
    auto item = [](uint8_t id, const char* name, int32_t price, int16_t type) {
        ShopItemData i;
        i.itemId = id;
        i.name = name;
        i.price = price;
        i.itemType = type;
        return i;
    };
    return {item(1, "Thẻ Viettel 10.000", 12000, 1), item(2, "Thẻ Viettel 50.000", 60000, 1),
            item(3, "Thẻ Mobi 20.000", 24000, 3), item(4, "Thẻ Vina 100.000", 118000, 4),
            item(5, "Thẻ VNM 20.000", 24000, 5), item(6, "Áo phông", 150000, 2)};
}

std::vector<ShopHistoryData> sampleOrders() {
    std::vector<ShopHistoryData> out;
    for (int i = 0; i < 5; ++i) {
        ShopHistoryData o;
        o.orderId = 101 + i;
        o.historyInt1 = 101 + i;
        o.status = static_cast<uint8_t>(i + 1);
        o.product = i % 2 ? "Áo phông Velmora" : "Thẻ Viettel 10.000";
        o.exchangeTime = "22/12 10:0" + std::to_string(i);
        o.deliveryTime = i >= 2 ? "22/12 11:00" : "";
        out.push_back(o);
    }
    return out;
}

std::vector<MailData> sampleMails() {
    const char* subjects[] = {"Chào mừng đến Velmora", "Quà tặng tân thủ", "Luật chơi"};
    std::vector<MailData> out;
    for (int i = 0; i < 3; ++i) {
        MailData m;
        m.mailId = i + 1;
        m.mailSender = "Ban quản trị";
        m.mailText2 = "22/12/2026";
        m.mailText3 = subjects[i];
        m.isRead = i == 2;
        out.push_back(m);
    }
    return out;
}

std::vector<NewsData> sampleNews() {
    const char* titles[] = {"Khai trương Velmora", "Giải đấu hàng tuần", "Sự kiện nạp thẻ"};
    std::vector<NewsData> out;
    for (const char* t : titles) {
        NewsData n;
        n.newsTitle = t;
        n.newsText2 = "Máy chủ Velmora chính thức mở cửa. Mời bạn vào chơi và nhận quà!";
        n.newsText4 = "Ban quản trị";
        out.push_back(n);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(out);
    auto platform = velmora::testing::openPictureStage(
        "menu-popup-pictures", VELMORA_ASSET_DIR,
        {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist", "menu1.plist", "menu2.plist"});
    if (!platform) return 1;
    Director* director = Director::getInstance();

    Singletons::create();
    sampleState(Utils::getSingleton());
    MainScene* menu = BaseScene::createScene<MainScene>();
    director->runWithScene(menu);
    platform->renderFor(0.2);
    menu->onDownloadedPlistTexture(2);

    int status = 0;
    auto shot = [&](const std::string& name) {
        platform->renderFor(0.5);
        const std::string path = (out / (name + ".png")).string();
        if (!platform->saveScreenshot(path)) status = 1;
        std::printf("%s\n", path.c_str());
    };

    menu->showPopupCharge();
    shot("topup-card");
    menu->showMenuMenhGia();
    shot("topup-card-values");
    menu->hideMenuMenhGia();
    menu->selectChargePage(1);
    shot("topup-sms");
    menu->selectChargePage(2);
    shot("topup-store");
    menu->hidePopup(menu->getTopUpPopup(), false);

    menu->showPopupShop();
    menu->onShopItemsDataResponse(sampleItems());
    shot("shop-cards");
    menu->selectShopTab(2);
    menu->onShopHistoryDataResponse(sampleOrders());
    shot("shop-history");
    menu->hidePopup(menu->getShopPopup(), false);

    menu->showPopupGiftcode();
    shot("giftcode");
    menu->hidePopup(menu->getGiftcodePopup(), false);

    menu->showPopupMail();
    menu->onListMailDataResponse(sampleMails());
    shot("mail");
    menu->onMailContentResponse("Chào mừng bạn đến với Chắn Velmora! Chúc bạn chơi vui và may mắn.");
    shot("mail-detail");
    menu->hidePopup(menu->getMailPopup(), false);

    menu->showPopupNews();
    menu->onNewsDataResponse(sampleNews());
    shot("news");
    menu->hidePopup(menu->getNewsPopup(), false);

    menu->showPopupGuide();
    shot("guide");
    menu->selectGuideTab(1);
    shot("guide-crests");

    resetEngine();
    Singletons::destroy();
    return status;
}
