#pragma once

#include "platform/engine/EventListener.h"
#include "platform/engine/Node.h"

#include <functional>

namespace velmora::engine {

enum class TextureResType { LOCAL, PLIST };

// A node that takes touches on its own rectangle: began on it, ended on it (a click) or
// elsewhere (cancelled). It swallows the touches it takes. Touches outside a clipping scroll
// view never reach the widgets inside it, and a drag inside one goes to the scroll view.
class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;

    static Widget* create();
    bool init() override;

    void addTouchEventListener(TouchCallback callback) { touchCallback_ = std::move(callback); }
    void addClickEventListener(ClickCallback callback) { clickCallback_ = std::move(callback); }

    // A disabled widget takes no touches and shows its disabled look.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    void setBright(bool bright) { bright_ = bright; }
    bool isBright() const { return bright_; }

    // A letter or digit that presses the widget from the keyboard while it could be tapped; 0: none.
    void setHotKey(char key) { hotKey_ = key; }
    char getHotKey() const { return hotKey_; }
    // Takes the keyboard focus (buttons, boxes, list rows); a scroll view itself does not.
    virtual bool isFocusable() const { return true; }

    // World point inside the widget's rectangle and inside every clipping ancestor.
    virtual bool hitTest(const Vec2& worldPoint) const;

    // The scroll view took over the touch: end it as cancelled.
    void cancelTouch();

    void onEnter() override;
    void onExit() override;

    Widget() = default;

protected:
    ~Widget() override;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // The mouse wheel over the widget; true when it used it.
    virtual bool onMouseScroll(Vec2 /*location*/, float /*amount*/) { return false; }
    // What a completed click does besides the callbacks (a check box toggles).
    virtual void releaseUpEvent();
    void fire(TouchEventType type);

private:
    void updateListener();
    class ScrollView* scrollAncestor() const;

    RefPtr<EventListenerTouchOneByOne> listener_;
    TouchCallback touchCallback_;
    ClickCallback clickCallback_;
    bool enabled_ = true;
    bool touchEnabled_ = false;
    bool highlighted_ = false;
    bool bright_ = true;
    bool tracking_ = false;
    bool cancelled_ = false;
    char hotKey_ = 0;
};

}  // namespace velmora::engine
