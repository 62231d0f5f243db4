// Draws what the server's default content looks like on the client, off-screen, one PNG each:
// the tournament panel, the shop and the store page, the events ticker and popup, the news and
// the lobby of every room group. The records are the server's own payloads for the default
// content file, read by the client's response parser, as they would arrive over the link.
//   content-pictures OUTPUT_DIR

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/Singletons.h"
#include "net/SFSResponse.h"
#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TextureCache.h"
#include "screens/LobbyScene.h"
#include "screens/MainScene.h"
#include "server/Content.h"
#include "server/ContentServer.h"
#include "server/Payloads.h"
#include "services/Utils.h"
#include "tests/PictureStage.h"
#include "tests/screens/MenuScenes.h"
#include "table/UserNode.h"

using namespace velmora::engine;
namespace server = velmora::server;
namespace payload = velmora::server::payload;

namespace {

const server::Content& content() { return server::defaultContent(); }

void deliver(const std::string& command, const velmora::sfs2x::ByteArray& d) {
    auto params = velmora::sfs2x::SFSObject::NewInstance();
    params->PutByteArray("d", d.Bytes());
    SFSResponse::getSingleton().onExtensionResponse(command, params);
}

void signedIn(Utils& u) {
    // The remote configuration the server gives: its packs, prices, SMS syntaxes and zone.
    if (auto config = GameConfig::parse(server::makeRemoteConfig(server::ServerSettings{}, 1, 2, 3, content()),
                                        u.getVersionName()))
        u.gameConfig = *config;
    u.gameConfig.pmE = true;
    UserData me;
    me.userId = 1042;
    me.userName = "player01";
    me.displayName = "Player01";
    me.gold = 25000;
    me.silver = 100000;
    u.setUserDataMe(me);
    // Every top-up page offered, as the server's dynamic configuration offers them.
    DynamicConfig config;
    config.cashValues = {"VIETTEL", "MOBIFONE", "VINAPHONE"};
    config.isCard = {"10000", "20000", "50000", "100000", "200000", "500000"};
    config.isSms = "1";
    config.isInApp = "1";
    u.setDynamicConfig(config);
}

// The store's answer as the desktop host gives it, at the content's prices.
void storeAnswers() {
    std::vector<std::string> answers;
    for (const auto& pack : content().topUp.store)
        answers.push_back(std::string("{\"productId\":\"") + server::kStoreProductPrefix + std::to_string(pack.quan) +
                          "\",\"price_amount_micros\":" + std::to_string(static_cast<long long>(pack.priceVnd) * 1000000) +
                          ",\"price_currency_code\":\"VND\",\"title\":\"x\"}");
    Utils::callbackQueryIAPProduct(answers);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(out);
    auto platform = velmora::testing::openPictureStage(
        "content-pictures", VELMORA_ASSET_DIR,
        {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist", "menu1.plist", "menu2.plist"});
    if (!platform) return 1;
    Director* director = Director::getInstance();
    int status = 0;
    auto shot = [&](const std::string& name) {
        platform->renderFor(0.5);
        const std::string path = (out / (name + ".png")).string();
        if (!platform->saveScreenshot(path)) status = 1;
        std::printf("%s\n", path.c_str());
    };

    Singletons::create();
    Utils& u = Utils::getSingleton();
    signedIn(u);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    MainScene* menu = BaseScene::createScene<MainScene>();
    director->runWithScene(menu);
    platform->renderFor(0.2);
    menu->onDownloadedPlistTexture(2);

    // The login burst's events: the menu's ticker runs them under the header, and the events
    // entry lists them.
    deliver("213", payload::events(content().events));
    platform->renderFor(3.0);
    shot("content-menu-ticker");
    menu->showPopupEvents();
    shot("content-events");
    menu->hidePopup(menu->getEventsPopup(), false);

    const server::Tournament tour = content().tournament.at(now);
    deliver("806", payload::tourInfo(tour, static_cast<double>(now)));
    menu->showPopupTour();
    menu->onHttpResponse(BaseScene::kHttpTourGuide, content().tournament.rulesText);
    shot("content-tour");
    menu->hidePopup(menu->getTourPanel(), false);

    menu->showPopupShop();
    deliver("120", payload::shopItems(content().shop));
    // The pictures as the content server would send them: the generated ones of the package.
    for (const auto& item : content().shop)
        if (Texture2D* picture = TextureCache::getInstance()->addImage(item.imageUrl))
            u.onLoadTextureResponse(u.contentBaseUrl + item.imageUrl, picture);
    shot("content-shop-cards");
    menu->selectShopTab(1);
    shot("content-shop-goods");
    menu->hidePopup(menu->getShopPopup(), false);

    u.queryIAPProduct();
    storeAnswers();
    menu->showPopupCharge();
    shot("content-topup-card");
    menu->selectChargePage(1);
    shot("content-topup-sms");
    menu->setTopUpToGold(false);
    shot("content-topup-sms-xu");
    menu->selectChargePage(0);
    shot("content-topup-card-xu");
    menu->setTopUpToGold(true);
    menu->selectChargePage(2);
    shot("content-store");
    // Bought as Xu, and the question every pack asks before it charges.
    menu->setTopUpToGold(false);
    shot("content-store-xu");
    Node* packs = menu->getTopUpPopup()->getChildByName("nodestore")->getChildByName("scrollstore");
    for (Node* pack : packs->getChildren()) {
        menu_scenes::tap(pack);
        shot("content-store-confirm");
        menu->hidePopup(menu->getPopupStack().back(), false);
        break;
    }
    menu->setTopUpToGold(true);
    menu->hidePopup(menu->getTopUpPopup(), false);

    // The bots as the table seats them: each portrait beside its name.
    {
        Sprite* shade = Sprite::createWithSpriteFrameName("white.png");
        Node* board = Node::create();
        if (shade) {
            shade->setColor(Color3B(40, 20, 16));
            shade->setScale(1120 / shade->getContentSize().width, 600 / shade->getContentSize().height);
            shade->setPosition(560, 300);
            board->addChild(shade);
        }
        const auto& bots = content().bots;
        for (std::size_t i = 0; i < bots.size(); ++i) {
            UserNode* seat = UserNode::create();
            seat->setPlayerName(bots[i].name);
            seat->setPlayerMoney(1000000);
            seat->setAvatarFor(2'000'000'000 + static_cast<int32_t>(i), bots[i].avatar);
            seat->setPosition(110 + 180.f * static_cast<float>(i % 6), i < 6 ? 400 : 190);
            board->addChild(seat);
        }
        // And the player's own seat, as the table draws it, under the header's portrait.
        UserNode* own = UserNode::create();
        own->setPlayerName(u.getUserDataMe().displayName);
        own->setPlayerMoney(u.getUserDataMe().gold);
        own->setAvatarFor(u.getUserDataMe().userId, 0);
        own->setPosition(135, 560);
        board->addChild(own);
        menu->getRootLayer()->addChild(board, 500);
        shot("content-bots");
        board->removeFromParent();
    }

    std::vector<server::NewsItem> news = content().news;
    menu->showPopupNews();
    deliver("124", payload::news(1, news));
    shot("content-news");
    menu->hidePopup(menu->getNewsPopup(), false);

    // Each room group's lobby, in both money types, with its room types and first tables.
    for (const auto& zone : content().zones) {
        u.setCurrentZoneName(zone.name);
        u.setCurrentMoneyGroup(zone.moneyType);
        LobbyScene* lobby = BaseScene::createScene<LobbyScene>();
        director->replaceScene(lobby);
        platform->renderFor(0.2);
        std::vector<payload::RoomTypeEntry> types;
        for (std::size_t k = 0; k < zone.roomTypes.size(); ++k) {
            const auto code = std::to_string(k + 1);
            types.push_back({static_cast<std::uint8_t>(k + 1), "g" + code + "b", "cho" + code, zone.roomTypes[k].title});
        }
        deliver("k", payload::roomTypes(zone.moneyType == 1, types));
        const auto& first = zone.roomTypes.front();
        std::vector<payload::LobbyTable> tables;
        for (int n = 1; n <= first.tables; ++n) {
            payload::LobbyTable t;
            t.tableNumber = static_cast<std::uint8_t>(n);
            t.rule411 = first.rule411;
            t.hasGa = first.gaPot ? 1 : 0;
            t.tableByte = static_cast<std::uint8_t>(zone.seats);
            // Tables from empty to full, so that every seat of the grid is drawn somewhere.
            const int seated = n % (zone.seats + 1);
            for (int k = 0; k < seated; ++k) {
                const auto& bot = content().bots[static_cast<std::size_t>(n + k) % content().bots.size()];
                t.players.push_back({1'500'000'000 + 10 * n + k, 1000.0 * first.bet, bot.name});
            }
            t.tableInt = seated;
            tables.push_back(t);
        }
        deliver("30", payload::tableList(static_cast<std::uint8_t>(tables.size()), first.bet, tables));
        shot("content-lobby-" + zone.name);
    }

    resetEngine();
    Singletons::destroy();
    return status;
}
