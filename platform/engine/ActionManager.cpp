/*
 * Steps the actions of every node once per frame. Each target has one Element, owned by elements_
 * and found through index_. Removal only empties slots or marks elements dead and sets
 * needsCompact_; compact erases them after the frame's loop, so the positions that loop uses stay
 * valid while actions add or remove others from inside step or stop.
 */
#include "platform/engine/ActionManager.h"

#include <algorithm>

namespace velmora::engine {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() { reset(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = find(target);
    // The paused argument counts only for a new element; a target that already has one keeps its
    // current pause state.
    if (!e) {
        // Allocated one by one so that an element keeps its address when elements_ grows; index_
        // and the loop in update hold raw pointers to it.
        elements_.push_back(std::make_unique<Element>());
        e = elements_.back().get();
        e->target = target;
        e->paused = paused;
        index_[target] = e;
    }
    e->actions.emplace_back(action);
    ++started_;
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Element* e = find(action->getOriginalTarget());
    if (!e) return;
    for (auto& slot : e->actions) {
        if (slot.get() == action) {
            // The slot may hold the last reference, so keep carries the action through stop.
            // Emptying the slot first means a lookup made from stop no longer finds it.
            RefPtr<Action> keep = std::move(slot);
            slot = nullptr;
            keep->stop();
            needsCompact_ = true;
            break;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (auto& slot : e->actions) {
        if (slot && slot->getTag() == tag) {
            RefPtr<Action> keep = std::move(slot);
            slot = nullptr;
            keep->stop();
            needsCompact_ = true;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    // Leaves the index before any stop runs, so an action added to this node from a stop gets a
    // new element instead of joining the dead one.
    index_.erase(target);
    e->dead = true;
    needsCompact_ = true;
    std::vector<RefPtr<Action>> actions;
    // Leaves the element's list empty, which also ends a loop in update that is walking it.
    actions.swap(e->actions);
    // Released last: dropping the target may free it, and its destructor comes back here.
    RefPtr<Node> keep = std::move(e->target);
    for (auto& a : actions)
        if (a) a->stop();
}

void ActionManager::removeAllActions() {
    // The keys are copied because each removal erases from index_, which would break a direct walk
    // over it.
    std::vector<Node*> targets;
    for (auto& [t, e] : index_) targets.push_back(const_cast<Node*>(t));
    for (Node* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) return a.get();
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    if (!e) return 0;
    // Emptied slots stay in the list until compact runs, so size() would count too many.
    return static_cast<std::size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](auto& a) { return a != nullptr; }));
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    std::size_t n = 0;
    for (auto& [t, e] : index_) n += getNumberOfRunningActionsInTarget(t);
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    // Without an element this does nothing and is not remembered; a later addAction goes by its
    // own argument.
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    updating_ = true;
    // Elements and actions added during this frame start stepping next frame.
    const std::size_t elementCount = elements_.size();
    // Goes by index, since a step may add an element and make the vector reallocate.
    for (std::size_t i = 0; i < elementCount; ++i) {
        Element* e = elements_[i].get();
        if (e->dead || e->paused) continue;
        // Holds the node for the whole turn, because a step may remove all its actions and with
        // them the element's own reference.
        RefPtr<Node> guard = e->target;
        const std::size_t actionCount = e->actions.size();
        // The first bound leaves out actions added during this frame; the second copes with the
        // list being emptied by a step.
        for (std::size_t k = 0; k < actionCount && k < e->actions.size(); ++k) {
            RefPtr<Action> a = e->actions[k];
            if (!a) continue;
            a->step(dt);
            if (e->dead) break;
            // The slot must still hold this action: if its step removed it, stop has already been
            // called and must not run again.
            if (k < e->actions.size() && e->actions[k] == a && a->isDone()) {
                e->actions[k] = nullptr;
                needsCompact_ = true;
                a->stop();
            }
            // A pause made during a step takes hold at once, and the node's remaining actions
            // wait.
            if (e->dead || e->paused) break;
        }
    }
    updating_ = false;
    if (needsCompact_) compact();
}

void ActionManager::compact() {
    needsCompact_ = false;
    std::vector<RefPtr<Node>> released;
    for (auto& e : elements_) {
        auto& v = e->actions;
        v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
        // The index entry must go before the target is moved out, as the key is read from it. Dead
        // elements gave up theirs earlier.
        if (!e->dead && v.empty()) {
            index_.erase(e->target.get());
            e->dead = true;
            released.push_back(std::move(e->target));
        }
    }
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(), [](auto& e) { return e->dead; }),
                    elements_.end());
    // Targets dropped here may free nodes whose destructors call back in: safe now.
}

void ActionManager::reset() {
    // This stops the actions but only marks their elements dead; compact then erases them.
    removeAllActions();
    compact();
    elements_.clear();
    index_.clear();
    started_ = 0;
}

}  // namespace velmora::engine
