#pragma once

#include "platform/engine/Ref.h"

namespace velmora::engine {

class Node;

// Something that changes a node over time on the director's clock.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target);
    // Called when the action ends or is removed; the action lets go of its target.
    virtual void stop();
    virtual bool isDone() const { return true; }
    // Advances by dt seconds.
    virtual void step(float dt) { (void)dt; }
    // t in 0..1 of the action's duration.
    virtual void update(float t) { (void)t; }
    virtual Action* clone() const = 0;

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;

    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = INVALID_TAG;
};

// An action with a known length.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float duration_ = 0;
};

// Runs its inner action again and again until stopped.
class RepeatForever : public Action {
public:
    static RepeatForever* create(class ActionInterval* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    class ActionInterval* getInnerAction() const;

    RepeatForever() = default;

private:
    RefPtr<Action> inner_;
};

}  // namespace velmora::engine
