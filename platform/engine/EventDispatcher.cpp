/*
 * Delivers touches, scrolls and keys to registered listeners, front-most scene nodes before those
 * behind them. Each dispatch asks orderedListeners for a fresh order, holds references to the
 * result and rechecks each listener before calling it. A touch claimed in touchBegan is kept by id
 * in touches_, and its later moves, end or cancel go straight to those claimants. Callbacks may
 * remove listeners, so removal only marks them while dispatching_ is above zero, and compact
 * erases them once the outermost dispatch finishes.
 */
#include "platform/engine/EventDispatcher.h"

#include "platform/engine/Director.h"
#include "platform/engine/Node.h"
#include "platform/engine/Scene.h"

#include <algorithm>
#include <utility>

namespace velmora::engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return detail::createObject<EventListenerTouchOneByOne>([](auto*) { return true; });
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return detail::createObject<EventListenerKeyboard>([](auto*) { return true; });
}

EventDispatcher::EventDispatcher() : focus_(std::make_unique<FocusRing>(*this)) {}
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A listener that is already registered keeps its node and priority; it must be removed before
    // it can be attached elsewhere.
    if (!listener || !node || listener->registered_) return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->registered_ = true;
    listener->removed_ = false;
    listener->paused_ = false;
    listeners_.emplace_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->registered_) return;
    listener->node_ = nullptr;
    // Zero is the value node-bound listeners carry, so a fixed priority of 0 becomes 1 and runs
    // after the scene's listeners.
    listener->fixedPriority_ = priority == 0 ? 1 : priority;
    listener->registered_ = true;
    listener->removed_ = false;
    listener->paused_ = false;
    listeners_.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    listener->registered_ = false;
    // Clearing registered_ makes canReceive fail at once, so a listener removed by a callback is
    // not called later in the same dispatch, even though it is still in the list.
    listener->removed_ = true;
    needsCompact_ = true;
    if (dispatching_ == 0) compact();
}

// Scans the whole listener list once for each node visited, so a recursive call on 10 nodes with
// 50 listeners makes 500 checks. The callback must not add or erase list entries, as the loop is
// iterating over them; the callers here only set flags.
template <class F>
void EventDispatcher::forEachMatching(Node* node, bool recursive, F&& f) {
    if (!node) return;
    for (auto& l : listeners_)
        if (l->registered_ && l->node_ == node) f(l.get());
    if (recursive)
        for (Node* c : node->getOwnChildren()) forEachMatching(c, true, f);
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    forEachMatching(node, recursive, [&](EventListener* l) {
        l->registered_ = false;
        l->removed_ = true;
        needsCompact_ = true;
    });
    if (dispatching_ == 0 && needsCompact_) compact();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    // The flag is set on listeners registered now; one added to the node afterwards starts
    // unpaused.
    forEachMatching(node, recursive, [](EventListener* l) { l->paused_ = true; });
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    forEachMatching(node, recursive, [](EventListener* l) { l->paused_ = false; });
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& l : listeners_) {
        l->registered_ = false;
        l->removed_ = true;
    }
    needsCompact_ = true;
    if (dispatching_ == 0) compact();
}

// Counts by flag instead of list size, because removed listeners can linger until compact runs.
// Paused and disabled ones are included.
std::size_t EventDispatcher::getListenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](auto& l) { return l->registered_; }));
}

// Callers run this only when dispatching_ is 0.
void EventDispatcher::compact() {
    needsCompact_ = false;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](auto& l) { return !l->registered_; }),
                     listeners_.end());
}

bool EventDispatcher::canReceive(EventListener* l) const {
    return l->registered_ && l->enabled_ && !l->paused_;
}

namespace {
using NodeListener = std::pair<Node*, EventListener*>;

// Visit order of the running scene (the draw order); touches skip hidden subtrees, keys do not.
// byNode is sorted by node, listeners of one node in the order they were added.
void collect(Node* node, const std::vector<NodeListener>& byNode, std::vector<EventListener*>& out,
             bool visibleOnly) {
    if (visibleOnly && !node->isVisible()) return;
    // Children must be in depth order first, since the loop below stops at the first one that is
    // not negative and the node's own listeners go in at that point.
    node->sortAllChildren();
    const auto& kids = node->getOwnChildren();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) collect(kids[i], byNode, out, visibleOnly);
    auto [lo, hi] = std::equal_range(byNode.begin(), byNode.end(), NodeListener{node, nullptr},
                                     [](const NodeListener& a, const NodeListener& b) { return a.first < b.first; });
    // Reversed here so that, once the whole list is reversed, a node's listeners keep their order.
    for (auto it = hi; it != lo;) out.push_back((--it)->second);
    for (; i < kids.size(); ++i) collect(kids[i], byNode, out, visibleOnly);
}
}  // namespace

// Taking references keeps each listener alive through the loop even if a callback removes it and
// the list lets go of it.
std::vector<RefPtr<EventListener>> EventDispatcher::heldTouchListeners() {
    std::vector<RefPtr<EventListener>> order;
    for (EventListener* l : orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE)) order.emplace_back(l);
    return order;
}

// Asked again just before each call, because an earlier callback may have hidden the node or taken
// it out of the scene. canReceive comes first, so the node of an unregistered listener is not
// touched.
bool EventDispatcher::reachable(EventListener* l) const {
    return canReceive(l) && (!l->node_ || (l->node_->isRunning() && l->node_->isVisibleInTree()));
}

// The result runs from negative fixed priorities, through scene nodes front to back, to positive
// ones: priorities 5, -1 and 1 plus one node give -1, the node, 1, 5. Equal priorities keep the
// order they were added in.
std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Type type) {
    std::vector<EventListener*> ordered, after;
    std::vector<NodeListener>& byNode = scratch_;
    byNode.clear();
    for (auto& l : listeners_) {
        if (l->type_ != type || !canReceive(l.get())) continue;
        if (l->node_) {
            if (l->node_->isRunning()) byNode.emplace_back(l->node_, l.get());
        } else if (l->fixedPriority_ < 0) {
            ordered.push_back(l.get());
        } else {
            after.push_back(l.get());
        }
    }
    auto byPriority = [](EventListener* a, EventListener* b) { return a->fixedPriority_ < b->fixedPriority_; };
    std::stable_sort(ordered.begin(), ordered.end(), byPriority);
    std::stable_sort(after.begin(), after.end(), byPriority);
    if (!byNode.empty()) {
        // collect finds a node's listeners by binary search, so the pairs must be sorted by node;
        // the stable sort keeps each node's listeners in the order they were added.
        std::stable_sort(byNode.begin(), byNode.end(),
                         [](const NodeListener& a, const NodeListener& b) { return a.first < b.first; });
        const std::size_t graphStart = ordered.size();
        if (Scene* scene = Director::getInstance()->getRunningScene())
            collect(scene, byNode, ordered, type == EventListener::Type::TOUCH_ONE_BY_ONE);
        // Only the scene part is turned from draw order into front-first order; the negative
        // priorities before graphStart are already in place.
        std::reverse(ordered.begin() + static_cast<std::ptrdiff_t>(graphStart), ordered.end());
    }
    ordered.insert(ordered.end(), after.begin(), after.end());
    return ordered;
}

void EventDispatcher::touchBegan(int id, Vec2 location) {
    focus_->pointerUsed();
    // An id that is still down is cancelled first, so its earlier claimants hear that their touch
    // is over before the id is reused.
    if (touches_.count(id)) touchCancelled(id);
    ActiveTouch active;
    active.touch = std::make_unique<Touch>(id, location);
    Event event(Event::Type::TOUCH);
    ++dispatching_;
    for (auto& l : heldTouchListeners()) {
        if (!reachable(l.get())) continue;
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        if (!t->onTouchBegan) continue;
        if (t->onTouchBegan(active.touch.get(), &event)) {
            active.claimants.push_back(l);
            // If A claims without swallowing and B claims and swallows, both get the rest of the
            // touch and listeners after B are not asked.
            if (t->isSwallowTouches()) break;
        }
    }
    --dispatching_;
    // A touch nobody claimed is not stored, so its later moves and end find no entry and are
    // ignored.
    if (!active.claimants.empty()) touches_[id] = std::move(active);
    if (dispatching_ == 0 && needsCompact_) compact();
}

void EventDispatcher::touchMoved(int id, Vec2 location) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    it->second.touch->moveTo(location);
    Event event(Event::Type::TOUCH);
    ++dispatching_;
    auto claimants = it->second.claimants;
    Touch* touch = it->second.touch.get();
    for (auto& l : claimants) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        // Checks canReceive and not reachable, so a drag goes on reaching its claimant after the
        // node is hidden.
        if (canReceive(t) && t->onTouchMoved) t->onTouchMoved(touch, &event);
    }
    --dispatching_;
    if (dispatching_ == 0 && needsCompact_) compact();
}

void EventDispatcher::touchEnded(int id, Vec2 location) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    ActiveTouch active = std::move(it->second);
    // The entry leaves the map before the callbacks run, so a callback that begins a touch with
    // the same id starts a new entry and does not cancel this one.
    touches_.erase(it);
    active.touch->moveTo(location);
    Event event(Event::Type::TOUCH);
    ++dispatching_;
    for (auto& l : active.claimants) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        if (canReceive(t) && t->onTouchEnded) t->onTouchEnded(active.touch.get(), &event);
    }
    --dispatching_;
    if (dispatching_ == 0 && needsCompact_) compact();
}

// Does nothing for an unknown id. The touch keeps its last location, as a cancel brings no new
// one.
void EventDispatcher::touchCancelled(int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    ActiveTouch active = std::move(it->second);
    touches_.erase(it);
    Event event(Event::Type::TOUCH);
    ++dispatching_;
    for (auto& l : active.claimants) {
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        if (canReceive(t) && t->onTouchCancelled) t->onTouchCancelled(active.touch.get(), &event);
    }
    --dispatching_;
    if (dispatching_ == 0 && needsCompact_) compact();
}

void EventDispatcher::tap(Vec2 location, int id) {
    touchBegan(id, location);
    touchEnded(id, location);
}

void EventDispatcher::keyPressed(KeyCode key, char character) {
    // The focus ring gets the key only when no listener stopped the event, so a screen's own key
    // handling comes first.
    if (!dispatchKey(key, character, &EventListenerKeyboard::onKeyPressed)) {
        // dispatchKey has already lowered the count, so it is raised again to put off erasing
        // listeners removed while the focus ring works.
        ++dispatching_;
        focus_->keyPressed(key, character);
        --dispatching_;
        if (dispatching_ == 0 && needsCompact_) compact();
    }
}

void EventDispatcher::keyReleased(KeyCode key, char character) {
    dispatchKey(key, character, &EventListenerKeyboard::onKeyReleased);
}

// The member pointer selects the pressed or released callback, so both share one loop. Returns
// true when a listener stopped the event, which also keeps it from the listeners after it.
bool EventDispatcher::dispatchKey(KeyCode key, char character, KeyHandler EventListenerKeyboard::*handler) {
    Event event(Event::Type::KEYBOARD);
    event.setCharacter(character);
    ++dispatching_;
    std::vector<RefPtr<EventListener>> order;
    for (EventListener* l : orderedListeners(EventListener::Type::KEYBOARD)) order.emplace_back(l);
    for (auto& l : order) {
        auto* k = static_cast<EventListenerKeyboard*>(l.get());
        if (canReceive(k) && k->*handler) (k->*handler)(key, &event);
        if (event.isStopped()) break;
    }
    --dispatching_;
    if (dispatching_ == 0 && needsCompact_) compact();
    return event.isStopped();
}

void EventDispatcher::scroll(Vec2 location, float amount) {
    ++dispatching_;
    for (auto& l : heldTouchListeners()) {
        if (!reachable(l.get())) continue;
        auto* t = static_cast<EventListenerTouchOneByOne*>(l.get());
        // The first listener whose onScroll returns true takes the scroll; returning false passes
        // it on to the next one behind. No touch is recorded.
        if (t->onScroll && t->onScroll(location, amount)) break;
    }
    --dispatching_;
    if (dispatching_ == 0 && needsCompact_) compact();
}

void EventDispatcher::key(KeyCode k, char character) {
    keyPressed(k, character);
    keyReleased(k, character);
}

void EventDispatcher::reset() {
    focus_->reset();
    // Touches in progress are dropped without their cancel callbacks being called.
    touches_.clear();
    for (auto& l : listeners_) {
        // The flags are cleared as well as the list, because a listener still referenced elsewhere
        // could not be added again while marked as registered.
        l->registered_ = false;
        l->removed_ = true;
    }
    listeners_.clear();
    dispatching_ = 0;
    needsCompact_ = false;
}

}  // namespace velmora::engine
