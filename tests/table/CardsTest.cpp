// Card ids and pictures, the hand's display order, the fan and picking a card from it.

#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

std::vector<std::string> fanNames(const GameScene* g) {
    std::vector<std::string> out;
    for (auto* s : g->getHandFan()) out.push_back(s->getName());
    return out;
}

}  // namespace

TEST(CardIds, PictureNumberFromTheByte) {
    struct Case {
        int byte;
        int picture;
    };
    const Case cases[] = {
        {0, 0},     // magnitude 0 keeps its own number
        {1, 12},    {3, 21},  {26, 93}, {27, 101}, {29, 103},
        {100, 100},  // the back, never a face
        {255, 12},   // read unsigned: 256 - 255 = 1, drawn from the stilt
        {229, 101},  // 256 - 229 = 27
        {101, 523},  // 155 is no face, the formula still names it
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameScene::getCardName(static_cast<uint8_t>(c.byte)), c.picture) << "byte " << c.byte;
    // A signed byte read negative uses its magnitude.
    EXPECT_EQ(GameScene::cardFrameName(-5), "23.png");
    EXPECT_EQ(GameScene::cardFrameName(static_cast<int8_t>(-1)), "12.png");
}

TEST(CardIds, HandGroupsInDisplayOrder) {
    CardHandData h;
    h.thienKhai = {9};
    h.chan = {7};
    h.baDau = {2};
    h.ca = {3, 1, 3};
    h.que = {12, 0};
    using E = GameScene::FanEntry;
    const std::vector<E> expected = {{9, 4000}, {9, 4000}, {9, 4000}, {9, 4000}, {7, 3000}, {7, 3000},
                                     {6, 1000}, {8, 1000}, {3, 2000}, {4, 2000}, {5, 2000}, {12, 0}, {0, 0}};
    EXPECT_EQ(GameScene::displayOrder(h), expected);
    EXPECT_EQ(GameScene::handCardCount(h), 13);
    // A dealt hand: 20 for the host, 19 for the others.
    EXPECT_EQ(GameScene::handCardCount(singles(19)), 19);
}

TEST(CardIds, FanIsAFlatArcCentredOnItsMiddle) {
    EXPECT_FLOAT_EQ(GameScene::fanAngle(19, 9), 0);
    EXPECT_FLOAT_EQ(GameScene::fanAngle(19, 0), -GameScene::fanAngle(19, 18));
    EXPECT_FLOAT_EQ(GameScene::fanAngle(20, 0), -GameScene::fanAngle(20, 19));
    EXPECT_NEAR(GameScene::fanAngle(20, 1) - GameScene::fanAngle(20, 0), GameScene::kFanStep, 1e-4);
    EXPECT_LT(GameScene::fanAngle(20, 19), 20) << "held in two hands, not spread in a circle";
}

class FanTest : public TableFixture {};

TEST_F(FanTest, RebuildLaysTheHandOutAsAFan) {
    CardHandData h;
    h.chan = {7};
    h.que = {1, 2};
    game->syncHandCard(h);
    ASSERT_EQ(fanNames(game), (std::vector<std::string>{"3007", "3007", "1", "2"}));
    const auto& fan = game->getHandFan();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fan[i]->getRotation(), GameScene::fanAngle(4, i));
        EXPECT_EQ(fan[i]->getLocalZOrder(), 60 + i);
        EXPECT_EQ(fan[i]->getTag(), GameScene::kFanTag);
        EXPECT_EQ(fan[i]->getAnchorPoint(), GameScene::fanAnchor(fan[i]));
        EXPECT_FLOAT_EQ(fan[i]->getScale(), GameScene::kFanScale);
        EXPECT_EQ(fan[i]->getPosition(), GameScene::kFanPivot);
    }
    EXPECT_EQ(fan[0]->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName("32.png"));

    // Rebuilding reuses the hidden sprites of the pool instead of making new ones.
    const auto poolBefore = game->getCardPool().size();
    game->syncHandCard(singles(3));
    EXPECT_EQ(game->getCardPool().size(), poolBefore);
    EXPECT_EQ(fanNames(game), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(FanTest, AnimatedFanOpensFromTheLeft) {
    game->syncHandCard(singles(19));
    game->showMyCards(true);
    EXPECT_EQ(game->getHandFan()[18]->getRotation(), GameScene::fanAngle(19, 0));
    advance(2);
    EXPECT_NEAR(game->getHandFan()[18]->getRotation(), GameScene::fanAngle(19, 18), 0.01);
}

TEST_F(FanTest, TouchRaisesLowersAndMissesBetweenCards) {
    playing(singles(19));
    ASSERT_EQ(game->getTableState(), 7);
    ASSERT_EQ(game->getHandFan().size(), 19u);

    // The visible strip of a card, left of the next one that lies over it, picks that card.
    const auto& fan = game->getHandFan();
    touchFan(GameScene::fanAngle(19, 4) - 0.5f);
    EXPECT_EQ(game->getSelectedIndex(), 4);
    EXPECT_EQ(fan[4]->getAnchorPoint(), GameScene::fanAnchor(fan[4], true));

    touchFan(GameScene::fanAngle(19, 6));
    EXPECT_EQ(game->getSelectedIndex(), 6);
    EXPECT_EQ(fan[4]->getAnchorPoint(), GameScene::fanAnchor(fan[4]));

    // Tapping the raised card lowers it.
    touchFan(GameScene::fanAngle(19, 6));
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_EQ(fan[6]->getAnchorPoint(), GameScene::fanAnchor(fan[6]));

    // Right of the last card is no card; far below the cards is no fan touch.
    touchFan(GameScene::fanAngle(19, 18) + 3);
    touchFan(GameScene::fanAngle(19, 6), 320);
    EXPECT_EQ(game->getSelectedIndex(), -1);
}

TEST_F(FanTest, DiscardSendsTheRaisedCardAndItsGroup) {
    CardHandData h;
    h.chan = {7};
    h.que = {1, 2};
    playing(h);
    game->getHandFan();
    tapNamed("btnbash");  // hidden: nothing
    game->onBash();       // no raised card: nothing
    EXPECT_EQ(sentCount("132"), 0u);

    touchFan(GameScene::fanAngle(4, 1));
    ASSERT_EQ(game->getSelectedIndex(), 1);
    game->onBash();
    auto p = lastSent("132");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetByte("1"), 7);
    EXPECT_EQ(p->GetByte("2"), 3);
}

// "Đánh", its answer to a chíu and "Ăn" need a raised card: without one the table's toast says so
// for a moment and nothing is sent.
TEST_F(FanTest, AnActionWithNoCardRaisedAsksForOne) {
    utils->addViLangFromData("<plist><dict><key>pick_a_card</key><string>Chon mot quan bai</string></dict></plist>");
    const std::pair<const char*, const char*> cases[] = {{"btnbash", "132"}, {"btnbashback", "17"}, {"btnhold", "11"}};
    for (const auto& [button, command] : cases) {
        SCOPED_TRACE(button);
        playing(singles(19));
        sent.clear();
        ASSERT_EQ(game->getSelectedIndex(), -1);
        named(button)->setVisible(true);
        tapNamed(button);
        EXPECT_TRUE(sent.empty()) << command;
        Node* toast = game->getRootLayer()->getChildByName("system");
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(dynamic_cast<Label*>(find(toast, "lbcontent"))->getString(), "Chon mot quan bai");
        EXPECT_TRUE(named(button)->isVisible()) << "the action stays offered";
        advance(4);
        EXPECT_EQ(game->getRootLayer()->getChildByName("system"), nullptr) << "briefly";
    }
}

TEST_F(FanTest, OwnDiscardRearrangesTheFanWithoutRebuilding) {
    CardHandData h;
    h.que = {1, 2, 4};
    h.chan = {7};
    playing(h);
    std::vector<Sprite*> before(game->getHandFan().begin(), game->getHandFan().end());
    touchFan(GameScene::fanAngle(5, 2));  // the single 1
    ASSERT_EQ(game->getSelectedIndex(), 2);

    // The server regroups what is left: 2 and 4 stay singles, 7 is still a pair.
    BashData d;
    d.sfsId = kMySfs;
    d.card = 1;
    d.nextSfsId = 8;
    d.hand.chan = {7};
    d.hand.que = {2, 4};
    hub->onUserBash(d);
    advance(1.2);

    ASSERT_EQ(fanNames(game), (std::vector<std::string>{"3007", "3007", "2", "4"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(game->getHandFan()[i]->getRotation(), GameScene::fanAngle(4, i));
        EXPECT_NE(std::find(before.begin(), before.end(), game->getHandFan()[i]), before.end()) << "kept sprite " << i;
    }
    // The discarded card lies first in the bottom seat's row.
    EXPECT_EQ(game->getRowCount(0), 1);
    ASSERT_TRUE(game->getCurrentTableCard());
    EXPECT_EQ(game->getCurrentTableCard()->getName(), "1");
    EXPECT_EQ(game->getCurrentTableCard()->getPosition(), game->getRowOrigin(0));
}

TEST_F(FanTest, CardMovedToAnotherGroupIsRenamed) {
    CardHandData h;
    h.que = {5, 6, 6};
    playing(h);
    CardHandData regrouped;
    regrouped.chan = {6};
    regrouped.que = {5};
    game->updateCardHand(regrouped);
    advance(1.2);
    EXPECT_EQ(fanNames(game), (std::vector<std::string>{"3006", "3006", "5"}));
}

TEST_F(FanTest, DiscardOfACardTheFanDoesNotHoldRebuildsFromTheHand) {
    playing(singles(3));
    BashData d;
    d.sfsId = kMySfs;
    d.card = 20;
    d.nextSfsId = 8;
    d.hand.que = {0, 1};
    hub->onUserBash(d);
    EXPECT_EQ(fanNames(game), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(game->getCurrentTableCard()->getName(), "20");
}
