// The table played from the keyboard: the arrows along the fan, the actions' hot keys, and an
// open popup keeping the keys.

#include <set>

#include "platform/engine/ScrollView.h"
#include "table/TableFixture.h"

using namespace velmora::engine;

namespace {

class KeysTest : public TableFixture {
protected:
    void key(KeyCode k, char c = 0) { Director::getInstance()->getEventDispatcher()->key(k, c); }
};

TEST_F(KeysTest, ArrowsRaiseAFanCardAndTheActionsHotKeyPlaysIt) {
    CardHandData h;
    h.que = {3, 4, 9};
    playing(h);
    BashData d;
    d.sfsId = 10;
    d.card = 4;
    d.nextSfsId = kMySfs;
    hub->onUserBash(d);
    ASSERT_TRUE(shown("btnhold"));
    // The first arrow stands on the last card, the next moves left; Up raises, Up again lowers.
    key(KeyCode::LEFT);
    EXPECT_EQ(game->getFanFocus(), 2);
    key(KeyCode::LEFT);
    key(KeyCode::UP);
    EXPECT_EQ(game->getSelectedIndex(), 1);
    key(KeyCode::UP);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    key(KeyCode::DOWN);  // Down never raises
    EXPECT_EQ(game->getSelectedIndex(), -1);
    key(KeyCode::UP);
    key(KeyCode::LEFT);
    key(KeyCode::LEFT);  // stops at the first card
    EXPECT_EQ(game->getFanFocus(), 0);
    EXPECT_EQ(game->getSelectedIndex(), 1);

    // The hint on the button names its key; the key does what the button does.
    auto* hint = dynamic_cast<Label*>(button("btnhold")->getChildByName("keyhint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->getString(), "(A)");
    key(KeyCode::CHARACTER, 'b');  // Bốc is on offer too, but is not pressed by Ăn's key
    key(KeyCode::CHARACTER, 'a');
    auto take = lastSent("11");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->GetByte("1"), 4);
}

TEST_F(KeysTest, AnOpenPopupKeepsTheKeysFromTheTable) {
    playing(singles(3));
    game->showPopupNotice("?", nullptr, true, -1);
    key(KeyCode::LEFT);
    key(KeyCode::UP);
    EXPECT_EQ(game->getSelectedIndex(), -1);
    EXPECT_EQ(game->getFanFocus(), -1);
    // Tab reaches only the popup's buttons.
    key(KeyCode::TAB);
    Widget* focused = Director::getInstance()->getEventDispatcher()->getFocusRing().getFocused();
    ASSERT_TRUE(focused);
    bool inPopup = false;
    for (Node* n = focused; n; n = n->getParent())
        for (Node* popup : game->getPopupStack()) inPopup = inPopup || n == popup;
    EXPECT_TRUE(inPopup) << focused->getName();
}

// Twenty-five crests, each with its own key on its hint; a crest scrolled out of view is
// brought in by its key, and the declare key is not taken by a crest.
TEST_F(KeysTest, EveryCrestHasAKeyThatReachesItScrolledOrNot) {
    playing(singles(19));
    EndMatchData end;
    end.winnerSfsId = kMySfs;
    hub->onEndMatch(end);
    ASSERT_TRUE(game->getCrestPanel()->isVisible());
    auto* list = dynamic_cast<ScrollView*>(game->getCrestPanel()->getChildByName("scroll"));
    ASSERT_TRUE(list);
    list->jumpToBottom();  // the panel opens at its first rows; start from the far end instead
    const std::vector<Node*>& buttons = list->getInnerContainer()->getChildren();
    ASSERT_EQ(buttons.size(), 25u);
    std::set<std::string> hints;
    for (Node* b : buttons) {
        auto* hint = dynamic_cast<Label*>(b->getChildByName("keyhint"));
        ASSERT_TRUE(hint) << b->getName();
        hints.insert(hint->getString());
    }
    EXPECT_EQ(hints.size(), 25u) << "one key per crest";
    EXPECT_EQ(hints.count("X"), 0u) << "X declares";

    struct Case {
        char key;
        const char* crest;
    };
    const Case cases[] = {{'1', "crest33"}, {'0', "crest8"}, {'q', "crest28"}, {'p', "crest32"}, {'g', "crest36"}};
    for (const Case& c : cases) {
        Node* b = find(game, c.crest);
        key(KeyCode::CHARACTER, c.key);
        EXPECT_EQ(dynamic_cast<Button*>(b)->getTitleColor(), Color3B::YELLOW) << c.key;
        const Rect shown = list->getWorldClipRect();
        const Vec2 mid = b->convertToWorldSpace(Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
        EXPECT_TRUE(shown.containsPoint(mid)) << c.key << ": " << c.crest << " in view";
        EXPECT_EQ(Director::getInstance()->getEventDispatcher()->getFocusRing().getFocused(), b) << c.key;
    }
    key(KeyCode::CHARACTER, 'g');
    key(KeyCode::CHARACTER, 'x');
    EXPECT_FALSE(game->getCrestPanel()->isVisible());
    ASSERT_TRUE(lastSent("23"));
}

}  // namespace
