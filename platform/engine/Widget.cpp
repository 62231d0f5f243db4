/*
 * Turns raw touches into highlight changes and callbacks. A touch accepted in onTouchBegan sets
 * tracking_, and moves are then offered to the nearest enclosing scroll view, which may claim the
 * finger. A claimed or otherwise aborted touch goes through cancelTouch, where cancelled_ replaces
 * tracking_ until the finger lifts. An unclaimed one finishes with ENDED when released inside, or
 * CANCELED when outside.
 */
#include "platform/engine/Widget.h"

#include "platform/engine/EventDispatcher.h"
#include "platform/engine/ScrollView.h"

namespace velmora::engine {

Widget* Widget::create() {
    return detail::createObject<Widget>([](Widget* w) { return w->init(); });
}

bool Widget::init() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

Widget::~Widget() = default;

void Widget::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling in mid-touch cancels it, so the callback is not left waiting for an end.
    if (!enabled && tracking_) cancelTouch();
}

void Widget::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    updateListener();
}

void Widget::setSwallowTouches(bool swallow) {
    // Makes sure a touch-enabled widget has its listener before the flag is passed on.
    updateListener();
    if (listener_) listener_->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const { return listener_ ? listener_->isSwallowTouches() : true; }

void Widget::setHighlighted(bool highlighted) { highlighted_ = highlighted; }

// Brings the listener in line with touchEnabled_: created once when needed, removed when not, and
// left alone if they already agree.
void Widget::updateListener() {
    if (touchEnabled_ && !listener_) {
        listener_ = EventListenerTouchOneByOne::create();
        listener_->setSwallowTouches(true);
        listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        listener_->onScroll = [this](Vec2 at, float amount) { return onMouseScroll(at, amount); };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
        // A widget outside the running scene must not receive touches yet, so its new listener
        // starts paused.
        if (!isRunning()) getEventDispatcher()->pauseEventListenersForTarget(this);
    } else if (!touchEnabled_ && listener_) {
        getEventDispatcher()->removeEventListener(listener_.get());
        listener_.reset();
    }
}

void Widget::onEnter() { Node::onEnter(); }

void Widget::onExit() {
    if (tracking_) cancelTouch();
    Node::onExit();
}

ScrollView* Widget::scrollAncestor() const {
    for (Node* p = getParent(); p; p = p->getParent())
        if (auto* s = dynamic_cast<ScrollView*>(p)) return s;
    return nullptr;
}

bool Widget::hitTest(const Vec2& world) const {
    Vec2 p = convertToNodeSpace(world);
    const Size& s = getContentSize();
    if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;
    for (Node* n = getParent(); n; n = n->getParent()) {
        // Each clipping scroll view above must show the point too; otherwise a widget scrolled out
        // of view could still be pressed.
        auto* sv = dynamic_cast<ScrollView*>(n);
        if (sv && sv->isClippingEnabled() && !sv->getWorldClipRect().containsPoint(world)) return false;
    }
    return true;
}

void Widget::fire(TouchEventType type) {
    // A callback may drop the last reference to this widget.
    RefPtr<Widget> self(this);
    if (touchCallback_) {
        // Calls a copy, because the callback may replace or clear the stored function while it is
        // running.
        auto cb = touchCallback_;
        cb(this, type);
    }
    // A click follows the ENDED touch callback and is checked afterwards, so that callback can
    // still remove it.
    if (type == TouchEventType::ENDED && clickCallback_) {
        auto cb = clickCallback_;
        cb(this);
    }
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    if (!enabled_ || !touchEnabled_ || !isVisibleInTree() || !hitTest(touch->getLocation())) return false;
    // Keeps the widget alive to the end of the method, beyond the protection inside fire.
    RefPtr<Widget> self(this);
    tracking_ = true;
    cancelled_ = false;
    setHighlighted(true);
    // The scroll view hears of the touch first, so it knows the starting point before it has to
    // judge any move.
    if (ScrollView* s = scrollAncestor()) s->interceptTouch(TouchEventType::BEGAN, this, touch);
    fire(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    ScrollView* s = scrollAncestor();
    if (cancelled_) {
        // The scroll view took the touch over: it keeps following the finger.
        if (s) s->interceptTouch(TouchEventType::MOVED, this, touch);
        return;
    }
    if (!tracking_) return;
    // Once the scroll view claims the move, the widget gives up its press and gets CANCELED
    // instead of MOVED.
    if (s && s->interceptTouch(TouchEventType::MOVED, this, touch)) {
        cancelTouch();
        return;
    }
    // Sliding off removes the highlight and sliding back restores it; the press itself goes on.
    setHighlighted(hitTest(touch->getLocation()));
    fire(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    if (ScrollView* s = scrollAncestor()) s->interceptTouch(TouchEventType::ENDED, this, touch);
    // CANCELED was already sent in this case, so only the flag is cleared for the next touch.
    if (cancelled_ || !tracking_) {
        cancelled_ = false;
        return;
    }
    // Cleared before any callback runs, so a callback that disables the widget does not trigger a
    // second, cancelling event.
    tracking_ = false;
    bool inside = enabled_ && hitTest(touch->getLocation());
    setHighlighted(false);
    if (inside) {
        releaseUpEvent();
        fire(TouchEventType::ENDED);
    } else {
        fire(TouchEventType::CANCELED);
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    if (ScrollView* s = scrollAncestor()) s->interceptTouch(TouchEventType::CANCELED, this, touch);
    if (cancelled_ || !tracking_) {
        cancelled_ = false;
        return;
    }
    tracking_ = false;
    setHighlighted(false);
    fire(TouchEventType::CANCELED);
}

void Widget::cancelTouch() {
    if (!tracking_) return;
    // Both flags change before fire, so a nested call from the callback returns at once, and later
    // moves still reach the scroll view.
    tracking_ = false;
    cancelled_ = true;
    setHighlighted(false);
    fire(TouchEventType::CANCELED);
}

void Widget::releaseUpEvent() {}

}  // namespace velmora::engine
