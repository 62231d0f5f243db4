#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::engine {

class Node;

// Per-frame updates and timed callbacks on the director's clock, plus the queue other threads
// use to hand work to the main thread.
class Scheduler {
public:
    using Callback = std::function<void(float)>;

    Scheduler();
    ~Scheduler();

    // target identifies the owner for keyed unscheduling and pausing (any pointer).
    // interval 0 = every frame; repeat = extra runs after the first (REPEAT_FOREVER: no end).
    // Scheduling an existing key for the same target replaces it.
    void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    void unscheduleAllForTarget(void* target);

    // node->update(dt) every frame; lower priority runs first.
    void scheduleUpdate(Node* node, int priority, bool paused);
    void unscheduleUpdate(Node* node);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    void unscheduleAll();

    // Thread-safe: runs fn on the main thread at the start of the next frame.
    void runOnMainThread(std::function<void()> fn);
    // Runs what is queued (the director calls this each frame).
    void drainMainThreadQueue();
    std::size_t pendingMainThreadTasks() const;

    // One frame: updates by priority, then timers in the order they were scheduled.
    void update(float dt);

    void reset();

private:
    struct Timer {
        Callback callback;
        void* target = nullptr;
        std::string key;
        double interval = 0;
        double delay = 0;
        double elapsed = 0;
        unsigned repeat = 0;
        unsigned runs = 0;
        bool useDelay = false;
        bool paused = false;
        bool dead = false;
    };
    struct Update {
        Node* node = nullptr;
        int priority = 0;
        bool paused = false;
        bool dead = false;
    };
    void compact();

    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<Update> updates_;
    std::vector<void*> pausedTargets_;
    bool updating_ = false;
    bool needsCompact_ = false;

    mutable std::mutex queueMutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace velmora::engine
