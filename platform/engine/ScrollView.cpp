/*
 * Scrolls a larger inner node behind a fixed window by moving that node between minPosition and
 * zero. Touches on the view itself and touches passed up by inner widgets both run through
 * beginDrag, dragTo and endDrag, so they share one set of press, drag and sample state. Letting go
 * may start an automatic move, either back to the edge or onward as a glide, which update then
 * advances frame by frame. Each visit clips to the view, draws the content and then lays the
 * scroll bar over it. Nearly every method uses inner_, so init must have run first.
 */
#include "platform/engine/ScrollView.h"

#include "platform/engine/Director.h"
#include "platform/engine/Renderer.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine {

namespace {
// A finger must travel this far (design units) before a press becomes a drag.
constexpr float kDragThreshold = 10;
constexpr float kBounceBackSeconds = 0.3f;
constexpr float kBarShowSeconds = 1.0f;
// A fling keeps going for this long and covers this share of a second's worth of its speed.
constexpr float kFlingSeconds = 0.6f;
constexpr float kFlingReach = 0.3f;
// Seconds of drag history that count towards the fling speed; older movement is dropped.
constexpr double kSampleWindow = 0.1;
}  // namespace

ScrollView* ScrollView::create() {
    return detail::createObject<ScrollView>([](ScrollView* s) { return s->init(); });
}

// The qualified Node::addChild matters: the override in this class forwards to inner_, so a plain
// call would try to add the container to itself.
bool ScrollView::init() {
    Widget::init();
    setAnchorPoint(Vec2::ZERO);
    inner_ = Node::create();
    inner_->setAnchorPoint(Vec2::ZERO);
    Node::addChild(inner_, 0);
    setTouchEnabled(true);
    return true;
}

// Without the scheduled update, neither the automatic moves nor the scroll bar's countdown would
// advance.
void ScrollView::onEnter() {
    Widget::onEnter();
    scheduleUpdate();
}

// Applies the container's size again, because its lower limit depends on the view. This also sends
// the content back to its top-left. The null check covers a call made before init has created
// inner_.
void ScrollView::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    if (inner_) setInnerContainerSize(inner_->getContentSize());
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    // With y up, the container's top must meet the view's top. A view 300 high with content 800
    // high puts the container at y = -500.
    inner_->setContentSize(Size(std::max(size.width, view.width), std::max(size.height, view.height)));
    // Show the top-left of the new content.
    inner_->setPosition(0, view.height - inner_->getContentSize().height);
}

const Size& ScrollView::getInnerContainerSize() const { return inner_->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& p) { inner_->setPosition(clampPosition(p)); }

const Vec2& ScrollView::getInnerContainerPosition() const { return inner_->getPosition(); }

// The furthest left and down the container may go: a view 300 high over content 800 high gives
// -500. The min with 0 keeps this from exceeding maxPosition, which std::clamp in clampPosition
// requires.
Vec2 ScrollView::minPosition() const {
    const Size& v = getContentSize();
    const Size& in = inner_->getContentSize();
    return Vec2(std::min(0.0f, v.width - in.width), std::min(0.0f, v.height - in.height));
}

Vec2 ScrollView::maxPosition() const { return Vec2::ZERO; }

Vec2 ScrollView::clampPosition(Vec2 p) const {
    Vec2 lo = minPosition(), hi = maxPosition();
    return Vec2(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

void ScrollView::jumpToTop() { inner_->setPosition(inner_->getPositionX(), minPosition().y); }
void ScrollView::jumpToBottom() { inner_->setPosition(inner_->getPositionX(), 0); }
void ScrollView::jumpToLeft() { inner_->setPosition(0, inner_->getPositionY()); }
void ScrollView::jumpToRight() { inner_->setPosition(minPosition().x, inner_->getPositionY()); }

void ScrollView::scrollByPage(bool forward) {
    const Size& v = getContentSize();
    Vec2 p = inner_->getPosition();
    // The content's top shows at the lowest inner position; its end is further up or left.
    if (direction_ == Direction::HORIZONTAL) p.x += forward ? -v.width : v.width;
    else p.y += forward ? v.height : -v.height;
    // The setter clamps, so a page that would overshoot stops at the edge.
    setInnerContainerPosition(p);
}

// Ignores null and anything that is not a direct child of the container, since the box is only
// meaningful in the container's space. For example, a box spanning x 350 to 450 in a view 400 wide
// at p.x = 0 ends 50 too far right, so p.x becomes -50.
void ScrollView::jumpToShow(const Node* child) {
    if (!child || child->getParent() != inner_) return;
    const Rect box = child->getBoundingBox();
    const Size& v = getContentSize();
    Vec2 p = inner_->getPosition();
    // The child's box in the view's space is box + p; move p only as far as needed.
    if (box.getMinX() + p.x < 0) p.x = -box.getMinX();
    else if (box.getMaxX() + p.x > v.width) p.x = v.width - box.getMaxX();
    if (box.getMinY() + p.y < 0) p.y = -box.getMinY();
    else if (box.getMaxY() + p.y > v.height) p.y = v.height - box.getMaxY();
    inner_->setPosition(clampPosition(p));
}

// Vertical percentages run from the top, which is the lowest y, hence 1 - f. With a minimum of
// -500, 25 percent gives -375. The horizontal version needs no inversion because its start is x =
// 0.
void ScrollView::jumpToPercentVertical(float percent) {
    float f = std::clamp(percent, 0.0f, 100.0f) / 100;
    inner_->setPosition(inner_->getPositionX(), minPosition().y * (1 - f));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    float f = std::clamp(percent, 0.0f, 100.0f) / 100;
    inner_->setPosition(minPosition().x * f, inner_->getPositionY());
}

void ScrollView::scrollToTop(float seconds, bool attenuated) {
    startAutoScroll(Vec2(inner_->getPositionX(), minPosition().y), seconds, attenuated);
}

void ScrollView::scrollToBottom(float seconds, bool attenuated) {
    startAutoScroll(Vec2(inner_->getPositionX(), 0), seconds, attenuated);
}

// The target is used as given, not clamped here. Zero or negative seconds jump at once, which also
// keeps update from dividing by a zero duration.
void ScrollView::startAutoScroll(const Vec2& target, float seconds, bool attenuated) {
    if (seconds <= 0) {
        inner_->setPosition(target);
        autoScrolling_ = false;
        return;
    }
    autoFrom_ = inner_->getPosition();
    autoTo_ = target;
    autoTime_ = seconds;
    autoElapsed_ = 0;
    autoAttenuated_ = attenuated;
    autoScrolling_ = true;
}

bool ScrollView::isScrollBarShowing() const {
    if (!scrollBar_) return false;
    // With auto-hide on, the bar shows during a drag and until the countdown in update reaches
    // zero.
    return !scrollBarAutoHide_ || dragging_ || scrollBarShowTime_ > 0;
}

// ---- children go inside ---------------------------------------------------------------------

void ScrollView::addChild(Node* c) { inner_->addChild(c); }
void ScrollView::addChild(Node* c, int z) { inner_->addChild(c, z); }
void ScrollView::addChild(Node* c, int z, int tag) { inner_->addChild(c, z, tag); }
void ScrollView::addChild(Node* c, int z, const std::string& name) { inner_->addChild(c, z, name); }
void ScrollView::removeChild(Node* c, bool cleanup) { inner_->removeChild(c, cleanup); }
void ScrollView::removeAllChildren() { inner_->removeAllChildren(); }
Node* ScrollView::getChildByTag(int tag) const { return inner_->getChildByTag(tag); }
Node* ScrollView::getChildByName(const std::string& name) const { return inner_->getChildByName(name); }
// Callers see the container's children, never inner_ itself.
const std::vector<Node*>& ScrollView::getChildren() const { return inner_->getChildren(); }

Rect ScrollView::getWorldClipRect() const {
    const Size& s = getContentSize();
    return getNodeToWorldTransform().applyToRect(Rect(0, 0, s.width, s.height));
}

// ---- dragging ---------------------------------------------------------------------------------

void ScrollView::beginDrag(const Vec2& at) {
    pressed_ = true;
    dragging_ = false;
    // A press catches content that is still gliding; otherwise update would keep moving it under
    // the finger.
    autoScrolling_ = false;
    touchStart_ = lastTouch_ = at;
    samples_.clear();
}

void ScrollView::dragTo(const Vec2& at) {
    if (!pressed_) return;
    if (!dragging_) {
        Vec2 d = at - touchStart_;
        // Only travel along the scrolling axis counts, so a sideways swipe does not start a
        // vertical drag. Direction NONE yields 0 and never passes the threshold.
        float along = direction_ == Direction::VERTICAL     ? std::abs(d.y)
                      : direction_ == Direction::HORIZONTAL ? std::abs(d.x)
                      : direction_ == Direction::BOTH       ? d.length()
                                                            : 0;
        if (along < kDragThreshold) return;
        dragging_ = true;
    }
    // lastTouch_ stays at the press point until the threshold is passed, so the first step covers
    // the whole distance. Press at y = 100, and a move to 106 is ignored; a move to 112 then
    // shifts by 12.
    Vec2 delta = at - lastTouch_;
    lastTouch_ = at;
    if (direction_ == Direction::VERTICAL) delta.x = 0;
    if (direction_ == Direction::HORIZONTAL) delta.y = 0;
    Vec2 p = inner_->getPosition();
    Vec2 lo = minPosition(), hi = maxPosition();
    if (bounce_) {
        // Past the edge the content follows at half speed.
        auto resist = [](float v, float d, float a, float b) { return (v + d < a || v + d > b) ? d / 2 : d; };
        // A step that would end outside the bounds is halved as a whole: from -495 with a lower
        // bound of -500, a step of -10 moves only 5.
        p.x += resist(p.x, delta.x, lo.x, hi.x);
        p.y += resist(p.y, delta.y, lo.y, hi.y);
    } else {
        p = clampPosition(p + delta);
    }
    inner_->setPosition(p);
    scrollBarShowTime_ = kBarShowSeconds;
    double now = Director::getInstance()->getTotalTime();
    // Samples hold the container's position rather than the finger's, so halved or clamped
    // movement lowers the fling speed too. The trimming always leaves at least one sample.
    samples_.push_back({now, p});
    while (samples_.size() > 1 && now - samples_.front().time > kSampleWindow) samples_.erase(samples_.begin());
}

void ScrollView::endDrag() {
    bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (!wasDragging) return;
    Vec2 p = inner_->getPosition();
    Vec2 c = clampPosition(p);
    // Content past its edge springs back, and that takes precedence over any fling.
    if (c != p) {
        startAutoScroll(c, kBounceBackSeconds, true);
        return;
    }
    // Let go while moving: glide on, slowing down, and stop at the edge.
    if (inertia_ && samples_.size() > 1) {
        double dt = samples_.back().time - samples_.front().time;
        // Samples with the same clock reading would divide by zero. Otherwise 40 units over 0.1
        // seconds is 400 per second, and the reach of 0.3 makes a glide of 120 units.
        if (dt > 0) {
            Vec2 v = (samples_.back().position - samples_.front().position) / static_cast<float>(dt);
            Vec2 target = clampPosition(p + v * kFlingReach);
            if (target.distance(p) > 1) startAutoScroll(target, kFlingSeconds, true);
        }
    }
}

bool ScrollView::interceptTouch(Widget::TouchEventType type, Widget* sender, Touch* touch) {
    (void)sender;
    switch (type) {
    case TouchEventType::BEGAN: beginDrag(touch->getLocation()); return false;
    case TouchEventType::MOVED:
        dragTo(touch->getLocation());
        // True only once the threshold is passed, so until then the inner widget keeps its press
        // and small movements can still end as a click.
        return dragging_;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED: endDrag(); return false;
    }
    return false;
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (!isEnabled() || !isVisibleInTree() || !hitTest(touch->getLocation())) return false;
    beginDrag(touch->getLocation());
    return true;
}

// One notch moves the content by about two rows; a view with nothing to scroll lets the wheel
// pass to what lies beneath.
bool ScrollView::onMouseScroll(Vec2 location, float amount) {
    if (!isEnabled() || !isVisibleInTree() || !hitTest(location)) return false;
    const Vec2 lo = minPosition();
    const bool vertical = direction_ != Direction::HORIZONTAL && lo.y < 0;
    const bool horizontal = direction_ != Direction::VERTICAL && lo.x < 0;
    if (!vertical && !horizontal) return false;
    constexpr float kNotch = 60;
    Vec2 p = inner_->getPosition();
    // Rolled away from the player, the content goes back towards its start (top or left).
    if (vertical)
        p.y -= amount * kNotch;
    else
        p.x += amount * kNotch;
    // A running glide would overwrite the wheel's position at the next update.
    autoScrolling_ = false;
    inner_->setPosition(clampPosition(p));
    scrollBarShowTime_ = kBarShowSeconds;
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) { dragTo(touch->getLocation()); }
void ScrollView::onTouchEnded(Touch*, Event*) { endDrag(); }
void ScrollView::onTouchCancelled(Touch*, Event*) { endDrag(); }

void ScrollView::update(float dt) {
    if (scrollBarShowTime_ > 0) scrollBarShowTime_ = std::max(0.0f, scrollBarShowTime_ - dt);
    if (!autoScrolling_) return;
    autoElapsed_ += dt;
    float t = std::min(1.0f, autoElapsed_ / autoTime_);
    // Cubic ease-out: halfway through the time, 1 - 0.125 = 0.875 of the distance is already
    // covered.
    float e = autoAttenuated_ ? 1 - (1 - t) * (1 - t) * (1 - t) : t;
    inner_->setPosition(autoFrom_ + (autoTo_ - autoFrom_) * e);
    // Renewed on each moving frame, so the bar's countdown really begins when the movement ends.
    scrollBarShowTime_ = kBarShowSeconds;
    if (t >= 1) autoScrolling_ = false;
}

// ---- drawing ----------------------------------------------------------------------------------

void ScrollView::visit(Renderer& renderer, const DrawContext& parent) {
    // Leaving before pushClip keeps the clip pushes and pops paired.
    if (!isVisible()) return;
    if (clipping_) renderer.pushClip(getWorldClipRect());
    Node::visit(renderer, parent);
    if (isScrollBarShowing()) {
        // The bar along the scrolling axis, sized by how much of the content shows.
        DrawContext ctx = childContext(parent);
        const Size& v = getContentSize();
        const Size& in = inner_->getContentSize();
        Rect bar;
        bool vertical = direction_ != Direction::HORIZONTAL;
        if (vertical && in.height > v.height) {
            // The bar's share of the view equals the view's share of the content: 300 over 800
            // gives 112.5. It is never shorter than it is thick.
            float len = std::max(scrollBarWidth_, v.height * v.height / in.height);
            float range = v.height - 2 * scrollBarCorner_.y - len;
            float f = minPosition().y < 0 ? inner_->getPositionY() / minPosition().y : 0;
            float y = scrollBarCorner_.y + std::clamp(1 - f, 0.0f, 1.0f) * std::max(0.0f, range);
            bar = Rect(v.width - scrollBarCorner_.x - scrollBarWidth_ / 2, y, scrollBarWidth_, len);
        } else if (!vertical && in.width > v.width) {
            float len = std::max(scrollBarWidth_, v.width * v.width / in.width);
            float range = v.width - 2 * scrollBarCorner_.x - len;
            float f = minPosition().x < 0 ? inner_->getPositionX() / minPosition().x : 0;
            // A view 400 wide over content 1000 wide has a bar 160 long and, with corner 20, a
            // range of 200. At position -150 of -600, f is 0.25 and x is 70. The clamp holds the
            // bar in place while the content is dragged past an edge.
            float x = scrollBarCorner_.x + std::clamp(f, 0.0f, 1.0f) * std::max(0.0f, range);
            bar = Rect(x, scrollBarCorner_.y - scrollBarWidth_ / 2, len, scrollBarWidth_);
        }
        if (bar.size.width > 0) {
            Color4B c(Color3B(scrollBarColor_.r * ctx.color.r / 255, scrollBarColor_.g * ctx.color.g / 255,
                              scrollBarColor_.b * ctx.color.b / 255),
                      static_cast<std::uint8_t>(scrollBarOpacity_ * ctx.opacity / 255));
            Vec2 corners[4] = {{bar.getMinX(), bar.getMinY()}, {bar.getMaxX(), bar.getMinY()},
                               {bar.getMinX(), bar.getMaxY()}, {bar.getMaxX(), bar.getMaxY()}};
            Vertex vtx[4];
            for (int i = 0; i < 4; ++i) {
                Vec2 p = ctx.transform.apply(corners[i]);
                vtx[i] = Vertex{p.x, p.y, 0, 0, c};
            }
            // The corners run bottom-left, bottom-right, top-left, top-right; the two triangles
            // share the diagonal between corners 1 and 2 and turn the same way.
            static constexpr std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
            renderer.drawTriangles(nullptr, vtx, idx);
        }
    }
    // Tests the same flag as the push, so clipping_ must not change while the children are being
    // visited.
    if (clipping_) renderer.popClip();
}

}  // namespace velmora::engine
