/*
 * Builds the login and registration forms and carries the player from the configuration fetch to
 * the main menu or a lobby through a chain of callbacks. The usual path is requestGameConfig,
 * onHttpResponse, connect, onConnected, onLoginZone and sendPlayerRequest, with the server's
 * replies then opening the next screen. As each step ends before its answer arrives, member flags
 * carry the intent across: pendingAction_ over the configuration fetch, userActionPending_ and
 * facebookToken_ over the connection, resuming_ and offlineSwitching_ over a deliberate
 * disconnect. A flag therefore has to be set before the request whose callback reads it. Play
 * against the computer joins the same path once the configuration address points at the local
 * server.
 */
#include "screens/LoginScene.h"

#include "net/Constants.h"
#include "platform/host/Activity.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/Application.h"
#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/TextureCache.h"
#include "platform/engine/UserDefault.h"
#include "platform/host/LocalServer.h"
#include "screens/ScreenWidgets.h"
#include "services/PasswordVault.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

// Tag under which onHttpResponse passes the text of a local file back to itself, so that it takes
// the language branch and not the configuration one.
constexpr int32_t kExtraTextsTag = 4;
// A further value of pendingAction_, next to 1 for name and password and 2 for the social login.
// It must stay distinct from both.
constexpr int32_t kPendingOffline = 3;
constexpr const char* kOfflinePoll = "offlineserver";
// Seconds, compared with the frame time that playOffline adds up in offlineWaited_.
constexpr double kOfflineStartLimit = 30;

constexpr int kAccountTextMax = 16;

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
UserDefault* store() { return UserDefault::getInstance(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// The parent holds the finished box as its child and the caller keeps a plain pointer to it. The
// position is relative to the parent, so hiding the login or register node hides its fields too.
// The delegate is left for the caller to set.
EditBox* makeField(Node* parent, float y, const std::string& placeholderKey, int maxLength, bool masked,
                   const std::string& name) {
    EditBox* box = screens::editBox(440, 55, "box0.png");
    box->setName(name);
    box->setPosition(Vec2(0, y));
    box->setFont("Arial", 25);
    box->setFontColor(Color3B::BLACK);
    box->setPlaceHolder(text(placeholderKey));
    box->setPlaceholderFontColor(Color3B::GRAY);
    box->setMaxLength(maxLength);
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->setInputFlag(masked ? EditBox::InputFlag::PASSWORD : EditBox::InputFlag::SENSITIVE);
    box->setReturnType(EditBox::KeyboardReturnType::DONE);
    parent->addChild(box, 1);
    return box;
}

// Gives an account only when both values are stored and the vault can open the sealed password to
// a non-empty text. Every other outcome is nullopt, which sendOfflineRequest takes as the order to
// register a new account, so a lost key file leads to a fresh account and not to an error.
std::optional<std::pair<std::string, std::string>> savedOfflineAccount() {
    const std::string name = store()->getStringForKey(constants::kKeyOfflineUsername);
    const std::string sealed = store()->getStringForKey(constants::kKeyOfflinePassword);
    if (name.empty() || sealed.empty()) return std::nullopt;
    auto password = PasswordVault(utils().passwordKeyFile()).open(sealed);
    if (!password || password->empty()) return std::nullopt;
    return std::make_pair(name, *password);
}

// The alphabet must not be empty: the distribution includes its upper bound, hence size() - 1, and
// a size of zero would wrap round to a huge index. Each letter is drawn directly from the random
// device, without a seeded generator in between.
std::string randomText(std::size_t length, const char* alphabet) {
    std::random_device device;
    const std::string letters = alphabet;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string out;
    while (out.size() < length) out += letters[pick(device)];
    return out;
}

}  // namespace

// Returns a reference to a single shared string so that it can be assigned. pollOfflineServer does
// so to move the game to the local server, and the new address outlives this scene object.
std::string& LoginScene::configUrl() {
    static std::string url = "http://127.0.0.1:8899/qmv.txt";
    return url;
}

std::string& LoginScene::guestPassword() {
    static std::string password = "g";
    return password;
}

// A reference to the pointer itself, so that start-up code can install a server. This class
// starts, polls and stops the server but does not delete it. The pointer has to be set before
// onInit for the offline button to be built.
velmora::host::LocalServer*& LoginScene::offlineServer() {
    static velmora::host::LocalServer* server = nullptr;
    return server;
}

// ---- Building ------------------------------------------------------------------------------------

void LoginScene::onInit() {
    setTag(static_cast<int>(SceneTag::Login));
    Utils& u = utils();
    // A negative kind means that no player is logged in yet. onErrorResponse relies on this to
    // tell a failed offline login from later messages, and onUserDataMeResponse ends that state by
    // setting 0 or 1.
    u.loginKind = -1;

    u.soundOn = store()->getBoolForKey(constants::kKeySound, true);
    u.rejectInvitations = store()->getBoolForKey(constants::kKeyInvitation, false);
    // Writing the values straight back stores the defaults on a first run, so later readers find
    // both keys present whatever default they would pass.
    store()->setBoolForKey(constants::kKeySound, u.soundOn);
    store()->setBoolForKey(constants::kKeyInvitation, u.rejectInvitations);

    // Bit 2 stands for the menu's sheet being present. If it is set here, the login's bit 1
    // completes the gate: 2 | 1 = 3, the value updateStateToGoToMain waits for.
    mainGate_ = u.getPlistState() >= 1 ? 2 : 0;
    const bool pme = u.ispmE();

    // The default format applies to textures created after the call. The background is loaded in a
    // 16-bit format without alpha, and the default must then change to RGBA4444 before the next
    // image is created, or sprites with transparent edges would lose them.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    Sprite* background = Sprite::create("imgs/login_bg.jpg");
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    if (background) {
        background->setPosition(560, 350);
        rootLayer_->addChild(background, -1);
    }

    Sprite* tab = screens::sprite("tab.png");
    tab->setName("sptab");
    tab->setPosition(560, 330);
    rootLayer_->addChild(tab, 0);

    loginNode_ = Node::create();
    loginNode_->setName("loginnode");
    loginNode_->setPosition(560, 330);
    rootLayer_->addChild(loginNode_, 1);

    userBox_ = makeField(loginNode_, 120, "login_name", 21, false, "tfusername");
    userBox_->setDelegate(this);
    passwordBox_ = makeField(loginNode_, 45, "password", 16, true, "tfpassword");
    passwordBox_->setDelegate(this);

    rememberBox_ = screens::checkBox("box.png", "check.png");
    rememberBox_->setName("cbremember");
    rememberBox_->setScale(0.6f);
    rememberBox_->setPosition(Vec2(-215, -25));
    rememberBox_->setSelected(true);
    loginNode_->addChild(rememberBox_, 1);
    Label* remember = Label::createWithTTF(text("remember_password"), "fonts/arialbd.ttf", 20);
    remember->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    remember->setPosition(-190, -25);
    loginNode_->addChild(remember, 1);

    forgotLabel_ = Label::createWithTTF(text("forgot_password"), "fonts/arialbd.ttf", 20);
    forgotLabel_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
    forgotLabel_->setPosition(250, -25);
    forgotLabel_->setTextColor(Color4B(255, 220, 120, 255));
    forgotLabel_->setVisible(pme);
    loginNode_->addChild(forgotLabel_, 1);
    // The label is small; a wider invisible area takes the touch.
    auto* area = Button::create("white.png", "", "", screens::resType("white.png"));
    area->setScale9Enabled(true);
    const Size label = forgotLabel_->getContentSize();
    area->setContentSize(Size(label.width + 40, label.height + 20));
    area->setOpacity(0);
    area->setName("btnforgot");
    // The label is anchored at its right end, x = 250, while the area is placed by its centre. For
    // a label 100 wide the centre is 250 - 50 = 200 and the area, 140 wide, runs from 130 to 270,
    // which is 20 beyond the text at both ends.
    area->setPosition(Vec2(250 - label.width / 2, -25));
    area->setVisible(pme);
    loginNode_->addChild(area, 2);
    addTouchEventListener(area, [this] { onForgotPassword(); });
    forgotArea_ = area;

    Button* login = screens::button("btn_login.png", "btn_login_clicked.png");
    login->setName("btnlogin");
    // Three buttons in a row inside the form's 620-wide panel.
    login->setPosition(Vec2(-200, -110));
    login->setScale(0.92f);
    loginNode_->addChild(login, 1);
    addTouchEventListener(login, [this] { onLoginButton(); });

    Button* reg = screens::button("btn_register.png", "btn_register_clicked.png");
    reg->setName("btnregister");
    reg->setPosition(Vec2(0, -110));
    reg->setScale(0.92f);
    loginNode_->addChild(reg, 1);
    addTouchEventListener(reg, [this] { showRegisterPanel(true); });

    Button* fb = screens::button("btn_fb.png", "btn_fb_clicked.png");
    fb->setName("btnfacebook");
    fb->setPosition(Vec2(200, -110));
    fb->setScale(0.92f);
    loginNode_->addChild(fb, 1);
    addTouchEventListener(fb, [this] { onFacebookButton(); });

    if (offlineServer()) {
        Button* offline = screens::button("btn_offline.png", "btn_offline_clicked.png");
        offline->setName("btnoffline");
        offline->setPosition(Vec2(0, -176));
        loginNode_->addChild(offline, 1);
        addTouchEventListener(offline, [this] { playOffline(); });
    }

    // The register node has to exist before the start-up choice at the end of this method, since
    // showRegisterPanel and sendPlayerRequest use it without a null check.
    initRegisterNode();

    for (float y : {680.f, 20.f}) {
        Sprite* strip = screens::sprite("footer.png");
        strip->setPosition(560, y);
        // Stretches the strip over the design width: an image half as wide gets a scale of 2. The
        // floor of 1 prevents a division by zero when the image has no width.
        strip->setScaleX(constants::kDesignWidth / std::max(1.f, strip->getContentSize().width));
        rootLayer_->addChild(strip, 0);
    }
    const bool sheet = SpriteFrameCache::getInstance()->getSpriteFrameByName("btn_phone.png") != nullptr;
    // The phone frames may not be loaded yet, so the button starts from a blank image.
    // onDownloadedPlistTexture puts the real frames on it later.
    hotline_ = sheet ? screens::button("btn_phone.png", "btn_phone_clicked.png") : screens::button("empty.png");
    hotline_->setName("btnhotline");
    hotline_->setPosition(Vec2(130, 24));
    hotline_->setScale(0.7f);
    hotline_->setVisible(pme);
    rootLayer_->addChild(hotline_, 2);
    addTouchEventListener(hotline_, [this] { onHotline(); });

    Label* version = Label::createWithTTF("ver " + u.getVersionName(), "fonts/arial.ttf", 18);
    version->setName("lbversion");
    version->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
    version->setPosition(1110, 5);
    rootLayer_->addChild(version, 2);

    const std::string savedName = u.getSavedUsername();
    const std::string savedPassword = u.getSavedPassword();
    userBox_->setText(savedName);
    passwordBox_->setText(savedPassword);
    // A name kept without its password means the player cleared the box last time.
    if (!savedName.empty() && savedPassword.empty()) rememberBox_->setSelected(false);

    // The widgets and saved texts must be in place by now, because each of the three ways to start
    // can lead to callbacks that read them. An already loaded configuration skips the fetch and
    // connects at once. Unless the player acts, the connection stops after the guest login to the
    // zone.
    requests().ForceIPv6(false);
    if (configUrl().empty() && offlineServer()) {
        // No server address configured: the game plays against the computer.
        playOffline();
    } else if (u.gameConfig.isLoaded()) {
        showWaiting(60);
        connect();
    } else {
        requestGameConfig();
    }
    loadTextureCache();
    if (isSheetsReady()) mainGate_ = 2;
}

void LoginScene::initRegisterNode() {
    registerNode_ = Node::create();
    registerNode_->setName("registernode");
    registerNode_->setPosition(560, 330);
    registerNode_->setVisible(false);
    rootLayer_->addChild(registerNode_, 1);

    // The server takes 6 to 16 letters or digits: the fields hold no more, and the rule shows
    // before anything is typed.
    regUserBox_ = makeField(registerNode_, 130, "login_name", kAccountTextMax, false, "tfregusername");
    regPasswordBox_ = makeField(registerNode_, 60, "password", kAccountTextMax, true, "tfregpassword");
    regRetypeBox_ = makeField(registerNode_, -10, "retype_password", kAccountTextMax, true, "tfregretype");
    for (EditBox* box : {regUserBox_, regPasswordBox_, regRetypeBox_}) box->setDelegate(this);
    Label* rule = Label::createWithTTF(text("quy_tac_tai_khoan"), "fonts/arial.ttf", 18, Size(560, 0),
                                       TextHAlignment::CENTER);
    rule->setName("lbaccountrule");
    rule->setPosition(0, -62);
    registerNode_->addChild(rule, 1);

    Button* back = screens::button("btn_turn_back.png", "btn_turn_back_clicked.png");
    back->setName("btnback");
    back->setPosition(Vec2(-120, -130));
    registerNode_->addChild(back, 1);
    addTouchEventListener(back, [this] { showRegisterPanel(false); });

    Button* submit = screens::button("btn_register.png", "btn_register_clicked.png");
    submit->setName("btnregsubmit");
    submit->setPosition(Vec2(120, -130));
    registerNode_->addChild(submit, 1);
    addTouchEventListener(submit, [this] { onRegisterSubmit(); });
}

// Exactly one of the two nodes is visible after this call. That is more than display:
// sendPlayerRequest looks at the visible node to decide between a login and a registration.
void LoginScene::showRegisterPanel(bool show) {
    loginNode_->setVisible(!show);
    registerNode_->setVisible(show);
}

void LoginScene::loadTextureCache() {
    for (const char* sheet : {"imgs/game", "imgs/buttons"}) {
        const std::string base = sheet;
        // The image loads asynchronously, so the callback keeps its own copy of base, the loop's
        // string being gone by the time it runs. The frames are registered only once their texture
        // has loaded, and a failed load is passed over.
        TextureCache::getInstance()->addImageAsync(base + ".png", [base](Texture2D* texture) {
            if (texture) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(base + ".plist");
        });
    }
}

// ---- Hub -------------------------------------------------------------------------------------------

void LoginScene::registerEventListenner() {
    BaseScene::registerEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onConnected = [this] { onConnected(); };
    hub->onLoginZone = [this] { onLoginZone(); };
    hub->onConnectionException = [this] { onConnectionException(); };
    hub->onConfigZoneReceived = [this] { onConfigZoneReceived(); };
    hub->onErrorResponse = [this](uint8_t code, std::string message) { onErrorResponse(code, message); };
    hub->onUserDataMeResponse = [this] { onUserDataMeResponse(); };
    hub->onLoginFacebook = [this](std::string token) { onLoginFacebook(token); };
    hub->onTableDataResponse = [this](LobbyListTable tables) { onTableDataResponse(tables); };
}

void LoginScene::unregisterEventListenner() {
    BaseScene::unregisterEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onConnectionException = nullptr;
    hub->onConfigZoneReceived = nullptr;
    hub->onLoginFacebook = nullptr;
    hub->onTableDataResponse = nullptr;
}

// ---- Configuration -------------------------------------------------------------------------------

void LoginScene::requestGameConfig(bool) {
    showWaiting(60);
    requests().RequestHttpGet(configUrl(), kConfigTag);
}

// Handles two kinds of text by tag and ignores the others. A configuration that does not parse is
// treated like a failed fetch, with the same single retry. One that does is stored first, because
// everything after it, from the update check to the zone name used in onConnected, reads it from
// Utils.
void LoginScene::onHttpResponse(int32_t tag, const std::string& body) {
    Utils& u = utils();
    if (tag == kExtraTextsTag) {
        if (!body.empty()) u.addViLangFromData(body);
        return;
    }
    if (tag != kConfigTag) return;
    std::string why;
    auto config = GameConfig::parse(body, u.getVersionName(), &why);
    if (!config) {
        configFetchFailed(ConfigFailure::NotConfig, why);
        return;
    }
    u.gameConfig = *config;
    configRetried_ = false;
    hideWaiting();
    u.queryIAPProduct();

    if (u.ispmE()) {
        forgotLabel_->setVisible(true);
        forgotArea_->setVisible(true);
        hotline_->setVisible(true);
        u.downloadPlistTextures();
        const std::string extra = FileUtils::getInstance()->getStringFromFile("vi2.xml");
        // Calls this same method with the other tag, so the nested call adds the texts and returns
        // from its first branch. An empty or missing text is ignored there.
        onHttpResponse(kExtraTextsTag, extra);
    }

    if (u.gameConfig.shouldUpdate(GameConfig::buildNumber(u.getVersionName()))) {
        const std::string link = u.gameConfig.a;
        // The link is copied into the callback because the popup outlives this call and the
        // configuration can be replaced meanwhile. The connection goes ahead behind the notice.
        showPopupNotice(text("notice_update_new_version"), [link] { Application::openURL(link); }, true, -1);
        showWaiting(60);
        connect();
        return;
    }
    // Takes the stored action and clears it before acting, so that a later fetch does not run it
    // again. For example, a login tap without a configuration stores 1 and starts a fetch; its
    // answer arrives here, resets the value to 0 and runs loginNormal.
    const int32_t action = pendingAction_;
    pendingAction_ = 0;
    if (action == kPendingOffline) {
        showWaiting(60);
        connect();
    } else if (action == 2)
        loginFacebook();
    else if (action == 1)
        loginNormal();
    else {
        showWaiting(60);
        connect();
    }
}

// A status of 0 means no HTTP answer came at all. Any other status is reported as NotFound with
// its number, so a 404 and a 500 both reach the player as "HTTP" and the code.
void LoginScene::onHttpResponseFailed(int32_t tag) {
    if (tag != kConfigTag) return;
    const long status = requests().lastHttpFailureStatus();
    if (status == 0)
        configFetchFailed(ConfigFailure::Unreachable, "no answer");
    else
        configFetchFailed(ConfigFailure::NotFound, "HTTP " + std::to_string(status));
}

// The first failure asks again silently, and only the second one is shown. The flag is cleared at
// that point, as it is after a success, so the next fetch has its own retry. During offline play
// the notice goes through offlineFailed, which also makes the offline button usable again.
void LoginScene::configFetchFailed(ConfigFailure cause, const std::string& detail) {
    if (!configRetried_) {
        configRetried_ = true;
        hideWaiting();
        requestGameConfig();
        return;
    }
    configRetried_ = false;
    hideWaiting();
    std::fprintf(stderr, "velmora: cannot load the game configuration from %s: %s\n", configUrl().c_str(),
                 detail.c_str());
    std::string notice;
    switch (cause) {
        case ConfigFailure::Unreachable:
            notice = text("error_config_unreachable");
            break;
        case ConfigFailure::NotFound:
            notice = Utils::replaceString(text("error_config_not_found"), "[p1]", detail);
            break;
        case ConfigFailure::NotConfig:
            notice = text("error_config_invalid");
            break;
    }
    if (offline_) {
        offlineFailed(notice);
        return;
    }
    showPopupNotice(notice, nullptr, true, -1);
}

// ---- Player actions ---------------------------------------------------------------------------------

void LoginScene::onLoginButton() {
    if (!utils().gameConfig.isLoaded()) {
        pendingAction_ = 1;
        requestGameConfig();
        return;
    }
    loginNormal();
}

// Checks for an empty name, an empty password and then the format, each with its own notice. With
// the zone already logged in the request leaves at once. Otherwise it only connects, and
// sendPlayerRequest reads the fields again after the zone login, so text changed in between is
// what gets sent.
void LoginScene::loginNormal() {
    userActionPending_ = true;
    const std::string name = userBox_->getText();
    const std::string password = passwordBox_->getText();
    if (name.empty()) {
        showPopupNotice(text("hay_nhap_tai_khoan"), nullptr, true, -1);
        return;
    }
    if (password.empty()) {
        showPopupNotice(text("hay_nhap_mat_khau"), nullptr, true, -1);
        return;
    }
    if (!Utils::isUsernameValid(name) || !Utils::isPasswordValid(password)) {
        showPopupNotice(text("tai_khoan_khong_dung"), nullptr, true, -1);
        return;
    }
    showWaiting(60);
    if (zoneLoggedIn_)
        requests().RequestLogin(name, Utils::md5Hex(password));
    else
        connect();
}

void LoginScene::onFacebookButton() {
    if (!utils().gameConfig.isLoaded()) {
        pendingAction_ = 2;
        requestGameConfig();
        return;
    }
    loginFacebook();
}

// facebookInProgress_ makes onKeyBack ignore the back key until onLoginFacebook receives the
// outcome.
void LoginScene::loginFacebook() {
    facebookInProgress_ = true;
    userActionPending_ = true;
    showWaiting(60);
    utils().loginFacebook();
}

// The string carries either a token or an outcome: empty for a failure, "cancel" for a player who
// backed out, which needs no notice, and a constant for a platform without this login. These must
// be sorted out before the value is stored, since a non-empty facebookToken_ makes
// sendPlayerRequest choose the social login.
void LoginScene::onLoginFacebook(const std::string& token) {
    facebookInProgress_ = false;
    hideWaiting();
    if (token.empty()) {
        showPopupNotice(text("error_unknown"), nullptr, true, -1);
        return;
    }
    if (token == "cancel") return;
    if (token == velmora::host::kSocialLoginUnavailable) {
        showPopupNotice(text("facebook_unavailable"), nullptr, true, -1);
        return;
    }
    facebookToken_ = token;
    showWaiting(60);
    if (zoneLoggedIn_)
        requests().RequestLoginFacebook(token);
    else
        connect();
}

// Without a configuration this fetches one but records no action for the registration, so the
// player submits the form again afterwards. The retyped password is compared here, and both
// digests are still sent to the server.
void LoginScene::onRegisterSubmit() {
    if (!utils().gameConfig.isLoaded()) {
        requestGameConfig();
        return;
    }
    const std::string name = regUserBox_->getText();
    const std::string password = regPasswordBox_->getText();
    if (!Utils::isUsernameValid(name) || !Utils::isPasswordValid(password)) {
        showPopupNotice(text("error_password_must_6_char"), nullptr, true, -1);
        return;
    }
    if (regRetypeBox_->getText() != password) {
        showPopupNotice(text("error_retype_password"), nullptr, true, -1);
        return;
    }
    userActionPending_ = true;
    showWaiting(60);
    if (zoneLoggedIn_)
        requests().RequestRegister(name, Utils::md5Hex(password), Utils::md5Hex(regRetypeBox_->getText()));
    else
        connect();
}

void LoginScene::onForgotPassword() {
    const std::string sms = utils().gameConfig.smsMK;
    showPopupNotice(Utils::replaceString(text("open_sms_retake_password"), "sms", sms), [this, sms] {
        // The text is split at its last space, and the final word is passed first. "AB CD 1234"
        // becomes openSMS("1234", "AB CD"), while a text without a space is passed whole with an
        // empty second part.
        const auto space = sms.rfind(' ');
        if (space == std::string::npos) {
            openSMS(sms, "");
            return;
        }
        openSMS(sms.substr(space + 1), sms.substr(0, space));
    }, true, -1);
}

// ---- Play against the computer ----------------------------------------------------------------------

void LoginScene::playOffline() {
    velmora::host::LocalServer* server = offlineServer();
    if (!server || offline_) return;
    offline_ = true;
    offlineRetried_ = false;
    userActionPending_ = true;
    pendingAction_ = 0;
    showWaiting(60);
    if (!server->start()) {
        offlineFailed(server->error());
        return;
    }
    offlineWaited_ = 0;
    schedule([this](float dt) {
        offlineWaited_ += dt;
        pollOfflineServer();
    }, 0.1f, kOfflinePoll);
}

void LoginScene::pollOfflineServer() {
    velmora::host::LocalServer* server = offlineServer();
    // A missing server counts as Failed. This is why server can be used without a check in the
    // Starting branch and again once the state is known to be Ready.
    const auto state = server ? server->poll() : velmora::host::LocalServer::State::Failed;
    if (state == velmora::host::LocalServer::State::Starting) {
        if (offlineWaited_ < kOfflineStartLimit) return;
        server->stop();
        // The poll is stopped before the failure is reported, as otherwise the next tick would
        // report it again.
        unschedule(kOfflinePoll);
        offlineFailed("velmora-server did not start in " + std::to_string(int(kOfflineStartLimit)) + " s");
        return;
    }
    unschedule(kOfflinePoll);
    if (state != velmora::host::LocalServer::State::Ready) {
        offlineFailed(server ? server->error() : std::string());
        return;
    }
    // From here on the local server is the game's server: its configuration, its resources.
    configUrl() = server->configUrl();
    utils().contentBaseUrl = "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/Resources/";
    // The previous server's configuration is replaced by a blank one, so its values are not used
    // while the local one is being fetched.
    utils().gameConfig = GameConfig{};
    pendingAction_ = kPendingOffline;
    if (requests().IsConnected()) {
        // The old link must be down before the local server is contacted. The flag is set before
        // Disconnect because onConnectionLost reads it to go on with the fetch instead of
        // reporting a lost connection.
        offlineSwitching_ = true;
        zoneLoggedIn_ = false;
        requests().Disconnect();
        return;
    }
    requestGameConfig();
}

// Logs in with the saved local account or registers a random one. The name is 3 + 10 = 13
// characters and the password 16, both letters and digits within the 6 to 16 that registration
// takes. The new pair stays in memory until the server accepts it and onErrorResponse stores it.
void LoginScene::sendOfflineRequest() {
    if (auto account = savedOfflineAccount()) {
        offlineRegistering_ = false;
        offlineName_ = account->first;
        offlinePassword_ = account->second;
        requests().RequestLogin(offlineName_, Utils::md5Hex(offlinePassword_));
        return;
    }
    offlineRegistering_ = true;
    offlineName_ = "may" + randomText(10, "0123456789");
    offlinePassword_ = randomText(16, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const std::string digest = Utils::md5Hex(offlinePassword_);
    requests().RequestRegister(offlineName_, digest, digest);
}

// Common end of each offline failure. Clearing offline_ lets playOffline run again, and clearing
// offlineSwitching_ keeps a later disconnect from being taken for the change of server.
void LoginScene::offlineFailed(const std::string& why) {
    offline_ = false;
    offlineSwitching_ = false;
    hideWaiting();
    std::string message = text("offline_failed");
    if (!why.empty()) message += "\n" + why;
    showPopupNotice(message, nullptr, true, -1);
}

void LoginScene::onHotline() {
    const std::string& phone = utils().gameConfig.phone;
    if (phone.empty()) return;
    if (utils().hostSupports(velmora::host::Activity::Feature::PhoneCall))
        utils().openTel(phone);
    else
        showPopupNotice(Utils::replaceString(text("hotline_khong_goi_duoc"), "[p1]", phone), nullptr, true, -1);
}

// Goes from the innermost state outwards: the base class first, then an open register panel, then
// a social login in progress, and last the question whether to quit. Each path returns false, and
// the game ends only from the confirmation's callback.
bool LoginScene::onKeyBack() {
    if (!BaseScene::onKeyBack()) return false;
    if (registerNode_ && registerNode_->isVisible()) {
        showRegisterPanel(false);
        return false;
    }
    if (facebookInProgress_) return false;
    showPopupConfirm(text("ban_muon_thoat_game"), text("thoat"), text("bo_qua"), [] { Director::getInstance()->end(); });
    return false;
}

// ---- Link -------------------------------------------------------------------------------------------------

void LoginScene::connect() { requests().Connect(); }

void LoginScene::onConnected() {
    exceptionRetried_ = false;
    if (resuming_) {
        // The code packs two indexes into one number, so 23 gives 2 and 3. onConnectionLost splits
        // it in the same way, and the two must agree.
        utils().loginZoneByIndex(reconnectZoneCode_ / 10, reconnectZoneCode_ % 10);
        return;
    }
    requests().LoginZone("", guestPassword(), utils().gameConfig.name);
}

void LoginScene::onLoginZone() {
    BaseScene::onLoginZone();
    zoneLoggedIn_ = true;
    if (resuming_) return;
    // Without a player action the screen just rests on the guest login. This class does not set
    // the flag back to false, so after a reconnection the request is sent again without another
    // tap.
    if (!userActionPending_) {
        hideWaiting();
        return;
    }
    sendPlayerRequest();
}

// Chooses the request from the state at this moment. Offline play comes first because its account
// is not in the fields. On the login form a stored token wins over a typed name, which is why a
// refused token has to be cleared.
void LoginScene::sendPlayerRequest() {
    if (offline_) {
        sendOfflineRequest();
        return;
    }
    if (loginNode_->isVisible()) {
        if (!facebookToken_.empty())
            requests().RequestLoginFacebook(facebookToken_);
        else
            requests().RequestLogin(userBox_->getText(), Utils::md5Hex(passwordBox_->getText()));
    } else if (registerNode_->isVisible()) {
        requests().RequestRegister(regUserBox_->getText(), Utils::md5Hex(regPasswordBox_->getText()),
                                   Utils::md5Hex(regRetypeBox_->getText()));
    }
}

void LoginScene::onConnectionFailed() {
    zoneLoggedIn_ = false;
    requests().ForceIPv6(false);
    // Keeps at least 3 s between the last attempt and the notice: after 1.2 s the report waits
    // another 1.8 s. A clock that was set back would give a negative time and a longer delay, so
    // the value is held at 0 or above.
    const double elapsed = std::max(0.0, Utils::getCurrentSystemTimeInSecs() - utils().lastReconnectAttempt);
    auto report = [this] {
        hideWaiting();
        showPopupNotice(text("connection_failed"), nullptr, true, -1);
    };
    if (elapsed >= 3)
        report();
    else
        delayFunction(this, static_cast<float>(3 - elapsed), report);
}

// Allows one new attempt after 3 s and reports the second failure in a row. A successful
// connection resets the flag in onConnected.
void LoginScene::onConnectionException() {
    if (!exceptionRetried_) {
        exceptionRetried_ = true;
        delayFunction(this, 3, [this] {
            showWaiting(60);
            connect();
        });
        return;
    }
    exceptionRetried_ = false;
    hideWaiting();
    showPopupNotice(text("connection_failed"), nullptr, true, -1);
}

// Two of the cases are disconnects this screen asked for, and the flags tell them from a real
// loss. The change to the local server is tested before the base class sees the event. A
// resumption goes on to the match's zone, and a notice appears only if the player was waiting for
// something.
bool LoginScene::onConnectionLost(const std::string& reason) {
    if (offlineSwitching_) {
        // The link to the previous server is down: now the local one.
        offlineSwitching_ = false;
        zoneLoggedIn_ = false;
        requestGameConfig();
        return true;
    }
    if (BaseScene::onConnectionLost(reason)) return true;
    zoneLoggedIn_ = false;
    if (resuming_) {
        utils().connectZoneByIndex(reconnectZoneCode_ / 10, reconnectZoneCode_ % 10);
    } else if (userActionPending_) {
        hideWaiting();
        showPopupNotice(text("connection_failed"), nullptr, true, -1);
    }
    return true;
}

// Despite the name, not every code is an error: 48 confirms a registration and 49 asks for
// patience. Until an offline login succeeds, its messages are handled apart, so they touch neither
// the online form nor the saved online account.
bool LoginScene::onErrorResponse(uint8_t code, const std::string& message) {
    if (code == 49) return true;  // the server is still working on it
    if (offline_ && utils().loginKind < 0) {
        if (code == 48 && offlineRegistering_) {
            // The local account exists now: keep it and log in with it.
            offlineRegistering_ = false;
            const std::string sealed = PasswordVault(utils().passwordKeyFile()).seal(offlinePassword_);
            store()->setStringForKey(constants::kKeyOfflineUsername, offlineName_);
            store()->setStringForKey(constants::kKeyOfflinePassword, sealed);
            requests().RequestLogin(offlineName_, Utils::md5Hex(offlinePassword_));
            return true;
        }
        // One replacement account is allowed for each playOffline. With the stored keys deleted,
        // sendOfflineRequest finds no account and registers one. If that registration is refused,
        // or the login after it fails, the call ends in offlineFailed, so there is no endless
        // loop.
        if (!offlineRegistering_ && !offlineRetried_) {
            // The saved account is unknown to this server (its data was removed): make a new one.
            offlineRetried_ = true;
            store()->deleteValueForKey(constants::kKeyOfflineUsername);
            store()->deleteValueForKey(constants::kKeyOfflinePassword);
            sendOfflineRequest();
            return true;
        }
        offlineFailed(message);
        return true;
    }
    if (code == 34 || code == 37) {
        // A question for the screen the login leads to, where its answer can be acted on.
        utils().promptOnEntryCode = code;
        utils().promptOnEntry = message;
        return true;
    }
    hideWaiting();
    if (code == 48) {
        // Registration accepted: log in with what was just registered.
        const std::string name = regUserBox_->getText();
        const std::string password = regPasswordBox_->getText();
        showRegisterPanel(false);
        // The login fields are filled for more than show: sendPlayerRequest and
        // onUserDataMeResponse take the online account from them.
        userBox_->setText(name);
        passwordBox_->setText(password);
        saveCredentials(name, password);
    }
    if (!message.empty()) {
        showPopupNotice(message, nullptr, true, -1);
        // A token left in place would be sent again at the next zone login, ahead of any name and
        // password typed since.
        facebookToken_.clear();
    }
    return true;
}

// ---- After the login ----------------------------------------------------------------------------------

void LoginScene::saveCredentials(const std::string& name, const std::string& password) {
    utils().saveUsernameAndPassword(name, password);
    // A cleared box keeps the name for next time but not the password.
    if (!rememberBox_->isSelected() && !password.empty()) store()->deleteValueForKey(constants::kKeyPassword);
}

// Records how the player got in, which also closes the offline branch of onErrorResponse by making
// loginKind non-negative. Offline is tested first, since a token or typed text may still be left
// over from an earlier online attempt.
void LoginScene::onUserDataMeResponse() {
    BaseScene::onUserDataMeResponse();
    Utils& u = utils();
    if (offline_) {
        // The local account stays apart from the saved online one.
        u.loginKind = 0;
        u.setLoginCredentials(offlineName_, Utils::md5Hex(offlinePassword_));
    } else if (!facebookToken_.empty()) {
        u.loginKind = 1;
        u.saveUsernameAndPassword(facebookToken_, "");
    } else {
        u.loginKind = 0;
        saveCredentials(userBox_->getText(), passwordBox_->getText());
    }
}

void LoginScene::onConfigZoneReceived() {
    // Every account login sends the zone table, the match's zone too: the way back is taken once.
    if (resuming_) return;
    // A match left with the home key less than 300 s ago: back to its zone.
    const auto code = utils().resumeZoneCode();
    if (!code) {
        updateStateToGoToMain(1);
        return;
    }
    reconnectZoneCode_ = *code;
    // Must be set before Disconnect, because onConnectionLost uses it to connect to the match's
    // zone. From there onConnected logs into that zone, and the table list that follows opens the
    // lobby.
    resuming_ = true;
    requests().Disconnect();
}

// Collects bits that may arrive in either order. With ispmE() true the menu opens at 3, so a login
// alone (1) waits for the first sheet (2), and a sheet alone waits for the login. With it false,
// the first call opens the menu whichever bit it brings.
void LoginScene::updateStateToGoToMain(int32_t bit) {
    mainGate_ |= bit;
    if (resuming_) return;  // the way back leaves for the lobby, never the menu
    if (mainGate_ == 3 || !utils().ispmE()) utils().goToMainScene();
}

void LoginScene::onDownloadedPlistTexture(int32_t count) {
    BaseScene::onDownloadedPlistTexture(count);
    screens::setButtonFrames(hotline_, "btn_phone.png", "btn_phone_clicked.png");
    hotline_->setVisible(true);
    // Only the first sheet counts for the gate; later ones do not call for the menu again.
    if (count == 1) updateStateToGoToMain(2);
}

void LoginScene::onTableDataResponse(const LobbyListTable&) {
    // The server names a held seat before the table list: without one the match is gone.
    if (resuming_ && utils().tableReconnect.roomName.empty()) utils().endResume();
    utils().goToLobbyScene();
}
