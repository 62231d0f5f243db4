// The end of a match: choosing and declaring crests, the verdict, the winner's cards, the stilt
// and the draw.

#include "table/TableFixture.h"
#include "tests/LayoutCheck.h"

using namespace velmora::engine;

namespace {

// Every test here compares label text or sent bytes, so the fixture loads its own short wording:
// crest id n reads "Cn", which lets an expected string such as "C0, C16" name the exact ids and
// levels chosen.
class CrestTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        std::string lang = "<plist><dict>";
        for (int id = 0; id < 40; ++id)
            lang += "<key>cuoc_" + std::to_string(id) + "</key><string>C" + std::to_string(id) + "</string>";
        lang += "<key>win</key><string>u</string><key>point</key><string>diem</string>";
        lang += "<key>chicken</key><string>ga</string><key>cuoc_sai</key><string>sai</string>";
        lang += "<key>no_crest_declared</key><string>none</string></dict></plist>";
        utils->addViLangFromData(lang);
    }

    // This player wins a match being played.
    void iWin(CardHandData winnerHand = {}) {
        // A whole match is put on the table before the win arrives, so a test may call this twice
        // and get a freshly opened crest panel the second time.
        playing(singles(19));
        EndMatchData end;
        end.winnerSfsId = kMySfs;
        end.winnerHand = std::move(winnerHand);
        hub->onEndMatch(end);
    }
    std::string selection() const { return game->getCrestLabel()->getString(); }
    std::vector<uint8_t> declaredOnTheWire() const {
        // Tells "nothing sent" from "sent with no crests": without a packet the result is {255},
        // outside the ids 0 to 39 used here, while an empty declaration gives an empty list. The
        // first byte of "d" is skipped and the rest are compared as crest ids.
        auto p = lastSent("23");
        if (!p) return std::vector<uint8_t>{255};
        const auto bytes = p->GetByteArray("d");
        return std::vector<uint8_t>(bytes.begin() + 1, bytes.end());
    }
    // Cards come in child order, which the tests rely on when they index the first, second or last
    // card.
    std::vector<Sprite*> shownCards() const {
        std::vector<Sprite*> out;
        for (auto* c : game->getCardsDisplay()->getChildren()) out.push_back(dynamic_cast<Sprite*>(c));
        return out;
    }
};

}  // namespace

TEST_F(CrestTest, CountedCrestClimbsItsLevelsThenLeaves) {
    iWin();
    ASSERT_TRUE(game->getCrestPanel()->isVisible());
    // Four taps climb ids 11 to 14 and the fifth clears the choice. The button keeps its base id
    // throughout, so it is still found as "crest11" when its colour is checked.
    const char* expected[] = {"C11", "C12", "C13", "C14", ""};
    for (const char* e : expected) {
        game->onCrestButton(11);
        EXPECT_EQ(selection(), e);
    }
    EXPECT_EQ(dynamic_cast<Button*>(find(game, "crest11"))->getTitleColor(), Color3B::WHITE);

    // Without levels a second tap removes it; several crests read in the order chosen.
    game->onCrestButton(4);
    game->onCrestButton(4);
    EXPECT_EQ(selection(), "");
    game->onCrestButton(0);
    game->onCrestButton(15);
    game->onCrestButton(15);
    // The second tap on 15 raises it to 16 in its place instead of adding a second entry.
    EXPECT_EQ(selection(), "C0, C16");
    EXPECT_EQ(dynamic_cast<Button*>(find(game, "crest0"))->getTitleColor(), Color3B::YELLOW);
}

// The exclusion works both ways: choosing 33 drops the three crests before it, and choosing 5
// afterwards drops 33.
TEST_F(CrestTest, TheSoleCrestExcludesEveryOther) {
    iWin();
    for (int id : {0, 3, 4}) game->onCrestButton(id);
    game->onCrestButton(33);
    EXPECT_EQ(selection(), "C33");
    EXPECT_EQ(game->selectedCrests(), std::vector<uint8_t>{33});
    EXPECT_EQ(dynamic_cast<Button*>(find(game, "crest0"))->getTitleColor(), Color3B::WHITE);
    game->onCrestButton(5);
    EXPECT_EQ(selection(), "C5");
    EXPECT_EQ(dynamic_cast<Button*>(find(game, "crest33"))->getTitleColor(), Color3B::WHITE);
}

TEST_F(CrestTest, DeclaringSendsTheChosenLevelsOrNothing) {
    iWin();
    tapNamed("btnxuong");
    EXPECT_EQ(declaredOnTheWire(), std::vector<uint8_t>{});
    EXPECT_FALSE(game->getCrestPanel()->isVisible());

    // The second round must send a new packet, since the last one on the wire was empty. Two taps
    // on 20 send level 21, and it stays ahead of 1 because it was chosen first.
    iWin();
    game->onCrestButton(20);
    game->onCrestButton(20);
    game->onCrestButton(1);
    tapNamed("btnxuong");
    EXPECT_EQ(declaredOnTheWire(), (std::vector<uint8_t>{21, 1}));
}

TEST_F(CrestTest, VerdictFillsTheResultAndCallsEachCrestInTurn) {
    iWin();
    tapNamed("btnxuong");
    CrestResponseData v;
    v.winnerSfsId = kMySfs;
    v.declared = {0, 15};
    v.wrong = {3};
    v.points = 12;
    v.ga = 2;
    hub->onCrestResponse(v);
    EXPECT_EQ(game->getTableState(), 9);
    ASSERT_TRUE(game->getResultPanel()->isVisible());
    auto label = [&](const char* name) { return dynamic_cast<Label*>(find(game, name))->getString(); };
    EXPECT_EQ(label("lbwinner"), "me u: C0 C15 ");
    EXPECT_EQ(label("lbwrong"), "sai: C3 ");
    EXPECT_EQ(label("lbscore"), "12 diem 2 ga");

    // Sounds played up to the verdict are cleared, so the history counts crest calls only. They
    // come a second apart in declared order; the extra 0.05 keeps each check clear of the exact
    // moment.
    AudioEngine::reset();
    advance(1.05);
    ASSERT_EQ(AudioEngine::history().size(), 1u);
    EXPECT_EQ(AudioEngine::history()[0].file, "soundxuong/thong.mp3");
    advance(1.0);
    ASSERT_EQ(AudioEngine::history().size(), 2u);
    EXPECT_EQ(AudioEngine::history()[1].file, "soundxuong/tom.mp3");
}

TEST_F(CrestTest, WinnerCardsAndTheStiltAreLaidOut) {
    CardHandData hand;
    // Ten thienKhai entries give the twenty cards of the first view, two sprites each; the 23 que
    // entries are matched by the count in the stilt view.
    for (int i = 0; i < 10; ++i) hand.thienKhai.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 23; ++i) hand.que.push_back(static_cast<uint8_t>(i));
    iWin(hand);
    auto cards = shownCards();
    ASSERT_EQ(cards.size(), 20u);
    EXPECT_EQ(cards[0]->getPositionX(), 335) << "ten ThienKhai entries start further right";
    for (auto* c : game->getCardPool()) EXPECT_FALSE(c->isVisible()) << "the fan and the rows make room";

    tapNamed("btnxemnoc");
    cards = shownCards();
    ASSERT_EQ(cards.size(), 23u);
    EXPECT_FLOAT_EQ(cards[0]->getScale(), 0.92f);
    EXPECT_EQ(cards[1]->getPositionX() - cards[0]->getPositionX(), 46);
    // With 23 cards a step of 46 apart this comes to 1078, which puts the first card at 66.
    EXPECT_EQ(cards[22]->getPositionX(), 575 - 23 * 23 + 46 * 22 + 46 - 26);
    EXPECT_TRUE(shown("btnxembai"));
}

// The server sends a winner's twenty cards as ten pairs: they lie clear of the stilt-view button
// and of the own avatar. A declaration of nothing says so on the verdict.
TEST_F(CrestTest, TenPairsStayClearOfTheCornerAndAnEmptyDeclarationSaysSo) {
    using velmora::testing::layout_detail::worldBox;
    // The corner button at its picture's size, so that it has a box to keep clear of.
    auto* tex = Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1);
    // The frame has to be in the cache before the scene is entered, because the button takes its
    // size from it while the scene is built.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(tex, Rect(0, 0, 160, 56)), "btn_xem_noc.png");
    game = enterReal<GameScene>();
    CardHandData hand;
    for (uint8_t c = 1; c <= 10; ++c) hand.chan.insert(hand.chan.end(), {c, c});
    iWin(hand);
    // World boxes are used because the button, seat and cards can hang from different parents,
    // where local positions would not compare.
    const Rect button = worldBox(find(game, "btnxemnoc"));
    const Rect avatar = worldBox(game->getSeat(0));
    for (Sprite* card : shownCards()) {
        EXPECT_FALSE(worldBox(card).intersectsRect(button)) << card->getPositionX();
        EXPECT_FALSE(worldBox(card).intersectsRect(avatar)) << card->getPositionX();
    }
    CrestResponseData v;
    v.winnerSfsId = kMySfs;
    hub->onCrestResponse(v);
    EXPECT_EQ(dynamic_cast<Label*>(find(game, "lbwinner"))->getString(), "me u: none");
}

TEST_F(CrestTest, DrawShowsItsOnlyCardAboveTheStilt) {
    // Only a list of exactly one card is laid out; none or two still end the match in state 9.
    // Each pass starts a new match, so the card from the first pass must be gone by the second.
    for (std::size_t n : {1u, 0u, 2u}) {
        playing(singles(19));
        hub->onEndMatchTie(std::vector<uint8_t>(n, 5));
        EXPECT_EQ(game->getTableState(), 9);
        int above = 0;
        for (auto* c : game->getCardPool())
            if (c->isVisible() && c->getPosition() == Vec2(560, 370)) ++above;
        EXPECT_EQ(above, n == 1 ? 1 : 0) << n << " cards";
    }
}
