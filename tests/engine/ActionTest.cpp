/*
 * Pins down when actions advance, call back and stop. The tests hand time to the director
 * themselves, either as a run of small frames or as one long step that makes an action spend time
 * left over from the one before it. Nodes join the fixture's running scene before they are
 * expected to move, since actions on a node outside it wait. Callbacks write to locals captured by
 * reference, and the checks read those after the frames have run.
 */
#include "engine/EngineFixture.h"

#include <functional>

namespace velmora::engine::test {
namespace {

using ActionTest = EngineTest;

TEST_F(ActionTest, DelayThenCallbackFiresOnceOnTheFrameTheDelayEnds) {
    int calls = 0;
    std::uint64_t firedAt = 0;
    Node* node = Node::create();
    scene->addChild(node);
    // The fixture has already stepped a frame, so the test compares a difference and not the
    // director's total.
    const std::uint64_t start = director()->getTotalFrames();
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
        ++calls;
        firedAt = director()->getTotalFrames() - start;
    }), nullptr));

    // 29 frames of 1/60 s come to about 0.483 s, just short of the delay; the 30th reaches 0.5 s.
    frames(29);
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(firedAt, 29u);  // counted before the 30th frame finishes
    // A further second shows that the callback does not repeat. The finished sequence must also
    // have left the node, which the count of running actions confirms.
    frames(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, PendingCallbackNeverRunsOnceItsNodeIsGoneOrStopped) {
    struct Case {
        const char* what;
        std::function<void(Scene*, Node*)> interrupt;
    } cases[] = {
        {"removed", [](Scene*, Node* n) { n->removeFromParent(); }},
        {"parent removed", [](Scene*, Node* n) { n->getParent()->removeFromParent(); }},
        {"all actions stopped", [](Scene*, Node* n) { n->stopAllActions(); }},
        {"stopped by tag", [](Scene*, Node* n) { n->stopActionByTag(7); }},
        {"scene replaced", [](Scene*, Node*) { Director::getInstance()->replaceScene(Scene::create()); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset engine and therefore runs its own scene, s, in place of
        // the one the fixture set up.
        resetEngine();
        Scene* s = Scene::create();
        director()->runWithScene(s);
        frame();
        // The extra level lets one case detach the node indirectly, by removing its parent.
        Node* holder = Node::create();
        Node* node = Node::create();
        holder->addChild(node);
        s->addChild(holder);
        int calls = 0;
        // The callback touches the node: with ASan a run after it was freed would be caught too.
        Action* a = node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&calls, node] {
            node->setTag(1);
            ++calls;
        }), nullptr));
        // This is the tag that the case stopping by tag looks for; the other cases ignore it.
        a->setTag(7);
        // 15 frames are 0.25 s, half the delay, so the callback is still pending when it is
        // interrupted. The 60 frames afterwards go well past the moment it would have fired.
        frames(15);
        // The node may be freed from here on, so nothing below touches it.
        c.interrupt(s, node);
        frames(60);
        EXPECT_EQ(calls, 0) << c.what;
    }
}

TEST_F(ActionTest, CallbackThatStopsItsOwnSequenceEndsItThere) {
    Node* node = Node::create();
    scene->addChild(node);
    int after = 0;
    // Both callbacks take no time and would otherwise run in the same frame, so the sequence has
    // to notice that it was stopped in the middle of its own step.
    node->runAction(Sequence::create(CallFunc::create([node] { node->stopAllActions(); }),
                                     CallFunc::create([&] { ++after; }), nullptr));
    frames(3);
    EXPECT_EQ(after, 0);

    Node* doomed = Node::create();
    scene->addChild(doomed);
    // Here the first step removes the node itself, which must end the sequence just as stopping it
    // does.
    doomed->runAction(Sequence::create(RemoveSelf::create(), CallFunc::create([&] { ++after; }), nullptr));
    frames(3);
    EXPECT_EQ(after, 0);
    // The one child left is the first node; the second has removed itself.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ActionTest, RepeatForeverRunsUntilStoppedAndCarriesLeftoverTime) {
    Node* node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    Action* pulse = node->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++ticks; }), nullptr)));
    pulse->setTag(3);
    // One second holds ten laps of 0.1 s. Time left when a lap ends has to pass to the next one,
    // or the count would drift behind.
    director()->advance(1.0);
    EXPECT_EQ(ticks, 10);

    node->stopActionByTag(3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    director()->advance(1.0);
    EXPECT_EQ(ticks, 10);

    // One long frame turns the spinner two and a half times, not once.
    Node* spinner = Node::create();
    scene->addChild(spinner);
    // At 360 degrees a second, 2.5 s make 900 degrees. The angle is not folded back into one turn,
    // and a loop that dropped leftover time would stop at 360.
    spinner->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    director()->stepFrame(2.5f);
    EXPECT_NEAR(spinner->getRotation(), 900, 1e-3);
}

TEST_F(ActionTest, ALongFrameRunsEverySequenceStepInOrder) {
    Node* node = Node::create();
    scene->addChild(node);
    // Neither move passes through this value, so a callback that did not run would show up in the
    // comparison.
    Vec2 seenBetween{-1, -1};
    node->runAction(Sequence::create(MoveBy::create(0.1f, Vec2(10, 0)),
                                     CallFunc::create([&] { seenBetween = node->getPosition(); }),
                                     MoveBy::create(0.1f, Vec2(0, 10)), nullptr));
    // One step of 1 s covers both moves of 0.1 s. The callback must still see the first one
    // finished and the second not begun: (10, 0), not (10, 10).
    director()->stepFrame(1.0f);
    EXPECT_EQ(seenBetween, Vec2(10, 0));
    EXPECT_EQ(node->getPosition(), Vec2(10, 10));

    int laps = 0;
    // Three laps need 0.3 s, while the frame of 10 s would have room for a hundred; the repeat
    // count is what ends it.
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++laps; }), nullptr), 3));
    director()->stepFrame(10.0f);
    EXPECT_EQ(laps, 3);
}

TEST_F(ActionTest, IntervalActionsReachTheirTargetsTogether) {
    // 2 x 2 pixels of 4 bytes make the 16 bytes.
    Sprite* s = Sprite::createWithTexture(Texture2D::createWithRGBA(std::vector<std::uint8_t>(16, 255), 2, 2));
    scene->addChild(s);
    s->setOpacity(0);
    // The parts start together and end at different times. Scaling takes 0.25 s, so it is compared
    // exactly at the halfway mark, where the half-second move is near 25 and gets a tolerance.
    s->runAction(Spawn::create(MoveTo::create(0.5f, Vec2(50, 100)), ScaleTo::create(0.25f, 2, 3),
                               RotateTo::create(0.5f, 270), FadeIn::create(0.5f), nullptr));
    director()->advance(0.25);
    EXPECT_NEAR(s->getPositionX(), 25, 0.5);
    EXPECT_EQ(s->getScaleX(), 2);
    EXPECT_EQ(s->getScaleY(), 3);
    director()->advance(0.25);
    EXPECT_EQ(s->getPosition(), Vec2(50, 100));
    // From 0, a turn to 270 is shorter as -90, and the angle is left at that value.
    EXPECT_NEAR(s->getRotation(), -90, 1e-3);  // the short way round
    EXPECT_EQ(s->getOpacity(), 255);
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, PausedNodeFreezesActionsAndSchedulesUntilResumed) {
    Node* node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->runAction(MoveBy::create(1, Vec2(60, 0)));
    node->schedule([&](float) { ++ticks; }, "tick");
    frames(30);
    node->pause();
    // Both values are taken after the pause, so any movement or tick in the next 30 frames shows
    // as a difference.
    const Vec2 at = node->getPosition();
    const int ticksAt = ticks;
    frames(30);
    EXPECT_EQ(node->getPosition(), at);
    EXPECT_EQ(ticks, ticksAt);
    node->resume();
    // 30 frames before the pause and 30 after it add up to the full second of the move, so the
    // paused time has not been counted.
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    EXPECT_EQ(ticks, ticksAt + 30);
}

TEST_F(ActionTest, ActionsOnANodeOutsideTheSceneWaitForItToEnter) {
    Node* node = Node::create();
    node->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    // Until it is added to the scene the node has no parent to hold it, so this reference keeps it
    // alive through the frames below.
    RefPtr<Node> keep(node);
    frames(60);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    scene->addChild(node);
    // The move starts when the node enters: 0.5 s later it has covered all 30 units, although a
    // full second had passed before that.
    director()->advance(0.5);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
}

TEST_F(ActionTest, ProgressToMovesARadialTimer) {
    // 4 x 4 pixels of 4 bytes make the 64 bytes.
    ProgressTimer* timer = ProgressTimer::create(Sprite::createWithTexture(
        Texture2D::createWithRGBA(std::vector<std::uint8_t>(64, 255), 4, 4)));
    timer->setReverseDirection(true);
    timer->setPercentage(100);
    scene->addChild(timer);
    timer->runAction(ProgressTo::create(2, 0));
    // Going from 100 to 0 in 2 s leaves 50 after one. The tolerance is for the frame steps, while
    // the final value must be exact.
    director()->advance(1.0);
    EXPECT_NEAR(timer->getPercentage(), 50, 0.5);
    director()->advance(1.0);
    EXPECT_EQ(timer->getPercentage(), 0);
}

}  // namespace
}  // namespace velmora::engine::test
