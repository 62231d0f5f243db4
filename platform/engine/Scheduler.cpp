/*
 * Runs per-frame node updates and timed callbacks, and holds work from other threads until
 * drainMainThreadQueue runs it. update() walks updates_ first, then timers_. Callbacks may
 * schedule or unschedule meanwhile, so removal only marks an entry dead and new entries go at the
 * end; compact() later erases the dead and restores priority order. Only the queue is guarded by a
 * mutex, so everything else has to stay on one thread.
 */
#include "platform/engine/Scheduler.h"

#include "platform/engine/Node.h"

#include <algorithm>

namespace velmora::engine {

namespace {
// Repeated subtraction leaves rounding errors; a timer this close to zero counts as due instead of
// waiting another frame.
constexpr double kSlack = 1e-6;
// A timer never fires more than this many times in one frame, however long the frame was.
constexpr int kMaxFiresPerFrame = 100;
}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Callback cb, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            // Replaced: the old one may be running right now, so retire it rather than overwrite.
            t->dead = true;
            needsCompact_ = true;
        }
    }
    auto t = std::make_unique<Timer>();
    t->callback = std::move(cb);
    t->target = target;
    t->key = key;
    t->interval = std::max(0.0f, interval);
    t->delay = std::max(0.0f, delay);
    // A delay replaces the first wait and is not added to it: interval 2 with delay 0.5 runs at
    // 0.5, 2.5 and 4.5, while without a delay the first run comes at 2.
    t->useDelay = delay > 0;
    t->repeat = repeat;
    t->paused = paused || isTargetPaused(target);
    // Time until the next run.
    t->elapsed = t->useDelay ? t->delay : t->interval;
    // Each Timer has its own heap block, so the pointer update() holds stays valid when a callback
    // schedules another and the vector grows.
    timers_.push_back(std::move(t));
}

void Scheduler::schedule(Callback cb, void* target, float interval, bool paused, const std::string& key) {
    schedule(std::move(cb), target, interval, REPEAT_FOREVER, 0, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            t->dead = true;
            needsCompact_ = true;
        }
    }
    if (!updating_ && needsCompact_) compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](auto& t) { return !t->dead && t->target == target && t->key == key; });
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target) {
            t->dead = true;
            needsCompact_ = true;
        }
    }
    for (auto& u : updates_) {
        if (!u.dead && u.node == target) {
            u.dead = true;
            needsCompact_ = true;
        }
    }
    // Forget the pause too, or a new object at the same address would start out paused.
    pausedTargets_.erase(std::remove(pausedTargets_.begin(), pausedTargets_.end(), target), pausedTargets_.end());
    if (!updating_ && needsCompact_) compact();
}

void Scheduler::scheduleUpdate(Node* node, int priority, bool paused) {
    for (auto& u : updates_)
        if (!u.dead && u.node == node) return;
    Update u{node, priority, paused || isTargetPaused(node), false};
    if (updating_) {
        // Runs from the next frame; appended so the running loop's indices stay valid.
        updates_.push_back(u);
        needsCompact_ = true;
        return;
    }
    // Equal priorities keep their order of arrival: adding 0 to 0, 0, 5 inserts at index 2. The
    // search needs updates_ sorted, which holds outside update().
    auto pos = std::upper_bound(updates_.begin(), updates_.end(), priority,
                                [](int p, const Update& e) { return p < e.priority; });
    updates_.insert(pos, u);
}

void Scheduler::unscheduleUpdate(Node* node) {
    for (auto& u : updates_) {
        if (!u.dead && u.node == node) {
            u.dead = true;
            needsCompact_ = true;
        }
    }
    if (!updating_ && needsCompact_) compact();
}

void Scheduler::pauseTarget(void* target) {
    // Remembered apart from the entries, so that timers and updates added later for this target
    // also start paused.
    if (!isTargetPaused(target)) pausedTargets_.push_back(target);
    for (auto& t : timers_)
        if (t->target == target) t->paused = true;
    for (auto& u : updates_)
        if (u.node == target) u.paused = true;
}

void Scheduler::resumeTarget(void* target) {
    pausedTargets_.erase(std::remove(pausedTargets_.begin(), pausedTargets_.end(), target), pausedTargets_.end());
    for (auto& t : timers_)
        if (t->target == target) t->paused = false;
    for (auto& u : updates_)
        if (u.node == target) u.paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    return std::find(pausedTargets_.begin(), pausedTargets_.end(), target) != pausedTargets_.end();
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_) t->dead = true;
    for (auto& u : updates_) u.dead = true;
    pausedTargets_.clear();
    needsCompact_ = true;
    if (!updating_) compact();
}

void Scheduler::runOnMainThread(std::function<void()> fn) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(fn));
}

void Scheduler::drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex_);
        batch.swap(queue_);
    }
    // Run with the lock released, so a task can call runOnMainThread without deadlocking; what it
    // adds waits for the next drain.
    for (auto& fn : batch) fn();
}

std::size_t Scheduler::pendingMainThreadTasks() const {
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

void Scheduler::update(float dt) {
    updating_ = true;
    const std::size_t updateCount = updates_.size();
    for (std::size_t i = 0; i < updateCount && i < updates_.size(); ++i) {
        Update u = updates_[i];
        if (u.dead || u.paused) continue;
        u.node->update(dt);
    }
    const std::size_t timerCount = timers_.size();
    for (std::size_t i = 0; i < timerCount; ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->paused) continue;
        t->elapsed -= dt;
        double sinceLast = dt;
        // Catches up after a long frame: with interval 0.5 and dt 1.2, elapsed drops from 0.5 to
        // -0.7, runs, rises to -0.2, runs, rises to 0.3 and stops. Time still owed when the cap is
        // hit stays in elapsed for the next frame.
        for (int fires = 0; !t->dead && !t->paused && t->elapsed <= kSlack && fires < kMaxFiresPerFrame; ++fires) {
            ++t->runs;
            // With repeat 2 the third run makes runs 3, which is above 2, so it is the last.
            bool last = t->repeat != REPEAT_FOREVER && t->runs > t->repeat;
            if (last) {
                t->dead = true;
                needsCompact_ = true;
            }
            t->callback(static_cast<float>(sinceLast));
            // An interval of 0 gives one run per frame; without the break elapsed would never rise
            // and the loop would go on to the cap.
            if (last || t->interval <= 0) {
                if (t->interval <= 0) t->elapsed = 0;
                break;
            }
            t->elapsed += t->interval;
            sinceLast = t->interval;
        }
    }
    updating_ = false;
    if (needsCompact_) compact();
}

void Scheduler::compact() {
    needsCompact_ = false;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](auto& t) { return t->dead; }), timers_.end());
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](auto& u) { return u.dead; }), updates_.end());
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const Update& a, const Update& b) { return a.priority < b.priority; });
}

void Scheduler::reset() {
    // Entries are destroyed at once, not marked dead, so this must not be called from a callback
    // that update() is running.
    timers_.clear();
    updates_.clear();
    pausedTargets_.clear();
    needsCompact_ = false;
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

}  // namespace velmora::engine
