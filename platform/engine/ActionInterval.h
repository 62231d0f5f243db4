/*
 * Declares the actions that play out over a span of time on a node. They share the elapsed time
 * and done flag kept in ActionInterval, and differ mainly in what startWithTarget captures and
 * what update does with the fraction it gets. ActionManager drives a top-level action:
 * startWithTarget once when it is added, step each frame, then isDone, and stop when it finishes
 * or is removed. Sequence, Spawn and Repeat hold other actions by reference, so whole trees of
 * actions run as one.
 */
#pragma once

#include "platform/engine/Action.h"
#include "platform/engine/Types.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace velmora::engine {

// An action spread over a duration; update(t) gets the fraction done.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    // ActionManager::update passes the frame time here, then asks isDone straight away, so
    // completion has to be visible as soon as the last step returns.
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }
    // Pure, so a concrete class has to supply its own copy. The narrowed return type lets callers
    // clone without a cast.
    ActionInterval* clone() const override = 0;

protected:
    // Sets the duration alone; elapsed_ and done_ keep whatever they held, so this suits a freshly
    // built action.
    void initWithDuration(float d) { duration_ = d; }

    // A double although step takes a float: a long sum of small frame times would lose precision
    // in float as it grows.
    double elapsed_ = 0;
    bool done_ = false;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;
    MoveTo() = default;

protected:
    // The end is known at creation, while start and delta depend on where the target stands when
    // the action starts.
    Vec2 end_, start_, delta_;
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy() = default;

private:
    Vec2 delta_, start_, previous_;
};

class RotateTo : public ActionInterval {
public:
    // Turns the short way round to the angle.
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;
    RotateTo() = default;

private:
    // In degrees. From 350 to 10 the short way is a delta of 20, not -340.
    float end_ = 0, start_ = 0, delta_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy() = default;

private:
    float delta_ = 0, start_ = 0;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;
    ScaleTo() = default;

protected:
    float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1, deltaX_ = 0, deltaY_ = 0;
};

// Reuses ScaleTo's update and fields; only the setup in startWithTarget differs, so a change to
// ScaleTo::update changes this class too.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy() = default;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;
    FadeTo() = default;

protected:
    // Eight unsigned bits hold 0 to 255. The difference of a downward fade does not fit this type:
    // 255 to 55 is -200, so it needs wider, signed arithmetic.
    std::uint8_t to_ = 255;
    std::uint8_t from_ = 255;
};

// Has no startWithTarget or update of its own, so FadeTo's code does the fading.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    // Overridden although FadeTo already has a clone, so that a copy made through this type is
    // again a FadeIn.
    FadeIn* clone() const override;
    FadeIn() = default;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeOut() = default;
};

// Adds no fields and no update: the duration is all it carries, which makes it a gap between the
// steps of a Sequence.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime() = default;
};

// Runs its actions one after another; time left over by one goes to the next in the same frame.
class Sequence : public ActionInterval {
public:
    // Null arguments are skipped, so a trailing nullptr is harmless.
    template <class... A>
        requires(std::is_convertible_v<A, FiniteTimeAction*> && ...)
    static Sequence* create(A... actions) {
        // The casts give the list one element type, so different action classes and a bare nullptr
        // can be mixed. With no arguments the vector is empty.
        return createWithVector({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    // ActionManager calls stop on early removal as well as on completion, so a child may still be
    // under way at this point.
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence() = default;

private:
    // The references keep the children alive for as long as the sequence exists, whatever the
    // caller does with its own pointers.
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    std::vector<double> ends_;  // end time of each action
    std::size_t current_ = 0;
    bool currentStarted_ = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    template <class... A>
        requires(std::is_convertible_v<A, FiniteTimeAction*> && ...)
    static Spawn* create(A... actions) {
        return createWithVector({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn() = default;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    // One flag per child, since children may end at different times: with lengths of 1 and 2
    // seconds, the first is over when the whole is at 0.5.
    std::vector<bool> finished_;
};

// Runs its action times times.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat() = default;

private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 1;
    // Kept between calls because one round can span many updates.
    unsigned completed_ = 0;
    bool innerRunning_ = false;
};

// Moves a ProgressTimer's percentage.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;
    ProgressTo() = default;

protected:
    float to_ = 0;
    float from_ = 0;
};

// Does not override startWithTarget, unlike ProgressTo: both ends come from create, so the
// percentage the target had before plays no part.
class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    void update(float t) override;
    ProgressFromTo* clone() const override;
    ProgressFromTo() = default;

private:
    float from_ = 0;
    float to_ = 0;
};

}  // namespace velmora::engine
