// The tournament panel: information and rules, winners, and the clock that walks the
// timetable and sets the register and join buttons.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "frame/BaseScene.h"
#include "frame/FrameArt.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

// Builds the tournament panel when it is first opened, fills it from a TourInfo and runs a clock
// that steps through five phases, from before registration to after play. The countdown label's
// tag holds the number of the next phase, and each step sets the register and join buttons through
// setTourTimeState. Whether the player is registered and which timetable the clock follows come
// from Utils, so server answers have to reach it before the handlers here redraw. A new timetable
// restarts the clock from the present.
Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }
SFSRequest* requests() { return SFSRequest::getSingletonPtr(); }

// Eleven captions from the timetable plus one for the places paid, the values' last line, which
// would otherwise stand alone, and one naming the zone the times are in, when it is known.
constexpr int kCaptions = 13;
constexpr int kExtraRoundCaption = 10;
constexpr int kZoneCaption = 12;
// The values beside the captions are one label with many lines, so this step has to agree with
// that label's line spacing or the rows drift apart.
constexpr float kCaptionStep = 25.7f;
constexpr float kSettleSeconds = 3;  // the server's switch is given this long before the clock follows
constexpr Color3B kTitleDimmed{130, 130, 80};
constexpr Color3B kTitleLit{255, 255, 80};

// The format text takes two texts; it is filled by hand so that a stray conversion in the
// language table cannot read arguments that are not there.
std::string fromTo(const std::string& format, const std::string& from, const std::string& to) {
    // The first %s takes from and the next takes to, so "%s - %s" with 08:00:00 and 09:30:00 gives
    // "08:00:00 - 09:30:00". A format without a placeholder comes back as it is.
    std::string out = format;
    for (const std::string* value : {&from, &to}) {
        const auto at = out.find("%s");
        if (at == std::string::npos) break;
        out.replace(at, 2, *value);
    }
    return out;
}

// The times read as the news and the rules give them: on the server's clock, in its zone.
std::string clockText(double serverTime) { return utils().getServerTimeStringBySecs(serverTime, "%H:%M:%S"); }

std::string withPercent(std::string rules, const TourInfo& info) {
    // Without a tournament the rules still need a figure, so 85 is used; otherwise [p1] becomes
    // tourInt4 with a percent sign.
    const int32_t percent = info.name.empty() ? 85 : info.tourInt4;
    return Utils::replaceString(std::move(rules), "[p1]", std::to_string(percent) + "%");
}

// Changes to the join button's state have to come through here, because the hint behind it must
// appear exactly when that button is shown but disabled.
void setLook(Button* button, bool shown, bool enabled) {
    button->setVisible(shown);
    button->setEnabled(enabled);
    button->setColor(enabled ? Color3B::WHITE : Color3B::GRAY);
    // A dimmed join button still answers a tap, through the area behind it.
    if (button->getName() == "btnjoin" && button->getParent())
        if (Node* hint = button->getParent()->getChildByName("btnjoinhint")) hint->setVisible(shown && !enabled);
}

// The remaining seconds live in the name of the label's child with tag 0.
Node* secondsHolder(Label* label) {
    if (Node* holder = label->getChildByTag(0)) return holder;
    Node* holder = Node::create();
    label->addChild(holder, 0, 0);
    return holder;
}

}  // namespace

// ---- Building and opening ----------------------------------------------------------------------------

void BaseScene::initPopupTour() {
    tourPanel_ = createPopup("title_loidai.png", true, true);
    // A null panel means the sheets are not loaded yet; the member stays null and the next
    // showPopupTour tries again.
    if (!tourPanel_) return;
    tourPanel_->setName("popuptour");
    Node* content = makeTwoTabContent(tourPanel_, "nodetour", text("thong_tin"), text("vinh_danh"),
                                      [this](int tag) { selectTourTab(tag); });

    Node* info = Node::create();
    info->setName("infonode");
    content->addChild(info, 1);
    ScrollView* scroll = ScrollView::create();
    scroll->setName("scrollinfo");
    scroll->setContentSize(Size(750, 320));
    scroll->setPosition(Vec2(15, 80));
    scroll->setScrollBarEnabled(false);
    info->addChild(scroll);
    // The inner node's origin is the top of the text and its children hang below it at negative y;
    // layoutTourInfo moves this one node to the top of the scrolled area.
    Node* inner = Node::create();
    inner->setName("nodecontent");
    scroll->addChild(inner);
    Label* rules = Label::createWithTTF("", "fonts/arial.ttf", 22, Size(750, 0));
    rules->setName("lbcontent2");
    rules->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    inner->addChild(rules);
    Node* captions = Node::create();
    captions->setName("nodecontent1");
    inner->addChild(captions);
    // The tag is the caption's index, by which fillTourInfo and layoutTourInfo find it. The order
    // has to match the order of the lines that fillTourInfo puts in the values label.
    for (int i = 0; i < kCaptions; ++i) {
        Label* caption = Label::createWithTTF(text("tour_info_" + std::to_string(i)), "fonts/arialbd.ttf", 22);
        caption->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        caption->setTag(i);
        captions->addChild(caption);
    }
    Label* values = Label::createWithTTF("", "fonts/arial.ttf", 22);
    values->setName("lbcontent3");
    values->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    values->setPosition(265, 0);
    captions->addChild(values);

    Node* honor = Node::create();
    honor->setName("nodehonor");
    honor->setVisible(false);
    content->addChild(honor, 1);
    ScrollView* winners = ScrollView::create();
    winners->setName("scrollhonor");
    winners->setContentSize(Size(750, 320));
    winners->setPosition(Vec2(15, 80));
    winners->setScrollBarEnabled(false);
    honor->addChild(winners);

    Button* registerButton = makeFrameButton("btn_register.png", "btn_register_clicked.png");
    registerButton->setName("btnregister");
    // Register and join share one place; setTourTimeState shows at most one of them in each phase.
    registerButton->setPosition(Vec2(-60, -210));
    tourPanel_->addChild(registerButton, 3);
    addTouchEventListener(registerButton, [this] { registerTour(); });

    Button* join = makeFrameButton("btn.png", "btn_clicked.png");
    join->setName("btnjoin");
    join->setTitleFontName("fonts/staccato.ttf");
    join->setTitleFontSize(28);
    join->setTitleText(text("tham_gia"));
    join->setPosition(Vec2(-60, -210));
    join->setVisible(false);
    tourPanel_->addChild(join, 3);
    addTouchEventListener(join, [this] { joinIntoTour(); });
    // Has the size and place of the join button but lies one level lower, and setLook shows it
    // just while the join button is disabled, so it then takes the tap.
    Button* hint = makeFrameButton("empty.png", "");
    hint->setName("btnjoinhint");
    hint->setScale9Enabled(true);
    hint->setContentSize(join->getContentSize());
    hint->setPosition(join->getPosition());
    hint->setVisible(false);
    tourPanel_->addChild(hint, 2);
    addTouchEventListener(hint, [this] {
        // Registered and waiting for play: say when the button lights up; otherwise say why it never will.
        if (!utils().tourRegistered) {
            showPopupNotice(text("tour_chua_dang_ky"), nullptr, true, -1);
            return;
        }
        const TourInfo& tour = utils().tourInfo;
        showPopupNotice(Utils::replaceString(text("tour_cho_bat_dau"), "[p1]", clockText(tour.time3)), nullptr, true,
                        -1);
    });

    Label* countdown = Label::createWithTTF("", "fonts/arialbd.ttf", 30);
    countdown->setName("lbcountdown");
    countdown->setTag(0);
    countdown->setTextColor(Color4B(255, 255, 80, 255));
    countdown->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    countdown->setPosition(80, -210);
    tourPanel_->addChild(countdown, 3);
    secondsHolder(countdown);

    // Sets the look for the phase before registration first. If there is no tournament, the clock
    // started by fillTourInfo returns at once and this look is what remains.
    setTourTimeState(0);
    fillTourInfo(utils().tourInfo);
}

void BaseScene::showPopupTour() {
    if (!tourPanel_) initPopupTour();
    if (!tourPanel_) return;
    showPopup(tourPanel_, true);
    if (getSceneTag() == SceneTag::Main) runConnectionKeeper();
}

void BaseScene::selectTourTab(int32_t tag) {
    Node* content = tourPanel_->getChildByName("nodetour");
    content->getChildByName("infonode")->setVisible(tag == 10);
    content->getChildByName("nodehonor")->setVisible(tag == 11);
    // The winners are asked for again at each switch to their tab; onTourWinnersResponse fills the
    // list when the answer comes.
    if (tag == 11 && requests()) requests()->RequestTourWinners();
}

// ---- Information and rules ----------------------------------------------------------------------------

void BaseScene::onTourInfoResponse(const TourInfo& info) {
    if (tourPanel_) fillTourInfo(info);
}

void BaseScene::fillTourInfo(const TourInfo& info) {
    const bool exists = !info.name.empty();
    Node* inner = tourPanel_->getChildByName("nodetour")->getChildByName("infonode")->getChildByName("scrollinfo")
                      ->getChildByName("nodecontent");
    Node* captions = inner->getChildByName("nodecontent1");
    captions->setVisible(exists);
    const std::string zone = utils().serverZoneName();
    for (int i = 0; i < kCaptions; ++i)
        captions->getChildByTag(i)->setVisible((i != kExtraRoundCaption || info.tourFlag3) &&
                                               (i != kZoneCaption || !zone.empty()));

    Utils& u = utils();
    std::string rules = u.tourGuideText;
    if (rules.empty()) {
        // One fetch per screen is enough: a later answer fills every panel through the listener.
        if (!tourGuideRequested_ && requests()) {
            // Set before the request goes out, so a refill while the answer is under way does not
            // ask again. Until the text is there, the table's own version is shown.
            tourGuideRequested_ = true;
            requests()->RequestHttpGet(u.contentBaseUrl + "giaidau.txt", kHttpTourGuide);
        }
        rules = u.getStringFromTable("lang/tutorials.xml", "loi_dai_2");
    }
    auto* rulesLabel = inner->getChildByName<Label*>("lbcontent2");
    rulesLabel->setTTFFont(exists ? "fonts/arialit.ttf" : "fonts/arial.ttf", 22);
    rulesLabel->setString(withPercent(rules, info));

    const std::string quan = " Quan";
    // These lines run beside the captions by index. The first seven are captions 0 to 6, the three
    // time spans 7 to 9, then the optional round at 10, tourInt8 at 11 and the zone at 12. A line
    // added or left out here needs the same change to the captions and their visibility above.
    std::vector<std::string> lines{info.name,
                                   std::to_string(info.tourByte1),
                                   Utils::formatMoneyWithComma(info.tourInt1) + quan,
                                   Utils::formatMoneyWithComma(info.tourInt2) + quan,
                                   std::to_string(info.tourInt3),
                                   Utils::formatMoneyWithComma(info.tourInt5) + quan,
                                   text(info.tourByte2 == 2 ? "win_411" : "win_free")};
    const std::string format = text("tu_den");
    lines.push_back(fromTo(format, clockText(info.time1), clockText(info.time2)));
    lines.push_back(fromTo(format, clockText(info.time3), clockText(info.time4)));
    lines.push_back(fromTo(format, clockText(info.time5), clockText(info.time6)));
    if (info.tourFlag3) lines.push_back(fromTo(format, clockText(info.time7), clockText(info.time8)));
    lines.push_back(std::to_string(info.tourInt8));
    if (!zone.empty()) {
        const std::string whose = text("gio_may_chu");
        lines.push_back(whose.empty() ? zone : zone + " (" + whose + ")");
    }
    std::string values;
    for (const std::string& line : lines) values += (values.empty() ? "" : "\n") + line;
    captions->getChildByName<Label*>("lbcontent3")->setString(values);
    layoutTourInfo();

    // A fresh timetable starts the clock from the present, not from the phase it had reached.
    if (auto* countdown = tourPanel_->getChildByName<Label*>("lbcountdown")) {
        countdown->stopAllActionsByTag(kTourClockActionTag);
        countdown->setString("");
        // Tag 0 makes calculateTourTimeOnLabel find the phase from the current time. It reads
        // utils().tourInfo rather than the info passed in, so both must describe the same
        // tournament.
        countdown->setTag(0);
        calculateTourTimeOnLabel(countdown);
    }
}

void BaseScene::layoutTourInfo() {
    auto* scroll = tourPanel_->getChildByName("nodetour")->getChildByName("infonode")->getChildByName<ScrollView*>(
        "scrollinfo");
    Node* inner = scroll->getChildByName("nodecontent");
    Node* captions = inner->getChildByName("nodecontent1");
    float captionsHeight = 0;
    if (captions->isVisible()) {
        int shown = 0;
        // Hidden captions leave no gap. Without the extra round, caption 11 is the eleventh shown
        // and goes to y = -257, level with its value line.
        for (int i = 0; i < kCaptions; ++i) {
            Node* caption = captions->getChildByTag(i);
            if (!caption->isVisible()) continue;
            caption->setPosition(0, -kCaptionStep * static_cast<float>(shown++));
        }
        captionsHeight = std::max(kCaptionStep * static_cast<float>(shown),
                                  captions->getChildByName("lbcontent3")->getContentSize().height) + 15;
    }
    auto* rules = inner->getChildByName<Label*>("lbcontent2");
    // A first line of the rules that would straddle the view's bottom edge starts just below it,
    // to be scrolled to, rather than show cut in half.
    const float view = scroll->getContentSize().height;
    const float line = rules->getLineHeight();
    if (captionsHeight < view && captionsHeight + line > view) captionsHeight = view;
    rules->setPosition(0, -captionsHeight);
    const float height = std::max(scroll->getContentSize().height, captionsHeight + rules->getContentSize().height);
    scroll->setInnerContainerSize(Size(scroll->getContentSize().width, height));
    // Positions count upwards from the container's bottom, so the height puts the inner node's
    // origin at the top edge. The height is never below the view's, which keeps a short text at
    // the top.
    inner->setPosition(0, height);
    scroll->jumpToTop();
}

void BaseScene::setTourRules(const std::string& rules) {
    auto* label = tourPanel_->getChildByName("nodetour")->getChildByName("infonode")->getChildByName("scrollinfo")
                      ->getChildByName("nodecontent")->getChildByName<Label*>("lbcontent2");
    label->setString(withPercent(rules, utils().tourInfo));
    layoutTourInfo();
}

void BaseScene::onTourWinnersResponse(const std::vector<TourAward>& awards) {
    if (!tourPanel_) return;
    auto* list = tourPanel_->getChildByName("nodetour")->getChildByName("nodehonor")->getChildByName<ScrollView*>(
        "scrollhonor");
    list->removeAllChildren();
    constexpr float kBoxWidth = 240, kBoxHeight = 170, kGap = 15;
    // Rounds up to full rows of three: 7 awards give 3 rows and a height of 3 * 185 = 555.
    const int rows = static_cast<int>((awards.size() + 2) / 3);
    const float height = std::max(list->getContentSize().height, rows * (kBoxHeight + kGap));
    list->setInnerContainerSize(Size(list->getContentSize().width, height));
    for (std::size_t i = 0; i < awards.size(); ++i) {
        const TourAward& award = awards[i];
        Node* box = Node::create();
        box->setTag(static_cast<int>(i));
        // Boxes fill from the top left, with y as the box's lower edge. In a list 555 high, the
        // award with index 4 lies in column 1 of row 1, at x = 255 and y = 555 - 2 * 185 = 185.
        box->setPosition(static_cast<float>(i % 3) * (kBoxWidth + 15),
                         height - static_cast<float>(i / 3 + 1) * (kBoxHeight + kGap));
        list->addChild(box);
        Sprite* back = makeFrameSprite("box3.png");
        back->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        box->addChild(back);
        Label* title = Label::createWithTTF(award.awardTitle, "fonts/arialbd.ttf", 20);
        title->setName("lbtitle");
        title->setPosition(kBoxWidth / 2, kBoxHeight - 22);
        fitLabel(title, kBoxWidth - 20);
        box->addChild(title, 1);
        for (std::size_t w = 0; w < award.winners.size() && w < 3; ++w) {
            const TourWinner& winner = award.winners[w];
            // Name on one line, prize right-aligned on the line under it: the box is too narrow for both.
            const float y = kBoxHeight - 50 - 42 * static_cast<float>(w);
            Label* name = makeFrameLabel(std::to_string(winner.winnerInt1) + ". " + winner.winnerText1,
                                         "fonts/arialbd.ttf", 19);
            name->setName("lbname" + std::to_string(w));
            name->setPosition(10, y);
            fitLabel(name, kBoxWidth - 20);
            box->addChild(name, 1);
            Label* prize = Label::createWithTTF(Utils::formatMoneyWithComma(winner.prize), "fonts/arialbd.ttf", 17);
            prize->setName("lbprize" + std::to_string(w));
            prize->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
            prize->setTextColor(Color4B(255, 255, 102, 255));
            prize->setPosition(kBoxWidth - 10, y - 21);
            box->addChild(prize, 1);
        }
    }
    list->jumpToTop();
    // Only tournaments that have ended have winners: before the first one the list says so.
    showEmptyNotice(list->getParent(), awards.empty(), text("chua_co_vinh_danh"), Vec2(390, 240));
}

// ---- The clock -----------------------------------------------------------------------------------------

void BaseScene::calculateTourTimeOnLabel(Label* label) {
    // One function both starts and advances the clock. Tag 0 works the phase out from the time;
    // tags 1 to 4 name the phase to enter now; 5 means the tournament is over and nothing more is
    // scheduled. The phases are 0 before registration, 1 registration, 2 the wait for play, 3 play
    // and 4 after it.
    const TourInfo& info = utils().tourInfo;
    if (!label || info.name.empty()) return;
    const double offset = utils().getServerTimeOffset();
    // Adding the offset turns server times into this device's clock, so they can be compared with
    // now.
    const double t1 = info.time1 + offset, t2 = info.time2 + offset, t3 = info.time3 + offset,
                 t6 = info.time6 + offset;
    const double now = Utils::getCurrentSystemTimeInSecs();

    // A step that waits out a quiet phase, then opens the next one.
    auto scheduleStep = [this, label](double at, bool registration) {
        const double delay = std::max(0.0, at + kSettleSeconds - Utils::getCurrentSystemTimeInSecs());
        Action* step = Sequence::create(DelayTime::create(static_cast<float>(delay)), CallFunc::create([this, label, registration] {
            if (registration)
                utils().tourRegistrationOpen = true;
            else
                utils().tourPlayOpen = true;
            calculateTourTimeOnLabel(label);
        }));
        step->setTag(kTourClockActionTag);
        label->runAction(step);
    };

    const int tag = label->getTag();
    int phase;
    if (tag <= 0) {
        // With t1, t2, t3 and t6 at 100, 200, 300 and 600, a now of 150 gives phase 1 and a
        // countdown of 200 + 3 - 150 = 53 seconds. -1 marks a phase without a countdown.
        phase = now < t1 ? 0 : now < t2 ? 1 : now < t3 ? 2 : now < t6 ? 3 : 4;
        tourCountdown_ = phase == 1 ? t2 + kSettleSeconds - now : phase == 3 ? t6 + kSettleSeconds - now : -1;
    } else if (tag <= 4) {
        phase = tag;
        // Entered by the clock itself, a phase starts kSettleSeconds late, so its plain length
        // also ends kSettleSeconds after the timetable: from 103, a length of 100 runs to 203, as
        // in the branch above.
        tourCountdown_ = phase == 1 ? t2 - t1 : phase == 3 ? t6 - t3 : -1;
    } else {
        return;
    }
    label->stopAllActionsByTag(kTourClockActionTag);
    // Stored before anything is scheduled, since the step or countdown that ends this phase reads
    // the tag to learn the next one.
    label->setTag(phase + 1);
    if (phase == 0) scheduleStep(t1, true);
    if (phase == 2) scheduleStep(t3, false);
    setTourTimeState(phase);
    if (tourCountdown_ >= 0) showTourCountDown(label, [this, label] { calculateTourTimeOnLabel(label); });
}

void BaseScene::showTourCountDown(Label* label, Callback onEnd) {
    if (!label) return;
    label->stopAllActionsByTag(kTourClockActionTag);
    Node* holder = secondsHolder(label);
    label->setString(Utils::getCountTimeStringBySecs(tourCountdown_));
    holder->setName(std::to_string(static_cast<long long>(std::max(0.0, tourCountdown_))));
    Action* clock = RepeatForever::create(Sequence::create(DelayTime::create(1), CallFunc::create([label, holder, onEnd] {
        long long remaining = std::strtoll(holder->getName().c_str(), nullptr, 10);
        // At 1 this tick completes the last second. A start of 3 shows 2, then 1, then ends on the
        // third tick.
        if (remaining < 2) {
            // The old clock is stopped before the callback, which may start a new one under the
            // same tag that would otherwise be stopped with it.
            label->stopAllActionsByTag(kTourClockActionTag);
            label->setString("");
            if (onEnd) {
                // Stopping the action may free this lambda and the onEnd in it; the local copy
                // lasts until the call returns.
                const Callback end = onEnd;
                end();
            }
            return;
        }
        --remaining;
        label->setString(Utils::getCountTimeStringBySecs(static_cast<double>(remaining)));
        holder->setName(std::to_string(remaining));
    })));
    clock->setTag(kTourClockActionTag);
    label->runAction(clock);
}

void BaseScene::setTourTimeState(int32_t phase) {
    if (!tourPanel_) return;
    auto* registerButton = tourPanel_->getChildByName<Button*>("btnregister");
    auto* join = tourPanel_->getChildByName<Button*>("btnjoin");
    const bool registered = utils().tourRegistered;
    switch (phase) {
        case 1:
            // While registration is open, a player sees either the register button or, once
            // registered, a dimmed join button whose hint tells when play begins.
            setLook(registerButton, !registered, true);
            setLook(join, registered, false);
            join->setTitleColor(kTitleDimmed);
            break;
        case 2:
            setLook(registerButton, false, false);
            setLook(join, true, false);
            join->setTitleColor(kTitleDimmed);
            break;
        case 3:
            setLook(registerButton, !registered, false);
            setLook(join, registered, registered);
            join->setTitleColor(registered ? kTitleLit : kTitleDimmed);
            break;
        default:  // before registration opens and after play has ended
            setLook(registerButton, true, false);
            setLook(join, false, false);
            break;
    }
}

// ---- Register and join ----------------------------------------------------------------------------------

void BaseScene::registerTour() {
    // Nothing claims the registration before the server's answer ("88") sets the buttons.
    if (tourPanel_) setLook(tourPanel_->getChildByName<Button*>("btnregister"), false, false);
    // Marks the coming answer as this screen's, so that onRegisterTour knows to end the wait begun
    // on the next line.
    tourRegisterAsked_ = true;
    showWaiting(10);
    if (requests()) requests()->RequestRegisterTour();
}

// The argument goes unused: the buttons follow utils().tourRegistered, which has to be up to date
// before this is called.
void BaseScene::onRegisterTour(bool) {
    // Every login says it too: only the answer to this screen's request ends its wait.
    if (std::exchange(tourRegisterAsked_, false)) hideWaiting();
    if (!tourPanel_) return;
    auto* countdown = tourPanel_->getChildByName<Label*>("lbcountdown");
    // The tag is one ahead of the current phase, so 2 means phase 1. Tag 0 gives -1, a clock not
    // started, and the buttons are left alone.
    const int phase = countdown ? countdown->getTag() - 1 : -1;
    if (phase >= 0) setTourTimeState(phase);
}

bool BaseScene::isTourPanelVisible() const { return tourPanel_ && tourPanel_->isVisible(); }

// Lights the button whatever the phase or the registration; the next call of setTourTimeState
// decides its look anew.
void BaseScene::showTourJoinButton() {
    if (!tourPanel_) return;
    auto* join = tourPanel_->getChildByName<Button*>("btnjoin");
    setLook(join, true, true);
    join->setTitleColor(kTitleLit);
}

void BaseScene::showTourRegisterButton() {
    if (!tourPanel_) return;
    setLook(tourPanel_->getChildByName<Button*>("btnjoin"), false, false);
    setLook(tourPanel_->getChildByName<Button*>("btnregister"), true, true);
}

void BaseScene::openTourPanelForRegistration() {
    // Opening comes first, since building the panel sets the buttons from the clock; the call
    // after it then overrides them.
    showPopupTour();
    showTourRegisterButton();
}

void BaseScene::onTourRoomToJoin(const std::string& roomName) {
    Utils& u = utils();
    if (isTourJoin()) {
        u.lobbyRoomName = u.currentRoomName;
        if (requests()) requests()->RequestJoinRoom(roomName, true);
        return;
    }
    // Drops the last character, and the next line adds 1: "abc7" gives "abc1". The empty case is
    // tested because size() - 1 would wrap around for it.
    nextTourRoomBase_ = roomName.empty() ? std::string() : roomName.substr(0, roomName.size() - 1);
    nextTourRoom_ = nextTourRoomBase_ + "1";
    u.lobbyRoomName = "cho3";
}
