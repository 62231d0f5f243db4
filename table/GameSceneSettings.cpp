// The table's settings popup, the way back to the lobby, the tournament hand-over, the
// tournament's waiting clock and the server errors that concern the table.

#include "table/GameScene.h"

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Director.h"
#include "platform/engine/Layer.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/UserDefault.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// kTourClockTag lets the tournament clock stop its own repeating action once the time has run out.
constexpr int kWaitPlayerTickTag = 7300;
constexpr int kTourClockTag = 7301;

}  // namespace

// ---- Settings popup ---------------------------------------------------------------------------------------------

void GameScene::buildSettings() {
    settingsPopup_ = createPopup("title_caidat.png", false, false);
    settingsPopup_->setName("popupsettings");
    // Rows from the top: rule 4-11, the speed (quick or slow), auto ready, sound.
    const float rows[] = {125, 60, -5, -70};
    const float left = -200;
    // The tag doubles as the key into settingBoxes_, so showSettings and submitSettings find the
    // rule under 0, auto ready under 3 and sound under 4. Change a tag here and those lookups must
    // change with it.
    auto addBox = [this, left](int tag, float y, const std::string& caption) {
        CheckBox* box = CheckBox::create("box0.png", "check.png", frameResType("box0.png"));
        box->setTag(tag);
        box->setName("cb" + std::to_string(tag));
        box->setPosition(Vec2(left, y));
        settingsPopup_->addChild(box, 2);
        Label* label = Label::createWithSystemFont(caption, "Arial", 30);
        label->setColor(Color3B::WHITE);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(left + 40, y);
        settingsPopup_->addChild(label, 2);
        settingBoxes_[tag] = box;
    };
    addBox(0, rows[0], text("win") + " 4-11");
    addBox(3, rows[2], text("auto_ready"));
    addBox(4, rows[3], text("sound"));

    // Quick or slow: one choice, one control; the chosen half stays chosen when tapped again.
    speedChoice_ = makeChoiceBar({text("quick"), text("slow")}, {"btnquick", "btnslow"}, Size(214, 46), 26, 1, nullptr);
    speedChoice_->setName("speedchoice");
    speedChoice_->setAnchorPoint(Vec2(0, 0.5f));
    speedChoice_->setPosition(Vec2(left - 22, rows[1]));  // in line with the boxes' left edge
    settingsPopup_->addChild(speedChoice_, 2);

    // Invisible shields that swallow the touches meant for options this player may not change.
    auto shield = [this](const std::string& name, float top, float bottom) {
        Button* b = Button::create();
        b->setName(name);
        b->setContentSize(Size(560, top - bottom));
        b->setPosition(Vec2(0, (top + bottom) / 2));
        b->setVisible(false);
        // Layer 4 puts the shield over the controls, which sit on layer 2; beneath them it would
        // catch nothing.
        settingsPopup_->addChild(b, 4);
    };
    // One shield spans both owner options: from 125 + 30 = 155 down to 60 - 32 = 28, so it is 127
    // high and centred on 91.5. That covers the rule row and the whole speed bar, which runs from
    // 83 to 37.
    shield("btnno", rows[0] + 30, rows[1] - 32);
    shield("btnnoautoready", rows[2] + 27, rows[2] - 27);

    Button* ok = makeFrameButton("btn_submit.png", "btn_submit_clicked.png");
    ok->setName("btnsubmit");
    ok->setPosition(Vec2(0, -170));
    settingsPopup_->addChild(ok, 2);
    addTouchEventListener(ok, [this] { submitSettings(); });
}

// Each opening reloads the controls from the table's current values, so choices left without a
// submit do not linger in the popup.
void GameScene::showSettings() {
    const bool owner = isOwner();
    settingBoxes_[0]->setOpacity(owner ? 255 : 200);
    speedChoice_->setOpacity(owner ? 255 : 200);
    // The rule and the speed stay open only to the owner of an ordinary table while it is waiting;
    // any one of the three conditions raises the shield.
    settingsPopup_->getChildByName("btnno")->setVisible(tourTable_ || !owner || !isWaiting());
    settingsPopup_->getChildByName("btnnoautoready")->setVisible(tourTable_);
    settingBoxes_[0]->setSelected(rule411_);
    // The bar counts quick as 0 and slow as 1, the reverse of the flag submitSettings sends, where
    // quick is 1.
    setChoiceBarChosen(speedChoice_, quickTable_ ? 0 : 1);
    settingBoxes_[3]->setSelected(autoReady_);
    settingBoxes_[4]->setSelected(UserDefault::getInstance()->getBoolForKey(constants::kKeySound, true));
    showPopup(settingsPopup_, true);
}

void GameScene::submitSettings() {
    hidePopup(settingsPopup_, true);
    autoReady_ = settingBoxes_[3]->isSelected();
    utils().soundOn = settingBoxes_[4]->isSelected();
    UserDefault::getInstance()->setBoolForKey(constants::kKeySound, utils().soundOn);
    // Ownership and the waiting state are asked again here, since either may have changed while
    // the popup was open. Otherwise the table options are dropped, and only auto ready and sound
    // take effect.
    if (isOwner() && isWaiting())
        requests().RequestGameTableInfo(speedChoice_->getTag() == 0 ? 1 : 0, settingBoxes_[0]->isSelected() ? 1 : 0);
    // Switching auto ready on while the ready button is showing acts at once: the state and
    // buttons change and the request goes out, just for this round. Switching it off does not take
    // back a ready already sent.
    if (autoReady_ && btnReady_->isVisible()) {
        tableState_ = 2;
        btnReady_->setVisible(false);
        btnUnready_->setVisible(true);
        requests().RequestGameReady();
    }
}

// ---- Leaving -------------------------------------------------------------------------------------------------------

bool GameScene::onKeyBack() {
    if (replay_) {
        // Back closes an open popup first, then leaves the replay.
        if (!popups_.empty()) return BaseScene::onKeyBack(), false;
        if (replayBack_) replayBack_();
        return false;
    }
    // A notice that sends the player away has no close: back does what its OK does, or the
    // player would stay at a table that no longer holds them.
    if (exitNotice_ && !popups_.empty() && popups_.back() == exitNotice_) {
        exitNotice_ = nullptr;
        leaveToLobby();
        return false;
    }
    if (!BaseScene::onKeyBack()) return false;
    onBackScene();
    return false;
}

void GameScene::onBackScene() {
    if (replay_) {
        if (replayBack_) replayBack_();
        return;
    }
    if (isWaiting() || isWatching()) {
        leaveToLobby();
        return;
    }
    // During a match leaving is only registered, and a second press takes it back.
    leaveAtEnd_ = !leaveAtEnd_;
    const std::string key = "dang_ky_roi_ban_khi_het_van";
    showSystemNotice(text(leaveAtEnd_ ? key : "huy_" + key));
    if (tourTable_) requests().RequestTourLeaveTable();
}

// ---- Tournament ------------------------------------------------------------------------------------------------------

// Right of the top seat and above the right one: no avatar, name or hand beneath it.
Vec2 GameScene::compactPromptPlace() const { return Vec2(836, 536); }

void GameScene::joinIntoTour() {
    // During a match the first call only sets the flag and tells the player. A call that finds the
    // flag set goes through to the base scene, even if the match is still running.
    if (tourJoinPending_ || isWaiting() || isWatching()) {
        BaseScene::joinIntoTour();
        return;
    }
    tourJoinPending_ = true;
    showSystemNotice(text("ban_se_vao_giai_dau_sau_khi_het_van"));
}

void GameScene::buildTourInfo() {
    if (Node* coin = tableInfo_->getChildByName("icmoney")) coin->setVisible(false);
    const TourInfo& tour = utils().tourInfo;
    auto add = [this](const std::string& name, float y) {
        Label* l = Label::createWithTTF("", "fonts/arialbd.ttf", 18);
        l->setName(name);
        l->setColor(Color3B(255, 200, 0));
        l->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        l->setPosition(14, y);
        tableInfo_->addChild(l, 1);
        return l;
    };
    add("lbmatch", -14)->setString(text("van") + ": 0/ " + std::to_string(tour.tourByte1));
    Label* clock = add("lbtourtime", -38);
    const double now = Utils::getCurrentSystemTimeInSecs();
    // The offset is added, so it counts as local time minus server time. With time1 at 1000, time2
    // at 1600, now at 1300 and no offset, the first result is -300, so the clock falls back to
    // time2 and starts at 300.
    tourTimeLeft_ = tour.time1 - now + utils().getServerTimeOffset();
    if (tourTimeLeft_ <= 0) tourTimeLeft_ = tour.time2 - now + utils().getServerTimeOffset();
    auto show = [this, clock] {
        // The clock ends at 1, not 0: from 3 it shows 3, then 2, then the zero text, and stops its
        // action.
        if (tourTimeLeft_ <= 1) {
            clock->setString(text("con") + ": 00:00:00");
            clock->stopActionByTag(kTourClockTag);
            return;
        }
        clock->setString(text("con") + ": " + Utils::getCountTimeStringBySecs(tourTimeLeft_));
    };
    show();
    if (tourTimeLeft_ <= 1) return;
    // The callback keeps its own copy of show, because the local one is gone by the time the first
    // tick fires.
    auto* tick = RepeatForever::create(Sequence::create(DelayTime::create(1), CallFunc::create([this, show] {
        tourTimeLeft_ -= 1;
        show();
    })));
    tick->setTag(kTourClockTag);
    clock->runAction(tick);
}

void GameScene::onTourRoomMatch(int32_t match) {
    auto* label = tableInfo_->getChildByName<Label*>("lbmatch");
    // The label exists only once buildTourInfo has run; a match number arriving without it is
    // ignored.
    if (!label) return;
    label->setString(text("van") + ": " + std::to_string(match) + "/ " + std::to_string(utils().tourInfo.tourByte1));
}

void GameScene::onTourTimeWaitPlayer(int32_t seconds) {
    if (!isWaiting()) return;
    tourWaitSeconds_ = seconds;
    auto* time = rootLayer_->getChildByName<Label*>("lbtimewaitplayer");
    // The title and clock are built on the first call and reused later, so a new count only resets
    // the number and wakes the same tick.
    if (!time) {
        const Size win = Director::getInstance()->getWinSize();
        Label* title = Label::createWithTTF(text("giai_dau_se_bat_dau_sau"), "fonts/arial.ttf", 40);
        title->setName("lbTitleWaitPlayer");
        title->setPosition(win.width / 2, win.height / 2 + 50);
        rootLayer_->addChild(title, 150);
        time = Label::createWithTTF("", "fonts/arialbd.ttf", 50);
        time->setName("lbtimewaitplayer");
        time->setPosition(win.width / 2, win.height / 2);
        rootLayer_->addChild(time, 150);
        auto* tick = RepeatForever::create(Sequence::create(DelayTime::create(1), CallFunc::create([this, time] {
            // From 3 the label reads 3, 2, 1 and is hidden on the third tick; the tick never
            // writes a zero.
            if (tourWaitSeconds_ >= 2) {
                --tourWaitSeconds_;
                time->setString(Utils::getCountTimeStringBySecs(tourWaitSeconds_));
                return;
            }
            time->setVisible(false);
            time->setString("");
            if (Node* t = rootLayer_->getChildByName("lbTitleWaitPlayer")) t->setVisible(false);
            // Paused rather than removed, so that the resume below can start the same action again
            // for the next count.
            time->pause();
        })));
        tick->setTag(kWaitPlayerTickTag);
        time->runAction(tick);
    }
    time->setString(Utils::getCountTimeStringBySecs(seconds));
    time->setVisible(true);
    time->resume();
    rootLayer_->getChildByName("lbTitleWaitPlayer")->setVisible(true);
}

// ---- Server errors -----------------------------------------------------------------------------------------------------

void GameScene::noticeThenLobby(const std::string& message) {
    // The seat goes at once: while the notice waits for its OK the table deals on, and a player
    // still seated would be dealt in and pay for a match they never see. The lobby's lists are
    // kept by the link meanwhile.
    requests().RequestJoinRoom(utils().lobbyRoomName, true);
    // The pointer is kept so that onKeyBack can recognise this notice, and cleared as soon as OK
    // is pressed so that it is not compared with a popup already dismissed.
    exitNotice_ = showPopupNotice(message, [this] {
        exitNotice_ = nullptr;
        utils().goToLobbyScene();
        AudioEngine::stopAll();
    }, false, -1);
}

bool GameScene::onErrorResponse(uint8_t code, const std::string& message) {
    // The base scene has first say; the codes below are looked at only when it reports the error
    // as not handled.
    if (BaseScene::onErrorResponse(code, message)) return true;
    switch (code) {
        case 19:  // the owner sent this player away
            leftByError_ = true;
            noticeThenLobby(message);
            return true;
        case 35:
        case 36:
        case 39:
        case 80:
            // At an ordinary table these four codes leave the switch and end as a plain system
            // notice, without sending the player away.
            if (!tourTable_) break;
            tableState_ = 1;
            noticeThenLobby(message);
            return true;
        case 40:
            // No callback is given, so closing this notice leaves the player at the table.
            showPopupNotice(message, nullptr, true, -1);
            return true;
        case 42:
            // Nothing more may reach this table: only the way out is left.
            unregisterEventListenner();
            noticeThenLobby(message);
            return true;
        case 52:
            // Here the message feeds the coffer effects instead of being shown as a notice.
            showCofferEffects(message);
            return true;
        default:
            break;
    }
    showSystemNotice(message);
    return true;
}
