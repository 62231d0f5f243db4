/*
 * Changes node properties over a span of time and combines such actions in sequence, in parallel
 * or in repetition. step() adds up frame time and turns it into a fraction from 0 to 1, which
 * update() applies; start values are read in startWithTarget(), not at creation. Composites drive
 * their children through startWithTarget(), update() and stop(), never step(), so a child's own
 * elapsed time does not advance there. Since a callback inside update() can stop the whole action,
 * composites test target_ again before touching their state.
 */
#include "platform/engine/ActionInterval.h"

#include "platform/engine/Node.h"
#include "platform/engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine {

namespace {
// Frame-stepped time adds up float deltas; without slack an action due at exactly 0.5 s could
// slip a frame on rounding.
constexpr double kSlack = 1e-6;

// The initializer cannot report failure: the lambda returns true whatever init did.
template <class T, class F>
T* make(F&& init) {
    return detail::createObject<T>([&](T* a) {
        init(a);
        return true;
    });
}
}  // namespace

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

void ActionInterval::step(float dt) {
    // Left unclamped past the duration, because RepeatForever reads the surplus from it.
    elapsed_ += dt;
    float t = 1;
    // With a 0.5 s duration, 0.4 s gives t = 0.8, while 0.4999995 s is within the slack and counts
    // as the end. A zero duration skips this line and finishes on the first step.
    if (duration_ > 0 && elapsed_ + kSlack < duration_) t = static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
    // Set before update(), so isDone() is already true inside a callback made by the last step.
    if (t >= 1) done_ = true;
    update(t);
}

bool ActionInterval::isDone() const { return done_; }

// ---- move -------------------------------------------------------------------------------------

MoveTo* MoveTo::create(float d, const Vec2& p) {
    return make<MoveTo>([&](MoveTo* a) {
        a->initWithDuration(d);
        a->end_ = p;
    });
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start, so a move later in a sequence sets off from where the earlier one left the
    // node. Each update writes an absolute position, which overrides moves made by others
    // meanwhile.
    start_ = target->getPosition();
    delta_ = end_ - start_;
}
void MoveTo::update(float t) {
    if (target_) target_->setPosition(start_ + delta_ * t);
}
MoveTo* MoveTo::clone() const { return create(duration_, end_); }

MoveBy* MoveBy::create(float d, const Vec2& delta) {
    return make<MoveBy>([&](MoveBy* a) {
        a->initWithDuration(d);
        a->delta_ = delta;
    });
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}
void MoveBy::update(float t) {
    if (!target_) return;
    // Moves made by others meanwhile are kept, so two moves can run together.
    Vec2 current = target_->getPosition();
    // Shifts the origin by whatever others added since the last update. With start 0 and delta
    // 100, t = 0.5 places the node at 50; if someone pushes it to 60, start becomes 10 and t = 0.6
    // gives 70.
    start_ += current - previous_;
    Vec2 p = start_ + delta_ * t;
    target_->setPosition(p);
    previous_ = p;
}
MoveBy* MoveBy::clone() const { return create(duration_, delta_); }

// ---- rotate -----------------------------------------------------------------------------------

RotateTo* RotateTo::create(float d, float degrees) {
    return make<RotateTo>([&](RotateTo* a) {
        a->initWithDuration(d);
        a->end_ = degrees;
    });
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Removes whole turns, then the two checks below pick the shorter way: from 350 to 10 the
    // difference is -340, which becomes +20. One correction is enough for end angles from -180 to
    // 180.
    start_ = std::fmod(target->getRotation(), 360.0f);
    delta_ = end_ - start_;
    if (delta_ > 180) delta_ -= 360;
    if (delta_ < -180) delta_ += 360;
}
void RotateTo::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}
RotateTo* RotateTo::clone() const { return create(duration_, end_); }

RotateBy* RotateBy::create(float d, float degrees) {
    return make<RotateBy>([&](RotateBy* a) {
        a->initWithDuration(d);
        a->delta_ = degrees;
    });
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Not reduced to one turn, unlike RotateTo, so a delta of 720 really spins twice.
    start_ = target->getRotation();
}
void RotateBy::update(float t) {
    if (target_) target_->setRotation(start_ + delta_ * t);
}
RotateBy* RotateBy::clone() const { return create(duration_, delta_); }

// ---- scale ------------------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float d, float s) { return create(d, s, s); }
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    return make<ScaleTo>([&](ScaleTo* a) {
        a->initWithDuration(d);
        a->endX_ = sx;
        a->endY_ = sy;
    });
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    deltaX_ = endX_ - startX_;
    deltaY_ = endY_ - startY_;
}
void ScaleTo::update(float t) {
    if (target_) target_->setScale(startX_ + deltaX_ * t, startY_ + deltaY_ * t);
}
ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::create(float d, float s) { return create(d, s, s); }
ScaleBy* ScaleBy::create(float d, float sx, float sy) {
    return make<ScaleBy>([&](ScaleBy* a) {
        a->initWithDuration(d);
        a->endX_ = sx;
        a->endY_ = sy;
    });
}
void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
    // The end values are factors here: a node at scale 2 with factor 1.5 gets a delta of 1 and
    // ends at 3. Running the action again multiplies again.
    deltaX_ = startX_ * endX_ - startX_;
    deltaY_ = startY_ * endY_ - startY_;
}
ScaleBy* ScaleBy::clone() const { return create(duration_, endX_, endY_); }

// ---- fade -------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float d, std::uint8_t opacity) {
    return make<FadeTo>([&](FadeTo* a) {
        a->initWithDuration(d);
        a->to_ = opacity;
    });
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!target_) return;
    // Computed in float so that fading down works and small steps are not lost; going from 255 to
    // 0, t = 0.5 gives 127.5, which rounds to 128.
    float v = from_ + (static_cast<float>(to_) - from_) * t;
    target_->setOpacity(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}
FadeTo* FadeTo::clone() const { return create(duration_, to_); }

FadeIn* FadeIn::create(float d) {
    return make<FadeIn>([&](FadeIn* a) {
        a->initWithDuration(d);
        a->to_ = 255;
    });
}
FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(float d) {
    return make<FadeOut>([&](FadeOut* a) {
        a->initWithDuration(d);
        a->to_ = 0;
    });
}
FadeOut* FadeOut::clone() const { return create(duration_); }

DelayTime* DelayTime::create(float d) {
    return make<DelayTime>([&](DelayTime* a) { a->initWithDuration(d); });
}
DelayTime* DelayTime::clone() const { return create(duration_); }

// ---- sequence ---------------------------------------------------------------------------------

Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    return make<Sequence>([&](Sequence* s) {
        double total = 0;
        for (FiniteTimeAction* a : actions) {
            if (!a) continue;
            s->actions_.emplace_back(a);
            total += a->getDuration();
            s->ends_.push_back(total);
        }
        s->initWithDuration(static_cast<float>(total));
    });
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // Only the child in progress needs stopping: earlier ones were stopped as they finished and
    // later ones have not started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // At the end the exact double sum is used instead of the float duration, whose rounding could
    // leave the last child just short of its end. An empty sequence uses 0.
    double time = t >= 1 ? ends_.empty() ? 0 : ends_.back() : t * static_cast<double>(duration_);
    // One update may pass several children, and each still gets its start and its final value, in
    // order. With ends 0.5, 0.5 and 1.5 and time 0.7, the first two finish and the third receives
    // (0.7 - 0.5) / 1 = 0.2.
    while (target_ && current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_].get();
        if (!currentStarted_) {
            // Started only when its turn comes, so it reads the node state left by the children
            // before it.
            a->startWithTarget(target_);
            currentStarted_ = true;
        }
        double start = current_ ? ends_[current_ - 1] : 0;
        double d = a->getDuration();
        if (time + kSlack >= ends_[current_]) {
            a->update(1);
            // The callback may have stopped this sequence.
            if (!target_) return;
            a->stop();
            currentStarted_ = false;
            ++current_;
            continue;
        }
        a->update(d > 0 ? static_cast<float>((time - start) / d) : 1.0f);
        break;
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    // Children hold running state such as their target and start values, so the copy needs its
    // own.
    for (const auto& a : actions_) copies.push_back(a->clone());
    return createWithVector(copies);
}

// ---- spawn ------------------------------------------------------------------------------------

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    return make<Spawn>([&](Spawn* s) {
        float longest = 0;
        for (FiniteTimeAction* a : actions) {
            if (!a) continue;
            s->actions_.emplace_back(a);
            // The longest child sets the length; shorter ones finish early and then leave the node
            // alone.
            longest = std::max(longest, a->getDuration());
        }
        s->initWithDuration(longest);
    });
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (auto& a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (i < finished_.size() && !finished_[i]) actions_[i]->stop();
    // Marking everything finished makes a second stop() skip the children.
    finished_.assign(actions_.size(), true);
    ActionInterval::stop();
}

void Spawn::update(float t) {
    double time = t * static_cast<double>(duration_);
    for (std::size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_[i].get();
        double d = a->getDuration();
        // A zero-length child ends on the first update, since time + kSlack is at least 0, so the
        // division below is not reached with d = 0. With children of 1 s and 2 s at time 1.2, the
        // first gets 1 and is stopped, the second gets 0.6.
        bool end = t >= 1 || time + kSlack >= d;
        a->update(end ? 1.0f : static_cast<float>(time / d));
        if (!target_) return;
        if (end) {
            a->stop();
            finished_[i] = true;
        }
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& a : actions_) copies.push_back(a->clone());
    return createWithVector(copies);
}

// ---- repeat -----------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) return nullptr;
    return make<Repeat>([&](Repeat* r) {
        r->inner_ = action;
        r->times_ = times;
        // Zero times gives zero length, and update() then never starts the inner action.
        r->initWithDuration(action->getDuration() * static_cast<float>(times));
    });
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    innerRunning_ = false;
}

void Repeat::stop() {
    if (innerRunning_) inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    double d = inner_->getDuration();
    double time = t * static_cast<double>(duration_);
    // Catches up on all laps passed since the last update. With a 0.5 s inner action and time 1.2,
    // laps end at 0.5 and 1.0, and the third gets (1.2 - 1.0) / 0.5 = 0.4. Every lap restarts the
    // inner action, so relative moves accumulate.
    while (target_ && completed_ < times_) {
        if (!innerRunning_) {
            inner_->startWithTarget(target_);
            innerRunning_ = true;
        }
        double lapEnd = (completed_ + 1) * d;
        // A zero-length inner action meets this on every lap, so all laps run in one update and
        // the division below is skipped.
        if (t >= 1 || time + kSlack >= lapEnd) {
            inner_->update(1);
            if (!target_) return;
            inner_->stop();
            innerRunning_ = false;
            ++completed_;
            continue;
        }
        inner_->update(static_cast<float>((time - completed_ * d) / d));
        break;
    }
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

// ---- progress ---------------------------------------------------------------------------------

ProgressTo* ProgressTo::create(float d, float percent) {
    return make<ProgressTo>([&](ProgressTo* a) {
        a->initWithDuration(d);
        a->to_ = percent;
    });
}
void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // On a node that is not a ProgressTimer the cast gives null, and the action merely lets its
    // time pass.
    auto* p = dynamic_cast<ProgressTimer*>(target);
    from_ = p ? p->getPercentage() : 0;
}
void ProgressTo::update(float t) {
    // The cast also gives null for a null target, so this covers a stopped action too.
    if (auto* p = dynamic_cast<ProgressTimer*>(target_)) p->setPercentage(from_ + (to_ - from_) * t);
}
ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

ProgressFromTo* ProgressFromTo::create(float d, float fromPercent, float toPercent) {
    return make<ProgressFromTo>([&](ProgressFromTo* a) {
        a->initWithDuration(d);
        // Fixed at creation, so the bar's percentage at the start is ignored and the first update
        // overwrites it.
        a->from_ = fromPercent;
        a->to_ = toPercent;
    });
}
void ProgressFromTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(target_)) p->setPercentage(from_ + (to_ - from_) * t);
}
ProgressFromTo* ProgressFromTo::clone() const { return create(duration_, from_, to_); }

}  // namespace velmora::engine
