// A kept match watched on the table screen: every step of the record drawn with the table's own
// widgets and the other hands open, the controls that move through it, and nothing sent.

#include <fstream>
#include <iterator>
#include <memory>

#include "services/Avatars.h"
#include "tests/table/TableFixture.h"

namespace {

class ReplayTest : public TableFixture {
protected:
    std::shared_ptr<const MatchRecord> record;
    bool wentBack = false;

    void SetUp() override {
        TableFixture::SetUp();
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/table/data/kept-match.json", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        std::string why;
        auto parsed = MatchRecord::parse(text, &why);
        ASSERT_TRUE(parsed) << why;
        record = std::make_shared<const MatchRecord>(std::move(*parsed));
        sent.clear();
        game->startReplay(record, [this] { wentBack = true; });
        step(2);
    }

    std::size_t openCards(int relative) const {
        const auto* hand = find(game, "openhand" + std::to_string(relative));
        return hand && hand->isVisible() ? hand->getChildren().size() : 0;
    }
};

TEST_F(ReplayTest, EveryStepShowsTheRecordsHandsAndRowsAndTheLastOneTheVerdict) {
    const std::size_t n = record->moves.size();
    ASSERT_GT(n, 10u);
    for (std::size_t k = 0; k <= n; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        game->showReplayStep(k);
        step(1);
        const auto frame = record->frameAt(k);
        // The fan holds the one person's hand; each other seat shows its own, open.
        std::size_t open = 0, held = 0;
        for (int relative = 1; relative < 4; ++relative) open += openCards(relative);
        for (const auto& seat : frame.seats) held += seat.hand.size();
        if (!frame.atEnd) {
            EXPECT_EQ(open + game->getHandFan().size(), held);
        }
        EXPECT_EQ(shown("resultpanel"), frame.atEnd && record->finished);
    }
    // Back from the verdict to the deal: the table is the deal's again.
    game->showReplayStep(0);
    step(1);
    EXPECT_FALSE(shown("resultpanel"));
    // The watcher did not sit there: the fan holds the one person's hand.
    std::size_t person = 0;
    while (person < record->players.size() && record->players[person].bot) ++person;
    ASSERT_LT(person, record->players.size());
    EXPECT_EQ(game->getHandFan().size(), record->dealt[person].hand.size());
    EXPECT_TRUE(commands().empty()) << "a replay sends nothing";
}

// Each seat wears the portrait the record names (a bot's too, which a record knows by no user id),
// and the seat to move wears the turn ring, still: a replay has no clock.
TEST_F(ReplayTest, SeatsWearTheRecordsPortraitsAndTheTurnRingStandsOnTheSeatToMove) {
    for (const auto& p : record->players) addFrame(avatarFrameFor(static_cast<int32_t>(p.account), p.avatar), 96, 96);
    const std::size_t n = record->moves.size();
    for (const std::size_t k : {std::size_t{1}, n / 2, n - 1}) {
        SCOPED_TRACE("step " + std::to_string(k));
        game->showReplayStep(k);
        step(1);
        for (std::size_t s = 0; s < record->players.size(); ++s) {
            const auto& p = record->players[s];
            const int seat = game->seatOf(static_cast<int32_t>(s + 1));
            EXPECT_EQ(game->getSeat(seat)->getAvatar()->getSpriteFrame(),
                      velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(
                          avatarFrameFor(static_cast<int32_t>(p.account), p.avatar)))
                << p.name;
        }
        const auto frame = record->frameAt(k);
        ASSERT_TRUE(game->getTurnTimer()->isVisible());
        EXPECT_EQ(game->getTurnTimer()->getPosition(), GameScene::kSeatPositions[game->seatOf(frame.turn + 1)]);
    }
    game->showReplayStep(n);
    step(1);
    EXPECT_FALSE(game->getTurnTimer()->isVisible()) << "no one moves after the verdict";
}

TEST_F(ReplayTest, PlayPauseStepsSpeedsTheSliderAndBack) {
    tapNamed("btnreplayforward");
    tapNamed("btnreplayforward");
    EXPECT_EQ(game->replayStep(), 2u);
    tapNamed("btnreplayback");
    EXPECT_EQ(game->replayStep(), 1u);
    tapNamed("btnreplayback");
    tapNamed("btnreplayback");
    EXPECT_EQ(game->replayStep(), 0u) << "no step before the deal";
    // The arrow keys step as the buttons do, and raise no card of the replayed fan.
    auto* keys = velmora::engine::Director::getInstance()->getEventDispatcher();
    keys->key(velmora::engine::KeyCode::RIGHT, 0);
    keys->key(velmora::engine::KeyCode::RIGHT, 0);
    keys->key(velmora::engine::KeyCode::LEFT, 0);
    EXPECT_EQ(game->replayStep(), 1u);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    keys->key(velmora::engine::KeyCode::LEFT, 0);

    tapNamed("btnspeed4");
    EXPECT_EQ(game->replaySpeed(), 4);
    tapNamed("btnreplayplay");
    EXPECT_TRUE(game->replayPlaying());
    // Two seconds at ×4: a move every 0.3 s.
    step(120);
    EXPECT_GE(game->replayStep(), 5u);
    EXPECT_LE(game->replayStep(), 8u);
    tapNamed("btnreplayplay");
    const std::size_t paused = game->replayStep();
    step(120);
    EXPECT_EQ(game->replayStep(), paused);

    // The slider's right end is the verdict, its left end the deal.
    const auto* track = find(game, "replaytrack");
    ASSERT_NE(track, nullptr);
    const velmora::engine::Rect slider = track->getBoundingBox();
    auto touchBar = [&](float x) {
        velmora::engine::Director::getInstance()->getEventDispatcher()->tap(
            track->getParent()->convertToWorldSpace(velmora::engine::Vec2(x, slider.getMidY())));
    };
    touchBar(slider.getMaxX());
    EXPECT_EQ(game->replayStep(), record->moves.size());
    touchBar(slider.getMinX());
    EXPECT_EQ(game->replayStep(), 0u);

    // None of the live table's controls that send: chat, settings, the pot switch.
    for (const char* name : {"btnchat", "btnsettings", "btnga", "btndown"}) EXPECT_FALSE(shown(name)) << name;

    // The live link's table events do not reach a replay: it does not listen to them.
    EXPECT_FALSE(hub->onUserBash);
    EXPECT_FALSE(hub->onGamePlayingDataResponse);
    EXPECT_FALSE(hub->onStartGameDataResponse);
    EXPECT_TRUE(commands().empty()) << "a replay sends nothing";

    game->onKeyBack();
    EXPECT_TRUE(wentBack);
    // The back button leaves the replay too, and sends nothing on its way.
    wentBack = false;
    ASSERT_TRUE(shown("btnback"));
    tapNamed("btnback");
    EXPECT_TRUE(wentBack);
    EXPECT_TRUE(commands().empty()) << "a replay sends nothing";
}

}  // namespace
