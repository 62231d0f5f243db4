#pragma once

#include <vector>
// The header bar of the main menu and the lobby: back, the two balances with the money-type
// switch, rank, settings and avatar, the player's name, ID and level, the activation dot; and
// the panels it opens (player information, settings, store).

#include <cstdint>
#include <string>

#include "frame/BaseScene.h"
#include "net/AccountRecords.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/ScrollView.h"

class HeaderScene : public BaseScene {
public:
    void initHeaderWithInfos() override;
    // Moves the header to type (0 "Xu", 1 "Quan") and tells the screen, when it changes.
    void switchMoneyType(int32_t type);
    // Moves the header without telling the screen.
    void setMoneyType(int32_t type);
    void setHeaderMoneyType(int32_t type) override { setMoneyType(type); }
    void onUserDataMeResponse() override;

    void showOwnPortrait(int32_t userId);
    void initPopupSettings();
    void initPopupIAP();
    // One card per store product in the list, replacing what it held; cards are `step` apart.
    void fillStoreCards(velmora::engine::ScrollView* list, float step);
    // Whether a store purchase made now is credited in Quan (else in Xu), as the cards read.
    virtual bool storeCreditsGold() const;
    // Products that arrive after a store list was built are added to it.
    virtual void onProductsChanged();
    void registerEventListenner() override;
    void unregisterEventListenner() override;

    // The header's money type, or -1 before the header exists.
    int32_t getMoneyType() const;
    bool hasHeader() const { return silverButton_ != nullptr; }
    velmora::engine::Button* getSilverButton() const { return silverButton_; }
    velmora::engine::Button* getGoldButton() const { return goldButton_; }
    velmora::engine::Sprite* getMoneyHighlight() const { return highlight_; }
    velmora::engine::Label* getGoldLabel() const { return goldLabel_; }
    velmora::engine::Label* getSilverLabel() const { return silverLabel_; }
    velmora::engine::Label* getIdLabel() const { return idLabel_; }
    velmora::engine::Label* getLevelLabel() const { return levelLabel_; }
    velmora::engine::Sprite* getActivationDot() const { return activationDot_; }
    Node* getSettingsPanel() const { return settingsPanel_; }
    Node* getStorePanel() const { return storePanel_; }

    // Set by the top-up panel when a scratch card is submitted; read by purchase tracking.
    std::string scratchCardProvider;

protected:
    velmora::engine::Button* backButton_ = nullptr;
    velmora::engine::Button* silverButton_ = nullptr;
    velmora::engine::Button* goldButton_ = nullptr;
    velmora::engine::Sprite* highlight_ = nullptr;
    velmora::engine::Sprite* goldIcon_ = nullptr;
    velmora::engine::Label* goldLabel_ = nullptr;
    velmora::engine::Label* silverLabel_ = nullptr;
    velmora::engine::Label* nameLabel_ = nullptr;
    velmora::engine::Label* idLabel_ = nullptr;
    velmora::engine::Label* levelLabel_ = nullptr;
    velmora::engine::Sprite* activationDot_ = nullptr;
    Node* moneyGroup_ = nullptr;
    Node* settingsPanel_ = nullptr;
    Node* storePanel_ = nullptr;
    velmora::engine::CheckBox* soundBox_ = nullptr;
    velmora::engine::CheckBox* inviteBox_ = nullptr;
    velmora::engine::CheckBox* cardNamesBox_ = nullptr;
    // The window's size, 100, 125 or 150 %, as chosen in the settings before OK.
    int interfaceScaleChoice_ = 100;
    std::vector<velmora::engine::Button*> scaleButtons_;
    int textSizeChoice_ = 100;
    std::vector<velmora::engine::Button*> textSizeButtons_;

private:
    void trackScratchCardPurchase();
};
