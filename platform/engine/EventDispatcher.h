#pragma once

#include "platform/engine/EventListener.h"
#include "platform/engine/FocusRing.h"
#include "platform/engine/Touch.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::engine {

class Node;

// Delivers touches and keys. Scene-graph listeners are ordered by their node's place in the
// running scene, topmost (last drawn) first; a node that is hidden, under a hidden ancestor,
// paused or not in the running scene gets nothing. Fixed-priority listeners with a negative
// priority come before them, the others after.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    std::size_t getListenerCount() const;

    // Input, from a backend or a test. Locations in world (design) coordinates.
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id);
    // Began then ended at one place.
    void tap(Vec2 location, int id = 0);
    // A pressed key no listener stopped goes to the keyboard focus. character: a CHARACTER key's.
    void keyPressed(KeyCode key, char character = 0);
    void keyReleased(KeyCode key, char character = 0);
    // Pressed then released.
    void key(KeyCode key, char character = 0);
    // The mouse wheel at a point, to the topmost listener that takes it.
    void scroll(Vec2 location, float amount);

    FocusRing& getFocusRing() { return *focus_; }

    void reset();

private:
    friend class FocusRing;
    struct ActiveTouch {
        std::unique_ptr<Touch> touch;
        std::vector<RefPtr<EventListener>> claimants;
    };
    using KeyHandler = std::function<void(KeyCode, Event*)>;
    // Pressed and released go to the same listeners in the same order.
    // True when a listener stopped it.
    bool dispatchKey(KeyCode key, char character, KeyHandler EventListenerKeyboard::*handler);
    std::vector<EventListener*> orderedListeners(EventListener::Type type);
    bool canReceive(EventListener* listener) const;
    // The one-by-one touch listeners in dispatch order, held: callbacks may remove them.
    std::vector<RefPtr<EventListener>> heldTouchListeners();
    // Still there for a touch: an earlier callback may have taken its node out or hidden it.
    bool reachable(EventListener* listener) const;
    void compact();
    template <class F>
    void forEachMatching(Node* node, bool recursive, F&& f);

    std::vector<RefPtr<EventListener>> listeners_;
    std::vector<std::pair<Node*, EventListener*>> scratch_;  // reused by every dispatch
    std::map<int, ActiveTouch> touches_;
    int dispatching_ = 0;
    bool needsCompact_ = false;
    std::unique_ptr<FocusRing> focus_;
};

}  // namespace velmora::engine
