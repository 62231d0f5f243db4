#pragma once
// The first screen: fetches the remote configuration, connects, logs into the login zone as a
// guest, then logs the player in (name and password, or a social token) or registers an account,
// and opens the main menu, or the lobby of a match left less than 300 s ago.

#include <cstdint>
#include <string>

#include "frame/BaseScene.h"
#include "net/AccountRecords.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/EditBox.h"

namespace velmora::host {
class LocalServer;
}

class LoginScene : public BaseScene, public velmora::engine::EditBoxDelegate {
public:
    // Where the configuration document lives; the content server of the build by default.
    static std::string& configUrl();
    // The login zone's guest password (a build setting; the server's default).
    static std::string& guestPassword();
    // The bundled server for play against the computer; none hides the button. With no
    // configuration address the screen starts it at once.
    static velmora::host::LocalServer*& offlineServer();

    void onInit() override;
    void registerEventListenner() override;
    void unregisterEventListenner() override;
    void editBoxReturn(velmora::engine::EditBox*) override {}

    void initRegisterNode();
    void requestGameConfig(bool = false);
    void onHttpResponse(int32_t tag, const std::string& body) override;
    void onHttpResponseFailed(int32_t tag) override;
    void loadTextureCache();
    void loginNormal();
    void loginFacebook();

    void onConnected() override;
    void onConnectionFailed() override;
    bool onConnectionLost(const std::string& reason) override;
    void onConnectionException();
    void onLoginZone() override;
    bool onErrorResponse(uint8_t code, const std::string& message) override;
    void onUserDataMeResponse() override;
    void onConfigZoneReceived();
    void updateStateToGoToMain(int32_t bit);
    void onDownloadedPlistTexture(int32_t count) override;
    void onTableDataResponse(const LobbyListTable& tables);
    void onLoginFacebook(const std::string& token);
    bool onKeyBack() override;

    // What the buttons do.
    void onLoginButton();
    void onFacebookButton();
    void onRegisterSubmit();
    void onForgotPassword();
    void onHotline();
    void showRegisterPanel(bool show);
    void playOffline();

    // The game configuration's tag on the screen's HTTP listener.
    static constexpr int32_t kConfigTag = 1;

    // Read by tests and the autoplay's log.
    int32_t getPendingAction() const { return pendingAction_; }
    int32_t getMainGate() const { return mainGate_; }
    bool isZoneLoggedIn() const { return zoneLoggedIn_; }
    bool isResuming() const { return resuming_; }
    bool isOffline() const { return offline_; }
    Node* getLoginNode() const { return loginNode_; }
    Node* getRegisterNode() const { return registerNode_; }

private:
    enum class ConfigFailure { Unreachable, NotFound, NotConfig };
    // One retry at once, then the cause on screen and on stderr.
    void configFetchFailed(ConfigFailure cause, const std::string& detail);
    void connect();
    void sendPlayerRequest();
    void saveCredentials(const std::string& name, const std::string& password);
    void pollOfflineServer();
    void sendOfflineRequest();
    void offlineFailed(const std::string& why);

    Node* loginNode_ = nullptr;
    Node* registerNode_ = nullptr;
    velmora::engine::EditBox* userBox_ = nullptr;
    velmora::engine::EditBox* passwordBox_ = nullptr;
    velmora::engine::CheckBox* rememberBox_ = nullptr;
    velmora::engine::Label* forgotLabel_ = nullptr;
    Node* forgotArea_ = nullptr;
    velmora::engine::EditBox* regUserBox_ = nullptr;
    velmora::engine::EditBox* regPasswordBox_ = nullptr;
    velmora::engine::EditBox* regRetypeBox_ = nullptr;
    velmora::engine::Button* hotline_ = nullptr;

    int32_t pendingAction_ = 0;  // 0 none, 1 name and password, 2 social login
    int32_t reconnectZoneCode_ = 0;
    int32_t mainGate_ = 0;       // 1 logged in without a resumption, 2 first menu sheet present
    std::string facebookToken_;
    bool configRetried_ = false;
    bool resuming_ = false;
    bool zoneLoggedIn_ = false;
    bool userActionPending_ = false;
    bool facebookInProgress_ = false;
    bool exceptionRetried_ = false;
    // Play against the computer: the local server is starting or in use, the link to a
    // previous server is being dropped, the local account is being made.
    bool offline_ = false;
    bool offlineSwitching_ = false;
    bool offlineRegistering_ = false;
    bool offlineRetried_ = false;
    double offlineWaited_ = 0;
    std::string offlineName_;
    std::string offlinePassword_;
};
