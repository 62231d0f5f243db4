// The screen base: lifecycle, hub binding, keys, the signal icon and the reactions to the link.

#include "frame/BaseScene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frame/CoverLayer.h"
#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }

// May be null, so callers test the pointer before each use; isConnected() reads a null one as no
// link.
SFSRequest* requests() { return SFSRequest::getSingletonPtr(); }

bool isConnected() { return requests() && requests()->IsConnected(); }

// The worst signal: also what a screen shows before any link.
constexpr const char* kNoSignal = "wifi3.png";
// The last signal measured, which a screen opened on the same link starts from.
std::string& lastSignalFrame() {
    // Shared by all screens and built on first use. buildFrame reads it only while connected, so
    // the good-signal default shows when a link exists but nothing has been measured yet.
    static std::string frame = "wifi0.png";
    return frame;
}

void disconnect() {
    if (requests()) requests()->Disconnect();
}

}  // namespace

// Tries the loaded sprite sheets first, then a loose image file, and falls back to an empty
// sprite. The fallback lets buildFrame set a position and run actions on a picture that could not
// be found.
Sprite* makeFrameSprite(const std::string& name) {
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
    if (Sprite* sprite = Sprite::create(name)) return sprite;
    return Sprite::create();
}

TextureResType frameResType(const std::string& name) {
    return SpriteFrameCache::getInstance()->getSpriteFrameByName(name) ? TextureResType::PLIST : TextureResType::LOCAL;
}

// The normal picture alone decides where both pictures are looked up, so the pressed one must come
// from the same kind of source: both in a loaded sheet or both loose files.
Button* makeFrameButton(const std::string& normal, const std::string& pressed) {
    return Button::create(normal, pressed, "", frameResType(normal));
}

BaseScene::BaseScene() = default;

// The listeners' callbacks capture this, so they must be gone from the dispatcher before the
// object is. The checks let a screen be destroyed when the utilities, the director or its
// dispatcher no longer exist.
BaseScene::~BaseScene() {
    if (Utils* u = Utils::getSingletonPtr()) u->onCurrentSceneDestroyed(this);
    if (auto* director = Director::getInstance(); director && director->getEventDispatcher()) {
        if (touchListener_) director->getEventDispatcher()->removeEventListener(touchListener_.get());
        if (keyListener_) director->getEventDispatcher()->removeEventListener(keyListener_.get());
    }
}

// ---- Construction and lifecycle --------------------------------------------------------------------

bool BaseScene::init() {
    if (!Scene::init()) return false;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    touchListener_ = EventListenerTouchOneByOne::create();
    touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touchListener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touchListener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener_.get(), this);
    setIsTouch(true);

    keyListener_ = EventListenerKeyboard::create();
    keyListener_->onKeyPressed = [this](KeyCode key, Event* event) {
        // A key press that the screen reports as handled goes no further to other listeners. Back
        // and Home act on release instead, below.
        if (onKeyPressed(key, event->getCharacter())) event->stopPropagation();
    };
    keyListener_->onKeyReleased = [this](KeyCode key, Event*) {
        if (key == KeyCode::BACK)
            onKeyBack();
        else if (key == KeyCode::HOME)
            onKeyHome();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keyListener_.get(), this);

    nodes_.clear();
    return true;
}

// The order matters: the frame is built first, onInit then adds to it, and the fit runs after that
// to reach the new children. Notices left by an earlier screen follow, and only then does the hub
// get this screen's callbacks. The frame is built once, but the rest runs on each entry.
void BaseScene::onEnter() {
    Scene::onEnter();
    Utils& u = utils();
    goldAtEntry_ = u.getUserDataMe().gold;
    // State 2 and above means the same as in onDownloadedPlistTexture, which updates the flag
    // while the screen is open.
    if (u.getPlistState() >= 2)
        sheetsReady_ = true;
    else
        sheetsReady_ = !u.ispmE() && !u.gameConfig.host.empty();

    if (!frameBuilt_) buildFrame();

    // Watchdog: a link that stays silent for 3.5 s shows the worst signal.
    signalIcon_->stopAllActions();
    // The tag remembers the ping count at the last check. With both at 7 after 3.5 s, nothing
    // arrived: onPingPong(2000) raises the count to 8 and the tag follows, so continued silence
    // matches again next time. A real ping in between makes them 8 and 7, and only the tag is
    // updated.
    signalIcon_->setTag(pingCounter_);
    signalIcon_->runAction(RepeatForever::create(Sequence::create(DelayTime::create(3.5f), CallFunc::create([this] {
        if (pingCounter_ == signalIcon_->getTag()) onPingPong(2000);
        signalIcon_->setTag(pingCounter_);
    }))));

    onInit();
    fitToWindow();
    if (!u.noticeOnEntry.empty()) {
        showPopupNotice(u.noticeOnEntry, nullptr, true, -1);
        u.noticeOnEntry.clear();
    }
    // The login screen leaves the prompt stored, so it waits for the next screen that is not a
    // login. Elsewhere the code and text are cleared as they are taken, so that the prompt appears
    // once.
    if (u.promptOnEntryCode != 0 && getSceneTag() != SceneTag::Login) {
        const uint8_t code = std::exchange(u.promptOnEntryCode, 0);
        onErrorResponse(code, std::exchange(u.promptOnEntry, std::string()));
    }
    registerEventListenner();
    u.onInitSceneCompleted();
    // Responses that arrived while this screen was built reach it only now that it listens.
    if (SFSResponse::getSingletonPtr()) SFSResponse::getSingleton().RunCachedResponses();
    scheduleUpdate();
}

// Runs once per screen, from the first onEnter, before onInit. Whatever touches these nodes
// earlier has to allow for null, as the signal, cover and waiting methods do.
void BaseScene::buildFrame() {
    frameBuilt_ = true;
    windowSize_ = Director::getInstance()->getWinSize();

    rootLayer_ = Layer::create();
    addChild(rootLayer_, 10);

    coverLayer_ = CoverLayer::create();
    coverLayer_->setVisible(false);
    // Larger than the design, so that it shades the margins a narrow or wide window leaves too.
    coverLayer_->changeWidthAndHeight(3 * constants::kDesignWidth, 3 * constants::kDesignHeight);
    coverLayer_->setPosition(-constants::kDesignWidth, -constants::kDesignHeight);
    rootLayer_->addChild(coverLayer_, 0);

    waitingNode_ = Node::create();
    // The spinner hangs on this node, so showing, hiding and timing the wait all go through the
    // parent. The time-out is an action on the parent too, apart from the spinner's endless
    // rotation.
    waitingNode_->setPosition(560, 350);
    waitingNode_->setVisible(false);
    rootLayer_->addChild(waitingNode_, kPopupZ);
    spinner_ = makeFrameSprite("loadingicon.png");
    waitingNode_->addChild(spinner_);
    spinner_->runAction(RepeatForever::create(RotateBy::create(2, 360)));
    // The rotation is set up once and held; showWaiting resumes it and hideWaiting pauses it
    // again.
    spinner_->pause();

    // Measured from the right edge, with the gap narrowed by the same factor as the icon. In a
    // window 1120 wide with yFactor_ at 1 the icon sits at 880, or at 760 when ispmE() holds.
    const float signalX = windowSize_.width - (utils().ispmE() ? 360 : 240) * yFactor_;
    signalFrame_ = isConnected() ? lastSignalFrame() : kNoSignal;
    signalIcon_ = makeFrameSprite(signalFrame_);
    signalIcon_->setPosition(signalX, 650);
    rootLayer_->addChild(signalIcon_, 199);

    pingLabel_ = Label::createWithTTF("0ms", "fonts/arial.ttf", 18);
    pingLabel_->setColor(Color3B::GREEN);
    pingLabel_->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
    pingLabel_->setPosition(1115, 3);
    pingLabel_->setVisible(false);
    rootLayer_->addChild(pingLabel_, 199);

    autoScaleNode(waitingNode_);
    autoScaleNode(signalIcon_);
    autoScaleNode(pingLabel_);
}

// Can be called repeatedly: scales and sizes are assigned from the window and the design, not
// multiplied onto earlier values. The window size is recorded so that update() refits only after a
// change.
void BaseScene::fitToWindow() {
    if (!rootLayer_) return;
    const Size visible = Director::getInstance()->getVisibleSize();
    fittedTo_ = visible;
    // The whole design at one scale, centred in the window: nothing cut, nothing stretched.
    const float fit = std::min({1.0f, visible.width / constants::kDesignWidth, visible.height / constants::kDesignHeight});
    // Capped at 1, so a larger window does not enlarge the design. At three quarters of the design
    // width and full height the fit is 0.75; a background then gets 1/0.75, about 1.33, which
    // cancels the shrinking.
    rootLayer_->setScale(fit);
    for (Node* child : rootLayer_->getChildren()) {
        const Size size = child->getContentSize();
        if (child->getLocalZOrder() < 0 && size.width >= constants::kDesignWidth && size.height >= constants::kDesignHeight) {
            // The picture behind everything fills the margins the fit leaves.
            child->setScale(1 / fit);
        } else if (auto* bar = dynamic_cast<Scale9Sprite*>(child); bar && size.width >= constants::kDesignWidth) {
            // A bar across the screen (the header, the footer) reaches both edges of the window.
            bar->setContentSize(Size(std::max(constants::kDesignWidth, std::ceil(visible.width / fit)), size.height));
        }
    }
}

void BaseScene::update(float dt) {
    Scene::update(dt);
    // The layout follows the window as it is resized.
    if (rootLayer_ && Director::getInstance()->getVisibleSize() != fittedTo_) fitToWindow();
    // The only door through which server events reach the screens.
    if (SFSGEvent::getSingletonPtr()) SFSGEvent::getSingleton().ProcessEvents();
}

// Undoes what onEnter started, so that a screen entered again does not register or run its
// watchdog twice. No server event is processed by this screen after its update is unscheduled.
void BaseScene::onExit() {
    Scene::onExit();
    unscheduleUpdate();
    unregisterEventListenner();
    if (signalIcon_) signalIcon_->stopAllActions();
}

// ---- Hub binding -----------------------------------------------------------------------------------------

void BaseScene::registerEventListenner() {
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    hub->onApplicationDidEnterBackground = [this] { onApplicationDidEnterBackground(); };
    hub->onApplicationWillEnterForeground = [this] { onApplicationWillEnterForeground(); };
    hub->onPingPong = [this](int32_t lag) { onPingPong(lag); };
    hub->onConnected = [this] { onConnected(); };
    hub->onConnectionFailed = [this] { onConnectionFailed(); };
    hub->onConnectionLost = [this](std::string reason) { onConnectionLost(reason); };
    hub->onLoginZone = [this] { onLoginZone(); };
    hub->onLoginZoneError = [this](int16_t code, std::string message) { onLoginZoneError(code, message); };
    hub->onJoinRoom = [this](int32_t id, const std::string& name) { onJoinRoom(id, name); };
    hub->onJoinRoomError = [this](std::string message) { onJoinRoomError(message); };
    hub->onUserDataMeResponse = [this] { onUserDataMeResponse(); };
    hub->onRankDataResponse = [this](std::vector<std::vector<RankData>> lists) { onRankDataResponse(lists); };
    hub->onRankWinDataResponse = [this](std::vector<RankWinData> list) { onRankWinDataResponse(list); };
    hub->onListEventDataResponse = [this](std::vector<EventData> list) { onListEventDataResponse(list); };
    hub->onPlayLogDataResponse = [this](std::vector<PlayLogData> list) { onPlayLogDataResponse(list); };
    hub->onKeptMatchesResponse = [this](std::vector<KeptMatchData> list) { onKeptMatchesResponse(list); };
    hub->onMatchRecordResponse = [this](MatchRecordReply reply) { onMatchRecordResponse(reply); };
    hub->onErrorResponse = [this](uint8_t code, std::string message) { onErrorResponse(code, message); };
    hub->onCofferMoneyResponse = [this](int32_t amount) { onCofferMoneyResponse(amount); };
    hub->onCofferHistoryResponse = [this](std::vector<CofferWinnerData> list) { onCofferHistoryResponse(list); };
    hub->onDownloadedPlistTexture = [this](int32_t state) { onDownloadedPlistTexture(state); };
    hub->onTourWinnersResponse = [this](std::vector<TourAward> list) { onTourWinnersResponse(list); };
    hub->onTourRoomToJoin = [this](std::string room) { onTourRoomToJoin(room); };
    hub->onTourInfoResponse = [this](TourInfo info) { onTourInfoResponse(info); };
    hub->onRegisterTour = [this](bool registered) { onRegisterTour(registered); };
    if (requests()) {
        // HTTP listeners are kept by key, so the screen takes and later erases just the "scene"
        // entry, leaving other keys alone.
        requests()->httpListeners["scene"] = [this](int32_t tag, const std::string& body) { onHttpResponse(tag, body); };
        requests()->httpFailureListeners["scene"] = [this](int32_t tag) { onHttpResponseFailed(tag); };
    }
}

// Clears the slots without checking who filled them. A leaving screen must therefore exit before
// the next one registers, or it would wipe the newcomer's callbacks.
void BaseScene::unregisterEventListenner() {
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (hub) {
        hub->onApplicationDidEnterBackground = nullptr;
        hub->onApplicationWillEnterForeground = nullptr;
        hub->onPingPong = nullptr;
        hub->onConnected = nullptr;
        hub->onConnectionFailed = nullptr;
        hub->onConnectionLost = nullptr;
        hub->onLoginZone = nullptr;
        hub->onLoginZoneError = nullptr;
        hub->onJoinRoom = nullptr;
        hub->onJoinRoomError = nullptr;
        hub->onUserDataMeResponse = nullptr;
        hub->onRankDataResponse = nullptr;
        hub->onRankWinDataResponse = nullptr;
        hub->onListEventDataResponse = nullptr;
        hub->onPlayLogDataResponse = nullptr;
        hub->onKeptMatchesResponse = nullptr;
        hub->onMatchRecordResponse = nullptr;
        hub->onErrorResponse = nullptr;
        hub->onCofferMoneyResponse = nullptr;
        hub->onCofferHistoryResponse = nullptr;
        hub->onDownloadedPlistTexture = nullptr;
        hub->onTourWinnersResponse = nullptr;
        hub->onTourRoomToJoin = nullptr;
        hub->onTourInfoResponse = nullptr;
        hub->onRegisterTour = nullptr;
    }
    if (requests()) {
        requests()->httpListeners.erase("scene");
        requests()->httpFailureListeners.erase("scene");
    }
}

void BaseScene::onDownloadedPlistTexture(int32_t state) { sheetsReady_ = state > 1; }

void BaseScene::onHttpResponse(int32_t tag, const std::string& body) {
    // Kept for the run, so that each text is fetched once.
    if (tag == kHttpCofferGuide) {
        utils().cofferGuideText = body;
        // The text is stored even when the panel is not open; an open panel is refreshed at once.
        // Other tags are ignored here.
        if (cofferPanel_) setCofferGuide(body);
    } else if (tag == kHttpTourGuide) {
        utils().tourGuideText = body;
        if (tourPanel_) setTourRules(body);
    }
}

void BaseScene::onHttpResponseFailed(int32_t) {}

// ---- Background, keys, signal ---------------------------------------------------------------------------------

void BaseScene::onApplicationDidEnterBackground() {
    // Pausing the icon holds its watchdog, so time spent in the background does not count as
    // silence on the link.
    if (signalIcon_) signalIcon_->pause();
    if (pingLabel_) pingLabel_->pause();
    if (connectionKeeper_) connectionKeeper_->pause();
}

void BaseScene::onApplicationWillEnterForeground() {
    if (signalIcon_) signalIcon_->resume();
    if (pingLabel_) pingLabel_->resume();
    if (connectionKeeper_) connectionKeeper_->resume();
}

// Returns true when no popup was open, leaving the key to the caller. False means a popup took it,
// even the display-name form, which stays open.
bool BaseScene::onKeyBack() {
    if (popups_.empty()) return true;
    Node* top = popups_.back();
    // Back ends a wait as a whole: closing only its node would leave the cover up, its time-out
    // cancelled and the waiting flag set, which blocks every later join.
    if (top == waitingNode_)
        hideWaiting();
    // The compulsory display-name form cannot be dismissed.
    else if (top->getName() != "popupdisplayname")
        hidePopup(top, true);
    return false;
}

void BaseScene::onKeyHome() {
    // Set before the drop so that handleClientDisconnectionReason treats the coming disconnection
    // as a sync and reconnects without asking the player.
    silentDisconnect_ = true;
    disconnect();
}

// The frame name is remembered even if its picture is not in a loaded sheet; only the icon change
// is skipped then.
void BaseScene::setSignalFrame(const std::string& frame) {
    signalFrame_ = frame;
    lastSignalFrame() = frame;
    if (signalIcon_ && SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) signalIcon_->setSpriteFrame(frame);
}

// Serves both measured lags and the watchdog's 2000. Limits are exclusive: 149 ms gives the best
// picture, 150 the next, and 1000 already the worst. The count rises on each call, which is how
// the watchdog sees that something arrived.
void BaseScene::onPingPong(int32_t lagMs) {
    ++pingCounter_;
    if (lagMs < 150)
        setSignalFrame("wifi0.png");
    else if (lagMs < 500)
        setSignalFrame("wifi1.png");
    else if (lagMs < 1000)
        setSignalFrame("wifi2.png");
    else
        setSignalFrame(kNoSignal);
    if (pingLabel_) pingLabel_->setString(std::to_string(lagMs) + "ms");
}

// ---- Waiting indicator and cover -------------------------------------------------------------------------------

void BaseScene::showWaiting(float seconds) {
    if (!waitingNode_) return;
    waitingShown_ = true;
    showPopup(waitingNode_, false);
    spinner_->resume();
    waitingNode_->stopAllActions();
    waitingNode_->runAction(Sequence::create(DelayTime::create(seconds), CallFunc::create([this] { waitingTimedOut(); })));
}

// The link is tested when the player closes the notice, not when it appears. If it is still up,
// giveUp_ is set before the drop, so that the disconnection handler goes to the login screen
// instead of reconnecting.
void BaseScene::waitingTimedOut() {
    if (!waitingShown_) return;
    hideWaiting();
    showPopupNotice(utils().getStringForKey("connection_failed"), [this] {
        if (!isConnected()) {
            utils().goToLoginScene();
        } else {
            giveUp_ = true;
            disconnect();
        }
    }, false, -1);
}

void BaseScene::hideWaiting() {
    if (!waitingNode_) return;
    waitingShown_ = false;
    hidePopup(waitingNode_, false);
    spinner_->pause();
    waitingNode_->stopAllActions();
}

void BaseScene::showSplash() {
    if (coverLayer_) coverLayer_->setVisible(true);
}

void BaseScene::hideSplash() {
    if (!coverLayer_) return;
    coverLayer_->setVisible(false);
    // The waiting indicator uses the same cover, so its depth is left alone while a wait is shown.
    if (!waitingShown_) coverLayer_->setLocalZOrder(0);
}

void BaseScene::setSplashZOrder(int z) {
    if (coverLayer_ && coverLayer_->isVisible() && coverLayer_->getLocalZOrder() != z) coverLayer_->setLocalZOrder(z);
}

// ---- Connection events -----------------------------------------------------------------------------------------------

void BaseScene::startReconnect() {
    showWaiting(10);
    reconnecting_ = true;
    reconnectUntil_ = Utils::getCurrentSystemTimeInSecs() + kReconnectWindowSeconds;
    reconnectAttempts_ = 0;
    attemptReconnect();
}

void BaseScene::attemptReconnect() {
    if (SFSGEvent::getSingletonPtr()) SFSGEvent::getSingleton().Reset();
    utils().reconnect();
    // onConnectionFailed measures from this moment how long the attempt lasted.
    utils().lastReconnectAttempt = Utils::getCurrentSystemTimeInSecs();
}

// Returns false once the window is over, and the caller then shows the failure. The deadline is
// tested here and not when the delayed attempt starts, so a failure one second before it can still
// lead to an attempt after it.
bool BaseScene::retryReconnect() {
    if (Utils::getCurrentSystemTimeInSecs() >= reconnectUntil_) return false;
    // Quickly at first, then every five seconds: a server that restarts answers within seconds.
    const float pause = std::min(5.0f, 0.5f * static_cast<float>(1 << std::min(reconnectAttempts_, 4)));
    ++reconnectAttempts_;
    // The wait has to outlast the pause and leave the attempt ten seconds, or its time-out would
    // interrupt the retries.
    showWaiting(pause + 10);
    delayFunction(this, pause, [this] {
        // The reconnection may have ended during the pause, by a login or a login error; starting
        // another attempt then would disturb the result.
        if (reconnecting_) attemptReconnect();
    });
    return true;
}

// Reading clears the flag, so one recovered link is reported once. onLoginZone sets it only for a
// login that ended a reconnection.
bool BaseScene::takeBackAfterLostLink() {
    const bool back = backAfterLostLink_;
    backAfterLostLink_ = false;
    return back;
}

// The tests go from strongest to weakest: a silent drop rewrites the reason, giving up goes to
// login whatever the reason, a sync reconnects after 2 s, and an unexplained loss reconnects at
// once. What remains is put to the player in a notice.
void BaseScene::handleClientDisconnectionReason(std::string reason) {
    if (silentDisconnect_) {
        silentDisconnect_ = false;
        reason = constants::kReasonSync;
    }
    if (giveUp_) {
        utils().goToLoginScene();
        return;
    }
    if (reason == constants::kReasonSync) {
        showWaiting(10);
        reconnecting_ = true;
        reconnectUntil_ = Utils::getCurrentSystemTimeInSecs() + kReconnectWindowSeconds;
        reconnectAttempts_ = 0;
        delayFunction(this, 2, [this] { attemptReconnect(); });
        return;
    }
    // The link went away without a word from the server (it stopped, or the network did): try
    // again at once and keep trying while it restarts, instead of asking the player first.
    if (reason == constants::kReasonUnknown && !overlapLogin_ && !isConnected()) {
        hideWaiting();
        startReconnect();
        return;
    }
    hideWaiting();
    // The replaced reason picks the notice's text and also its outcome: it matches neither
    // reconnecting case in the callback, so without a link the player goes to login.
    if (overlapLogin_) reason = "overlap_login";
    // One notice at a time: further disconnections are dropped until the player closes the first,
    // which clears the flag.
    if (disconnectionNotice_) return;
    disconnectionNotice_ = true;
    showPopupNotice(utils().getStringForKey("disconnection_" + reason), [this, reason] {
        disconnectionNotice_ = false;
        if (isConnected()) {
            // A link that is up again by now is dropped silently, which comes back here as a sync
            // and starts a clean reconnect.
            silentDisconnect_ = true;
            disconnect();
        } else if (reason == constants::kReasonUnknown || reason == constants::kReasonIdle) {
            startReconnect();
        } else {
            utils().goToLoginScene();
        }
    }, false, -1);
}

void BaseScene::showConnectionFailedNotice() {
    hideWaiting();
    showPopupNotice(utils().getStringForKey("connection_failed"), [] {
        utils().lastReconnectAttempt = Utils::getCurrentSystemTimeInSecs();
        utils().goToLoginScene();
    }, false, -1);
}

void BaseScene::onConnectionFailed() {
    if (reconnecting_ && retryReconnect()) return;
    const double elapsed =
        std::clamp(Utils::getCurrentSystemTimeInSecs() - utils().lastReconnectAttempt, 0.0, 5.0);
    // A failed attempt is reported no sooner than 5 s after it began.
    if (elapsed >= 5)
        showConnectionFailedNotice();
    else
        delayFunction(this, static_cast<float>(5 - elapsed), [this] { showConnectionFailedNotice(); });
}

// Second step of the tournament switch: joinIntoTour drops the link, this connects to the target
// zone and onConnected logs in there. Returns true when the loss was part of that switch and is
// dealt with, false when the caller still has to handle it.
bool BaseScene::onConnectionLost(const std::string&) {
    setSignalFrame(kNoSignal);
    if (tourJoin_) {
        utils().connectZoneByIndex(1, targetZoneIndex_);
        return true;
    }
    return false;
}

void BaseScene::onConnected() {
    // Reconnection comes first, so a link lost during a switch logs back into the zone through
    // reloginZone and leaves the target index in place.
    if (reconnecting_) {
        utils().reloginZone();
    } else if (tourJoin_) {
        utils().loginZoneByIndex(1, targetZoneIndex_);
        targetZoneIndex_ = -1;
    }
}

void BaseScene::onLoginZone() {
    // A reconnection that worked must not end in the waiting indicator's failure notice.
    if (reconnecting_) {
        hideWaiting();
        backAfterLostLink_ = true;
    }
    reconnecting_ = false;
}

void BaseScene::onLoginZoneError(int16_t, const std::string& message) {
    if (reconnecting_) {
        // The refused login ends the attempts; with giveUp_ set, the drop that follows leads to
        // the login screen.
        giveUp_ = true;
        reconnecting_ = false;
        disconnect();
    } else if (tourJoin_) {
        // The flag must be cleared before the drop, or onConnectionLost would head for the
        // tournament zone again. With the old zone name restored and the drop marked silent, the
        // disconnection handler reconnects instead.
        tourJoin_ = false;
        showWaiting(10);
        silentDisconnect_ = true;
        utils().setCurrentZoneName(previousZoneName_);
        disconnect();
        showPopupNotice(message, nullptr, true, -1);
    }
}

void BaseScene::onJoinRoom(int32_t, const std::string& roomName) {
    // Table rooms are named "g?b…".
    if (roomName.size() >= 3 && roomName[0] == 'g' && roomName[2] == 'b') utils().goToGameScene();
}

void BaseScene::onJoinRoomError(const std::string& message) {
    if (tourJoin_) {
        utils().goToLobbyScene();
        return;
    }
    hideWaiting();
    showPopupNotice(message, nullptr, false, -1);
}

// Returns true when the reply was fully dealt with here and false when the caller should still
// show or handle it. Table screens get the compact prompt, other screens the full one.
bool BaseScene::onErrorResponse(uint8_t code, const std::string& message) {
    const bool onTable = getSceneTag() == SceneTag::Game;
    if (code == 37) {
        // Asked to join only because the server holds the registration.
        utils().setTourRegistered(true);
        auto join = [this] { joinIntoTour(); };
        const std::string ok = utils().getStringForKey("tham_gia");
        const std::string cancel = utils().getStringForKey("bo_qua");
        if (onTable)
            showPopupConfirmMini(message, ok, cancel, compactPromptPlace(), join);
        else
            showPopupConfirm(message, ok, cancel, join);
        if (hasTourPanel()) showTourJoinButton();
        return true;
    }
    if (code == 34) {
        utils().tourRegistrationOpen = true;
        utils().tourRegistered = false;
        const std::string ok = utils().getStringForKey("dang_ky");
        const std::string cancel = utils().getStringForKey("bo_qua");
        if (onTable) {
            // At the table the request is sent directly. Elsewhere it goes through the tournament
            // panel, and whether that is visible is checked when the player accepts, not when the
            // prompt opens.
            showPopupConfirmMini(message, ok, cancel, compactPromptPlace(), [] {
                if (requests()) requests()->RequestRegisterTour();
            });
        } else {
            showPopupConfirm(message, ok, cancel, [this] {
                if (hasTourPanel() && isTourPanelVisible())
                    registerTour();
                else
                    openTourPanelForRegistration();
            });
        }
        if (hasTourPanel()) showTourRegisterButton();
        return true;
    }
    // Only records the cause for the disconnection that may follow, where it picks the notice and
    // stops the automatic reconnect. Outside a tournament switch the method still returns false.
    if (code == 38) overlapLogin_ = true;
    if (tourJoin_) {
        utils().goToLobbyScene();
        return true;
    }
    return false;
}

// ---- Zone switches -----------------------------------------------------------------------------------------------------

void BaseScene::joinIntoTour() {
    // The waiting flag doubles as a lock: a second join during a switch or a reconnection would
    // overwrite its target.
    if (waitingShown_) return;
    // The tournament zone seats only registered players: an unregistered one would sit on this
    // screen linked to it, with the switch never ending.
    if (!utils().tourRegistered) {
        showPopupNotice(utils().getStringForKey("tour_chua_dang_ky"), nullptr, true, -1);
        return;
    }
    setHeaderMoneyType(1);
    tourJoin_ = true;
    showWaiting(10);
    targetZoneIndex_ = 5;  // the tournament zone in the gold group
    // Saved before the link drops, so that onLoginZoneError can put the player back if the
    // tournament zone refuses the login.
    previousZoneName_ = utils().getCurrentZoneName();
    disconnect();
}

// Uses the same lock and drop as joinIntoTour but marks the switch with lobbySwitch_, so it does
// not itself trigger the tournament branches of the connection handlers.
void BaseScene::joinIntoLobby(int32_t index) {
    if (waitingShown_) return;
    showWaiting(10);
    lobbySwitch_ = true;
    targetZoneIndex_ = index;
    disconnect();
}

// Creates one keeper node and afterwards only resumes it, so repeated calls do not multiply the
// requests. It needs the root layer, so it must follow buildFrame. The first request goes out
// after 100 s, and the request object is looked up anew each time.
void BaseScene::runConnectionKeeper() {
    if (connectionKeeper_) {
        connectionKeeper_->resume();
        return;
    }
    connectionKeeper_ = Node::create();
    rootLayer_->addChild(connectionKeeper_);
    connectionKeeper_->runAction(RepeatForever::create(Sequence::create(DelayTime::create(100), CallFunc::create([] {
        if (requests()) requests()->RequestKeepConnection();
    }))));
}

// ---- Helpers ------------------------------------------------------------------------------------------------------------

void BaseScene::delayFunction(Node* node, float seconds, Callback callback) {
    if (!node) return;
    node->runAction(Sequence::create(DelayTime::create(seconds), CallFunc::create(std::move(callback))));
}

// Multiplies the current scale, so call it once per node: with yFactor_ at 0.8 a first call takes
// the horizontal scale from 1 to 0.8, a second to 0.64. The factors apply crosswise, xFactor_ to
// the height and yFactor_ to the width, and at most one is used.
void BaseScene::autoScaleNode(Node* node) const {
    if (!node) return;
    if (xFactor_ < 1)
        node->setScaleY(node->getScaleY() * xFactor_);
    else if (yFactor_ < 1)
        node->setScaleX(node->getScaleX() * yFactor_);
}

// The same crosswise correction as an absolute scale, for actions that set one: s of 1.2 with
// yFactor_ 0.8 and xFactor_ 1 gives 0.96 by 1.2. Here both factors are applied.
Vec2 BaseScene::getScaleSmoothly(float s) const { return Vec2(s * yFactor_, s * xFactor_); }

void BaseScene::setDisplayName(const std::string& text) {
    if (!rootLayer_) return;
    // The label is found by name, so a screen without one, or with another kind of node under that
    // name, is left unchanged.
    if (auto* label = dynamic_cast<Label*>(rootLayer_->getChildByName("lbdisplayname"))) label->setString(text);
}
