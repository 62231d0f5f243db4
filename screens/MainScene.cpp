/*
 * Builds the main menu and carries the player from it into a game zone. onInit lays out the bottom
 * bar, the room-group entries and the hidden web popup; from then on touches and hub events drive
 * the scene. A lobby switch passes through onConnectionLost, onConnected and onTableDataResponse,
 * which share the switch flag, the target zone index and moneyTypeAtEntry_. The hub callbacks
 * capture this scene's pointer, so registerEventListenner has to be paired with
 * unregisterEventListenner. Server answers that concern an open popup are told apart in
 * onErrorResponse by their code and by which popup is visible.
 */
#include "screens/MainScene.h"

#include <cstdlib>

#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Application.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/WebView.h"
#include "screens/ScreenWidgets.h"
#include "services/Tracker.h"
#include "services/Utils.h"
#include "table/GameLogger.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

constexpr float kBarY = 20;

}  // namespace

// The function-local static outlives each scene, so a menu built later in the run still sees the
// choice made in an earlier one. It is returned by reference because the tick box listener in
// initWebView assigns to it directly.
bool& MainScene::webPageAllowed() {
    static bool allowed = true;
    return allowed;
}

// ---- Building ---------------------------------------------------------------------------------------

void MainScene::onInit() {
    setTag(static_cast<int>(SceneTag::Main));
    Utils& u = utils();
    const bool pme = u.ispmE();
    // Both start from the same flag but part ways later: topUpToGold_ follows the player's money
    // choice, while paymentsAtEntry_ keeps the state found here and decides what the charge button
    // opens.
    topUpToGold_ = pme;
    paymentsAtEntry_ = pme;
    // Folds the money group to 0 or 1: group 1 gives 1, and whatever else is stored gives 0. The
    // zone calls and onTableDataResponse use this value.
    moneyTypeAtEntry_ = u.getCurrentMoneyGroup() == 1 ? 1 : 0;

    initHeaderWithInfos();
    // The count the login brought is gone once a lobby was opened: the menu asks for its own.
    if (requests().IsConnected()) requests().RequestNewMail();
    // The default pixel format is global state. RGB565 has no alpha channel, which suits an opaque
    // JPEG, but it must be switched again right after the background loads, or textures created
    // later under it would lose their transparency.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    Sprite* background = Sprite::create("imgs/main_bg.jpg");
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    if (background) {
        background->setPosition(560, 350);
        rootLayer_->addChild(background, -1);
    }
    if (pme) {
        auto* bar = Scale9Sprite::createWithSpriteFrameName("footer_menu_main.png");
        // An empty sprite stands in when the frame is missing, so the setters below have an object
        // to work on.
        if (!bar) bar = Scale9Sprite::create();
        bar->setContentSize(Size(constants::kDesignWidth / getYFactor(), 120));
        bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
        bar->setPosition(560, 0);
        rootLayer_->addChild(bar, 1);
    }

    // The bottom bar, left to right.
    const bool invite = u.gameConfig.invite;
    // Each entry moves x on by 120, hidden ones included, so the visible buttons keep their
    // places: the first slot is at 75, the guide at 195, the charge button at 315, and the last
    // one, the fan page, at 1035. A new entry shifts those added after it.
    float x = 75;
    const float step = 120;
    // The first slot has two uses. Friend invitation takes it when payments and the invite setting
    // are both on; otherwise the agency entry goes there, and without payments that one is hidden.
    if (pme && invite)
        addBarEntry("fb_friends.png", "btnfriends", true, x, [this] {
            if (utils().hostSupports(velmora::host::Activity::Feature::FriendInvite))
                utils().inviteFacebookFriends();
            else
                showPopupNotice(text("moi_ban_khong_duoc"), nullptr, true, -1);
        });
    else
        addBarEntry("icon_agency.png", "btnagency", pme, x, [this] { comingSoon(); });
    addBarEntry("icon_guide.png", "btnguide", true, x += step, [this] { showPopupGuide(); });
    addBarEntry("icon_charge.png", "btncharge", true, x += step, [this] {
        // The money-type boxes move topUpToGold_; the choice of popup follows the entry state.
        if (paymentsAtEntry_) {
            showPopupCharge();
            return;
        }
        // Without payments the store is the only way to top up.
        if (!getStorePanel()) initPopupIAP();
        // The store panel is built on the first touch and reused afterwards, hence the check
        // before it is shown.
        showPopup(getStorePanel(), true);
    });
    addBarEntry("icon_shop.png", "btnshop", pme, x += step, [this] { showPopupShop(); });
    eventButton_ = addBarEntry("icon_event.png", "btnevent", pme, x += step, [this] {
        // Set before the choice below, so it also holds when the events are shown as text.
        utils().webPageShown = true;
        // A device that cannot show web pages gets the events as text.
        const std::string& page = utils().dynamicConfig.popupValue;
        if (WebView::canShowPages() && !page.empty())
            showWebView(page);
        else
            showPopupEvents();
    });
    addBarEntry("icon_news.png", "btnnews", true, x += step, [this] { showPopupNews(); });
    Button* mail = addBarEntry("icon_mail.png", "btnmail", true, x += step, [this] { showPopupMail(); });
    // The badge is a child of the mail button and the number a child of the disc, so hiding the
    // disc hides the number too. It starts hidden and holds "0" until a mail count is shown.
    Sprite* disc = screens::sprite("circle_red.png");
    disc->setName("spmailbadge");
    disc->setScale(0.7f);
    disc->setPosition(mail->getContentSize().width - 8, mail->getContentSize().height - 8);
    disc->setVisible(false);
    mail->addChild(disc, 3);
    mailBadge_ = Label::createWithTTF("0", "fonts/arial.ttf", 26);
    mailBadge_->setPosition(disc->getContentSize().width / 2, disc->getContentSize().height / 2);
    disc->addChild(mailBadge_);
    addBarEntry("icon_giftcode.png", "btngiftcode", pme, x += step, [this] { showPopupGiftcode(); });
    addBarEntry("facebook.png", "btnfanpage", pme, x += step, [this] {
        const std::string& page = utils().gameConfig.fb;
        // When the page cannot be opened, the notice puts its address in place of [p1], so the
        // player can still read it.
        if (!Application::openURL(page))
            showPopupNotice(Utils::replaceString(text("fanpage_khong_mo_duoc"), "[p1]", page), nullptr, true, -1);
    });

    // The room groups.
    struct Entry {
        const char* picture;
        const char* name;
        // Index handed to joinIntoLobby. It is not the position on screen: the third entry from
        // the left carries 3 and the fourth carries 2.
        int32_t zone;
    };
    // Placed from left to right at x 200, 440, 680 and 920. The names matter beyond this loop:
    // showArenaCountdown finds its button by "btnloidai".
    const Entry entries[] = {{"nha_tranh.png", "btnnhatranh", 0},
                             {"dinhlang.png", "btndinhlang", 1},
                             {"dtd.png", "btnsolo", 3},
                             {"loidai.png", "btnloidai", 2}};
    float ex = 200;
    for (const Entry& e : entries) {
        Button* b = screens::button(e.picture);
        b->setName(e.name);
        b->setPosition(Vec2(ex, 370));
        ex += 240;
        rootLayer_->addChild(b, 2);
        autoScaleNode(b);
        // Copied out of the entry because the listener outlives this local table.
        const int32_t zone = e.zone;
        const bool arena = zone == 2;
        addTouchEventListener(b, [this, zone, arena] {
            // The tournament panel takes the arena when payments are on.
            if (arena && utils().ispmE()) {
                showPopupTour();
                return;
            }
            joinIntoLobby(zone);
        });
    }
    // Has to come after the loop, since it looks up the arena button created there.
    showArenaCountdown();

    // Below the header, across the screen.
    initEventView(Vec2(0, 556), Size(constants::kDesignWidth, 40));
    initWebView();

    const UserData& me = u.getUserDataMe();
    // A user name without a display name marks a player who has not chosen one yet, and the same
    // test decides that a registration is tracked. With both names empty nothing is asked.
    if (!me.userName.empty() && me.displayName.empty()) {
        if (!displayNamePopup_) initPopupDisplayName();
        showPopup(displayNamePopup_, true);
        if (auto* t = Tracker::getSingletonPtr())
            t->trackRegistration(u.loginKind == 1 ? constants::kRegistrationFacebook : constants::kRegistrationNormal);
    }
    u.solveCachedPurchases();
    // Called directly to apply the configuration already held; a later one comes through the hub
    // callback to the same method.
    onDynamicConfigReceived();
}

// A hidden entry is still created, with the empty picture, so callers get a real button back
// whether it is shown or not. The anchor is the middle of the bottom edge, which makes kBarY the
// height of the buttons' lower edge.
Button* MainScene::addBarEntry(const std::string& picture, const std::string& name, bool shown, float x,
                               Callback touch) {
    Button* b = screens::button(shown ? picture : "empty.png");
    b->setName(name);
    b->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    b->setPosition(Vec2(x, kBarY));
    b->setVisible(shown);
    rootLayer_->addChild(b, 2);
    autoScaleNode(b);
    addTouchEventListener(b, std::move(touch));
    return b;
}

void MainScene::comingSoon() { showPopupNotice(text("feature_coming_soon"), nullptr, true, -1); }

void MainScene::showArenaCountdown() {
    // Both onInit and onTourInfoResponse call this, so an existing label ends it at once and a
    // second plate is not stacked on the first. Outside the registration window nothing is built,
    // and a later timetable can try again.
    if (tourTimeLabel_ || !utils().ispmE() || !isTourCanRegOrJoin()) return;
    Node* arena = rootLayer_->getChildByName("btnloidai");
    if (!arena) return;
    // On a dark plate above the roof, in the tournament panel's own yellow: red on the roof's
    // lines could not be read.
    const Vec2 at(arena->getContentSize().width / 2, arena->getContentSize().height - 30);
    auto* plate = Scale9Sprite::createWithSpriteFrameName("box5.png");
    if (!plate) plate = Scale9Sprite::create();
    plate->setName("sptourtime");
    plate->setContentSize(Size(196, 46));
    plate->setColor(Color3B::BLACK);
    plate->setOpacity(190);
    // Plate and label share one point, in the arena button's own coordinates and 30 below its top
    // edge. Being children of the button, they move and scale with it; the label's higher z keeps
    // it in front of the plate.
    plate->setPosition(at);
    arena->addChild(plate, 3);
    tourTimeLabel_ = Label::createWithTTF("", "fonts/arialbd.ttf", 32);
    tourTimeLabel_->setName("lbtourtime");
    tourTimeLabel_->setTextColor(Color4B(255, 230, 80, 255));
    tourTimeLabel_->enableOutline(Color4B(0, 0, 0, 255), 1);
    tourTimeLabel_->setPosition(at);
    arena->addChild(tourTimeLabel_, 4);
    calculateTourTimeOnLabel(tourTimeLabel_);
}

// After a login the schedule arrives once the menu is built (it was held back meanwhile).
void MainScene::onTourInfoResponse(const TourInfo& info) {
    HeaderScene::onTourInfoResponse(info);
    if (tourTimeLabel_) {
        // A fresh timetable starts the clock again from the present.
        tourTimeLabel_->stopAllActionsByTag(kTourClockActionTag);
        tourTimeLabel_->setString("");
        tourTimeLabel_->setTag(0);
        calculateTourTimeOnLabel(tourTimeLabel_);
        return;
    }
    // No label yet: registration may have opened with this timetable, so the countdown gets
    // another chance to be built.
    showArenaCountdown();
}

// Tells whether the device clock lies inside the registration window. The server times are moved
// onto the device clock by adding the offset, and the end is exclusive: with time1 1000, time2
// 4600 and an offset of 30, the window is open from 1030 up to 4629 and closed at 4630. A
// tournament without a name or not enabled counts as closed.
bool MainScene::isTourCanRegOrJoin() const {
    const Utils& u = utils();
    const TourInfo& tour = u.tourInfo;
    if (tour.name.empty() || !tour.enabled) return false;
    const double now = static_cast<double>(static_cast<int64_t>(Utils::getCurrentSystemTimeInSecs()));
    const double offset = u.getServerTimeOffset();
    return tour.time1 + offset <= now && now < tour.time2 + offset;
}

// ---- Display name --------------------------------------------------------------------------------------

void MainScene::initPopupDisplayName() {
    // Builds the form hidden; the caller shows it. The node sits at the popup's centre, so the
    // children's positions are offsets from there, and z 1 keeps them in front of the background.
    displayNamePopup_ = Node::create();
    displayNamePopup_->setName("popupdisplayname");
    displayNamePopup_->setPosition(560, 350);
    displayNamePopup_->setVisible(false);
    rootLayer_->addChild(displayNamePopup_, kPopupZ);
    auto* bg = Scale9Sprite::createWithSpriteFrameName("popup_bg.png");
    if (!bg) bg = Scale9Sprite::create();
    bg->setContentSize(Size(800, 400));
    displayNamePopup_->addChild(bg);
    Label* prompt = Label::createWithTTF(text("nhap_ten_hien_thi"), "fonts/arialbd.ttf", 28);
    prompt->setPosition(0, 100);
    displayNamePopup_->addChild(prompt, 1);
    displayNameBox_ = screens::editBox(340, 55, "box.png");
    displayNameBox_->setName("tfdisplayname");
    displayNameBox_->setPosition(Vec2(0, 10));
    displayNameBox_->setFont("Arial", 25);
    displayNameBox_->setFontColor(Color3B::WHITE);
    displayNameBox_->setPlaceHolder(text("nhap_ten_hien_thi"));
    displayNameBox_->setMaxLength(16);
    displayNameBox_->setInputMode(EditBox::InputMode::SINGLE_LINE);
    displayNameBox_->setInputFlag(EditBox::InputFlag::SENSITIVE);
    displayNameBox_->setReturnType(EditBox::KeyboardReturnType::DONE);
    // editBoxReturn is empty in this class, so finishing the input sends nothing by itself; the
    // submit button does that.
    displayNameBox_->setDelegate(this);
    displayNamePopup_->addChild(displayNameBox_, 1);
    // The rule the name is checked against, before anything is typed.
    Label* rule = Label::createWithTTF(text("quy_tac_ten_hien_thi"), "fonts/arial.ttf", 19);
    rule->setName("lbdisplaynamerule");
    rule->setPosition(0, -42);
    displayNamePopup_->addChild(rule, 1);
    Button* submit = screens::button("btn_submit.png", "btn_submit_clicked.png");
    submit->setName("btnsubmit");
    submit->setPosition(Vec2(0, -110));
    displayNamePopup_->addChild(submit, 1);
    addTouchEventListener(submit, [this] { submitDisplayName(); });
    autoScaleNode(displayNamePopup_);
}

void MainScene::submitDisplayName() {
    // The trimmed name is remembered before the request because the success branch of
    // onErrorResponse takes it from here, not from the server's answer. A name that fails the
    // check sends no request, and the form stays open for another try.
    pendingDisplayName_ = Utils::trim(displayNameBox_->getText());
    if (Utils::isDisplayNameValid(pendingDisplayName_))
        requests().RequestUpdateDisplayName(pendingDisplayName_);
    else
        showPopupNotice(text("error_displayname_format"), nullptr, true, -1);
}

// ---- Web page and advertisement -----------------------------------------------------------------------------

void MainScene::initWebView() {
    // Builds the popup and its page view hidden. The names given here are part of the contract:
    // showWebView and hideWebView find the view as "webview".
    webViewPopup_ = Node::create();
    webViewPopup_->setName("popupwebview");
    webViewPopup_->setPosition(560, 350);
    webViewPopup_->setVisible(false);
    rootLayer_->addChild(webViewPopup_, kPopupZ);
    // The frame's cover dims and blocks the menu behind it.
    Sprite* frame = Sprite::create("imgs/popup_bg1.png");
    if (frame) {
        frame->setName("spbg");
        webViewPopup_->addChild(frame, 1);
    }
    WebView* web = WebView::create();
    web->setName("webview");
    web->setContentSize(Size(800, 440));
    web->setPosition(Vec2(-400, -200));
    web->setVisible(false);
    webViewPopup_->addChild(web, 2);
    CheckBox* again = screens::checkBox("box.png", "check.png");
    again->setName("cbnoagain");
    again->setScale(0.5f);
    again->setPosition(Vec2(-380, -240));
    webViewPopup_->addChild(again, 3);
    again->addEventListener([](Ref*, CheckBox::EventType type) {
        // The box means "do not show again", so the flag is its inverse: ticking it stores false,
        // clearing it stores true.
        webPageAllowed() = type != CheckBox::EventType::SELECTED;
    });
    Label* label = Label::createWithTTF(text("khong_hien_lai"), "fonts/arial.ttf", 20);
    label->setName("lbnoagain");
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(-350, -240);
    webViewPopup_->addChild(label, 3);
    Button* close = screens::button("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    close->setPosition(Vec2(400, 240));
    webViewPopup_->addChild(close, 3);
    addTouchEventListener(close, [this] { hideWebView(); });
}

// Opens the popup on the given address. The page view has a visibility of its own besides the
// popup's, so both are switched on here and both are switched off in hideWebView.
void MainScene::showWebView(const std::string& url) {
    if (!webViewPopup_) initWebView();
    showPopup(webViewPopup_, true);
    auto* web = webViewPopup_->getChildByName<WebView*>("webview");
    web->loadURL(url);
    web->setVisible(true);
}

void MainScene::hideWebView() {
    // The popup may not have been built yet; then there is nothing to hide and no child to look
    // up.
    if (!webViewPopup_) return;
    hidePopup(webViewPopup_, true);
    webViewPopup_->getChildByName("webview")->setVisible(false);
}

void MainScene::initAdsense() {
    // Builds the corner advertisement: a picture that changes, under an empty button that takes
    // the touches. The button has a fixed size of 110 by 110, so the touch area does not depend on
    // the picture loaded.
    adsNode_ = Node::create();
    adsNode_->setName("nodeads");
    adsNode_->setPosition(1050, 200);
    rootLayer_->addChild(adsNode_, 3);
    Button* touch = screens::button("empty.png");
    touch->setName("btnads");
    touch->setScale9Enabled(true);
    touch->setContentSize(Size(110, 110));
    adsNode_->addChild(touch, 2);
    addTouchEventListener(touch, [this] {
        const auto& urls = utils().dynamicConfig.adsUrls;
        // The index is -1 until the first picture has been picked, and until then a touch does
        // nothing.
        if (adsIndex_ < 0 || urls.empty()) return;
        // Pictures and links are separate lists that may differ in length, so the picture's index
        // is wrapped to the links: picture 4 with 3 links opens link 1.
        Application::openURL(std::string(constants::kStoreLinkPrefix) + urls[adsIndex_ % urls.size()]);
    });
    Node* icon = Node::create();
    icon->setName("nodeicon");
    adsNode_->addChild(icon, 1);
    Sprite* picture = Sprite::create();
    picture->setName("spicon");
    icon->addChild(picture);
    // The call comes before the delay, so the first picture is asked for as soon as the action
    // starts and a new one every 10 seconds after that. The action runs on adsNode_, the node
    // whose child the call looks up.
    adsNode_->runAction(RepeatForever::create(
        Sequence::create(CallFunc::create([this] { showNextAdvertisement(); }), DelayTime::create(10))));
}

void MainScene::showNextAdvertisement() {
    const auto& images = utils().dynamicConfig.adsImages;
    // Nothing to rotate through: the corner stays empty.
    if (images.empty()) return;
    const auto count = static_cast<int32_t>(images.size());
    // The first pick is random, so menus do not all start with the same advertisement; later picks
    // go in order and wrap, with 3 pictures 2 is followed by 0. The remainder also keeps the index
    // in range when a newer configuration brings a shorter list.
    adsIndex_ = adsIndex_ < 0 ? static_cast<int32_t>(lrand48() % count) : (adsIndex_ + 1) % count;
    const std::string url = images[adsIndex_];
    Node* icon = adsNode_->getChildByName("nodeicon");
    utils().LoadTextureFromURL(url, [icon](Texture2D* texture) {
        // A failed download leaves the previous picture in place.
        if (!texture) return;
        auto* picture = icon->getChildByName<Sprite*>("spicon");
        picture->setTexture(texture);
        const float w = picture->getContentSize().width;
        // Scales the picture to a width of 100: one 250 wide gets 0.4. A width of zero is skipped,
        // as it would divide by zero.
        if (w > 0) picture->setScale(100 / w);
    });
}

void MainScene::onDynamicConfigReceived() {
    // Runs once from onInit and again for each configuration the hub reports, so the advertisement
    // is built only when it does not exist yet; a second node would bring a second rotation.
    Utils& u = utils();
    const DynamicConfig& config = u.dynamicConfig;
    if (config.ads) {
        if (!adsNode_) initAdsense();
        adsNode_->setVisible(true);
    }
    if (auto* logger = GameLogger::getSingletonPtr()) {
        logger->setEnabled(config.clientLog);
        logger->setHost(config.clientLogUrl);
        logger->setUser(u.getUserDataMe());
    }
}

// ---- Hub ---------------------------------------------------------------------------------------------------

void MainScene::registerEventListenner() {
    // Each hub slot holds one callback, so assigning here replaces whatever was set before. The
    // lambdas capture this scene, which must therefore still exist while they are set.
    HeaderScene::registerEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onConfigZoneReceived = [this] { onConfigZoneReceived(); };
    hub->onDynamicConfigReceived = [this] { onDynamicConfigReceived(); };
    hub->onTableDataResponse = [this](LobbyListTable tables) { onTableDataResponse(tables); };
    hub->onNewMailResponse = [this](uint8_t count) { onNewMailResponse(count); };
    hub->onListMailDataResponse = [this](std::vector<MailData> mails) { onListMailDataResponse(mails); };
    hub->onMailContentResponse = [this](std::string content) { onMailContentResponse(content); };
    hub->onNewsDataResponse = [this](std::vector<NewsData> news) { onNewsDataResponse(news); };
    hub->onShopItemsDataResponse = [this](std::vector<ShopItemData> items) { onShopItemsDataResponse(items); };
    hub->onShopHistoryDataResponse = [this](std::vector<ShopHistoryData> orders) {
        onShopHistoryDataResponse(orders);
    };
    hub->onExchangeItemResponse = [this](std::string message) { onExchangeItemResponse(message); };
    hub->onPurchaseSuccess = [this](std::string receipt) { onPurchaseSuccess(receipt); };
    hub->onFacebookInvite = [this](std::string result) { onFacebookInvite(result); };
    hub->onActiveAccountKit = [this](std::string token) { onActiveAccountKit(token); };
}

void MainScene::unregisterEventListenner() {
    // Counterpart of registerEventListenner: the slots cleared here are the ones it sets, and the
    // base class sees to its own. A slot added there needs its line here too, or the hub would
    // keep a callback into a scene that is gone.
    HeaderScene::unregisterEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onConfigZoneReceived = nullptr;
    hub->onDynamicConfigReceived = nullptr;
    hub->onTableDataResponse = nullptr;
    hub->onNewMailResponse = nullptr;
    hub->onListMailDataResponse = nullptr;
    hub->onMailContentResponse = nullptr;
    hub->onNewsDataResponse = nullptr;
    hub->onShopItemsDataResponse = nullptr;
    hub->onShopHistoryDataResponse = nullptr;
    hub->onExchangeItemResponse = nullptr;
    hub->onPurchaseSuccess = nullptr;
    hub->onFacebookInvite = nullptr;
    hub->onActiveAccountKit = nullptr;
}

void MainScene::onConfigZoneReceived() { hideWaiting(); }

void MainScene::onTableDataResponse(const LobbyListTable&) {
    hideWaiting();
    // The tables themselves are not read here; their arrival is the signal that the zone has
    // answered. The money group is stored before the scene changes, and the lobby opens only when
    // a switch is under way.
    utils().setCurrentMoneyGroup(moneyTypeAtEntry_);
    if (isLobbySwitch()) utils().goToLobbyScene();
}

// The host answers "cancel" when the player backs out: that is no result for the server.
void MainScene::onFacebookInvite(const std::string& result) {
    if (!result.empty() && result != "cancel") requests().RequestVerifyFBInvite(result);
}

void MainScene::onActiveAccountKit(const std::string& token) {
    // Same rule as for the invitation: an empty or cancelled result is not sent on.
    if (!token.empty() && token != "cancel") requests().RequestActiveAccountKit(token);
}

void MainScene::onPurchaseSuccess(const std::string& receipt) {
    // An empty receipt means there is no purchase to keep or send, so only the waiting cover is
    // taken away.
    if (receipt.empty()) {
        hideWaiting();
        return;
    }
    // Kept (once) until the server answers for it, then sent with any still waiting.
    utils().keepPurchase(receipt);
    utils().sendPendingPurchases(topUpToGold_);
}

void MainScene::onDownloadedPlistTexture(int32_t count) {
    HeaderScene::onDownloadedPlistTexture(count);
    hideWaiting();
}

// ---- Link -----------------------------------------------------------------------------------------------------

void MainScene::onConnected() {
    // Second step of a lobby switch: the link to the target zone is up, so the login follows at
    // once in place of the base class's handling. The target is cleared only after the login call
    // has used it; from then on a new connection takes the normal path, and a lost one is not
    // answered with another attempt at the zone.
    if (isLobbySwitch() && getTargetZoneIndex() >= 0) {
        utils().loginZoneByIndex(moneyTypeAtEntry_, getTargetZoneIndex());
        setTargetZoneIndex(-1);
        return;
    }
    HeaderScene::onConnected();
}

bool MainScene::onConnectionLost(const std::string& reason) {
    // The base class goes first and may settle the loss itself. What is left is decided in order:
    // a logout goes to the login screen, a lobby switch that still has a target connects to that
    // zone, and anything else is treated as an unexpected loss with its reason.
    if (HeaderScene::onConnectionLost(reason)) return true;
    if (loggingOut_) {
        utils().goToLoginScene();
    } else if (isLobbySwitch() && getTargetZoneIndex() >= 0) {
        showWaiting(10);
        utils().connectZoneByIndex(moneyTypeAtEntry_, getTargetZoneIndex());
    } else {
        handleClientDisconnectionReason(reason);
    }
    return true;
}

void MainScene::onLoginZoneError(int16_t code, const std::string& message) {
    // Only a refusal during a lobby switch is handled here; others belong to the base class.
    if (!isLobbySwitch()) {
        HeaderScene::onLoginZoneError(code, message);
        return;
    }
    // Back to the login zone the player came from, and say why.
    setLobbySwitch(false);
    showWaiting(10);
    setSilentDisconnect(true);
    utils().setCurrentZoneName("Authen");
    requests().Disconnect();
    showPopupNotice(message, nullptr, true, -1);
}

bool MainScene::onErrorResponse(uint8_t code, const std::string& message) {
    // Despite its name this also receives answers that report success. The codes are read together
    // with the popup in view, since the same code can concern different popups; with no matching
    // popup the message is simply shown.
    if (HeaderScene::onErrorResponse(code, message)) return true;
    hideWaiting();
    // The name was accepted: the form closes and the pending name becomes the display name. The
    // return skips the notice at the end.
    if (code == 51 && displayNamePopup_ && displayNamePopup_->isVisible()) {
        hidePopup(displayNamePopup_, true);
        setDisplayName(pendingDisplayName_);
        // Kept with the player's data, so the next visit of this screen does not ask again.
        UserData me = utils().getUserDataMe();
        me.displayName = pendingDisplayName_;
        utils().setUserDataMe(me);
        onUserDataMeResponse();
        return true;
    }
    const bool shopShowing = shopPopup_ && shopPopup_->isVisible();
    if (code == 32 && shopShowing) {
        // A cancellation changed an order: the page in view is asked for again.
        requests().RequestShopHistory(shopPopup_->getChildByTag(12)->getChildByName("nodepage")->getTag());
    } else if (code == 32 && topUpPopup_ && topUpPopup_->isVisible()) {
        // A refused card credits nothing, so there is no purchase to report.
        if (message.find("Quan") == std::string::npos) scratchCardProvider.clear();
    } else if (code == 0 && shopShowing) {
        // The notice carries an action that opens a prepared SMS. The settings are read inside the
        // callback, so they are the ones in force when it runs.
        showPopupNotice(message, [this] {
            Utils& u = utils();
            const std::string& syntax = u.gameConfig.smsKH;
            // The setting holds the message text and then the number, split at the last space
            // because the text may contain spaces itself. "KH uid 1234" gives the body "KH uid"
            // and the number "1234"; for user 42 the body becomes "KH 42". Without a space the
            // whole setting is the body and the number stays empty.
            const auto space = syntax.rfind(' ');
            const std::string body = space == std::string::npos ? syntax : syntax.substr(0, space);
            const std::string number = space == std::string::npos ? std::string() : syntax.substr(space + 1);
            openSMS(number, Utils::replaceString(body, "uid", std::to_string(u.getUserDataMe().userId)));
        }, false, -1);
        return true;
    }
    // Reached by the code 32 branches as well as by codes without a branch of their own. An empty
    // message opens no notice.
    if (!message.empty()) showPopupNotice(message, nullptr, true, -1);
    return true;
}

bool MainScene::onKeyBack() {
    // The web page is on the popup stack; its page view goes with it.
    if (!getPopupStack().empty() && getPopupStack().back() == webViewPopup_) {
        hideWebView();
        return false;
    }
    if (!HeaderScene::onKeyBack()) return false;
    // Escape is pressed often on a desktop: logging out is asked first, as quitting is.
    if (!loggingOut_) showPopupConfirm(text("ban_muon_dang_xuat"), text("dang_xuat"), text("bo_qua"), [this] {
        onBackScene();
    });
    return false;
}

void MainScene::onBackScene() {
    showWaiting(10);
    // Set before Disconnect so that onConnectionLost takes the logout branch and does not report
    // the player's own logout as a lost connection.
    loggingOut_ = true;
    requests().Disconnect();
    utils().goToLoginScene();
}

// Replaces the value read on entry, so the next zone connection, zone login and lobby use the new
// type.
void MainScene::onChangeMoneyType(int32_t type) { moneyTypeAtEntry_ = type; }
