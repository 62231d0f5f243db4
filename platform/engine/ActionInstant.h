/*
 * Declares actions that take no time: starting one clears done_, and the first step sets it and
 * calls update(1), where each subclass puts its effect. None of them sets a duration, so it stays
 * 0 and they add no length to a sequence. Every clone() builds a fresh action.
 */
#pragma once

#include "platform/engine/Action.h"

#include <functional>

namespace velmora::engine {

// An action done in the frame it starts.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    ActionInstant* clone() const override = 0;

protected:
    // Changed by startWithTarget() and step() only. A parent that calls update() directly leaves
    // it false and must track completion itself, as Sequence does with its index.
    bool done_ = false;
};

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> callback);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc() = default;

private:
    // May be empty; update() tests it before the call.
    std::function<void()> callback_;
};

// The callback gets the action's target.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> callback);
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN() = default;

private:
    std::function<void(Node*)> callback_;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
    Show() = default;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
    Hide() = default;
};

// Removes the target from its parent (stopping its actions and schedules).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void update(float t) override;
    RemoveSelf* clone() const override;
    RemoveSelf() = default;
};

}  // namespace velmora::engine
