// The keyboard focus: what Tab, the arrows, Enter, the pages and hot keys reach, and that a shade
// over the screen keeps them on the popup above it.
#include "engine/EngineFixture.h"

#include <string>
#include <vector>

namespace velmora::engine::test {
namespace {

using FocusTest = EngineTest;

Button* button(Node* parent, const std::string& name, Vec2 at, int* clicks) {
    Button* b = Button::create();
    b->setScale9Enabled(true);
    b->setContentSize(Size(100, 40));
    b->setPosition(at);
    b->setName(name);
    b->addClickEventListener([clicks](Ref*) { ++*clicks; });
    parent->addChild(b);
    return b;
}

std::vector<std::string> names(const std::vector<Widget*>& widgets) {
    std::vector<std::string> out;
    for (Widget* w : widgets) out.push_back(w->getName());
    return out;
}

TEST_F(FocusTest, TabWalksTheTappableWidgetsInReadingOrderAndEnterPressesTheFocusedOne) {
    int clicks[6] = {};
    // Out of order in the tree; a row is what lies within half a height.
    button(scene, "bottom", Vec2(200, 100), &clicks[0]);
    button(scene, "topRight", Vec2(500, 600), &clicks[1]);
    button(scene, "topLeft", Vec2(200, 590), &clicks[2]);
    button(scene, "hidden", Vec2(300, 300), &clicks[3])->setVisible(false);
    button(scene, "disabled", Vec2(400, 300), &clicks[4])->setEnabled(false);
    button(scene, "offscreen", Vec2(-400, 300), &clicks[5]);
    FocusRing& ring = input()->getFocusRing();
    EXPECT_EQ(names(ring.candidates()), (std::vector<std::string>{"topLeft", "topRight", "bottom"}));
    EXPECT_EQ(ring.getFocused(), nullptr);

    input()->key(KeyCode::ENTER);  // nothing focused yet: nothing pressed
    input()->key(KeyCode::TAB);
    EXPECT_EQ(ring.getFocused()->getName(), "topLeft");
    input()->key(KeyCode::BACK_TAB);  // wraps to the last
    EXPECT_EQ(ring.getFocused()->getName(), "bottom");
    input()->key(KeyCode::TAB);
    input()->key(KeyCode::TAB);
    EXPECT_EQ(ring.getFocused()->getName(), "topRight");
    EXPECT_EQ(ring.tabStepsTo(static_cast<Widget*>(scene->getChildByName("bottom"))), 1);
    EXPECT_EQ(ring.tabStepsTo(static_cast<Widget*>(scene->getChildByName("hidden"))), -1);

    input()->key(KeyCode::ENTER);
    input()->key(KeyCode::SPACE);
    EXPECT_EQ(clicks[1], 2);
    EXPECT_EQ(clicks[0] + clicks[2] + clicks[3] + clicks[4] + clicks[5], 0);
    // The focus is drawn on the widget until a touch; the touch goes where it lands.
    Node* frameNode = ring.getFocused()->getChildByName("keyboardfocus");
    ASSERT_NE(frameNode, nullptr);
    EXPECT_TRUE(frameNode->isVisible());
    input()->tap(Vec2(200, 100));
    EXPECT_EQ(clicks[0], 1);
    EXPECT_FALSE(frameNode->isVisible());
    EXPECT_EQ(ring.getFocused()->getName(), "topRight");
}

TEST_F(FocusTest, AShadeOverTheScreenKeepsKeysOnThePopupAboveIt) {
    int under = 0, popupOk = 0, popupNo = 0;
    Button* table = button(scene, "table", Vec2(560, 100), &under);
    table->setHotKey('d');
    LayerColor* shade = LayerColor::create(Color4B(0, 0, 0, 160), 1120, 700);
    auto* swallow = EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    swallow->onTouchBegan = [](Touch*, Event*) { return true; };
    scene->addChild(shade, 5);
    input()->addEventListenerWithSceneGraphPriority(swallow, shade);
    button(scene, "ok", Vec2(460, 350), &popupOk)->setLocalZOrder(6);
    button(scene, "no", Vec2(660, 350), &popupNo)->setLocalZOrder(6);
    FocusRing& ring = input()->getFocusRing();
    EXPECT_EQ(names(ring.candidates()), (std::vector<std::string>{"ok", "no"}));

    input()->key(KeyCode::CHARACTER, 'd');
    EXPECT_EQ(under, 0) << "a hot key under the shade";
    input()->key(KeyCode::RIGHT);  // the first arrow focuses the first
    input()->key(KeyCode::RIGHT);
    input()->key(KeyCode::ENTER);
    EXPECT_EQ(popupNo, 1);

    shade->setVisible(false);
    input()->key(KeyCode::CHARACTER, 'd');
    EXPECT_EQ(under, 1);
    // A screen's listener that stops a key keeps it from the focus.
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [](KeyCode, Event* e) { e->stopPropagation(); };
    input()->addEventListenerWithSceneGraphPriority(keys, scene);
    input()->key(KeyCode::CHARACTER, 'd');
    EXPECT_EQ(under, 1);
}

TEST_F(FocusTest, ArrowsGoToTheNearestWidgetThatWayAndPagesScrollTheList) {
    int n = 0;
    button(scene, "a", Vec2(200, 600), &n);
    button(scene, "b", Vec2(400, 600), &n);
    button(scene, "c", Vec2(200, 500), &n);
    ScrollView* list = ScrollView::create();
    list->setContentSize(Size(300, 200));
    list->setInnerContainerSize(Size(300, 1000));
    list->setPosition(Vec2(700, 100));
    scene->addChild(list);
    for (int i = 0; i < 20; ++i) button(list, "row" + std::to_string(i), Vec2(150, 1000 - 25 - 50.0f * i), &n);
    list->jumpToTop();
    FocusRing& ring = input()->getFocusRing();
    ASSERT_TRUE(ring.focus(static_cast<Widget*>(scene->getChildByName("a"))));
    input()->key(KeyCode::RIGHT);
    EXPECT_EQ(ring.getFocused()->getName(), "b");
    input()->key(KeyCode::DOWN);  // c is nearer across than the list's rows
    EXPECT_EQ(ring.getFocused()->getName(), "c");
    input()->key(KeyCode::UP);
    EXPECT_EQ(ring.getFocused()->getName(), "a");

    // Rows out of the list's view are not reachable until a page brings them in.
    auto rows = [&] {
        std::vector<std::string> out;
        for (const std::string& name : names(ring.candidates()))
            if (name.rfind("row", 0) == 0) out.push_back(name);
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"row0", "row1", "row2", "row3"}));
    ASSERT_TRUE(ring.focus(static_cast<Widget*>(list->getChildByName("row1"))));
    input()->key(KeyCode::PAGE_DOWN);
    EXPECT_EQ(rows(), (std::vector<std::string>{"row4", "row5", "row6", "row7"}));
    EXPECT_EQ(ring.getFocused()->getName(), "row4");
    input()->key(KeyCode::PAGE_UP);
    EXPECT_EQ(rows().front(), "row0");
}

}  // namespace
}  // namespace velmora::engine::test
