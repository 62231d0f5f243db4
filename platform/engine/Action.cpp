/*
 * Binds actions to a node and repeats an inner action without end. A non-null target_ means the
 * action is running; stop() clears it, and the loop in step() checks it because the inner action
 * may stop everything from a callback. Each finished lap hands its surplus time to the next, so
 * laps do not drift.
 */
#include "platform/engine/Action.h"

#include "platform/engine/ActionInterval.h"

namespace velmora::engine {

void Action::startWithTarget(Node* target) {
    originalTarget_ = target;
    target_ = target;
}

void Action::stop() { target_ = nullptr; }

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    return detail::createObject<RepeatForever>([&](RepeatForever* r) {
        r->inner_ = action;
        return true;
    });
}

ActionInterval* RepeatForever::getInnerAction() const { return static_cast<ActionInterval*>(inner_.get()); }

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    auto* inner = getInnerAction();
    inner->step(dt);
    // Bounded so a zero-length inner action runs once per frame, not forever.
    for (int laps = 0; target_ && inner->isDone() && laps < 1000; ++laps) {
        // Read before the restart, which resets the elapsed time. A 0.5 s lap that reached 0.6 s
        // passes 0.1 s on.
        double overflow = inner->getElapsed() - inner->getDuration();
        inner->stop();
        inner->startWithTarget(target_);
        if (overflow <= 0 || inner->getDuration() <= 0) break;
        inner->step(static_cast<float>(overflow));
    }
}

RepeatForever* RepeatForever::clone() const { return create(getInnerAction()->clone()); }

}  // namespace velmora::engine
