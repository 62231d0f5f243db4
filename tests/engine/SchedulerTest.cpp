/*
 * Drives timers, per-frame updates and work posted from other threads, and counts how often each
 * one runs. Time is under the tests' control throughout: some step the director by whole frames or
 * seconds, others replace its clock with a local variable and call mainLoop by hand. In the second
 * kind, the return value of mainLoop tells whether a frame was due and ran.
 */
#include "engine/EngineFixture.h"

#include <thread>
#include <vector>

namespace velmora::engine::test {
namespace {

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, TimersHonourIntervalRepeatAndDelayOnTheDirectorClock) {
    // An interval of 0 means every frame, repeat counts the runs after the first, and a delay
    // replaces the first interval. With a delay of 0.5 and an interval of 1, the runs fall at 0.5
    // and 1.5, so two fit into two seconds. Half a second at 60 frames a second gives 30.
    struct Case {
        const char* what;
        float interval;
        unsigned repeat;
        float delay;
        double seconds;
        int expected;
    } cases[] = {
        {"every frame", 0, REPEAT_FOREVER, 0, 0.5, 30},
        {"every 0.25 s", 0.25f, REPEAT_FOREVER, 0, 1.0, 4},
        {"twice more after the first", 0.1f, 2, 0, 1.0, 3},
        {"after a delay, then each second", 1, REPEAT_FOREVER, 0.5f, 2.0, 2},
        {"once after a delay", 0, 0, 0.75f, 2.0, 1},
    };
    for (const Case& c : cases) {
        Node* node = Node::create();
        scene->addChild(node);
        int runs = 0;
        node->schedule([&](float) { ++runs; }, c.interval, c.repeat, c.delay, "timer");
        director()->advance(c.seconds);
        EXPECT_EQ(runs, c.expected) << c.what;
        // The timer holds a reference to this round's counter, so it must be stopped before the
        // counter goes out of scope.
        node->removeFromParent();
    }
}

TEST_F(SchedulerTest, KeyedUnscheduleAndReschedulingFromInsideACallback) {
    Node* node = Node::create();
    scene->addChild(node);
    int a = 0, b = 0;
    node->schedule([&](float) { ++a; }, "a");
    // Scheduling under a key already in use replaces the old timer. The first frame adds 1, and
    // from the second on the replacement adds 100 each time, giving 1, 101 and 201.
    node->schedule([&](float) {
        ++b;
        // Replacing itself while running must be safe and take effect next frame.
        node->schedule([&](float) { b += 100; }, "b");
    }, "b");
    frame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    frame();
    EXPECT_EQ(b, 101);
    // Removing one key leaves the other running: the next frame keeps a at 2 while b still grows.
    node->unschedule("a");
    EXPECT_FALSE(node->isScheduled("a"));
    EXPECT_TRUE(node->isScheduled("b"));
    frame();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 201);
}

TEST_F(SchedulerTest, UpdatesRunByPriorityAndStopWhenTheNodeLeaves) {
    struct Recorder : Node {
        std::vector<int>* log = nullptr;
        int id = 0;
        void update(float) override { log->push_back(id); }
    };
    std::vector<int> log;
    auto make = [] { return detail::createObject<Recorder>([](Recorder*) { return true; }); };
    // These references keep both recorders alive after removal, so a missing log entry means the
    // node left the scene and not that it was destroyed.
    RefPtr<Recorder> late = make();
    RefPtr<Recorder> early = make();
    late->log = early->log = &log;
    late->id = 2;
    early->id = 1;
    // Added and scheduled in the opposite order to the one expected, so only the priority can put
    // the lower number first.
    scene->addChild(late.get());
    scene->addChild(early.get());
    late->scheduleUpdateWithPriority(5);
    early->scheduleUpdateWithPriority(-5);
    frame();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    early->removeFromParent();
    log.clear();
    frame();
    EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST_F(SchedulerTest, MainThreadQueueRunsPostedWorkInTheNextFrameOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::thread> posters;
    // The number is captured by copy because the posted work runs long after the loop variable is
    // gone. The two vectors need no lock: the threads only post, and the pushes happen later,
    // inside the frame.
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&, i] {
            for (int k = 0; k < 100; ++k)
                director()->runOnMainThread([&, i] {
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                });
        });
    for (auto& t : posters) t.join();
    // All threads have been joined, so 400 pieces of work are waiting and none may have run yet.
    EXPECT_TRUE(order.empty());
    frame();
    EXPECT_EQ(order.size(), 400u);
    for (auto id : threads) EXPECT_EQ(id, mainThread);
}

TEST_F(SchedulerTest, StoppedLoopRunsNothingAndResumesWithoutCatchingUp) {
    double now = 100;
    director()->setClock([&] { return now; });
    Node* node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, "t");
    bool posted = false;

    director()->mainLoop();  // first frame after a clock change
    now += 1.0 / 60;
    EXPECT_TRUE(director()->mainLoop());
    const int before = ticks;

    director()->stopAnimation();
    director()->runOnMainThread([&] { posted = true; });
    // Five minutes pass while stopped. Both ways of running a frame must refuse, and the posted
    // work stays in its queue.
    now += 300;
    EXPECT_FALSE(director()->mainLoop());
    EXPECT_FALSE(director()->stepFrame(1.0f / 60));
    EXPECT_EQ(ticks, before);
    EXPECT_FALSE(posted);

    director()->startAnimation();
    // The first frame after the restart takes the current time as its new starting point, so its
    // delta is 0 and not 300 seconds. The work queued in the meantime runs now.
    EXPECT_TRUE(director()->mainLoop());
    EXPECT_EQ(director()->getDeltaTime(), 0.0f);  // the time away is not replayed
    EXPECT_TRUE(posted);
    // Not due yet: less than a frame interval later.
    now += 0.001;
    EXPECT_FALSE(director()->mainLoop());
}


TEST_F(SchedulerTest, LateWakeUpsDoNotDelayLaterFrames) {
    // Frames are due on a grid starting at 50. The second runs 5 ms behind its slot, at about 21.7
    // ms, and the third is due at 33.3 ms, only 11.7 ms later. Measuring from the late frame would
    // hold it back and let delays add up.
    const double interval = 1.0 / 60;
    double now = 50;
    director()->setClock([&] { return now; });
    director()->setAnimationInterval(interval);
    ASSERT_TRUE(director()->mainLoop());

    // Woken 5 ms late: the frame runs with the real delta...
    now += interval + 0.005;
    ASSERT_TRUE(director()->mainLoop());
    EXPECT_NEAR(director()->getDeltaTime(), interval + 0.005, 1e-6);
    // ...and the next one is still due one interval after the first, not after the late one.
    now = 50 + 2 * interval;
    EXPECT_TRUE(director()->mainLoop());
    EXPECT_NEAR(director()->getDeltaTime(), interval - 0.005, 1e-6);

    // A long stall restarts the grid instead of running a burst of frames.
    now += 1.0;
    // About 60 slots were missed. One frame runs, and the one asked for 2 ms later is refused,
    // which shows that the missed slots are not made up.
    EXPECT_TRUE(director()->mainLoop());
    now += 0.002;
    EXPECT_FALSE(director()->mainLoop());
}

}  // namespace
}  // namespace velmora::engine::test
