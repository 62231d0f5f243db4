#pragma once

#include "platform/engine/Widget.h"

namespace velmora::engine {

// A clipped window onto a larger inner container. Children added to the scroll view go into
// the inner container. Dragging moves the container within its bounds; with bounce it may go
// past them while dragged and springs back when let go.
class ScrollView : public Widget {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };

    static ScrollView* create();
    bool init() override;

    void setDirection(Direction direction) { direction_ = direction; }
    Direction getDirection() const { return direction_; }
    Node* getInnerContainer() const { return inner_; }
    // Never smaller than the view itself.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;
    void setContentSize(const Size& size) override;

    void setBounceEnabled(bool enabled) { bounce_ = enabled; }
    bool isBounceEnabled() const { return bounce_; }
    void setClippingEnabled(bool enabled) { clipping_ = enabled; }
    bool isClippingEnabled() const { return clipping_; }
    void setInertiaScrollEnabled(bool enabled) { inertia_ = enabled; }

    void setScrollBarEnabled(bool enabled) { scrollBar_ = enabled; }
    bool isScrollBarEnabled() const { return scrollBar_; }
    void setScrollBarColor(const Color3B& color) { scrollBarColor_ = color; }
    const Color3B& getScrollBarColor() const { return scrollBarColor_; }
    void setScrollBarOpacity(std::uint8_t opacity) { scrollBarOpacity_ = opacity; }
    std::uint8_t getScrollBarOpacity() const { return scrollBarOpacity_; }
    void setScrollBarWidth(float width) { scrollBarWidth_ = width; }
    float getScrollBarWidth() const { return scrollBarWidth_; }
    // Distance of the bar from the view's corner (x from the right edge, y from the bottom).
    void setScrollBarPositionFromCorner(const Vec2& position) { scrollBarCorner_ = position; }
    const Vec2& getScrollBarPositionFromCorner() const { return scrollBarCorner_; }
    void setScrollBarAutoHideEnabled(bool enabled) { scrollBarAutoHide_ = enabled; }
    bool isScrollBarAutoHideEnabled() const { return scrollBarAutoHide_; }
    // Whether the bar is showing now (auto-hide fades it after a drag).
    bool isScrollBarShowing() const;

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    // 0..100 along the scrolling direction (0 = top / left).
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void scrollToTop(float seconds, bool attenuated);
    void scrollToBottom(float seconds, bool attenuated);
    bool isFocusable() const override { return false; }
    // Scrolls by one view's length along its direction, towards the end when forward (Page Down).
    void scrollByPage(bool forward);
    // Jumps the least distance that brings the child (of the inner container) wholly into view.
    void jumpToShow(const Node* child);
    bool isDragging() const { return dragging_; }
    bool isScrolling() const { return autoScrolling_ || dragging_; }

    // Children go into the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    const std::vector<Node*>& getChildren() const override;

    // The view's rectangle in world space (what it clips to).
    Rect getWorldClipRect() const;

    // A widget inside passes its touch here; true when the scroll view has taken it over.
    bool interceptTouch(Widget::TouchEventType type, Widget* sender, Touch* touch);

    void update(float dt) override;
    void visit(Renderer& renderer, const DrawContext& parent) override;
    void onEnter() override;

    ScrollView() = default;

protected:
    bool onTouchBegan(Touch* touch, Event* event) override;
    bool onMouseScroll(Vec2 location, float amount) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

private:
    void beginDrag(const Vec2& at);
    void dragTo(const Vec2& at);
    void endDrag();
    Vec2 minPosition() const;
    Vec2 maxPosition() const;
    Vec2 clampPosition(Vec2 p) const;
    void startAutoScroll(const Vec2& target, float seconds, bool attenuated);

    Node* inner_ = nullptr;
    Direction direction_ = Direction::VERTICAL;
    bool bounce_ = false;
    bool clipping_ = true;
    bool inertia_ = true;
    bool scrollBar_ = true;
    Color3B scrollBarColor_{52, 65, 87};
    std::uint8_t scrollBarOpacity_ = 100;
    float scrollBarWidth_ = 4;
    Vec2 scrollBarCorner_{20, 20};
    bool scrollBarAutoHide_ = true;
    float scrollBarShowTime_ = 0;
    bool dragging_ = false;
    bool pressed_ = false;
    Vec2 touchStart_;
    Vec2 lastTouch_;
    struct Sample {
        double time;
        Vec2 position;
    };
    std::vector<Sample> samples_;  // recent finger positions, for the fling when let go
    bool autoScrolling_ = false;
    Vec2 autoFrom_, autoTo_;
    float autoTime_ = 0, autoElapsed_ = 0;
    bool autoAttenuated_ = false;
};

}  // namespace velmora::engine
