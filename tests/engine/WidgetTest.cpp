/*
 * Exercises buttons, check boxes, scroll views and edit boxes as a user would, by sending touches
 * and wheel turns through the fixture's input() and then reading the widget's state or the events
 * its listeners collected. Widgets are added to the fixture's scene before any input, since hits
 * are found there. Time passes only where a test asks for it, with frame() or
 * director()->advance(), so blinking, bouncing and gliding are checked at chosen moments.
 */
#include "engine/EngineFixture.h"

#include <vector>

namespace velmora::engine::test {
namespace {

using WidgetTest = EngineTest;
using Type = Widget::TouchEventType;

// The button has no image, so its size comes from setContentSize alone. The position is the
// button's centre in the parent's coordinates. The returned pointer is for use while the parent
// keeps the button.
Button* plainButton(Node* parent, Vec2 at, Size size) {
    Button* b = Button::create();
    b->setScale9Enabled(true);
    b->setContentSize(size);
    b->setPosition(at);
    parent->addChild(b);
    return b;
}

TEST_F(WidgetTest, ButtonClicksOnlyWhenTheTouchEndsOnItAndWhileEnabled) {
    Button* b = plainButton(scene, Vec2(100, 100), Size(40, 20));
    std::vector<Type> events;
    int clicks = 0;
    b->addTouchEventListener([&](Ref*, Type t) { events.push_back(t); });
    b->addClickEventListener([&](Ref*) { ++clicks; });

    // 10 right of and 5 above the centre, within the half sizes of 20 and 10, so this counts as a
    // hit away from the exact middle.
    input()->tap(Vec2(110, 105));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events, (std::vector<Type>{Type::BEGAN, Type::ENDED}));

    events.clear();
    // A touch that starts on the button but is released elsewhere must end in CANCELED, not ENDED,
    // and must leave the click count alone.
    input()->touchBegan(0, Vec2(100, 100));
    input()->touchEnded(0, Vec2(300, 300));
    EXPECT_EQ(events, (std::vector<Type>{Type::BEGAN, Type::CANCELED}));

    input()->tap(Vec2(130, 100));  // outside: the button is 40 wide around x = 100
    b->setEnabled(false);
    input()->tap(Vec2(100, 100));
    // Still 1 from the first tap: this one check covers the cancelled touch, the tap outside and
    // the tap while disabled.
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, CheckBoxTogglesOnClickButNotWhenSetByCode) {
    CheckBox* box = CheckBox::create();
    box->setContentSize(Size(30, 30));
    box->setPosition(50, 50);
    scene->addChild(box);
    std::vector<CheckBox::EventType> seen;
    box->addEventListener([&](Ref*, CheckBox::EventType t) { seen.push_back(t); });
    // Ticks the box without an event. The first tap therefore unticks it and the second ticks it
    // again, which fixes the order of the two events expected below.
    box->setSelected(true);
    EXPECT_TRUE(seen.empty());
    input()->tap(Vec2(50, 50));
    input()->tap(Vec2(50, 50));
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(seen, (std::vector<CheckBox::EventType>{CheckBox::EventType::UNSELECTED, CheckBox::EventType::SELECTED}));
}

TEST_F(WidgetTest, DraggingAScrollViewCancelsTheButtonUnderTheFingerAndClipsHits) {
    ScrollView* sv = ScrollView::create();
    sv->setContentSize(Size(200, 100));
    sv->setInnerContainerSize(Size(200, 400));
    sv->setPosition(0, 0);
    scene->addChild(sv);
    // The position is that of the container's lower edge relative to the window: window height 100
    // minus content height 400 gives -300.
    EXPECT_EQ(sv->getInnerContainerPosition(), Vec2(0, -300));  // top of the content shows

    // One button at the top of the content (visible), one below the window (clipped away).
    Button* top = plainButton(sv, Vec2(100, 350), Size(100, 40));
    // Children are placed in content coordinates. With the container at -300, y = 350 shows at 50,
    // inside the window, while y = 250 lands at -50, below it.
    Button* below = plainButton(sv, Vec2(100, 250), Size(100, 40));
    int topClicks = 0, belowClicks = 0;
    top->addClickEventListener([&](Ref*) { ++topClicks; });
    below->addClickEventListener([&](Ref*) { ++belowClicks; });

    input()->tap(Vec2(100, 50));
    EXPECT_EQ(topClicks, 1);
    input()->tap(Vec2(100, -50));  // where "below" is, outside the window
    EXPECT_EQ(belowClicks, 0);

    // The finger travels 40 upwards in two moves and the content follows it, so the button can
    // still be under the finger at release. The unchanged click count thus shows that the drag
    // cancelled the press.
    input()->touchBegan(0, Vec2(100, 50));
    input()->touchMoved(0, Vec2(100, 60));
    input()->touchMoved(0, Vec2(100, 90));
    input()->touchEnded(0, Vec2(100, 90));
    EXPECT_EQ(topClicks, 1);
    EXPECT_TRUE(sv->getInnerContainerPosition().y > -300);
    EXPECT_FALSE(top->isHighlighted());
}

TEST_F(WidgetTest, MouseWheelScrollsTheListUnderThePointerWithinItsBounds) {
    ScrollView* sv = ScrollView::create();
    sv->setContentSize(Size(200, 100));
    sv->setInnerContainerSize(Size(200, 400));
    scene->addChild(sv);
    plainButton(sv, Vec2(100, 350), Size(100, 40));  // under the pointer: the wheel passes it to the list
    // The steps build on each other, one notch being 60 units. From -300, -1 gives -240; -10 would
    // give 360 and stops at 0; 2 gives -120; the pointer at x = 500 is off the 200 wide list and
    // changes nothing; 10 would give -720 and stops at -300.
    const struct {
        Vec2 at;
        float notches;
        float y;
    } steps[] = {{{100, 50}, -1, -240}, {{100, 50}, -10, 0}, {{100, 50}, 2, -120}, {{500, 50}, 5, -120},
                 {{100, 50}, 10, -300}};
    for (const auto& s : steps) {
        input()->scroll(s.at, s.notches);
        EXPECT_EQ(sv->getInnerContainerPosition().y, s.y) << s.at.x << " " << s.notches;
    }
}

TEST_F(WidgetTest, ScrollViewStaysInBoundsBouncesBackAndGlidesAfterAFling) {
    auto make = [&](bool bounce) {
        ScrollView* sv = ScrollView::create();
        sv->setContentSize(Size(200, 100));
        sv->setInnerContainerSize(Size(200, 400));
        sv->setBounceEnabled(bounce);
        scene->addChild(sv);
        return sv;
    };
    // Dragging down at the top of the content: there is nothing above it.
    ScrollView* stiff = make(false);
    input()->touchBegan(0, Vec2(100, 50));
    input()->touchMoved(0, Vec2(100, 20));
    input()->touchMoved(0, Vec2(100, -40));
    input()->touchEnded(0, Vec2(100, -40));
    EXPECT_EQ(stiff->getInnerContainerPosition(), Vec2(0, -300));
    // Both views cover the same area, so the first has to leave the scene before the second is
    // dragged.
    stiff->removeFromParent();

    ScrollView* springy = make(true);
    input()->touchBegan(0, Vec2(100, 50));
    input()->touchMoved(0, Vec2(100, 20));
    input()->touchMoved(0, Vec2(100, -40));
    // Read before the release, because letting go starts the way back to -300.
    EXPECT_LT(springy->getInnerContainerPosition().y, -300);  // pulled past the edge
    input()->touchEnded(0, Vec2(100, -40));
    director()->advance(0.5);
    EXPECT_EQ(springy->getInnerContainerPosition(), Vec2(0, -300));

    // Up by 30 within a frame's time, then let go: the content keeps moving up for a while.
    input()->touchBegan(0, Vec2(100, 20));
    input()->touchMoved(0, Vec2(100, 40));
    // Lets time pass between the two moves, so the drag has a speed to glide on with.
    frame();
    input()->touchMoved(0, Vec2(100, 70));
    input()->touchEnded(0, Vec2(100, 70));
    // Taken after the release, so any further rise comes from the glide and not from the finger.
    // The glide still has to stop at 0, where the end of the content is reached.
    const float released = springy->getInnerContainerPosition().y;
    director()->advance(1.0);
    EXPECT_GT(springy->getInnerContainerPosition().y, released);
    EXPECT_LE(springy->getInnerContainerPosition().y, 0);
}

TEST_F(WidgetTest, EditBoxLimitsCharactersNotBytesAndReportsReturn) {
    struct Delegate : EditBoxDelegate {
        int returns = 0;
        std::string lastChange;
        void editBoxTextChanged(EditBox*, const std::string& t) override { lastChange = t; }
        void editBoxReturn(EditBox*) override { ++returns; }
    } delegate;
    EditBox* box = EditBox::create(Size(300, 50), Scale9Sprite::create());
    box->setPosition(200, 200);
    // "Tiếng" is five characters but seven bytes in UTF-8, so a limit counted in bytes would cut
    // it short.
    box->setMaxLength(5);
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setPlaceHolder("mật khẩu");
    box->setDelegate(&delegate);
    scene->addChild(box);
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());

    input()->tap(Vec2(200, 200));
    ASSERT_EQ(EditBox::getFocused(), box);
    box->insertText("Tiếng");
    box->insertText("Việt");
    EXPECT_EQ(box->getText(), "Tiếng");
    EXPECT_EQ(delegate.lastChange, "Tiếng");
    // The caret blinks at the end of the text, clear of the frame's left edge.
    Label* caret = box->getCaret();
    const float caretX = caret->getPositionX();
    // The caret may sit up to 3 units before the end of the text.
    EXPECT_GE(caretX, box->getTextLabel()->getPositionX() + box->getTextLabel()->getContentSize().width - 3);
    EXPECT_GE(box->getTextLabel()->getPositionX(), 10);
    std::vector<bool> shown;
    // The samples fall at 0.25, 0.75, 1.25 and 1.75 s, in the middle of each half-second phase, so
    // small timing differences cannot flip a result.
    director()->advance(0.25);  // between two blinks
    for (int i = 0; i < 4; ++i) {
        shown.push_back(caret->isVisible());
        director()->advance(0.5);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    // One dot for each character, not for each byte; getText() still returns the real text.
    EXPECT_EQ(box->getTextLabel()->getString(), "\u25CF\u25CF\u25CF\u25CF\u25CF");
    EXPECT_FALSE(box->getPlaceholderLabel()->isVisible());
    box->deleteBackward();
    EXPECT_EQ(box->getText(), "Tiến");
    box->pressReturn();
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_EQ(EditBox::getFocused(), nullptr);
    EXPECT_LT(caret->getPositionX(), caretX) << "one character less";
    director()->advance(1.2);
    EXPECT_FALSE(caret->isVisible()) << "no caret once typing ends";
}

}  // namespace
}  // namespace velmora::engine::test
