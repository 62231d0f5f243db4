#pragma once

#include "platform/engine/Ref.h"
#include "platform/engine/Touch.h"

#include <functional>

namespace velmora::engine {

class Node;

class Event {
public:
    enum class Type { TOUCH, KEYBOARD };
    explicit Event(Type type) : type_(type) {}
    Type getType() const { return type_; }
    // Keyboard only: later listeners are skipped.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // Keyboard only: the letter ('a'..'z') or digit of a CHARACTER key, 0 otherwise.
    char getCharacter() const { return character_; }
    void setCharacter(char c) { character_ = c; }

private:
    Type type_;
    bool stopped_ = false;
    char character_ = 0;
};

// BACK_TAB is Shift+Tab. CHARACTER is a letter or digit, named by the event.
enum class KeyCode {
    NONE, BACK, HOME, ESCAPE, ENTER, BACKSPACE, MENU, OTHER,
    TAB, BACK_TAB, UP, DOWN, LEFT, RIGHT, SPACE, PAGE_UP, PAGE_DOWN, CHARACTER
};

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD };
    Type getType() const { return type_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The node whose place in the tree decides the order; null for fixed-priority listeners.
    Node* getNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }
    bool isPaused() const { return paused_; }
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Type type) : type_(type) {}

private:
    friend class EventDispatcher;
    Type type_;
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
    bool removed_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
};

// Each touch goes first to the topmost listener; a listener that returns true from onTouchBegan
// claims the touch (moved/ended/cancelled go to it) and, when swallowing, hides it from the rest.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // The mouse wheel over a point (world units; positive is rolled away from the player): true
    // takes it, and the listeners beneath get nothing.
    std::function<bool(Vec2, float)> onScroll;

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}

private:
    bool swallow_ = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

}  // namespace velmora::engine
