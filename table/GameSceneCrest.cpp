// The end of a match: the win announcement, the winner's crest panel and declaration, the
// winner's cards and the stilt, the verdict, the draw, the coffer effect and the money changes.

#include <algorithm>
#include <iterator>

#include "frame/FrameArt.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Utils.h"
#include "table/GameLogger.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }
// The key is built from the id, so each level of a counted crest has its own text: base 11 at
// level 2 reads "cuoc_13".
std::string crestText(int id) { return text("cuoc_" + std::to_string(id)); }

// onCrestButton colours this crest through crestButtons_[0], so it has to stay the first entry of
// kCrestButtons.
constexpr int kSoleCrest = 33;  // declared alone, excludes every other crest
constexpr float kCardHalfWidth = 23;  // a face-up card shown at the end, at full size
constexpr int kDeclareSeconds = 40;  // the winner's time to declare, as the table counts it
constexpr int kDeclareMargin = 5;    // the server waits this much longer
// Button order, four to a row. Only base ids are listed: the ids missing here, such as 12 to 14 or
// 29 to 31, are the higher levels of the crest before them and are reached by tapping its button
// again. The last entry, 36, gets a wide button on a row of its own, which works because the 24
// before it fill six whole rows.
constexpr int kCrestButtons[] = {33, 0, 3, 15, 11, 4, 5, 2, 6, 8, 28, 1, 37, 10, 9, 19, 20, 7, 24, 32, 35, 38, 34, 39, 36};
const Color3B kDrawnTint(200, 200, 255);

// Falls back to an empty Scale9Sprite when the popup_bg.png frame is not loaded or the sprite
// cannot be made from it, so the caller can size and attach the result without testing it first.
Scale9Sprite* panelBackground(const Rect& insets) {
    Scale9Sprite* bg = SpriteFrameCache::getInstance()->getSpriteFrameByName("popup_bg.png")
                           ? Scale9Sprite::createWithSpriteFrameName("popup_bg.png", insets)
                           : Scale9Sprite::create();
    return bg ? bg : Scale9Sprite::create();
}

}  // namespace

// The highest level that can be added to a base id, where base plus level is itself a crest id.
// Crest 11 with a maximum of 3 thus covers ids 11 to 14. The bases lie far enough apart that these
// ranges never meet another button's id; a new counted crest needs the same room after it.
int GameScene::crestMaxLevel(int id) {
    return id == 11 || id == 15 || id == 20 || id == 24 || id == 28 ? 3 : 0;
}

// Indexed by the full crest id, level included, so the order of the names is fixed: 11 gives "leo"
// and 12 gives "haileo". Ids 1 and 37 share one sound. An id outside 0 to 39 gives an empty name,
// which playSoundCuoc takes as nothing to play.
std::string GameScene::crestSoundName(int id) {
    static const char* const kNames[] = {
        "thong", "thienu", "diau", "chi", "bachthu", "bachthuchi", "chiuu", "ubon", "thapthanh", "bachdinh",
        "tamdo", "leo", "haileo", "baleo", "bonleo", "tom", "haitom", "batom", "bontom", "kinhtuchi",
        "cothienkhai", "haithienkhai", "bathienkhai", "bonthienkhai", "cobon", "haibon", "babon", "bonbon",
        "cochiu", "haichiu", "bachiu", "bonchiu", "briselacuaphat", "xuong", "caloisandinh", "canhaydauthuyen",
        "nhalauxehoibriselacuaphat", "thienu", "chuadonathoa", "nguongbatca"};
    return id >= 0 && id < 40 ? kNames[id] : "";
}

// ---- Building -----------------------------------------------------------------------------------------------------

void GameScene::buildEndOfMatch() {
    // The stacking inside mainLayer_ matters: the dimmer at 200, the shown cards at 201 and the
    // two view buttons at 205, so the cards stay bright and the buttons remain above them.
    dimLayer_ = LayerColor::create(Color4B(0, 0, 0, 150), 1500, 1000);
    dimLayer_->setName("dimlayer");
    dimLayer_->setPosition(-190, -150);
    dimLayer_->setVisible(false);
    mainLayer_->addChild(dimLayer_, 200);

    cardsDisplay_ = Layer::create();
    cardsDisplay_->setName("cardsdisplay");
    mainLayer_->addChild(cardsDisplay_, 201);

    // Both buttons share one place because they work as a toggle: showWinnerCards and
    // showStiltCards each show one and hide the other.
    btnViewStilt_ = makeActionButton("btn_xem_noc.png", "btnxemnoc", Vec2(1000, 60), [this] { showStiltCards(); });
    btnViewWinner_ = makeActionButton("btn_dong_noc.png", "btnxembai", Vec2(1000, 60), [this] { showWinnerCards(); });
    btnViewStilt_->setLocalZOrder(205);
    btnViewWinner_->setLocalZOrder(205);

    // The winner's crest panel.
    crestPanel_ = Node::create();
    crestPanel_->setName("crestpanel");
    crestPanel_->setPosition(560, 490);
    crestPanel_->setVisible(false);
    rootLayer_->addChild(crestPanel_, 201);  // over the table's corner badges too
    Scale9Sprite* bg = panelBackground(Rect(165, 175, 370, 110));
    bg->setContentSize(Size(1040, 360));
    crestPanel_->addChild(bg);
    Sprite* light = makeFrameSprite("btn_light.png");
    light->setPosition(0, 105);
    light->setScale(4, 0.09f);
    crestPanel_->addChild(light);
    crestLabel_ = Label::createWithTTF("", "fonts/guanine.ttf", 25, Size(900, 40), TextHAlignment::CENTER,
                                       TextVAlignment::CENTER);
    crestLabel_->setName("lbcrest");
    crestLabel_->setColor(Color3B::YELLOW);
    crestLabel_->setPosition(0, 130);
    crestPanel_->addChild(crestLabel_, 1);

    auto* scroll = ScrollView::create();
    scroll->setName("scroll");
    scroll->setContentSize(Size(1000, 225));
    // The inner height is seven rows of 46, which is what 25 buttons at four to a row take up.
    // Adding a row means raising this height and the 302 used for the first row's position, or the
    // bottom row falls outside the scroll area.
    scroll->setInnerContainerSize(Size(1000, 322));
    scroll->setBounceEnabled(true);
    scroll->setScrollBarColor(Color3B::WHITE);
    scroll->setScrollBarOpacity(100);
    scroll->setScrollBarPositionFromCorner(Vec2(5, 10));
    scroll->setScrollBarAutoHideEnabled(false);
    scroll->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    scroll->setPosition(Vec2(0, -30));
    crestPanel_->addChild(scroll, 1);
    for (int i = 0; i < static_cast<int>(std::size(kCrestButtons)); ++i) {
        const int id = kCrestButtons[i];
        Button* b = makeFrameButton("btn.png", "");
        b->setScale9Enabled(true);
        const bool last = id == 36;
        b->setContentSize(Size(last ? 430 : 240, 40));
        // Columns stand at x 130, 380, 630 and 880, and rows step down by 46 from 302. The button
        // at index 5 lands in column 1, row 1, at (380, 256); the wide last one is at index 24,
        // row 6, at y 26.
        b->setPosition(Vec2(last ? 205 : 130 + 250 * (i % 4), 302 - 46 * (i / 4)));
        // onCrestButton finds the tapped button by this tag, so it must hold the base id and not
        // the position in the list.
        b->setTag(id);
        b->setName("crest" + std::to_string(id));
        b->setTitleFontName("fonts/guanine.ttf");
        b->setTitleFontSize(23);
        b->setTitleText(crestText(id));
        b->setTitleColor(Color3B::WHITE);
        scroll->getInnerContainer()->addChild(b);
        // The id is captured by value because the loop variable is gone by the time the button is
        // tapped.
        addTouchEventListener(b, [this, id] { onCrestButton(id); });
        crestButtons_.push_back(b);
    }
    btnDeclare_ = makeFrameButton("btn_xuong.png", "btn_xuong_clicked.png");
    btnDeclare_->setName("btnxuong");
    btnDeclare_->setPosition(370, -210);
    crestPanel_->addChild(btnDeclare_, 2);
    addTouchEventListener(btnDeclare_, [this] { declareCrests(); });

    // The verdict.
    resultPanel_ = Node::create();
    resultPanel_->setName("resultpanel");
    // In the middle, clear of every seat, so the money beside each seat reads with the verdict.
    resultPanel_->setPosition(560, 380);
    resultPanel_->setVisible(false);
    rootLayer_->addChild(resultPanel_, 201);
    Sprite* resultBg = makeFrameSprite("popup_bg.png");
    resultBg->setName("spbg");
    // Narrower than a popup: the side seats' money lies between it and the window's edges.
    resultBg->setScaleX(660.f / 700);
    resultBg->setScaleY(0.65f);
    resultBg->setFlippedY(true);
    resultPanel_->addChild(resultBg);
    // Left-aligned labels are anchored at their left edge, so for them the position is where the
    // text starts; centred ones are placed by their middle. A box height of 0 lets the text wrap
    // and grow downwards in lines, and Size::ZERO leaves the label as large as its text.
    auto addLabel = [this](const std::string& name, const std::string& font, float size, Color3B colour, Vec2 at,
                           Size box, bool left) {
        Label* l = Label::createWithTTF("", font, size, box, left ? TextHAlignment::LEFT : TextHAlignment::CENTER);
        l->setName(name);
        l->setColor(colour);
        if (left) l->setAnchorPoint(Vec2(0, 0.5f));
        l->setPosition(at);
        resultPanel_->addChild(l, 1);
        return l;
    };
    resultWinner_ = addLabel("lbwinner", "fonts/guanine.ttf", 25, Color3B(255, 255, 102), Vec2(0, 80), Size(600, 0), false);
    resultWrong_ = addLabel("lbwrong", "fonts/arialbd.ttf", 25, Color3B(255, 102, 0), Vec2(-300, -40), Size(600, 30), true);
    resultScore_ = addLabel("lbscore", "fonts/arialbd.ttf", 25, Color3B(102, 255, 51), Vec2(0, 0), Size::ZERO, false);
    resultNote1_ = addLabel("lbnote", "fonts/arial.ttf", 20, Color3B(255, 204, 102), Vec2(-300, -75), Size(600, 50), true);
    resultNote2_ = addLabel("lbnote2", "fonts/arial.ttf", 20, Color3B(255, 204, 102), Vec2(-235, -112), Size(600, 25), true);
    Button* next = makeFrameButton("btn.png", "");
    next->setName("btncontinue");
    next->setTitleText(text("tiep_tuc"));
    next->setTitleFontSize(24);
    next->setScale(0.75f);
    next->setPosition(Vec2(225, 0));
    resultPanel_->addChild(next, 2);
    addTouchEventListener(next, [this] { hideSettlement(); });

    // The coffer (jackpot) effect.
    cofferDim_ = LayerColor::create(Color4B(0, 0, 0, 100), 1500, 1000);
    // Placed so that its centre falls on (560, 350), the position of the coffer node: half of 1500
    // by 1000 is taken off each coordinate.
    cofferDim_->setPosition(560 - 750, 350 - 500);
    cofferDim_->setVisible(false);
    rootLayer_->addChild(cofferDim_, 450);
    cofferNode_ = Node::create();
    cofferNode_->setName("coffereffect");
    cofferNode_->setPosition(560, 350);
    cofferNode_->setVisible(false);
    rootLayer_->addChild(cofferNode_, 451);
    cofferLight_ = makeFrameSprite("as.png");
    cofferLight_->setName("splight");
    cofferNode_->addChild(cofferLight_);
    // The endless turn is created once and paused at once. showCofferEffects resumes it and
    // resetEndOfMatch pauses it again, so no second rotation is ever stacked on the first.
    cofferLight_->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    cofferLight_->pause();
    cofferNode_->addChild(makeFrameSprite("hu.png"), 1);
    Label* money = Label::createWithTTF("", "fonts/arialbd.ttf", 50);
    // showCofferEffects looks this label up by name, and onCrestResponse does the same with
    // "lbname" below. Both use the result directly, so renaming either label here means changing
    // the lookup too.
    money->setName("lbmoney");
    money->setColor(Color3B::YELLOW);
    money->setPosition(0, -150);
    cofferNode_->addChild(money, 2);
    Label* name = Label::createWithTTF("", "fonts/arialbd.ttf", 40);
    name->setName("lbname");
    name->enableOutline(Color4B(0, 0, 0, 255), 2);
    name->setPosition(0, -210);
    cofferNode_->addChild(name, 2);
}

// Puts the widgets of buildEndOfMatch back to their state before a win, so it can only run after
// that method. The crest selection is emptied together with its label and button colours, since
// onCrestButton treats the three as one state.
void GameScene::resetEndOfMatch() {
    dimLayer_->setVisible(false);
    crestPanel_->setVisible(false);
    btnViewStilt_->setVisible(false);
    btnViewWinner_->setVisible(false);
    cardsDisplay_->removeAllChildren();
    // crestBase_ and crestLevel_ are parallel: entry i of both describes one chosen crest. They
    // have to be cleared, grown and shrunk together.
    crestBase_.clear();
    crestLevel_.clear();
    crestLabel_->setString("");
    for (Button* b : crestButtons_) b->setTitleColor(Color3B::WHITE);
    cofferNode_->setVisible(false);
    cofferDim_->setVisible(false);
    cofferLight_->pause();
}

// ---- Notices --------------------------------------------------------------------------------------------------------------

void GameScene::showSystemNotice(const std::string& message) {
    // The name "system" is also what onCrestResponse uses to remove the notice from rootLayer_, so
    // the two strings have to match.
    showToast("system", message, Vec2(560, 400), Color3B::BLACK, Color3B(200, 200, 200), 200);
}

void GameScene::showError(const std::string& message) { showSystemNotice(message); }

void GameScene::playSoundCuoc(int id) {
    const std::string name = crestSoundName(id);
    if (!utils().soundOn || name.empty()) return;
    AudioEngine::play2d("soundxuong/" + name + ".mp3", false, 1.0f);
}

// ---- A win and the crests --------------------------------------------------------------------------------------------------------

void GameScene::onUserWin(int32_t sfsId, uint8_t sound) {
    for (Button* b : {btnBash_, btnPenet_, btnDropPenet_, btnPick_, btnHold_, btnForward_}) b->setVisible(false);
    // Hiding a button does not end the actions running on it, so these are stopped separately.
    for (Button* b : {btnBash_, btnWin_, btnDropWin_, btnPenet_, btnDropPenet_}) b->stopAllActions();
    if (sfsId == mySfsId_) {
        btnWin_->setVisible(false);
        btnDropWin_->setVisible(false);
        playSoundAction(sound);
        showSystemNotice(text("ban_da_chon_u_roi"));
    } else {
        showSystemNotice(seats_[seatOf(sfsId)]->getPlayerName() + text("da_chon_u_roi"));
    }
}

// Opens the declaration phase: stores the result, shows the winner's cards and starts the count
// that ends when onCrestResponse arrives. The crest panel opens only for the winner's own client,
// and not when that client is just watching.
void GameScene::onEndMatch(const EndMatchData& data) {
    if (GameLogger* logger = GameLogger::getSingletonPtr()) logger->logEndMatch(data);
    // The match is logged before this test, so the log gets the result even when the table's state
    // keeps it off the screen.
    if (tableState_ == 1 || tableState_ == 2) return;
    tableState_ = 8;
    // Must be stored before showWinnerCards is called, which reads the hand from here. The copy
    // also serves later taps on the two view buttons.
    endData_ = data;
    dimLayer_->setVisible(true);
    // Back during a declaration the server says how long it still waits; the count keeps the usual
    // margin before the server's own time-out so a late tap still arrives in time.
    int seconds = kDeclareSeconds;
    // A negative secondsLeft means no remaining time was given, and the full 40 seconds stand.
    // Otherwise 30 becomes 25, 3 becomes 1 because the count never starts below one second, and 60
    // is held at 40.
    if (data.secondsLeft >= 0) seconds = std::clamp(data.secondsLeft - kDeclareMargin, 1, kDeclareSeconds);
    // The same count as the winner's ring, said in words: a bare number reads as a score.
    startCountdown(seconds, Color3B::WHITE, 0.6f * getScaleSmoothly(1).x, kCrestCountdownPlace, text("declare_countdown"));
    stiltNode_->setVisible(false);
    hideActionButtons();
    runTimeWaiting(data.winnerSfsId, static_cast<float>(seconds));
    showWinnerCards();
    if (data.winnerSfsId == mySfsId_ && !isWatching()) crestPanel_->setVisible(true);
    playSoundAction(data.sound);
}

void GameScene::onCrestButton(int id) {
    // Taken before anything is cleared, because both branches need to know what was selected at
    // the moment of the tap.
    const bool soleSelected = crestBase_.size() == 1 && crestBase_[0] == kSoleCrest;
    // Tapping the sole crest wipes every other choice. If it was already the selection, the wipe
    // is all that happens, so a second tap takes it off again.
    if (id == kSoleCrest) {
        crestBase_.clear();
        crestLevel_.clear();
        for (Button* b : crestButtons_) b->setTitleColor(Color3B::WHITE);
        if (!soleSelected) {
            crestBase_.push_back(kSoleCrest);
            crestLevel_.push_back(0);
            crestButtons_[0]->setTitleColor(Color3B::YELLOW);
        }
    } else {
        // Any other crest pushes the sole one out, so the two kinds never stand in the selection
        // together.
        if (soleSelected) {
            crestBase_.clear();
            crestLevel_.clear();
            crestButtons_[0]->setTitleColor(Color3B::WHITE);
        }
        Button* tapped = nullptr;
        for (Button* b : crestButtons_)
            if (b->getTag() == id) tapped = b;
        const auto it = std::find(crestBase_.begin(), crestBase_.end(), static_cast<uint8_t>(id));
        if (it != crestBase_.end()) {
            // A counted crest climbs a level per tap; past its top, or without levels, it goes.
            const auto i = static_cast<std::size_t>(it - crestBase_.begin());
            // For crest 11 the first tap adds it at level 0, the next three raise it to 1, 2 and 3
            // (ids 12, 13 and 14), and the fifth makes it 4, above the maximum, so it is removed.
            // A crest without levels has a maximum of 0 and goes on its second tap.
            if (++crestLevel_[i] > crestMaxLevel(id)) {
                crestBase_.erase(crestBase_.begin() + static_cast<std::ptrdiff_t>(i));
                crestLevel_.erase(crestLevel_.begin() + static_cast<std::ptrdiff_t>(i));
                if (tapped) tapped->setTitleColor(Color3B::WHITE);
            }
        } else {
            crestBase_.push_back(static_cast<uint8_t>(id));
            crestLevel_.push_back(0);
            if (tapped) tapped->setTitleColor(Color3B::YELLOW);
        }
    }
    // Rebuilt from the whole selection after each tap, in the order the crests were first chosen;
    // a crest that climbs a level keeps its place.
    std::string shown;
    for (std::size_t i = 0; i < crestBase_.size(); ++i) {
        if (i > 0) shown += ", ";
        shown += crestText(crestBase_[i] + crestLevel_[i]);
    }
    crestLabel_->setString(shown);
}

// Folds base and level into the single id that is sent, so base 20 at level 1 goes out as 21. The
// order is that of tapping.
std::vector<uint8_t> GameScene::selectedCrests() const {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < crestBase_.size(); ++i) out.push_back(static_cast<uint8_t>(crestBase_[i] + crestLevel_[i]));
    return out;
}

// Sends the selection and closes the panel at once, without waiting for the reply; the verdict
// comes through onCrestResponse. An empty selection is sent as an empty list.
void GameScene::declareCrests() {
    const std::vector<uint8_t> crests = selectedCrests();
    crestLabel_->setString("");
    crestPanel_->setVisible(false);
    countdownLabel_->setVisible(false);
    // The label is paused as well as hidden, because hiding alone would leave its scheduled work
    // running.
    countdownLabel_->pause();
    SFSRequest::getSingleton().RequestGameWinCrest(crests);
    for (Button* b : crestButtons_) b->setTitleColor(Color3B::WHITE);
}

// Shows the verdict and replaces the declaration phase. It does not depend on onEndMatch having
// run on this client, and the ids in declared and wrong already include their level, so they serve
// directly for texts and sounds.
void GameScene::onCrestResponse(const CrestResponseData& data) {
    tableState_ = 9;
    // One of the two view buttons is visible whenever the winner's hand is laid out. If neither
    // is, the end-of-match view was not opened here, so the table is dimmed and its cards hidden
    // now; otherwise the cards the player is looking at are left alone.
    if (!btnViewStilt_->isVisible() && !btnViewWinner_->isVisible()) {
        dimLayer_->setVisible(true);
        for (Sprite* s : cardPool_) s->setVisible(false);
    }
    countdownLabel_->setVisible(false);
    countdownLabel_->pause();
    crestPanel_->setVisible(false);
    resultPanel_->setVisible(true);
    rootLayer_->removeChildByName("system");  // the win's prompt would show through the verdict
    hideTimer();

    const std::string winner = seats_[seatOf(data.winnerSfsId)]->getPlayerName();
    std::string line = winner + " " + text("win") + ": ";
    for (uint8_t c : data.declared) line += crestText(c) + " ";
    // Nothing declared (the time ran out): say so rather than leave the line hanging.
    if (data.declared.empty()) line += text("no_crest_declared");
    resultWinner_->setString(line);
    std::string wrong;
    if (!data.wrong.empty()) {
        wrong = text("cuoc_sai") + ": ";
        for (uint8_t c : data.wrong) wrong += crestText(c) + " ";
    }
    resultWrong_->setString(wrong);
    std::string score = std::to_string(data.points) + " " + text("point");
    if (data.ga > 0) score.append(" ").append(std::to_string(data.ga)).append(" ").append(text("chicken"));
    resultScore_->setString(score);
    resultNote1_->setString(data.note.empty() ? "" : text("noted") + ": " + data.note);
    resultNote2_->setString(data.text2);
    // Without a note the second text moves up into the place of the first, so no empty line is
    // left between the score and it.
    resultNote2_->setPosition(data.note.empty() ? Vec2(-300, -75) : Vec2(-235, -112));

    // Drops sounds still waiting from an earlier verdict, which would otherwise mix with the new
    // ones.
    resultPanel_->stopAllActions();
    for (std::size_t i = 0; i < data.declared.size(); ++i) {
        const int crest = data.declared[i];
        // Each crest is delayed one second more than the one before: three crests are spoken at 1,
        // 2 and 3 seconds. The id is copied into the callback, as data is only a reference and may
        // be gone by then.
        resultPanel_->runAction(Sequence::create(DelayTime::create(static_cast<float>(i + 1)),
                                                 CallFunc::create([this, crest] { playSoundCuoc(crest); })));
    }
    // Filled in here because showCofferEffects receives only the amount. The name stays empty when
    // the player on this client is the winner.
    cofferNode_->getChildByName<Label*>("lbname")->setString(data.winnerSfsId == mySfsId_ ? "" : winner);
}

// ---- Cards shown at the end ------------------------------------------------------------------------------------------------

Sprite* GameScene::displayCard(int byte, float x, float y, int z, bool tintDrawn) {
    Sprite* s = makeFrameSprite(cardFrameName(cardMagnitude(byte)));
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    s->setPosition(x, y);
    if (tintDrawn && byte >= 101) s->setColor(kDrawnTint);
    cardsDisplay_->addChild(s, z);
    return s;
}

// Lays the hand out in columns 50 apart, an upper card at y 150 and a lower one at y 100 drawn
// over it. Three groups follow each other from left to right: thienKhai, chan and baDau. It is
// used both by onEndMatch and by the button that returns from the stilt, so it starts by clearing
// whatever was shown.
void GameScene::showWinnerCards() {
    if (tableState_ == 1 || tableState_ == 2) return;
    cardsDisplay_->removeAllChildren();
    // Right of the own avatar, which sits where the winner's cards begin.
    cardsDisplay_->setPositionX(kSeatPositions[0].x - 110);
    btnViewStilt_->setVisible(true);
    btnViewWinner_->setVisible(false);
    for (Sprite* s : cardPool_) s->setVisible(false);
    const CardHandData& hand = endData_.winnerHand;

    float x = hand.thienKhai.size() == 10 ? 335 : 285;
    // One value stands for a whole column here, so the same card is placed twice. Only the upper
    // copy can be tinted.
    for (uint8_t c : hand.thienKhai) {
        displayCard(c, x, 150, 510, true);
        displayCard(c, x, 100, 511, false);
        x += 50;
    }
    if (hand.chan.empty()) {
        x -= 50;
    } else {
        // Starts at the rightmost column and works back, leaving one empty column after thienKhai.
        // With two thienKhai columns at 285 and 335, x is 385; four chan cards raise it to 485,
        // fill the columns 485 and 435, and bring it back to 385.
        x += 50.0f * static_cast<float>(hand.chan.size() / 2);
        // The index is signed because the loop ends by going below zero; an unsigned one would
        // wrap round and never stop.
        for (int j = static_cast<int>(hand.chan.size()) - 1; j >= 0; --j) {
            const bool odd = j % 2 == 1;
            displayCard(hand.chan[j], x, odd ? 150 : 100, odd ? 510 : 511, true);
            if (!odd) x -= 50;
        }
    }
    if (!hand.baDau.empty()) {
        // Skips the chan columns and one empty one: from 385 with four chan cards, x becomes 585,
        // while the last chan column is at 485. With no chan, the 50 taken off above puts x on the
        // last thienKhai column, so the gap comes out the same.
        x += 50.0f * static_cast<float>(hand.chan.size() / 2) + 100;
        for (std::size_t j = 0; j < hand.baDau.size(); ++j) {
            displayCard(hand.baDau[j], x, j % 2 == 0 ? 150 : 100, 510 + static_cast<int>(j), true);
            if (j % 2 == 1) x += 50;
        }
    }
    // Ten pairs reach the stilt-view button in the corner: move the run left, never onto the avatar.
    float right = 0;
    // Positions are card centres, which is why the limit below also leaves room for half a card,
    // plus 10 of clear space before the button.
    for (Node* card : cardsDisplay_->getChildren()) right = std::max(right, card->getPositionX());
    const float base = cardsDisplay_->getPositionX();
    const float limit = btnViewStilt_->getPositionX() - btnViewStilt_->getContentSize().width / 2 - kCardHalfWidth - 10;
    // The run moves left by exactly its overlap, but by no more than 150: an overlap of 80 moves
    // it 80, an overlap of 200 moves it 150.
    if (base + right > limit) cardsDisplay_->setPositionX(std::max(base - (base + right - limit), base - 150));
}

// Shows the que cards of the winner's hand in one row. From 21 cards on, the spacing drops from 50
// to 46 and the cards shrink to 0.92, the same proportion, so neighbours keep their relative
// distance.
void GameScene::showStiltCards() {
    if (tableState_ == 1 || tableState_ == 2) return;
    cardsDisplay_->removeAllChildren();
    cardsDisplay_->setPositionX(0);  // the stilt's cards spread over the whole width
    btnViewStilt_->setVisible(false);
    btnViewWinner_->setVisible(true);
    for (Sprite* s : cardPool_) s->setVisible(false);
    const auto& cards = endData_.winnerHand.que;
    const int n = static_cast<int>(cards.size());
    const float step = n < 21 ? 50 : 46;
    const float offset = n < 21 ? 25 : 23;
    Sprite* last = nullptr;
    for (int k = 0; k < n; ++k) {
        // For ten cards the row starts at 575 - 250 = 325 and the tenth lands at 775; for 21 cards
        // it starts at 92.
        last = displayCard(cards[k], 575 - n * offset + step * k, 125, 510, true);
        last->setScale(n >= 21 ? 0.92f : 1.0f);
    }
    // The last card lies a little apart.
    if (last) last->setPositionX(575 - n * offset + step * (n - 1) + step - 26);
}

// Ends the match without a winner, so there is no declaration and the state goes straight to 9,
// the one onCrestResponse also sets. As in onEndMatch, logging comes before the state test.
void GameScene::onEndMatchTie(const std::vector<uint8_t>& cards) {
    if (GameLogger* logger = GameLogger::getSingletonPtr()) logger->logEndMatchTie();
    if (tableState_ == 1 || tableState_ == 2) return;
    tableState_ = 9;
    btnViewStilt_->setVisible(false);
    btnViewWinner_->setVisible(false);
    hideTimer();
    hideActionButtons();
    stiltButton_->setVisible(false);
    stiltLabel_->setString("");
    // Only a list of exactly one card is shown, just above the stilt; with none or several, only
    // the notice appears.
    if (cards.size() == 1) {
        Sprite* s = getCardSprite(cardMagnitude(cards[0]));
        s->setPosition(stiltNode_->getPosition() + Vec2(0, 20));
        s->setScale(0.8f);
        s->setRotation(0);
        s->setLocalZOrder(60);
    }
    showSystemNotice(text("van_nay_hoa_roi"));
}

void GameScene::onEndMatchMoney(const EndMatchMoneyData& data) {
    // Kept as a member because showMoneyChanges takes no argument.
    moneyChanges_ = data;
    showMoneyChanges();
}

// Pops the coffer up over everything built here: it grows from nothing to 1.1 times its size in
// 0.2 seconds, then settles to the normal size in 0.1. It stays until something hides it, as
// resetEndOfMatch does. Nothing happens when ispmE is false.
void GameScene::showCofferEffects(const std::string& amount) {
    if (!utils().ispmE()) return;
    cofferNode_->getChildByName<Label*>("lbmoney")->setString(amount);
    cofferLight_->resume();
    const Vec2 s = getScaleSmoothly(1);
    // Set before the node becomes visible, so it does not flash at full size ahead of the
    // animation.
    cofferNode_->setScale(0);
    cofferNode_->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f * s.x, 1.1f * s.y), ScaleTo::create(0.1f, s.x, s.y)));
    cofferNode_->setVisible(true);
    cofferDim_->setVisible(true);
}
