// The table played from the keyboard: the arrows along the fan, the actions' hot keys, and an
// open popup keeping the keys.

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

}  // namespace
