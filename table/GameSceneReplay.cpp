// Watching a kept match again. Each step is drawn as the table draws a snapshot after a
// reconnection (seats, rows, taken groups, the stilt), the viewer's hand in the fan and the other
// three hands open beside their seats; the last step shows the verdict and the money. No request
// leaves the table: its link events are not even listened to.

#include <algorithm>

#include "frame/FrameArt.h"
#include "net/EventHandler.h"
#include "platform/engine/Layer.h"
#include "services/Utils.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

constexpr float kSliderLeft = 330, kSliderWidth = 480, kBarY = 22;
constexpr float kOpenCardScale = 0.42f;
// Where each other seat's open hand lies (left end) and its cards' step: under the side seats,
// clear of their rows, and right of the top seat, short of the signal icon.
const Vec2 kOpenHandPlaces[4] = {{0, 0}, {810, 180}, {625, 600}, {20, 180}};
const float kOpenCardSteps[4] = {0, 15, 12, 15};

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
    // Nothing of the live table's own controls: no chat, settings, pot switch or leaving.
    hideMenuButtons();
    for (Button* b : {btnExpand_, btnCollapse_, btnBack_, menuButtons_[0], menuButtons_[1]})
        if (b) b->setVisible(false);
    btnGa_->setVisible(false);
    gaLabel_->setVisible(false);
    if (Node* info = tableInfo_) info->setVisible(true);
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

void GameScene::buildReplayBar() {
    if (replayBar_) replayBar_->removeFromParent();
    replayBar_ = Node::create();
    replayBar_->setName("replaybar");
    mainLayer_->addChild(replayBar_, 300);
    auto addButton = [this](const std::string& caption, const std::string& name, float x, float width,
                            std::function<void()> tap) {
        Button* b = makeFrameTab(caption, 0, 24);
        b->setName(name);
        b->setContentSize(Size(width, 42));
        b->setPosition(Vec2(x, kBarY + 2));
        setFrameTabLook(b, true);
        replayBar_->addChild(b, 2);
        addTouchEventListener(b, std::move(tap));
    };
    // Plain colour: the bar stands whatever picture sheets are loaded.
    LayerColor* back = LayerColor::create(Color4B(0, 0, 0, 170), 1136, 50);
    back->setName("replaybarback");
    replayBar_->addChild(back, 0);
    addButton(text("replay_back"), "btnreplayback", 60, 100, [this] { replayStepBy(-1); });
    addButton(text("replay_play"), "btnreplayplay", 170, 110, [this] { replayPlayPause(); });
    addButton(text("replay_forward"), "btnreplayforward", 280, 100, [this] { replayStepBy(1); });
    Node* speed = makeChoiceBar({"×1", "×2", "×4"}, {"btnspeed1", "btnspeed2", "btnspeed4"}, Size(60, 40), 22, 0,
                                [this](int index) { setReplaySpeed(1 << index); });
    speed->setName("replayspeed");
    speed->setAnchorPoint(Vec2(0, 0.5f));
    speed->setPosition(Vec2(850, kBarY + 2));
    replayBar_->addChild(speed, 2);
    LayerColor* track = LayerColor::create(Color4B(120, 120, 120, 255), kSliderWidth, 8);
    track->setName("replaytrack");
    track->setPosition(Vec2(kSliderLeft, kBarY + 4));
    replayBar_->addChild(track, 1);
    LayerColor* knob = LayerColor::create(Color4B(226, 182, 74, 255), 14, 26);
    knob->setName("replayknob");
    replayBar_->addChild(knob, 2);
    Label* step = Label::createWithTTF("", "fonts/arial.ttf", 17);
    step->setName("lbreplaystep");
    step->setAnchorPoint(Vec2(0, 0.5f));
    step->setPosition(Vec2(kSliderLeft, kBarY - 12));
    replayBar_->addChild(step, 2);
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
    if (!replay_ || point.y > kBarY + 24 || point.x < kSliderLeft - 10 || point.x > kSliderLeft + kSliderWidth + 10)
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
        openHands_[relative]->setPosition(kOpenHandPlaces[relative]);
        mainLayer_->addChild(openHands_[relative], 120);
    }
    Node* hand = openHands_[relative];
    hand->removeAllChildren();
    hand->setVisible(true);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        Sprite* s = makeFrameSprite(cardFrameName(cards[i]));
        s->setName(std::to_string(cards[i]));
        s->setScale(kOpenCardScale);
        s->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        s->setPosition(Vec2(kOpenCardSteps[relative] * static_cast<float>(i), 0));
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
        for (int c : frame.seats[s].row) p.playedCards.push_back(static_cast<int8_t>(c));
        for (const auto& g : frame.seats[s].taken) {
            std::vector<int8_t> cards;
            for (std::size_t i = 1; i < g.size(); ++i) cards.push_back(static_cast<int8_t>(g[i]));
            p.takenGroups.push_back(std::move(cards));
        }
        table.players.push_back(std::move(p));
    }
    onGamePlayingDataResponse(table);
    hideTimer();
    hideActionButtons();
    dimLayer_->setVisible(false);
    resultPanel_->setVisible(false);
    crestPanel_->setVisible(false);

    CardHandData hand;
    for (int c : frame.seats[viewer].hand) hand.que.push_back(static_cast<uint8_t>(c));
    syncHandCard(hand);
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
            const int64_t won = static_cast<int>(s) == r.verdict.winner ? r.money.jackpotWon : 0;
            money.amounts.push_back(static_cast<double>(r.money.moved[s] + won));
        }
        onEndMatchMoney(money);
    }

    const std::size_t n = r.moves.size();
    if (Node* knob = replayBar_->getChildByName("replayknob"))
        knob->setPosition(Vec2(kSliderLeft - 7 + kSliderWidth * (n ? static_cast<float>(replayStep_) / static_cast<float>(n) : 0),
                               kBarY - 5));
    std::string caption = text("replay_move");
    caption.append(" ").append(std::to_string(replayStep_)).append("/").append(std::to_string(n));
    if (frame.last) caption.append("  ·  ").append(moveText(*frame.last, r));
    replayBar_->getChildByName<Label*>("lbreplaystep")->setString(caption);
}
