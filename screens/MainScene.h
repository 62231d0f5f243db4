#pragma once
// The main menu: the header, the room-group entries that lead into the game zones, the bottom
// bar of features, the display-name form for a new player, the web-page popup and the rotating
// advertisement; forwards the host's results to the server. Its popups (top-up, shop, gift
// code, mail, news, guide) live in MainScenePayment.cpp and MainSceneMail.cpp.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/HeaderScene.h"
#include "net/AccountRecords.h"
#include "net/EconomyRecords.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/ScrollView.h"

class MainScene : public HeaderScene, public velmora::engine::EditBoxDelegate {
public:
    // The web page may open by itself (the player's "do not show again" box); for the run.
    static bool& webPageAllowed();

    void onInit() override;
    void registerEventListenner() override;
    void unregisterEventListenner() override;
    void editBoxReturn(velmora::engine::EditBox*) override {}

    void onConfigZoneReceived();
    void onDynamicConfigReceived();
    void onTableDataResponse(const LobbyListTable& tables);
    bool isTourCanRegOrJoin() const;
    // The countdown on the arena entry, while the tournament's registration is open.
    void showArenaCountdown();
    void onTourInfoResponse(const TourInfo& info) override;
    void initPopupDisplayName();
    void submitDisplayName();
    void initWebView();
    void showWebView(const std::string& url);
    void hideWebView();
    void initAdsense();
    void onFacebookInvite(const std::string& result);
    void onActiveAccountKit(const std::string& token);
    void onPurchaseSuccess(const std::string& receipt);

    void onConnected() override;
    bool onConnectionLost(const std::string& reason) override;
    void onLoginZoneError(int16_t code, const std::string& message) override;
    bool onErrorResponse(uint8_t code, const std::string& message) override;
    bool onKeyBack() override;
    void onBackScene() override;
    void onChangeMoneyType(int32_t type) override;
    void onDownloadedPlistTexture(int32_t count) override;
    void onProductsChanged() override;
    // Store purchases here are credited as the top-up popup's money choice says.
    bool storeCreditsGold() const override { return topUpToGold_; }

    // ---- Top-up, shop and gift code ----------------------------------------------------------
    // Card and SMS amounts in thousands of dong, and the silver credited for each.
    static constexpr std::array<int32_t, 6> kCardValues{10, 20, 50, 100, 200, 500};
    static constexpr std::array<int32_t, 6> kSilverAmounts{50, 100, 250, 500, 1000, 2500};

    void initPopupCharge();
    void showPopupCharge();
    void selectChargePage(int32_t page);
    void selectProvider(int32_t index);  // 0-based
    void setTopUpToGold(bool gold);
    void checkProviderToCharge();
    void updateChargeRateCard(bool gold);
    void updateSmsInfo(bool gold);
    void showMenuMenhGia();
    void hideMenuMenhGia();
    void submitCard();
    void initPopupShop();
    void showPopupShop();
    void selectShopTab(int32_t tab);
    void onShopItemsDataResponse(const std::vector<ShopItemData>& items);
    void onShopHistoryDataResponse(const std::vector<ShopHistoryData>& orders);
    void onExchangeItemResponse(const std::string& message);
    void initPopupGiftcode();
    void showPopupGiftcode();
    void submitGiftcode();

    // ---- Mail, news and guide -------------------------------------------------------------------
    void initPopupMail();
    void showPopupMail();
    void onListMailDataResponse(const std::vector<MailData>& mails);
    void onMailContentResponse(const std::string& text);
    void onNewMailResponse(int32_t count);
    void initPopupNews();
    void showPopupNews();
    void onNewsDataResponse(const std::vector<NewsData>& news);
    void selectNews(int32_t index);
    // The server's events, or a line that there are none (the event page where pages can show).
    void initPopupEvents();
    void showPopupEvents();
    void onListEventDataResponse(const std::vector<EventData>& events) override;
    void initPopupGuide();
    void showPopupGuide();
    void selectGuideTab(int32_t tab);
    // A news title as the list shows it: at most 16 bytes, cut back to a word when it can be.
    static std::string shortNewsTitle(const std::string& title);
    // The value of a card-value title: " 10.000 VND" gives 10000, the placeholder 0.
    static int32_t cardValueOfTitle(const std::string& title);

    bool isTopUpToGold() const { return topUpToGold_; }
    Node* getTopUpPopup() const { return topUpPopup_; }
    Node* getValueMenu() const { return valueMenu_; }
    const std::vector<std::string>& getProviders() const { return providers_; }
    Node* getShopPopup() const { return shopPopup_; }
    const std::vector<ShopItemData>& getShopItems() const { return shopItems_; }
    Node* getGiftcodePopup() const { return giftcodePopup_; }
    Node* getMailPopup() const { return mailPopup_; }
    bool isMailLoading() const { return mailLoading_; }
    Node* getNewsPopup() const { return newsPopup_; }
    bool isNewsLoading() const { return newsLoading_; }
    Node* getGuidePopup() const { return guidePopup_; }
    Node* getEventsPopup() const { return eventsPopup_; }
    velmora::engine::Label* getMailBadge() const { return mailBadge_; }

    int32_t getMoneyTypeAtEntry() const { return moneyTypeAtEntry_; }
    bool isLoggingOut() const { return loggingOut_; }
    Node* getDisplayNamePopup() const { return displayNamePopup_; }
    Node* getWebViewPopup() const { return webViewPopup_; }
    Node* getAdsNode() const { return adsNode_; }
    int32_t getAdsIndex() const { return adsIndex_; }
    const std::string& getPendingDisplayName() const { return pendingDisplayName_; }

private:
    velmora::engine::Button* addBarEntry(const std::string& picture, const std::string& name, bool shown,
                                         float x, Callback touch);
    void comingSoon();
    void showNextAdvertisement();
    // A left-hand page button of the top-up and shop popups; the first starts selected.
    velmora::engine::Button* addPageButton(Node* parent, const std::string& key, float y, bool selected);
    static void unselectPageButton(velmora::engine::Button* button);
    velmora::engine::Button* addShopItem(velmora::engine::ScrollView* list, const ShopItemData& item,
                                         velmora::engine::Vec2 position);
    void touchShopItem(const ShopItemData& item);
    int32_t selectedProviderIndex() const;  // 0-based, -1 when none
    void showChargePage(int32_t page);
    void buildCardPage(Node* page);
    void buildSmsPage(Node* page);
    void buildStorePage(Node* page);
    void showMailRow(int32_t row);
    void fillPopupEvents();

    bool topUpToGold_ = true;
    bool paymentsAtEntry_ = false;
    int32_t moneyTypeAtEntry_ = 0;
    bool loggingOut_ = false;
    std::string pendingDisplayName_;
    velmora::engine::Button* eventButton_ = nullptr;
    velmora::engine::Label* mailBadge_ = nullptr;
    velmora::engine::Label* tourTimeLabel_ = nullptr;
    Node* displayNamePopup_ = nullptr;
    velmora::engine::EditBox* displayNameBox_ = nullptr;
    Node* webViewPopup_ = nullptr;
    Node* adsNode_ = nullptr;
    int32_t adsIndex_ = -1;

    Node* topUpPopup_ = nullptr;
    std::vector<std::string> providers_;
    Node* valueMenu_ = nullptr;
    velmora::engine::Button* valueButton_ = nullptr;
    velmora::engine::EditBox* serialBox_ = nullptr;
    velmora::engine::EditBox* codeBox_ = nullptr;
    velmora::engine::Node* moneyChoice_ = nullptr;
    Node* shopPopup_ = nullptr;
    std::vector<ShopItemData> shopItems_;
    std::vector<ShopHistoryData> shopOrders_;
    Node* giftcodePopup_ = nullptr;
    velmora::engine::EditBox* giftcodeBox_ = nullptr;

    Node* mailPopup_ = nullptr;
    bool mailLoading_ = false;
    std::vector<MailData> mails_;
    Node* newsPopup_ = nullptr;
    bool newsLoading_ = false;
    std::vector<NewsData> news_;
    Node* guidePopup_ = nullptr;
    Node* eventsPopup_ = nullptr;
};
