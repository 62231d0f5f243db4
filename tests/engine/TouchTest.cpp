/*
 * Sends touches and keys into the engine's input and checks which listeners hear of them, and in
 * what order. Each listener is tied to a node, so the node's place in the scene decides its turn.
 * Touch listeners are first offered the beginning of a touch, and just those that claim it get the
 * later events. The Board helper builds such nodes and writes both stages to its logs.
 */
#include "engine/EngineFixture.h"

#include <map>
#include <vector>

namespace velmora::engine::test {
namespace {

using TouchTest = EngineTest;

// Nodes that log every touch offered to them; some claim, some also swallow.
struct Board {
    std::vector<std::string> began, ended;
    // Plain pointers for looking nodes up by name. They do not keep a node alive, and an entry
    // stays after its node is removed.
    std::map<std::string, Node*> nodes;

    // The callbacks keep a pointer to this board, so it must stay in place for as long as its
    // nodes can receive touches. The name and the claim flag are copied into them.
    Node* add(Node* parent, const std::string& name, int z, bool claim, bool swallow) {
        Node* n = Node::create();
        n->setName(name);
        parent->addChild(n, z);
        nodes[name] = n;
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch*, Event*) {
            began.push_back(name);
            return claim;
        };
        l->onTouchEnded = [this, name](Touch*, Event*) { ended.push_back(name); };
        n->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, n);
        return n;
    }
};

using Names = std::vector<std::string>;

// The order runs from the top of the drawing to the bottom. A child with negative z is drawn
// beneath its parent, so "underFront" comes after "front" but still ahead of "middle", because its
// whole branch has z 5.
TEST_F(TouchTest, TopmostFirstSwallowStopsTheRestHiddenSubtreesGetNothing) {
    struct Case {
        const char* what;
        const char* swallower;  // claims and swallows; the others claim without swallowing
        bool showHidden;
        Names began;
        Names ended;
    } cases[] = {
        {"nobody swallows", "", false, {"front", "underFront", "middle", "back"},
         {"front", "underFront", "middle", "back"}},
        {"a child drawn under its parent swallows", "underFront", false, {"front", "underFront"}, {"front", "underFront"}},
        {"the back one swallows", "back", false, {"front", "underFront", "middle", "back"},
         {"front", "underFront", "middle", "back"}},
        {"the hidden branch shown again is topmost", "inHidden", true, {"inHidden"}, {"inHidden"}},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty engine, as listeners from the previous round would
        // otherwise write to a board that no longer exists.
        resetEngine();
        Scene* s = Scene::create();
        director()->runWithScene(s);
        frame();
        Board b;
        // Compares by name, so the empty string in the first case makes nobody swallow.
        auto sw = [&](const char* n) { return std::string(c.swallower) == n; };
        b.add(s, "middle", 0, true, sw("middle"));
        Node* front = b.add(s, "front", 5, true, sw("front"));
        b.add(front, "underFront", -1, true, sw("underFront"));
        b.add(s, "back", -3, true, sw("back"));
        // This node has no listener of its own. At z 10 its branch would be on top of everything,
        // so its visibility alone decides whether "inHidden" is asked first or not at all.
        Node* hidden = Node::create();
        hidden->setVisible(c.showHidden);
        s->addChild(hidden, 10);
        b.add(hidden, "inHidden", 0, true, sw("inHidden"));
        // Arrival order must not matter: this one joins last but sits lowest.
        b.add(s, "bottom", -10, false, false);

        // The listeners claim without looking at the position, so any point would do.
        input()->tap(Vec2(10, 10));
        Names expectedBegan = c.began;
        // "bottom" is reached only when nobody above swallows. It never claims, so it is expected
        // in the began list but not in the ended one.
        if (std::string(c.swallower).empty()) expectedBegan.push_back("bottom");
        EXPECT_EQ(b.began, expectedBegan) << c.what;
        EXPECT_EQ(b.ended, c.ended) << c.what;
    }
}

TEST_F(TouchTest, OnlyClaimantsFollowTheTouchAndRemovedNodesDropOut) {
    Board b;
    b.add(scene, "low", 0, true, false);
    b.add(scene, "high", 1, false, false);
    std::vector<Vec2> moves;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    l->onTouchMoved = [&](Touch* t, Event*) { moves.push_back(t->getDelta()); };
    Node* mover = Node::create();
    scene->addChild(mover, -1);
    mover->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, mover);

    input()->touchBegan(1, Vec2(0, 0));
    input()->touchMoved(1, Vec2(5, 2));
    // Removed between the move and the end. It had claimed the touch, so without this step its
    // name would show up in the ended list.
    b.nodes["low"]->removeFromParent();
    input()->touchEnded(1, Vec2(5, 2));
    EXPECT_EQ(b.began, (Names{"high", "low"}));
    EXPECT_TRUE(b.ended.empty());  // "high" never claimed; "low" left before the end
    // One move from (0,0) to (5,2) gives one delta. The node that received it stands lowest, which
    // also shows that a claim without swallowing lets the touch pass on down.
    EXPECT_EQ(moves, (std::vector<Vec2>{Vec2(5, 2)}));

    // A node taken out by an earlier listener's callback is not offered the touch.
    Board c;
    Node* victim = c.add(scene, "victim", 2, true, false);
    // The callback takes the node out of its parent in the middle of dispatch. This reference
    // keeps it alive until the test is over.
    RefPtr<Node> keep(victim);
    auto* remover = EventListenerTouchOneByOne::create();
    remover->onTouchBegan = [victim](Touch*, Event*) {
        // Cleanup is turned off, so being out of the scene must be enough to keep the touch away.
        // Returning false makes sure no claim by this listener explains the empty log.
        victim->removeFromParentAndCleanup(false);
        return false;
    };
    Node* top = Node::create();
    scene->addChild(top, 3);
    top->getEventDispatcher()->addEventListenerWithSceneGraphPriority(remover, top);
    input()->tap(Vec2(1, 1));
    EXPECT_TRUE(c.began.empty());
}

TEST_F(TouchTest, BackAndHomeKeysReachKeyboardListenersOfTheRunningScene) {
    std::vector<KeyCode> released;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [&](KeyCode k, Event*) { released.push_back(k); };
    input()->addEventListenerWithSceneGraphPriority(keys, scene);

    auto* offScene = EventListenerKeyboard::create();
    // Logs a key that is never sent, so a delivery to the detached node would stand out in the
    // list.
    offScene->onKeyReleased = [&](KeyCode, Event*) { released.push_back(KeyCode::OTHER); };
    // No parent owns this node, so the reference is what keeps it alive.
    RefPtr<Node> detached = Node::create();
    input()->addEventListenerWithSceneGraphPriority(offScene, detached.get());

    input()->key(KeyCode::BACK);
    input()->key(KeyCode::HOME);
    EXPECT_EQ(released, (std::vector<KeyCode>{KeyCode::BACK, KeyCode::HOME}));
}

}  // namespace
}  // namespace velmora::engine::test
