// Watching a kept match again. Each step is drawn as the table draws a snapshot after a
// reconnection (seats, rows, taken groups, the stilt), the viewer's hand in the fan and the other
// three hands open beside their seats; the last step shows the verdict and the money. No request
// leaves the table: its link events are not even listened to.
//
// The table is drawn a little smaller than at a live match: the bar takes the strip under it and
// the side players' hands the margins beside it, so no hand or control lies on a row or a seat.

#include <algorithm>
#include <cmath>

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/EventHandler.h"
#include "platform/engine/Layer.h"
#include "services/Utils.h"
#include "table/GameScene.h"
#include "table/HandGroups.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// The table's share of the screen and where its lower left corner goes: the bar below it, a
// margin each side.
constexpr float kTableScale = 0.85f;
const Vec2 kTableCorner(84, 105);
// The bar: the controls on its upper line, what the move was and the match's table on the lower.
constexpr float kBarHeight = 100, kControlsY = 66, kCaptionY = 24;
constexpr float kSliderLeft = 380, kSliderWidth = 460;
// The lower line's two texts share it: the move on the left, the table on the right.
constexpr float kCaptionRoom = 480, kTableTextRoom = 580;
// Open cards: each shows its rank and suit, the corner a player reads a card by.
constexpr float kOpenCardScale = 0.6f;
constexpr float kOpenCardStep = 17;  // along the top player's line
constexpr float kOpenLineStep = 38;  // down a side player's column
constexpr float kOpenColumnStep = 30;
constexpr std::size_t kOpenColumnLength = 10;
// The top player's line ends left of its avatar; the side players' two columns stand in the
// margins, level with their seats.
constexpr float kTopHandRight = 500, kTopHandTop = 692, kSideHandTop = 560, kSideMargin = 8;

std::string moveText(const MatchRecord::Move& m, const MatchRecord& r) {
    const std::string who =
        m.seat >= 0 && static_cast<std::size_t>(m.seat) < r.players.size() ? r.players[m.seat].name : std::string();
    const std::string key = std::string("replay_").append(m.kind);
    std::string what = text(key);
    if (what.empty() || what == key) what = m.kind;
    std::string out = who;
    if (!out.empty()) out.append(": ");
    out.append(what);
    if (m.timeout || m.automatic) out.append(" (").append(text("replay_timeout")).append(")");
    return out;
}

// The match's table in one line: which table and room, its rule and stake, and when it ended.
std::string replayTableText(const MatchRecord& r) {
    std::string out = text("table");
    out.append(" ").append(GameScene::tableNumber(r.room));
    if (!r.roomType.empty()) out.append("  ·  ").append(r.roomType);
    out.append("  ·  ").append(text(r.rule411 ? "win_411" : "win_free"));
    out.append("  ·  ").append(text("replay_stake")).append(" ").append(Utils::formatMoneyWithComma(static_cast<double>(r.bet)));
    if (r.ended > 0)
        out.append("  ·  ").append(utils().getServerTimeStringBySecs(static_cast<double>(r.ended), "%H:%M %d/%m/%Y"));
    return out;
}

// What the match moved on a seat's balance, the jackpot paid to its winner included.
int64_t moneyMoved(const MatchRecord& r, std::size_t seat) {
    if (seat >= r.money.moved.size()) return 0;
    const int64_t won = static_cast<int>(seat) == r.verdict.winner ? r.money.jackpotWon : 0;
    return r.money.moved[seat] + won;
}

}  // namespace

void GameScene::startReplay(std::shared_ptr<const MatchRecord> record, std::function<void()> onBack) {
    replay_ = std::move(record);
    replayBack_ = std::move(onBack);
    // A screen not yet on begins when it is built.
    if (mainLayer_ && btnReady_) beginReplay();
}

void GameScene::beginReplay() {
    // The live table's events must not draw over the record (nor answer anything).
    GameScene::unregisterEventListenner();
    BaseScene::registerEventListenner();
    replayPlaying_ = false;
    replaySpeed_ = 1;
    replayClock_ = 0;
    // Nothing of the live table's own controls: no chat, settings, pot switch; back leaves the
    // replay. Nothing goes over the link, so its signal says nothing here.
    hideMenuButtons();
    for (Button* b : {btnExpand_, btnCollapse_, menuButtons_[0], menuButtons_[1]})
        if (b) b->setVisible(false);
    if (btnBack_) btnBack_->setVisible(true);
    btnGa_->setVisible(false);
    gaLabel_->setVisible(false);
    if (signalIcon_) signalIcon_->setVisible(false);
    // What the table's box says at a live table, the bar says here.
    if (tableInfo_) tableInfo_->setVisible(false);
    // The verdict, the crests and the money lie over the table: they go with it.
    std::vector<Node*> overTable{crestPanel_, resultPanel_};
    overTable.insert(overTable.end(), moneyLabels_.begin(), moneyLabels_.end());
    for (Node* n : overTable) {
        if (n->getParent() == mainLayer_) continue;
        const RefPtr<Node> keep(n);
        const int z = n->getLocalZOrder();
        n->removeFromParentAndCleanup(false);
        mainLayer_->addChild(n, z);
    }
    mainLayer_->setScale(kTableScale);
    mainLayer_->setPosition(Vec2::ZERO);
    mainLayer_->setPosition(kTableCorner - tableToScreen(Vec2::ZERO));
    buildReplayBar();
    showReplayStep(0);
    schedule(
        [this](float dt) {
            if (!replayPlaying_ || !replay_) return;
            replayClock_ += dt * static_cast<float>(replaySpeed_);
            if (replayClock_ < kReplayMoveSeconds) return;
            replayClock_ = 0;
            if (replayStep_ >= replay_->moves.size()) {
                replayPlayPause();
                return;
            }
            showReplayStep(replayStep_ + 1);
        },
        "replay");
}

Vec2 GameScene::tableToScreen(Vec2 point) const {
    return rootLayer_->convertToNodeSpace(mainLayer_->convertToWorldSpace(point));
}

void GameScene::buildReplayBar() {
    if (replayBar_) replayBar_->removeFromParent();
    replayBar_ = Node::create();
    replayBar_->setName("replaybar");
    rootLayer_->addChild(replayBar_, 300);
    auto addButton = [this](const std::string& caption, const std::string& name, float x, float width,
                            std::function<void()> tap) {
        Button* b = makeFrameTab(caption, 0, 24);
        b->setName(name);
        b->setContentSize(Size(width, 42));
        b->setPosition(Vec2(x, kControlsY));
        setFrameTabLook(b, true);
        replayBar_->addChild(b, 2);
        addTouchEventListener(b, std::move(tap));
    };
    // Plain colour: the bar stands whatever picture sheets are loaded. It runs past the design's
    // sides and below it, so a window of any shape shows it from edge to edge down to its foot.
    LayerColor* back = LayerColor::create(Color4B(0, 0, 0, 170), 3 * constants::kDesignWidth,
                                          kBarHeight + constants::kDesignHeight);
    back->setName("replaybarback");
    back->setPosition(Vec2(-constants::kDesignWidth, -constants::kDesignHeight));
    replayBar_->addChild(back, 0);
    addButton(text("replay_back"), "btnreplayback", 70, 100, [this] { replayStepBy(-1); });
    addButton(text("replay_play"), "btnreplayplay", 185, 110, [this] { replayPlayPause(); });
    addButton(text("replay_forward"), "btnreplayforward", 300, 100, [this] { replayStepBy(1); });
    Node* speed = makeChoiceBar({"×1", "×2", "×4"}, {"btnspeed1", "btnspeed2", "btnspeed4"}, Size(60, 40), 22, 0,
                                [this](int index) { setReplaySpeed(1 << index); });
    speed->setName("replayspeed");
    speed->setAnchorPoint(Vec2(0, 0.5f));
    speed->setPosition(Vec2(kSliderLeft + kSliderWidth + 40, kControlsY));
    replayBar_->addChild(speed, 2);
    LayerColor* track = LayerColor::create(Color4B(120, 120, 120, 255), kSliderWidth, 8);
    track->setName("replaytrack");
    track->setPosition(Vec2(kSliderLeft, kControlsY - 4));
    replayBar_->addChild(track, 1);
    LayerColor* knob = LayerColor::create(Color4B(226, 182, 74, 255), 14, 30);
    knob->setName("replayknob");
    replayBar_->addChild(knob, 2);
    Label* step = Label::createWithTTF("", "fonts/arial.ttf", 18);
    step->setName("lbreplaystep");
    step->setAnchorPoint(Vec2(0, 0.5f));
    step->setPosition(Vec2(20, kCaptionY));
    replayBar_->addChild(step, 2);
    Label* about = Label::createWithTTF(replayTableText(*replay_), "fonts/arial.ttf", 18);
    about->setName("lbreplaytable");
    about->setColor(Color3B(226, 182, 74));
    about->setAnchorPoint(Vec2(1, 0.5f));
    about->setPosition(Vec2(constants::kDesignWidth - 20, kCaptionY));
    replayBar_->addChild(about, 2);
    fitLabel(about, kTableTextRoom);
}

void GameScene::replayPlayPause() {
    if (!replay_ || !replayBar_) return;
    // Playing from the end starts again from the deal.
    if (!replayPlaying_ && replayStep_ >= replay_->moves.size()) showReplayStep(0);
    replayPlaying_ = !replayPlaying_;
    replayClock_ = 0;
    if (auto* b = dynamic_cast<Button*>(replayBar_->getChildByName("btnreplayplay")))
        b->setTitleText(text(replayPlaying_ ? "replay_pause" : "replay_play"));
}

void GameScene::replayStepBy(int delta) {
    if (!replay_) return;
    const long next = static_cast<long>(replayStep_) + delta;
    showReplayStep(static_cast<std::size_t>(std::clamp<long>(next, 0, static_cast<long>(replay_->moves.size()))));
}

void GameScene::setReplaySpeed(int times) {
    replaySpeed_ = times == 2 || times == 4 ? times : 1;
    if (Node* bar = replayBar_ ? replayBar_->getChildByName("replayspeed") : nullptr)
        setChoiceBarChosen(bar, replaySpeed_ == 4 ? 2 : replaySpeed_ - 1);
}

bool GameScene::touchReplaySlider(Vec2 point) {
    if (!replay_ || std::abs(point.y - kControlsY) > 24 || point.x < kSliderLeft - 10 ||
        point.x > kSliderLeft + kSliderWidth + 10)
        return false;
    const float f = std::clamp((point.x - kSliderLeft) / kSliderWidth, 0.0f, 1.0f);
    showReplayStep(static_cast<std::size_t>(f * static_cast<float>(replay_->moves.size()) + 0.5f));
    return true;
}

void GameScene::showOpenHand(int relative, const std::vector<int>& cards) {
    if (relative <= 0 || relative > 3) return;
    if (!openHands_[relative]) {
        openHands_[relative] = Node::create();
        openHands_[relative]->setName(std::string("openhand").append(std::to_string(relative)));
        rootLayer_->addChild(openHands_[relative], 120);
    }
    Node* hand = openHands_[relative];
    hand->removeAllChildren();
    hand->setVisible(true);
    // Grouped as the fan groups a hand, so a chắn or a cạ reads as one.
    std::vector<int> order;
    for (const FanEntry& e : displayOrder(groupHand(cards))) order.push_back(e.card);
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        Sprite* s = makeFrameSprite(cardFrameName(order[i]));
        s->setName(std::to_string(order[i]));
        s->setScale(kOpenCardScale);
        const float width = s->getContentSize().width * kOpenCardScale;
        s->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        Vec2 at;
        if (relative == 2) {
            // One line ending at the avatar, read from the left.
            at = Vec2(kTopHandRight - width - kOpenCardStep * static_cast<float>(n - 1 - i), kTopHandTop);
        } else {
            // Two columns in the seat's margin, each card below the last showing its corner.
            const float left = relative == 3 ? kSideMargin : constants::kDesignWidth - kSideMargin - width - kOpenColumnStep;
            at = Vec2(left + kOpenColumnStep * static_cast<float>(i / kOpenColumnLength),
                      kSideHandTop - kOpenLineStep * static_cast<float>(i % kOpenColumnLength));
        }
        s->setPosition(at);
        // Each card below or right of the last is drawn over it.
        hand->addChild(s, static_cast<int>(i));
    }
}

void GameScene::showReplayStep(std::size_t step) {
    if (!replay_ || !replayBar_) return;
    const MatchRecord& r = *replay_;
    replayStep_ = std::min(step, r.moves.size());
    const MatchRecord::Frame frame = r.frameAt(replayStep_);
    const int32_t me = utils().getUserDataMe().userId;
    // The fan holds the hand of the viewer: the player who watches, if they sat there, else the
    // first person at the table.
    std::size_t viewer = 0;
    bool found = false;
    for (std::size_t s = 0; s < r.players.size() && !found; ++s)
        if (me != 0 && r.players[s].account == me) viewer = s, found = true;
    for (std::size_t s = 0; s < r.players.size() && !found; ++s)
        if (!r.players[s].bot) viewer = s, found = true;

    PlayingTableData table;
    table.playingFlag = true;
    table.turnSfsId = frame.turn + 1;
    table.tableByte = static_cast<uint8_t>(std::clamp(frame.stiltLeft, 0, 255));
    for (std::size_t s = 0; s < r.players.size(); ++s) {
        const MatchRecord::Player& who = r.players[s];
        PlayerData p;
        p.userId = s == viewer ? me : static_cast<int32_t>(-1 - static_cast<int>(s));
        p.sfsId = static_cast<int32_t>(s + 1);
        p.seat = static_cast<uint8_t>(who.seat);
        p.userName = who.user;
        p.displayName = who.name;
        p.extraByte = static_cast<uint8_t>(who.avatar);
        p.money = s < r.balances.size() ? static_cast<double>(r.balances[s]) : 0;
        // At the verdict each balance is what the match left it.
        if (frame.atEnd && r.finished && s < r.balances.size()) p.money += static_cast<double>(moneyMoved(r, s));
        for (int c : frame.seats[s].row) p.playedCards.push_back(static_cast<int8_t>(c));
        for (const auto& g : frame.seats[s].taken) {
            std::vector<int8_t> cards;
            for (std::size_t i = 1; i < g.size(); ++i) cards.push_back(static_cast<int8_t>(g[i]));
            p.takenGroups.push_back(std::move(cards));
        }
        table.players.push_back(std::move(p));
    }
    onGamePlayingDataResponse(table);
    // The record names each portrait; a person without one gets the one the live table picks by
    // their account.
    for (std::size_t s = 0; s < r.players.size(); ++s)
        seats_[seatOf(static_cast<int32_t>(s + 1))]->setAvatarFor(static_cast<int32_t>(r.players[s].account),
                                                                  r.players[s].avatar);
    hideTimer();
    // The turn ring stands full on the seat to move: a replay has no clock to count down.
    if (!frame.atEnd && frame.turn >= 0 && static_cast<std::size_t>(frame.turn) < r.players.size()) {
        const int seat = seatOf(frame.turn + 1);
        turnTimer_->setTag(seat);
        turnTimer_->setPercentage(100);
        turnTimer_->setPosition(kSeatPositions[seat]);
        timerLabel_->setString("");
        turnTimer_->setVisible(true);
    }
    hideActionButtons();
    dimLayer_->setVisible(false);
    hideSettlement();
    crestPanel_->setVisible(false);

    syncHandCard(groupHand(frame.seats[viewer].hand));
    for (Node* open : openHands_)
        if (open) open->setVisible(false);
    for (std::size_t s = 0; s < r.players.size(); ++s)
        if (s != viewer) showOpenHand(seatOf(static_cast<int32_t>(s + 1)), frame.seats[s].hand);

    if (frame.atEnd && r.finished) {
        CrestResponseData verdict;
        verdict.resultByte = r.verdict.wrong.empty() ? 1 : 0;
        verdict.winnerSfsId = r.verdict.winner + 1;
        verdict.ga = static_cast<int16_t>(r.verdict.chickens);
        verdict.points = static_cast<int16_t>(r.verdict.points);
        for (int c : r.verdict.declared) verdict.declared.push_back(static_cast<uint8_t>(c));
        for (int c : r.verdict.wrong) verdict.wrong.push_back(static_cast<uint8_t>(c));
        verdict.note = r.verdict.note;
        if (!r.verdict.tie) onCrestResponse(verdict);
        EndMatchMoneyData money;
        for (std::size_t s = 0; s < r.players.size(); ++s) {
            money.sfsIds.push_back(static_cast<int32_t>(s + 1));
            money.amounts.push_back(static_cast<double>(moneyMoved(r, s)));
        }
        onEndMatchMoney(money);
    }

    const std::size_t n = r.moves.size();
    if (Node* knob = replayBar_->getChildByName("replayknob"))
        knob->setPosition(Vec2(kSliderLeft - 7 + kSliderWidth * (n ? static_cast<float>(replayStep_) / static_cast<float>(n) : 0),
                               kControlsY - 15));
    std::string caption = text("replay_move");
    caption.append(" ").append(std::to_string(replayStep_)).append("/").append(std::to_string(n));
    if (frame.last) caption.append("  ·  ").append(moveText(*frame.last, r));
    auto* moveLabel = replayBar_->getChildByName<Label*>("lbreplaystep");
    moveLabel->setString(caption);
    fitLabel(moveLabel, kCaptionRoom);
}
