/*
 * Builds small node trees and checks what the engine derives from them: child order, world
 * coordinates, inherited opacity and colour, and the calls a draw pass makes. The first tests ask
 * the nodes directly, while the drawing tests put a RecordingRenderer into the director, run one
 * frame and read back what was recorded. The last test replaces the director's view to see which
 * part of the design area stays visible.
 */
#include "engine/EngineFixture.h"

#include <vector>

namespace velmora::engine::test {
namespace {

using NodeTest = EngineTest;

// Lists the names in the order getChildren returns them, so a whole ordering can be compared in
// one expectation.
std::vector<std::string> names(const Node* parent) {
    std::vector<std::string> out;
    for (Node* c : parent->getChildren()) out.push_back(c->getName());
    return out;
}

TEST_F(NodeTest, ChildrenSortByZThenArrivalAndReorderMovesToTheBackOfItsZ) {
    Node* root = Node::create();
    root->addChild(Node::create(), 1, "a");
    root->addChild(Node::create(), 0, "b");
    root->addChild(Node::create(), 1, "c");
    root->addChild(Node::create(), -1, "d");
    EXPECT_EQ(names(root), (std::vector<std::string>{"d", "b", "a", "c"}));

    // "a" already has z 1, so the z value does not change. The call still counts as a new arrival
    // and puts "a" behind "c", which shares that z.
    root->reorderChild(root->getChildByName("a"), 1);
    EXPECT_EQ(names(root), (std::vector<std::string>{"d", "b", "c", "a"}));

    Node* tagged = Node::create();
    // An integer as third argument files the child under a tag, where the strings above gave it a
    // name.
    root->addChild(tagged, 0, 42);
    EXPECT_EQ(root->getChildByTag(42), tagged);
    root->removeChildByTag(42);
    EXPECT_EQ(root->getChildByTag(42), nullptr);
    EXPECT_EQ(root->getChildByName("missing"), nullptr);
}

TEST_F(NodeTest, WorldTransformComposesPositionRotationScaleAndAnchor) {
    Node* parent = Node::create();
    // Points in the parent's space are scaled by 2, then turned, then moved by (100,50). A
    // clockwise quarter turn takes (x,y) to (y,-x). The child's corner at (-10,-10) thus becomes
    // (-20,-20), then (-20,20), and lands on (80,70).
    parent->setPosition(100, 50);
    parent->setScale(2);
    parent->setRotation(90);  // clockwise
    Node* child = Node::create();
    child->setContentSize(Size(40, 20));
    child->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    child->setPosition(10, 0);
    parent->addChild(child);
    scene->addChild(parent);

    // A quarter turn computed in floats leaves tiny remainders, so an exact comparison of the
    // vectors would be too strict.
    auto near = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
    // The child's anchor sits at its position: (10,0) scaled to (20,0), turned to (0,-20).
    EXPECT_PRED2(near, child->convertToWorldSpaceAR(Vec2::ZERO), Vec2(100, 30));
    // Its bottom-left corner is half its size away from the anchor, before the parent's transform.
    EXPECT_PRED2(near, child->convertToWorldSpace(Vec2::ZERO), Vec2(100 - 20, 30 + 40));
    // The way back: (100,30) is where the child's anchor lies in the world, and in the child's own
    // space the middle of 40x20 is (20,10).
    EXPECT_PRED2(near, child->convertToNodeSpace(Vec2(100, 30)), Vec2(20, 10));
    // The box is given in the parent's space, so the parent's scale and rotation play no part:
    // (10,0) minus half the size gives (-10,-10).
    EXPECT_EQ(child->getBoundingBox(), Rect(-10, -10, 40, 20));
}

TEST_F(NodeTest, OpacityAndColourCascadeUnlessTheParentOptsOut) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    parent->setColor(Color3B(255, 0, 128));
    child->setOpacity(128);
    // The two opacities multiply as fractions of 255: 128 * 128 / 255 is about 64.25, which
    // becomes 64. The child's own colour is white, so the parent's colour comes through unchanged.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));

    // The child returns to its own values without being set again, so cascading must not overwrite
    // what the child was given.
    parent->setCascadeOpacityEnabled(false);
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);
}

// Remembers what the draw pass handed over.
struct RecordingRenderer : Renderer {
    struct Call {
        Color4B color;
        Vec2 first;
        bool textured;
    };
    std::vector<Call> calls;
    std::vector<Rect> clips;
    int labels = 0;
    // Pushes minus pops; a pass that closes every clip it opens ends at 0.
    int depth = 0;
    // The first vertex is enough to tell which layer was drawn and where, so the rest of the mesh
    // is dropped. The span must hold at least one vertex.
    void drawTriangles(Texture2D* t, std::span<const Vertex> v, std::span<const std::uint16_t>) override {
        calls.push_back({v[0].color, Vec2(v[0].x, v[0].y), t != nullptr});
    }
    void drawLabel(const Label&, const DrawContext&) override { ++labels; }
    void pushClip(const Rect& r) override {
        clips.push_back(r);
        ++depth;
    }
    void popClip() override { --depth; }
};

TEST_F(NodeTest, DrawPassVisitsInZOrderWithWorldPositionsSkippingHiddenSubtrees) {
    RecordingRenderer rec;
    director()->setRenderer(&rec);
    // The red value works as an id from 1 to 4, so a recorded call can be traced back to its
    // layer.
    LayerColor* back = LayerColor::create(Color4B(1, 0, 0, 255), 10, 10);
    LayerColor* front = LayerColor::create(Color4B(2, 0, 0, 255), 10, 10);
    LayerColor* hiddenParent = LayerColor::create(Color4B(3, 0, 0, 255), 10, 10);
    LayerColor* underHidden = LayerColor::create(Color4B(4, 0, 0, 255), 10, 10);
    hiddenParent->addChild(underHidden);
    hiddenParent->setVisible(false);
    front->setPosition(100, 200);
    front->setOpacity(128);
    // The front layer is added before the back one, so the expected order can only come from z.
    scene->addChild(front, 5);
    scene->addChild(back, -5);
    scene->addChild(hiddenParent, 0);

    frame();
    // Four layers are in the tree but two calls are expected: hiding the parent also leaves out
    // its child, which is itself still visible.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].color.r, 1);
    EXPECT_EQ(rec.calls[1].color.r, 2);
    EXPECT_EQ(rec.calls[1].color.a, 128);
    EXPECT_EQ(rec.calls[1].first, Vec2(100, 200));
    // The recorder is a local variable and the director was given its address, so it has to be
    // detached before the test returns.
    director()->setRenderer(nullptr);
}

TEST_F(NodeTest, ScrollViewClipsItsContentToItsWorldRectangle) {
    RecordingRenderer rec;
    director()->setRenderer(&rec);
    ScrollView* sv = ScrollView::create();
    sv->setContentSize(Size(200, 100));
    sv->setPosition(50, 60);
    // With the bar off, the red layer is the single draw call expected below.
    sv->setScrollBarEnabled(false);
    sv->addChild(LayerColor::create(Color4B::RED, 10, 10));
    scene->addChild(sv);

    frame();
    ASSERT_EQ(rec.clips.size(), 1u);
    EXPECT_EQ(rec.clips[0], Rect(50, 60, 200, 100));
    // Checks that the clip was popped again; one left open would also cut whatever is drawn after
    // the scroll view.
    EXPECT_EQ(rec.depth, 0);
    EXPECT_EQ(rec.calls.size(), 1u);
    director()->setRenderer(nullptr);
}

TEST_F(NodeTest, NoBorderPolicyFillsTheScreenAndCropsTheOverflow) {
    struct Case {
        Size frame;
        Size visible;
        Vec2 origin;
    } cases[] = {
        {Size(1120, 700), Size(1120, 700), Vec2(0, 0)},
        {Size(2240, 1400), Size(1120, 700), Vec2(0, 0)},
        {Size(1280, 720), Size(1120, 630), Vec2(0, 35)},   // wider: top and bottom cropped
        {Size(1024, 768), Size(933.333f, 700), Vec2(93.333f, 0)},  // squarer: sides cropped
    };
    // The larger of the two frame-to-design ratios becomes the scale, so the design area covers
    // the whole frame. For 1280x720 the ratios are about 1.143 and 1.029. Dividing the frame by
    // 1.143 leaves 1120x630 visible, and half of the missing 70 gives the origin's y of 35. For
    // 1024x768 the height decides: 768/700 is about 1.097, so 933.333 of the 1120 units stay
    // visible and each side loses 93.333.
    for (const Case& c : cases) {
        // Each case gets a fresh view, owned by the director from here on, so no scale carries
        // over from the case before.
        director()->setView(std::make_unique<View>("t", c.frame));
        director()->getView()->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Size v = director()->getVisibleSize();
        Vec2 o = director()->getVisibleOrigin();
        EXPECT_NEAR(v.width, c.visible.width, 0.01) << c.frame.width;
        EXPECT_NEAR(v.height, c.visible.height, 0.01) << c.frame.width;
        EXPECT_NEAR(o.x, c.origin.x, 0.01) << c.frame.width;
        EXPECT_NEAR(o.y, c.origin.y, 0.01) << c.frame.width;
    }
}

}  // namespace
}  // namespace velmora::engine::test
