#pragma once
// The main menu: the header, the room-group entries that lead into the game zones, the bottom
// bar of features, the display-name form for a new player, the web-page popup and the rotating
// advertisement; forwards the host's results to the server.

#include <cstdint>
#include <string>

#include "frame/HeaderScene.h"
#include "net/AccountRecords.h"
#include "platform/engine/EditBox.h"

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
    void initPopupDisplayName();
    void submitDisplayName();
    void initWebView();
    void showWebView(const std::string& url);
    void initAdsense();
    void onFacebookInvite(const std::string& result);
    void onActiveAccountKit(const std::string& token);
    void onPurchaseSuccess(const std::string& receipt);
    void onRegisterTour(bool registered);

    void onConnected() override;
    bool onConnectionLost(const std::string& reason) override;
    void onLoginZoneError(int16_t code, const std::string& message) override;
    bool onErrorResponse(uint8_t code, const std::string& message) override;
    bool onKeyBack() override;
    void onBackScene() override;
    void onChangeMoneyType(int32_t type) override;
    void onDownloadedPlistTexture(int32_t count) override;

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

    bool topUpToGold_ = true;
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
};
