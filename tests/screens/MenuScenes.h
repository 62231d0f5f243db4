/*
 * Walks a MainScene through its popups by calling its methods and handing made-up answers to its
 * response handlers, so no server takes part. play() sets one state, passes its name and node to
 * the caller's callback, and closes what it opened before going on. The sample functions supply
 * the contents. sampleState() is not called by play(), which works on the Utils singleton, so a
 * caller who wants those settings must fill that same object beforehand. The order counts, because
 * each state starts from what the one before left behind.
 */
#pragma once
// Every state of the main menu and its popups with sample contents, in order, for the picture
// program (one PNG each) and the layout check (the same states on the headless engine).

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"
#include "screens/MainScene.h"
#include "services/Utils.h"

namespace menu_scenes {

// A tap in the middle of the node, as the player's finger would land.
inline void tap(velmora::engine::Node* node) {
    // The middle is taken in the node's own space and then converted, so the position and scale of
    // its parents are counted in: a node of 200 by 80 is tapped at its own (100, 40). Only the
    // point reaches the dispatcher, not the node, so the node must be on show and uncovered.
    const auto& size = node->getContentSize();
    const auto world = node->convertToWorldSpace(velmora::engine::Vec2(size.width / 2, size.height / 2));
    velmora::engine::Director::getInstance()->getEventDispatcher()->tap(world);
}


// Turns pmE on and fills in what the payment popups need. The player and the dynamic configuration
// are replaced whole, so fields not set here fall back to their defaults.
inline void sampleState(Utils& u) {
    u.gameConfig.pmE = true;
    u.gameConfig.smsVT = "VLM NAP uid vnd 8785";
    u.gameConfig.smsVNPVMS = "VLM uid vnd 9029";
    UserData me;
    me.userId = 1042;
    me.userName = "player01";
    me.displayName = "Phương Thảo 1992";
    me.gold = 25000;
    me.silver = 100000;
    u.setUserDataMe(me);
    DynamicConfig config;
    config.cashValues = {"VIETTEL", "MOBIFONE", "VINAPHONE", "VIETNAMOBILE"};
    config.isCard = {"10000", "20000", "50000", "100000", "200000", "500000"};
    config.isSms = "1";
    config.isInApp = "1";
    u.setDynamicConfig(config);
    // The server's packs, as its remote configuration names, prices and values them.
    u.gameConfig.inapp = "20000,100000,200000";
    // The lists go together by position: the first pack, 20000, costs 22000 and is worth 100000.
    // The products below repeat the same prices, so a change to one list needs the others changed
    // too.
    u.gameConfig.inappPrices = "22000,105000,210000";
    u.gameConfig.inappXu = "100000,500000,1000000";
    u.products = {ProductData{22000, "com.chan.brisela.goi.20000", "20000 Quan", "vnd"},
                  ProductData{105000, "com.chan.brisela.goi.100000", "100000 Quan", "vnd"},
                  ProductData{210000, "com.chan.brisela.goi.200000", "200000 Quan", "vnd"}};
}

// Five cards and one piece of goods, the shirt with type 2, so both item tabs have something to
// show. play() taps a row on the card tab, so at least one card must stay.
inline std::vector<ShopItemData> sampleItems() {
    auto item = [](uint8_t id, const char* name, int32_t price, int16_t type) {
        ShopItemData i;
        i.itemId = id;
        i.name = name;
        i.price = price;
        i.itemType = type;
        return i;
    };
    // The longest names a shop carries.
    return {item(1, "Thẻ Viettel 10.000", 12000, 1), item(2, "Thẻ Viettel 500.000", 600000, 1),
            item(3, "Thẻ Mobifone 20.000", 24000, 3), item(4, "Thẻ Vinaphone 100.000", 118000, 4),
            item(5, "Thẻ Vietnamobile 200.000", 240000, 5), item(6, "Áo phông Velmora cổ tròn", 150000, 2)};
}

// Five orders with statuses 1 to 5, one of each. The first two have no delivery time, which shows
// the empty column as well. The minute is a single digit added to "10:0", so the loop must stay
// within ten rows.
inline std::vector<ShopHistoryData> sampleOrders() {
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

// Ids start at 1, and play() opens the row named "1". Only the last mail is marked as read, so
// both looks appear in one picture.
inline std::vector<MailData> sampleMails() {
    const char* subjects[] = {"Chào mừng bạn đến với Chắn Velmora", "Quà tặng tân thủ", "Luật chơi"};
    std::vector<MailData> out;
    for (int i = 0; i < 3; ++i) {
        MailData m;
        m.mailId = i + 1;
        m.mailSender = i == 0 ? "Ban quản trị Velmora" : "Hệ thống";
        m.mailText2 = "22/12/2026";
        m.mailText3 = subjects[i];
        m.isRead = i == 2;
        out.push_back(m);
    }
    return out;
}

// The items differ in their titles alone; text and sender are shared.
inline std::vector<NewsData> sampleNews() {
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


// Wins of 25000 and losses of 49100 alternate, so both signs are seen, while logInt2 climbs from
// 25100 to 28100. Four rows stay well short of the ten that play() later uses as a full page.
inline std::vector<PlayLogData> sampleLog() {
    std::vector<PlayLogData> out;
    for (int i = 0; i < 4; ++i) {
        PlayLogData l;
        l.logText1 = "22/12 20:1" + std::to_string(i);
        l.logText2 = i % 2 ? "Sân Đình - Bàn 12" : "Nhà Tranh - Bàn 3";
        l.logInt1 = 5000;
        l.money = i % 2 ? -49100 : 25000;
        l.logInt2 = 25100 + 1000 * i;
        out.push_back(l);
    }
    return out;
}

// One short plain name and two longer accented ones, to show how the rows cope with both.
inline std::vector<CofferWinnerData> sampleCofferWins() {
    std::vector<CofferWinnerData> out;
    for (int i = 0; i < 3; ++i) {
        CofferWinnerData w;
        w.cofferName = i ? "Hùng Chắn Vương" : "player01";
        w.cofferInt2 = 10000;
        w.cofferText2 = "Ù thập thành, bạch định, chì nảy";
        w.cofferText3 = "21/12/2026 21:0" + std::to_string(i);
        w.amount = 1250000;
        out.push_back(w);
    }
    return out;
}

inline std::vector<std::vector<RankData>> sampleRanks() {
    std::vector<RankData> list;
    // Even places get "player00", "player02" and "player04", odd ones the long name. The amounts
    // fall by 1250000 a place, from 10000000 down to 3750000, so the list is already in order.
    for (int i = 0; i < 6; ++i) list.push_back(RankData{i % 2 ? "Nguyễn Văn Thành" : "player0" + std::to_string(i),
                                                        10000000.0 - 1250000.0 * i, i, i});
    // The handler takes a list of rankings; both are the same here.
    return {list, list};
}

inline TourInfo sampleTour() {
    TourInfo t;
    t.name = "Lôi Đài Chiến buổi tối";
    t.tourByte1 = 2;
    t.tourByte2 = 2;
    t.tourInt1 = 10000;
    t.tourInt2 = 500000;
    t.tourInt3 = 4;
    t.tourInt5 = 250000;
    t.tourInt8 = 3;
    const double now = static_cast<double>(std::time(nullptr));
    double* times[] = {&t.time1, &t.time2, &t.time3, &t.time4, &t.time5, &t.time6, &t.time7, &t.time8};
    // Times are counted from now, so the tournament lies ahead whenever this runs: time1 is ten
    // minutes away and time8 eighty. The array of pointers lets one loop fill eight separate
    // fields in rising order.
    for (int i = 0; i < 8; ++i) *times[i] = now + 600.0 * (i + 1);
    t.enabled = true;
    return t;
}

inline std::vector<TourAward> sampleAwards() {
    std::vector<TourAward> out;
    const char* names[] = {"Hùng Chắn Vương", "Phương Thảo 1992", "player07"};
    for (int a = 0; a < 2; ++a) {
        TourAward award;
        award.awardId = a + 1;
        award.awardTitle = a ? "Lôi Đài Chiến buổi trưa" : "Lôi Đài Chiến buổi tối";
        for (int w = 0; w < 3; ++w) {
            TourWinner winner;
            winner.winnerInt1 = w + 1;
            // The names shift by one place for the second award, so it starts with the second name
            // and ends with the first. Prizes go 50000, 40000, 30000 in both.
            winner.winnerText1 = names[(w + a) % 3];
            winner.prize = 50000.0 - 10000.0 * w;
            award.winners.push_back(winner);
        }
        out.push_back(award);
    }
    return out;
}

// shot(name, part) is called once a state is set; part is what the state shows (a popup or the
// whole screen).
inline void play(MainScene* menu, const std::function<void(const std::string&, velmora::engine::Node*)>& shot) {
    using velmora::engine::Node;
    // Finds popups for which no getter is used here, such as notices. It has to be called afresh
    // each time, as the stack changes with every popup shown or hidden; an empty stack gives null.
    auto top = [menu]() -> Node* { return menu->getPopupStack().empty() ? nullptr : menu->getPopupStack().back(); };
    Utils& u = Utils::getSingleton();
    shot("menu", menu->getRootLayer());

    menu->showPopupCharge();
    shot("topup-card", menu->getTopUpPopup());
    menu->showMenuMenhGia();
    shot("topup-card-values", menu->getValueMenu());
    // The list of values is closed before the card is submitted, so it does not show in the next
    // picture.
    menu->hideMenuMenhGia();
    menu->submitCard();
    shot("topup-card-empty-fields", top());
    // Takes away the notice only. The top-up popup beneath stays open for its other two pages.
    menu->hidePopup(top(), false);
    menu->selectChargePage(1);
    shot("topup-sms", menu->getTopUpPopup());
    menu->selectChargePage(2);
    shot("topup-store", menu->getTopUpPopup());
    menu->hidePopup(menu->getTopUpPopup(), false);

    menu->showPopupShop();
    // Has to be taken before the first answer is handed over, as the loading state ends with it.
    shot("shop-loading", menu->getShopPopup());
    menu->onShopItemsDataResponse({});
    shot("shop-empty", menu->getShopPopup());
    menu->selectShopTab(2);
    menu->onShopHistoryDataResponse({});
    shot("shop-history-empty", menu->getShopPopup());
    // The history tab was showing, so the card tab is chosen again before the items arrive.
    menu->selectShopTab(0);
    menu->onShopItemsDataResponse(sampleItems());
    shot("shop-cards", menu->getShopPopup());
    // A real tap on a row brings up the confirmation, which is why the items must already be
    // filled in.
    tap(menu->getShopPopup()->getChildByName("scrollcard")->getChildByName("item1"));
    shot("shop-confirm", top());
    menu->hidePopup(top(), false);
    // No new answer is needed: the items handed over for the card tab include the goods.
    menu->selectShopTab(1);
    shot("shop-goods", menu->getShopPopup());
    menu->selectShopTab(2);
    menu->onShopHistoryDataResponse(sampleOrders());
    shot("shop-history", menu->getShopPopup());
    menu->hidePopup(menu->getShopPopup(), false);

    menu->showPopupGiftcode();
    shot("giftcode", menu->getGiftcodePopup());
    menu->submitGiftcode();
    shot("giftcode-empty", top());
    menu->hidePopup(top(), false);
    menu->hidePopup(menu->getGiftcodePopup(), false);

    menu->showPopupMail();
    menu->onListMailDataResponse({});
    shot("mail-empty", menu->getMailPopup());
    // The second answer takes the place of the empty one while the popup stays open.
    menu->onListMailDataResponse(sampleMails());
    shot("mail", menu->getMailPopup());
    // The detail panel lies over the list.
    menu_scenes::tap(menu->getMailPopup()->getChildByName("scroll")->getChildByName("1"));
    // The mail's text comes in an answer of its own after the row is opened; the list entries do
    // not carry it.
    menu->onMailContentResponse("Chào mừng bạn đến với Chắn Velmora! Chúc bạn chơi vui và may mắn.");
    shot("mail-detail", menu->getMailPopup()->getChildByName("nodedetail"));
    menu->hidePopup(menu->getMailPopup(), false);

    menu->showPopupNews();
    menu->onNewsDataResponse(sampleNews());
    shot("news", menu->getNewsPopup());
    // Full first and empty second, the other way round from the mails, so this state also shows
    // that old rows are cleared.
    menu->onNewsDataResponse({});
    shot("news-empty", menu->getNewsPopup());
    menu->hidePopup(menu->getNewsPopup(), false);

    u.setEventList({});
    menu->showPopupEvents();
    shot("events-empty", menu->getEventsPopup());
    // The second event has no further text, so a row with a title alone is seen too. The list is
    // stored in Utils first, and the handler then gets that stored list.
    u.setEventList({{1, "Nạp thẻ tặng 50% giá trị tối nay từ 20:00 đến 23:00", "Áp dụng cho mọi nhà mạng"},
                    {1, "Lôi đài buổi tối 20:00 hằng ngày", ""}});
    menu->onListEventDataResponse(u.events);
    shot("events", menu->getEventsPopup());
    menu->hidePopup(menu->getEventsPopup(), false);

    menu->showPopupGuide();
    shot("guide", menu->getGuidePopup());
    menu->selectGuideTab(1);
    shot("guide-crests", menu->getGuidePopup());
    menu->hidePopup(menu->getGuidePopup(), false);

    menu->showPopupUserInfo(u.getUserDataMe(), true);
    shot("user-info", menu->getUserInfoPanel());
    menu->hidePopup(menu->getUserInfoPanel(), false);
    // Building and showing are separate calls here, and the building must come first because the
    // next line asks for the finished panel. The store and the display-name form are handled the
    // same way.
    menu->initPopupSettings();
    menu->showPopup(menu->getSettingsPanel(), false);
    shot("settings", menu->getSettingsPanel());
    menu->hidePopup(menu->getSettingsPanel(), false);
    menu->initPopupIAP();
    menu->showPopup(menu->getStorePanel(), false);
    shot("store", menu->getStorePanel());
    menu->hidePopup(menu->getStorePanel(), false);

    menu->showPopupHistory();
    menu->onPlayLogDataResponse({});
    shot("history-empty", menu->getHistoryPanel());
    menu->onPlayLogDataResponse(sampleLog());
    shot("history", menu->getHistoryPanel());
    // A full first page: the second may hold rows too.
    std::vector<PlayLogData> full = sampleLog();
    while (full.size() < 10) full.push_back(full[full.size() % 4]);
    // The four rows were repeated in order up to ten: at size 4 row 0 was copied, at size 9 row 1.
    menu->onPlayLogDataResponse(full);
    shot("history-full-page", menu->getHistoryPanel());
    menu->hidePopup(menu->getHistoryPanel(), false);

    menu->showPopupCoffer();
    shot("jackpot-guide", menu->getCofferPanel());
    // The winners are handed over while the guide is still showing; the tap on the tab then brings
    // them into view.
    menu->onCofferHistoryResponse(sampleCofferWins());
    velmora::engine::Node* tabs = menu->getCofferPanel()->getChildByName("nodecontent")->getChildByName("nodetabs");
    tap(tabs->getChildByTag(11));
    shot("jackpot-history", menu->getCofferPanel());
    menu->hidePopup(menu->getCofferPanel(), false);

    // Unlike the other lists, the ranking is handed over before its popup opens, so the popup has
    // its rows from the start.
    menu->onRankDataResponse(sampleRanks());
    menu->showPopupRank(0);
    shot("rank", menu->getRankPanel());
    menu->hidePopup(menu->getRankPanel(), false);

    menu->showPopupTour();
    // Taken before any tournament is known; the answer on the next line ends this state.
    shot("tour-none", menu->getTourPanel());
    menu->onTourInfoResponse(sampleTour());
    shot("tour", menu->getTourPanel());
    tap(menu->getTourPanel()->getChildByName("nodetour")->getChildByName("nodetabs")->getChildByTag(11));
    // The winners follow the change of tab, first none and then two awards, so both looks of that
    // tab are covered.
    menu->onTourWinnersResponse({});
    shot("tour-honor-empty", menu->getTourPanel());
    menu->onTourWinnersResponse(sampleAwards());
    shot("tour-honor", menu->getTourPanel());
    menu->hidePopup(menu->getTourPanel(), false);

    menu->initPopupDisplayName();
    menu->showPopup(menu->getDisplayNamePopup(), false);
    shot("display-name", menu->getDisplayNamePopup());
    menu->hidePopup(menu->getDisplayNamePopup(), false);

    // The back key asks about logging out only when no popup is open; otherwise it would act on
    // that popup. So everything above must have been hidden by now.
    menu->onKeyBack();
    shot("logout-confirm", top());
    menu->hidePopup(top(), false);
    menu->showPopupNotice(u.getStringForKey("disconnection_manual"), nullptr, false, -1);
    shot("lost-connection", top());
    // Leaves the menu without any popup, as it was at the start.
    menu->hidePopup(top(), false);
}

}  // namespace menu_scenes
