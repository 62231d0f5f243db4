#pragma once

#include "platform/engine/Ref.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Types.h"
#include "platform/engine/View.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::engine {

class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;

// Runs the frame loop: main-thread tasks, scene switch, actions, schedules, draw pass, release
// pool. Time comes from an injectable clock; tests step frames with a fixed delta instead.
class Director {
public:
    // Seconds from any fixed origin.
    using Clock = std::function<double()>;

    static Director* getInstance();
    Director();
    ~Director();

    // The drawing surface; null until the application (or a backend) installs one.
    View* getView() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    // Non-owning; null means headless.
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }

    // Design size and the part of it that shows (no view: 1120 x 700, all visible).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // The scene switch happens at the start of the next frame, so a scene may replace itself
    // from its own callbacks.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_.get(); }
    // The scene waiting for the next frame, if any.
    Scene* getNextScene() const { return next_.get(); }

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    // Stopping halts frames entirely (no updates, no drawing, no main-thread tasks).
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    void setClock(Clock clock);
    double now() const;
    // One iteration of the real loop: runs a frame if the clock says one is due. True if it ran.
    bool mainLoop();
    // Seconds until the next frame is due (for a loop that waits).
    double timeUntilNextFrame() const;
    // One frame with exactly dt seconds (nothing when the loop is stopped). True if it ran.
    bool stepFrame(float dt);
    // Steps frames of the animation interval.
    void stepFrames(int count);
    // Steps frames of the animation interval until at least seconds have passed.
    void advance(double seconds);

    std::uint64_t getTotalFrames() const { return frames_; }
    float getDeltaTime() const { return deltaTime_; }
    // Seconds of frames run so far: the director's clock as actions and schedules see it.
    double getTotalTime() const { return totalTime_; }

    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return dispatcher_.get(); }
    // Thread-safe.
    void runOnMainThread(std::function<void()> fn);

    // Asks the loop to finish: no frame runs after this. The scene stays until reset (or exit).
    void end() { ended_ = true; }
    bool isEnded() const { return ended_; }

    // Back to a fresh state: scene gone (its actions and schedules stopped), counters and clock
    // reset, pool drained.
    void reset();

private:
    void runFrame(float dt);
    void switchScene();
    void tearDownScene();

    std::unique_ptr<View> view_;
    HeadlessRenderer headless_;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> dispatcher_;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    Clock clock_;
    double interval_ = 1.0 / 60;
    double lastFrameAt_ = -1;  // on the frame grid
    double lastRunAt_ = -1;    // when the last frame really ran, for its delta
    bool animating_ = true;
    bool ended_ = false;
    std::uint64_t frames_ = 0;
    float deltaTime_ = 0;
    double totalTime_ = 0;
};

}  // namespace velmora::engine
