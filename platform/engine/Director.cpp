/*
 * Drives frames from a clock through mainLoop, or with a given delta through stepFrame; both end
 * in runFrame. A frame runs queued tasks, switches scenes, updates actions and schedules, draws,
 * and drains the release pool. A requested scene waits in next_ until that switch. Stopping or
 * ending the loop makes both entry points return false without running a frame.
 */
#include "platform/engine/Director.h"

#include "platform/engine/ActionManager.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"

#include <chrono>

namespace velmora::engine {

namespace {
// A steady clock does not jump when the system time is changed, so deltas cannot turn negative.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
constexpr Size kDefaultDesign{1120, 700};
}  // namespace

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      dispatcher_(std::make_unique<EventDispatcher>()),
      clock_(steadySeconds) {}

// Takes the scene down while the scheduler, action manager and dispatcher still exist for its exit
// callbacks.
Director::~Director() { reset(); }

void Director::setView(std::unique_ptr<View> view) { view_ = std::move(view); }

Size Director::getWinSize() const { return view_ ? view_->getDesignResolutionSize() : kDefaultDesign; }
Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : kDefaultDesign; }
Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2::ZERO; }

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

// Null is ignored, and of several calls before a frame the last one wins.
void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    next_ = scene;
}

void Director::stopAnimation() { animating_ = false; }

void Director::startAnimation() {
    animating_ = true;
    // No catch-up for the time spent stopped.
    lastFrameAt_ = -1;
}

void Director::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(steadySeconds);
    // The new clock may count from another origin, so old times cannot be compared with it; the
    // next mainLoop runs with a delta of 0.
    lastFrameAt_ = -1;
}

double Director::now() const { return clock_(); }

bool Director::mainLoop() {
    if (!animating_ || ended_) return false;
    double t = now();
    if (lastFrameAt_ < 0) {
        lastFrameAt_ = t;
        lastRunAt_ = t;
        runFrame(0);
        return true;
    }
    // With an interval of 16.7 ms, a call 20 ms after the last grid point moves the grid by 16.7,
    // leaving the next frame due in 13.4 ms. A call after 40 ms, past two intervals, restarts the
    // grid at t.
    double due = t - lastFrameAt_;
    // A frame is due a hair early rather than a whole interval late.
    if (due + 1e-4 < interval_) return false;
    // Frames keep to the grid of the interval, so a late wake-up does not push every later frame
    // back; after a long stall the grid starts again from now instead of rushing to catch up.
    lastFrameAt_ = due < 2 * interval_ ? lastFrameAt_ + interval_ : t;
    // Measured from the last real run and not from the grid, so updates get the time that truly
    // passed.
    double dt = t - lastRunAt_;
    lastRunAt_ = t;
    runFrame(static_cast<float>(dt));
    return true;
}

double Director::timeUntilNextFrame() const {
    if (lastFrameAt_ < 0) return 0;
    double left = lastFrameAt_ + interval_ - now();
    return left > 0 ? left : 0;
}

bool Director::stepFrame(float dt) {
    if (!animating_ || ended_) return false;
    runFrame(dt);
    return true;
}

void Director::stepFrames(int count) {
    for (int i = 0; i < count; ++i) stepFrame(static_cast<float>(interval_));
}

void Director::advance(double seconds) {
    // The 1e-9 slack stops rounding from adding a frame when the sum lands just under the target.
    // An advance of 0.02 s at 1/60 runs two frames, since one covers only 0.0167.
    double done = 0;
    // Bounded by the frame count so a stopped loop cannot spin.
    for (long i = 0; done + 1e-9 < seconds && i < 10'000'000; ++i) {
        if (!stepFrame(static_cast<float>(interval_))) break;
        done += interval_;
    }
}

void Director::runOnMainThread(std::function<void()> fn) { scheduler_->runOnMainThread(std::move(fn)); }

void Director::runFrame(float dt) {
    deltaTime_ = dt;
    totalTime_ += dt;
    // Runs before the switch, so a task that calls replaceScene gets its scene in this same frame.
    // A call made from an action or schedule waits for the next one.
    scheduler_->drainMainThreadQueue();
    if (next_) switchScene();
    actionManager_->update(dt);
    scheduler_->update(dt);

    Renderer& r = renderer_ ? *renderer_ : headless_;
    FrameInfo info;
    if (view_) {
        info.frameSize = view_->getFrameSize();
        info.designSize = view_->getDesignResolutionSize();
        info.visibleOrigin = view_->getVisibleOrigin();
        info.visibleSize = view_->getVisibleSize();
        info.scaleX = view_->getScaleX();
        info.scaleY = view_->getScaleY();
    } else {
        info.frameSize = info.designSize = info.visibleSize = kDefaultDesign;
    }
    r.beginFrame(info);
    if (running_) running_->visit(r, DrawContext{});
    r.endFrame();
    ++frames_;
    drainReleasePool();
}

void Director::switchScene() {
    RefPtr<Scene> old = std::move(running_);
    running_ = std::move(next_);
    // Cleared before any callback, so a replaceScene made during exit or enter is kept for the
    // next frame.
    next_ = nullptr;
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    running_->onEnter();
    running_->onEnterTransitionDidFinish();
}

void Director::tearDownScene() {
    next_ = nullptr;
    if (RefPtr<Scene> old = std::move(running_)) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
}

void Director::reset() {
    tearDownScene();
    dispatcher_->reset();
    actionManager_->reset();
    scheduler_->reset();
    drainReleasePool();
    view_.reset();
    renderer_ = nullptr;
    clock_ = steadySeconds;
    interval_ = 1.0 / 60;
    // A negative value makes the next mainLoop set both this and lastRunAt_, which therefore needs
    // no reset here.
    lastFrameAt_ = -1;
    animating_ = true;
    ended_ = false;
    frames_ = 0;
    deltaTime_ = 0;
    totalTime_ = 0;
}

}  // namespace velmora::engine
