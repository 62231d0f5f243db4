/*
 * Applies one-shot effects to a node through update(), whether it is reached from step() or called
 * directly by a composite action such as Sequence. Effects are skipped once stop() has cleared
 * target_.
 */
#include "platform/engine/ActionInstant.h"

#include "platform/engine/Node.h"

namespace velmora::engine {

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float dt) {
    (void)dt;
    // Set before update(), so a callback that restarts this action keeps the false written by
    // startWithTarget().
    done_ = true;
    update(1);
}

CallFunc* CallFunc::create(std::function<void()> callback) {
    return detail::createObject<CallFunc>([&](CallFunc* a) {
        a->callback_ = std::move(callback);
        return true;
    });
}

void CallFunc::update(float) {
    if (target_ && callback_) callback_();
}

// The copy gets its own std::function: values captured by value are duplicated, while captured
// pointers still refer to the same objects.
CallFunc* CallFunc::clone() const { return create(callback_); }

CallFuncN* CallFuncN::create(std::function<void(Node*)> callback) {
    return detail::createObject<CallFuncN>([&](CallFuncN* a) {
        a->callback_ = std::move(callback);
        return true;
    });
}

void CallFuncN::update(float) {
    if (target_ && callback_) callback_(target_);
}

CallFuncN* CallFuncN::clone() const { return create(callback_); }

Show* Show::create() { return detail::createObject<Show>([](Show*) { return true; }); }
void Show::update(float) {
    if (target_) target_->setVisible(true);
}
Show* Show::clone() const { return create(); }

Hide* Hide::create() { return detail::createObject<Hide>([](Hide*) { return true; }); }
void Hide::update(float) {
    if (target_) target_->setVisible(false);
}
Hide* Hide::clone() const { return create(); }

RemoveSelf* RemoveSelf::create() { return detail::createObject<RemoveSelf>([](RemoveSelf*) { return true; }); }
void RemoveSelf::update(float) {
    // Cleanup also stops the node's actions, including a sequence this step belongs to, so put it
    // last there.
    if (target_) target_->removeFromParentAndCleanup(true);
}
RemoveSelf* RemoveSelf::clone() const { return create(); }

}  // namespace velmora::engine
