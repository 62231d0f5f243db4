#pragma once
// The base of every screen: the scaled root layer, the popup stack with its cover, the waiting
// indicator, the signal icon, the binding to the event hub while the screen shows, the
// per-frame event pump, the back and home keys and the default reactions to the link.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/AccountRecords.h"
#include "net/EconomyRecords.h"
#include "platform/engine/Button.h"
#include "platform/engine/EventListener.h"
#include "platform/engine/Label.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Sprite.h"
#include "services/UtilsTypes.h"

class CoverLayer;

class BaseScene : public velmora::engine::Scene {
public:
    using Node = velmora::engine::Node;
    using Callback = std::function<void()>;

    // Builds a screen of type T and runs its init(); null when init fails.
    template <class T>
    static T* createScene() {
        return velmora::engine::detail::createObject<T>([](T* scene) { return scene->init(); });
    }

    BaseScene();
    ~BaseScene() override;

    // ---- Lifecycle -----------------------------------------------------------------------------
    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    virtual void onInit() {}
    virtual void registerEventListenner();
    virtual void unregisterEventListenner();
    virtual void onDownloadedPlistTexture(int32_t state);
    virtual void onHttpResponse(int32_t tag, const std::string& body);
    virtual void onHttpResponseFailed(int32_t tag);
    virtual bool getIsTouch() const { return isTouch_; }
    virtual void setIsTouch(bool touch) { isTouch_ = touch; }
    virtual bool onTouchBegan(velmora::engine::Touch*, velmora::engine::Event*) { return false; }
    virtual void onTouchMoved(velmora::engine::Touch*, velmora::engine::Event*) {}
    virtual void onTouchEnded(velmora::engine::Touch*, velmora::engine::Event*) {}
    virtual void onApplicationDidEnterBackground();
    virtual void onApplicationWillEnterForeground();
    virtual void onConnected();
    virtual void onConnectionFailed();
    // True when the base handled it (a zone switch in progress).
    virtual bool onConnectionLost(const std::string& reason);
    virtual void onLoginZone();
    virtual void onLoginZoneError(int16_t code, const std::string& message);
    // True when the base handled the code; the screens show the others themselves.
    virtual bool onErrorResponse(uint8_t code, const std::string& message);
    virtual void initHeaderWithInfos() {}
    virtual void onBackScene() {}
    virtual void onChangeMoneyType(int32_t /*type*/) {}
    // True when no popup is open: the screen then does its own back action.
    virtual bool onKeyBack();
    // A pressed key before the keyboard focus hears it; true keeps it from the focus.
    virtual bool onKeyPressed(velmora::engine::KeyCode /*key*/, char /*character*/) { return false; }
    virtual void onKeyHome();
    virtual void onJoinRoom(int32_t roomId, const std::string& roomName);
    virtual void onJoinRoomError(const std::string& message);
    virtual void joinIntoTour();
    void joinIntoLobby(int32_t index);

    // Handlers of the header, ranking, jackpot, events and tournament panels.
    virtual void onPingPong(int32_t lagMs);
    virtual void onUserDataMeResponse() {}
    virtual void onRankDataResponse(const std::vector<std::vector<RankData>>& lists);
    virtual void onRankWinDataResponse(const std::vector<RankWinData>& list);
    virtual void onListEventDataResponse(const std::vector<EventData>& events);
    virtual void onPlayLogDataResponse(const std::vector<PlayLogData>& list);
    // The history rows' kept matches: "Xem lại" on those the server can replay.
    void onKeptMatchesResponse(const std::vector<KeptMatchData>& list);
    void onMatchRecordResponse(const MatchRecordReply& reply);
    // Asks the server for a kept match to watch; its answer opens the table playing it.
    void requestReplay(int64_t id);
    virtual void onCofferMoneyResponse(int32_t amount);
    virtual void onCofferHistoryResponse(const std::vector<CofferWinnerData>& list);
    virtual void onTourWinnersResponse(const std::vector<TourAward>& awards);
    virtual void onTourRoomToJoin(const std::string& roomName);
    virtual void onTourInfoResponse(const TourInfo& info);
    // The server's answer on the registration ("88"): the panel's buttons follow it.
    virtual void onRegisterTour(bool registered);

    // ---- Player information: the header's avatar and the table's seats open the same popup ----------
    void showPopupUserInfo(const UserData& user, bool allowHistory);
    void initPopupUserInfo();
    Node* getUserInfoPanel() const { return userInfoPanel_; }

    // ---- Ranking, play history, jackpot and event ticker -------------------------------------------
    // The header's rank button: opens the ranking when the lists are loaded, else asks for them.
    void openRanking();
    void initPopupRank();
    // tab 0 gold, 1 silver, 2 winners.
    void showPopupRank(int32_t tab);
    void showPopupRankWin();
    void initPopupHistory();
    void showPopupHistory();
    void initCofferView(velmora::engine::Vec2 position, int zOrder, float scale);
    void initPopupCoffer();
    void showPopupCoffer();
    void initEventView(velmora::engine::Vec2 position, velmora::engine::Size size);
    void runEventView(const std::vector<EventData>& events, float startX);

    // ---- Tournament panel and clock -------------------------------------------------------------------
    void initPopupTour();
    void showPopupTour();
    // Works on any label: the panel's "lbcountdown" or a screen's own countdown label.
    void calculateTourTimeOnLabel(velmora::engine::Label* label);
    void showTourCountDown(velmora::engine::Label* label, Callback onEnd);
    void setTourTimeState(int32_t phase);

    // The tournament panel's part in error codes 37 and 34; without a panel they do nothing.
    virtual bool hasTourPanel() const { return tourPanel_ != nullptr; }
    virtual bool isTourPanelVisible() const;
    virtual void showTourJoinButton();
    virtual void showTourRegisterButton();
    virtual void openTourPanelForRegistration();
    virtual void registerTour();
    // Where a compact confirmation (a tournament prompt during a match) stands: clear of the seats.
    virtual velmora::engine::Vec2 compactPromptPlace() const { return velmora::engine::Vec2(560, 350); }
    // Switches the header to a money type (0 "Xu", 1 "Quan").
    virtual void setHeaderMoneyType(int32_t /*type*/) {}

    // ---- Connection ---------------------------------------------------------------------------------
    void handleClientDisconnectionReason(std::string reason);
    void runConnectionKeeper();

    // ---- Waiting indicator and cover ------------------------------------------------------------------
    void showWaiting(float seconds);
    void hideWaiting();
    void showSplash();
    void hideSplash();
    void setSplashZOrder(int z);

    // ---- Popups ---------------------------------------------------------------------------------------------
    void showPopup(Node* popup, bool animated);
    void hidePopup(Node* popup, bool animated);
    void runEffectShowPopup(Node* popup);
    void runEffectHidePopup(Node* popup);
    Node* createPopup(const std::string& titleFrame, bool fileBackground, bool needsSheets);
    Node* showPopupNotice(const std::string& text, Callback callback, bool showClose, int autoCloseSeconds);
    // Hands an SMS to the host, or says there is nothing on this device to send it; true when sent.
    bool openSMS(const std::string& number, const std::string& body);
    Node* showPopupNoticeMini(const std::string& text, Callback callback, velmora::engine::Vec2 position,
                              bool showClose, int autoCloseSeconds);
    Node* showPopupConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle,
                           Callback callback);
    Node* showPopupConfirmMini(const std::string& text, const std::string& okTitle, const std::string& cancelTitle,
                               velmora::engine::Vec2 position, Callback callback);
    Node* showToast(const std::string& name, const std::string& text, velmora::engine::Vec2 position,
                    velmora::engine::Color3B textColour, velmora::engine::Color3B backgroundColour,
                    uint8_t backgroundOpacity);
    void addBtnChoosePage(float centreX, float y, Node* parent, std::function<void(int32_t)> onPage);
    // The selector's answer for its current page: numbers stay only up to the pages that may hold
    // rows (a page of fewer than pageSize rows is the last).
    static void showPagesUpTo(Node* parent, std::size_t rows, std::size_t pageSize);
    // Every number again, as before the first answer (a new list behind the same selector).
    static void resetPages(Node* parent);
    static void cropLabel(velmora::engine::Label* label, float maxWidth, bool addDots);
    // Shrinks a one-line label to fit maxWidth, down to minScale of its size; only beyond that is
    // it cut (with dots).
    static void fitLabel(velmora::engine::Label* label, float maxWidth, float minScale = 0.7f);
    // A list that came back empty says so: the parent's "lbempty" line at `at`, shown only while
    // `empty`.
    static void showEmptyNotice(Node* parent, bool empty, const std::string& text, velmora::engine::Vec2 at);
    // Every button goes through here: the callback on a completed touch, the click sound on touch.
    static void addTouchEventListener(velmora::engine::Widget* button, Callback callback, bool flag = false);

    // ---- Helpers ----------------------------------------------------------------------------------------------
    static void delayFunction(Node* node, float seconds, Callback callback);
    void autoScaleNode(Node* node) const;
    // (horizontal, vertical) scale that looks like a uniform s under the root layer.
    velmora::engine::Vec2 getScaleSmoothly(float s) const;
    void setDisplayName(const std::string& text);

    // ---- State the screens and tests read ---------------------------------------------------------------------
    velmora::engine::Layer* getRootLayer() const { return rootLayer_; }
    CoverLayer* getCoverLayer() const { return coverLayer_; }
    Node* getWaitingNode() const { return waitingNode_; }
    velmora::engine::Sprite* getSignalIcon() const { return signalIcon_; }
    const std::string& getSignalFrameName() const { return signalFrame_; }
    velmora::engine::Label* getPingLabel() const { return pingLabel_; }
    const std::vector<Node*>& getPopupStack() const { return popups_; }
    bool isWaitingShown() const { return waitingShown_; }
    bool isSheetsReady() const { return sheetsReady_; }
    bool isReconnecting() const { return reconnecting_; }
    bool isGiveUp() const { return giveUp_; }
    bool isSilentDisconnect() const { return silentDisconnect_; }
    bool isTourJoin() const { return tourJoin_; }
    bool isLobbySwitch() const { return lobbySwitch_; }
    int32_t getTargetZoneIndex() const { return targetZoneIndex_; }
    int32_t getPingCounter() const { return pingCounter_; }
    double getGoldAtEntry() const { return goldAtEntry_; }
    float getXFactor() const { return xFactor_; }
    Node* getRankPanel() const { return rankPanel_; }
    Node* getHistoryPanel() const { return historyPanel_; }
    Node* getCofferPanel() const { return cofferPanel_; }
    velmora::engine::Button* getCofferButton() const { return cofferButton_; }
    Node* getEventView() const { return eventView_; }
    Node* getTourPanel() const { return tourPanel_; }
    double getTourCountdown() const { return tourCountdown_; }
    const std::string& getNextTourRoom() const { return nextTourRoom_; }
    const std::string& getNextTourRoomBase() const { return nextTourRoomBase_; }
    const std::vector<std::vector<RankData>>& getRankLists() const { return rankLists_; }
    const std::vector<RankWinData>& getRankWinList() const { return rankWinList_; }
    float getYFactor() const { return yFactor_; }
    SceneTag getSceneTag() const { return static_cast<SceneTag>(getTag()); }

    static constexpr int kPopupZ = 500;
    // Tags of the content-server texts on the scene's HTTP listener.
    static constexpr int32_t kHttpCofferGuide = 2;
    static constexpr int32_t kHttpTourGuide = 7;
    // The tournament clock's actions on its label.
    static constexpr int kTourClockActionTag = 3;
    static constexpr velmora::engine::Color3B kPageColour{100, 100, 100};
    static constexpr velmora::engine::Color3B kPageSelectedColour{220, 220, 220};

protected:
    void setLobbySwitch(bool on) { lobbySwitch_ = on; }
    void setTargetZoneIndex(int32_t index) { targetZoneIndex_ = index; }
    void setSilentDisconnect(bool on) { silentDisconnect_ = on; }
    void setGiveUp(bool on) { giveUp_ = on; }
    void setReconnecting(bool on) { reconnecting_ = on; }
    void setTourJoin(bool on) { tourJoin_ = on; }
    void attemptReconnect();
    bool retryReconnect();
    // Starts the reconnection to the current zone (waiting indicator, pump reset, connect); a
    // failed attempt is tried again, more slowly, until kReconnectWindowSeconds have passed.
    void startReconnect();
    // True once, after the zone login that ended a reconnection, until the screen takes it.
    bool takeBackAfterLostLink();

    // Long enough for a game server to restart.
    static constexpr double kReconnectWindowSeconds = 60;

    velmora::engine::Layer* rootLayer_ = nullptr;
    CoverLayer* coverLayer_ = nullptr;
    Node* waitingNode_ = nullptr;
    velmora::engine::Sprite* spinner_ = nullptr;
    velmora::engine::Sprite* signalIcon_ = nullptr;
    velmora::engine::Label* pingLabel_ = nullptr;
    Node* connectionKeeper_ = nullptr;
    std::vector<Node*> popups_;
    std::vector<Node*> nodes_;
    std::string previousZoneName_;

    Node* userInfoPanel_ = nullptr;
    Node* rankPanel_ = nullptr;
    Node* historyPanel_ = nullptr;
    std::vector<KeptMatchData> keptMatches_;
    bool replayAsked_ = false;
    Node* cofferPanel_ = nullptr;
    velmora::engine::Button* cofferButton_ = nullptr;
    Node* eventView_ = nullptr;
    Node* tourPanel_ = nullptr;
    std::vector<std::vector<RankData>> rankLists_;
    std::vector<RankWinData> rankWinList_;
    double tourCountdown_ = -1;
    std::string nextTourRoomBase_;
    std::string nextTourRoom_;
    float eventRowWidth_ = 0;
    bool tourGuideRequested_ = false;
    bool tourRegisterAsked_ = false;  // the waiting indicator stands for the registration's answer

private:
    void buildFrame();
    // Scales the screen to the window; again whenever the window changes.
    void fitToWindow();
    void setSignalFrame(const std::string& frame);
    void waitingTimedOut();
    void showConnectionFailedNotice();
    Node* buildNotice(const std::string& text, bool mini);
    Node* buildConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle,
                       bool mini);
    void showRankRows(int32_t tab);
    void selectHistoryTab(int32_t index);
    void showHistoryDetail(Node* row);
    void setCofferGuide(const std::string& text);
    void eventStep();
    void selectTourTab(int32_t tag);
    void setTourRules(const std::string& text);
    void fillTourInfo(const TourInfo& info);
    void layoutTourInfo();

    velmora::engine::RefPtr<velmora::engine::EventListenerTouchOneByOne> touchListener_;
    velmora::engine::RefPtr<velmora::engine::EventListenerKeyboard> keyListener_;
    std::string signalFrame_;
    float xFactor_ = 1;
    float yFactor_ = 1;
    velmora::engine::Size windowSize_;
    velmora::engine::Size fittedTo_;
    double goldAtEntry_ = 0;
    int32_t pingCounter_ = 0;
    int32_t targetZoneIndex_ = -1;
    bool isTouch_ = false;
    bool sheetsReady_ = false;
    bool reconnecting_ = false;
    bool backAfterLostLink_ = false;
    double reconnectUntil_ = 0;
    int reconnectAttempts_ = 0;
    bool overlapLogin_ = false;
    bool waitingShown_ = false;
    bool giveUp_ = false;
    bool silentDisconnect_ = false;
    bool lobbySwitch_ = false;
    bool tourJoin_ = false;
    bool disconnectionNotice_ = false;
    bool frameBuilt_ = false;
};
