/*
 * Maintains the node tree: ownership, draw order, transforms, lifecycle callbacks and the draw
 * traversal. A parent holds one reference to each child, taken in addChildHelper() and released in
 * detachChild() or the destructor. onEnter() and onExit() travel down the tree and keep running_
 * in step with pausing in the scheduler, action manager and event dispatcher. Geometry setters
 * only mark the transform dirty, and it is rebuilt when next asked for. visit() sorts the children
 * if needed, then combines transform, colour and opacity from parent to child while drawing.
 */
#include "platform/engine/Node.h"

#include "platform/engine/Action.h"
#include "platform/engine/ActionManager.h"
#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace velmora::engine {

namespace {
// Shared by all nodes. Adding or reordering a child takes the next number, which breaks ties
// between equal z orders.
std::uint64_t nextArrival = 0;

// Multiplies two 0..255 values as fractions, rounding down. 255 is neutral, and 128 with 128 gives
// 16384 / 255 = 64. The product is computed as int, so it does not overflow.
std::uint8_t mul8(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a * b / 255); }
}  // namespace

Node* Node::create() {
    return detail::createObject<Node>([](Node* n) { return n->init(); });
}

Node::Node() = default;

// A child may outlive its parent if someone else holds a reference, so its parent_ is cleared
// before the release. No exit callbacks or cleanup() run from here.
Node::~Node() {
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    Director* d = Director::getInstance();
    // These registrations name this node as their target, so they have to go before its memory
    // does.
    d->getScheduler()->unscheduleAllForTarget(this);
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getEventDispatcher()->removeEventListenersForTarget(this);
}

EventDispatcher* Node::getEventDispatcher() const { return Director::getInstance()->getEventDispatcher(); }
Scheduler* Node::getScheduler() const { return Director::getInstance()->getScheduler(); }
ActionManager* Node::getActionManager() const { return Director::getInstance()->getActionManager(); }

// ---- tree -------------------------------------------------------------------------------------

void Node::addChild(Node* child) { addChildHelper(child, child ? child->localZOrder_ : 0, -1, nullptr, false); }
void Node::addChild(Node* child, int z) { addChildHelper(child, z, -1, nullptr, false); }
// The one overload that sets the tag. Where the others pass -1, setTag is false and the child
// keeps the tag it had.
void Node::addChild(Node* child, int z, int tag) { addChildHelper(child, z, tag, nullptr, true); }
void Node::addChild(Node* child, int z, const std::string& name) { addChildHelper(child, z, -1, &name, false); }

void Node::addChildHelper(Node* child, int z, int tag, const std::string* name, bool setTag) {
    if (!child || child == this) return;
    // A child is not moved between parents implicitly; it must be removed from the old one first.
    if (child->parent_) {
        std::fprintf(stderr, "engine: addChild of a node that already has a parent ignored\n");
        return;
    }
    // A cycle would make every walk up the parent links endless, as in getScene() or
    // isVisibleInTree().
    if (child->isAncestorOf(this)) {
        std::fprintf(stderr, "engine: addChild would make a cycle; ignored\n");
        return;
    }
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = z;
    child->orderOfArrival_ = ++nextArrival;
    if (setTag) child->tag_ = tag;
    if (name) child->name_ = *name;
    children_.push_back(child);
    // The child is appended at the end, so the list is out of order until the next sort.
    childrenDirty_ = true;
    // Under a running parent the child enters at once, with both callbacks back to back. Otherwise
    // it waits for the parent's own onEnter().
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(child, static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::detachChild(Node* child, std::size_t index, bool cleanup) {
    // Keep it alive through its exit callbacks even if they drop other references.
    RefPtr<Node> keep(child);
    // Exit callbacks and cleanup run while parent_ is still set, so they can still reach the
    // parent.
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, actions and schedules stay registered. A running node had them paused by
    // onExit(), and onEnter() resumes them if it is added again.
    if (cleanup) child->cleanup();
    // The exit callbacks may have changed the children; find it again.
    if (index >= children_.size() || children_[index] != child) {
        auto it = std::find(children_.begin(), children_.end(), child);
        // A callback has already removed the child and given up the parent's reference; releasing
        // here again would drop one too many.
        if (it == children_.end()) return;
        index = static_cast<std::size_t>(it - children_.begin());
    }
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->parent_ = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// Looks at the list afresh each round, so children added or removed by exit callbacks are handled
// too. Taking the last child avoids shifting the rest.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
    // The parent's reference may be the last one, so this node can be destroyed by the time the
    // call returns.
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int z) {
    if (!child || child->parent_ != this) return;
    child->localZOrder_ = z;
    // A new arrival number is taken even if z is unchanged, which moves the child in front of
    // siblings with the same z.
    child->orderOfArrival_ = ++nextArrival;
    childrenDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    if (parent_) {
        // Goes through the parent so that its child list is marked for sorting.
        parent_->reorderChild(this, z);
    } else {
        localZOrder_ = z;
    }
}

// Searches direct children only, in their stored order, and returns the first match.
Node* Node::getChildByTag(int tag) const {
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // An empty name finds nothing, rather than the first child that has no name.
    if (name.empty()) return nullptr;
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
    // Sorting is put off until the list is read, hence the cast in a const method. The returned
    // reference is the live list, so copy it before adding or removing children while iterating.
    const_cast<Node*>(this)->sortAllChildren();
    return children_;
}

void Node::sortAllChildren() {
    if (!childrenDirty_) return;
    // Lower z first, then earlier arrival. Children added with z 0, -1, 0 end up as second, first,
    // third.
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    // Null when the topmost node is not a Scene, as in a detached subtree.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

bool Node::isAncestorOf(const Node* other) const {
    // Starts at other itself, so a node counts as its own ancestor; a null other gives false.
    for (const Node* p = other; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

// ---- geometry ---------------------------------------------------------------------------------

void Node::setPosition(const Vec2& p) {
    position_ = p;
    transformDirty_ = true;
}

void Node::setNormalizedPosition(const Vec2& p) {
    // Converted once with the parent's present size: (0.5, 0.25) in a 200x100 parent becomes (100,
    // 25). Later size changes do not move the node, and without a parent the result is (0, 0).
    Size s = parent_ ? parent_->getContentSize() : Size::ZERO;
    setPosition(Vec2(p.x * s.width, p.y * s.height));
}

void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
    transformDirty_ = true;
}

Vec2 Node::getAnchorPointInPoints() const {
    return Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
    transformDirty_ = true;
}

void Node::setContentSize(const Size& s) {
    contentSize_ = s;
    // The anchor offset in points is derived from the size, so the translation has to be rebuilt.
    transformDirty_ = true;
}

void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
    transformDirty_ = true;
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    transformDirty_ = true;
}

void Node::setScaleX(float sx) {
    scaleX_ = sx;
    transformDirty_ = true;
}

void Node::setScaleY(float sy) {
    scaleY_ = sy;
    transformDirty_ = true;
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    transformDirty_ = true;
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

std::uint8_t Node::getDisplayedOpacity() const {
    std::uint8_t parentOpacity = 255;
    // The walk up stops at the first parent that does not cascade, matching what visit() passes
    // down.
    if (parent_ && parent_->cascadeOpacity_) parentOpacity = parent_->getDisplayedOpacity();
    return mul8(opacity_, parentOpacity);
}

Color3B Node::getDisplayedColor() const {
    Color3B parentColor = Color3B::WHITE;
    if (parent_ && parent_->cascadeColor_) parentColor = parent_->getDisplayedColor();
    return Color3B(mul8(color_.r, parentColor.r), mul8(color_.g, parentColor.g), mul8(color_.b, parentColor.b));
}

const AffineTransform& Node::getNodeToParentTransform() const {
    if (!transformDirty_) return transform_;
    Vec2 ap = getAnchorPointInPoints();
    float x = position_.x, y = position_.y;
    // Shifting by the anchor offset makes position_ the place of the lower-left corner for an
    // unscaled, unrotated node. Scale and rotation still pivot on the anchor.
    if (ignoreAnchor_) {
        x += ap.x;
        y += ap.y;
    }
    float cr = 1, sr = 0;
    if (rotation_ != 0) {
        float rad = rotation_ * std::numbers::pi_v<float> / 180.0f;
        cr = std::cos(rad);
        sr = std::sin(rad);
    }
    // Clockwise rotation in a y-up space.
    AffineTransform m{cr * scaleX_, -sr * scaleX_, sr * scaleY_, cr * scaleY_, 0, 0};
    // Chooses the translation that puts the anchor point exactly on (x, y). A 100x50 node with a
    // middle anchor, scale 2 and position (200, 100) gets tx = 200 - 2 * 50 = 100 and ty = 100 - 2
    // * 25 = 50.
    m.tx = x - (m.a * ap.x + m.c * ap.y);
    m.ty = y - (m.b * ap.x + m.d * ap.y);
    transform_ = m;
    transformDirty_ = false;
    return transform_;
}

AffineTransform Node::getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor is multiplied on the left, so a point passes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(const Vec2& w) const { return getWorldToNodeTransform().apply(w); }
Vec2 Node::convertToWorldSpace(const Vec2& p) const { return getNodeToWorldTransform().apply(p); }
// The AR variants measure from the anchor point instead of the lower-left corner, so a world point
// on the anchor gives (0, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& w) const { return convertToNodeSpace(w) - getAnchorPointInPoints(); }
Vec2 Node::convertToWorldSpaceAR(const Vec2& p) const { return convertToWorldSpace(p + getAnchorPointInPoints()); }

Rect Node::getBoundingBox() const {
    // In the parent's coordinates, and from this node's own content size; children that stick out
    // are not counted.
    return getNodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// ---- actions and schedules --------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // A node paused on purpose keeps new actions paused too.
    getActionManager()->addAction(action, this, !running_ || getScheduler()->isTargetPaused(this));
    return action;
}

void Node::stopAction(Action* action) { getActionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { getActionManager()->removeAllActionsByTag(tag, this); }
void Node::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }
Action* Node::getActionByTag(int tag) const { return getActionManager()->getActionByTag(tag, this); }
std::size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }
// Outside a running tree the schedule starts paused, and the resume() in onEnter() sets it going.
void Node::scheduleUpdateWithPriority(int priority) { getScheduler()->scheduleUpdate(this, priority, !running_); }
void Node::unscheduleUpdate() { getScheduler()->unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> cb, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    getScheduler()->schedule(std::move(cb), this, interval, repeat, delay, !running_, key);
}

void Node::schedule(std::function<void(float)> cb, float interval, const std::string& key) {
    schedule(std::move(cb), interval, REPEAT_FOREVER, 0, key);
}

void Node::schedule(std::function<void(float)> cb, const std::string& key) {
    schedule(std::move(cb), 0, REPEAT_FOREVER, 0, key);
}

void Node::scheduleOnce(std::function<void(float)> cb, float delay, const std::string& key) {
    schedule(std::move(cb), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) { getScheduler()->unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const { return getScheduler()->isScheduled(key, this); }
void Node::unscheduleAllCallbacks() { getScheduler()->unscheduleAllForTarget(this); }

// Affects this node only: children keep going and running_ does not change.
void Node::pause() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
    getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
    getEventDispatcher()->resumeEventListenersForTarget(this);
}

void Node::onEnter() {
    // Set before anything else so that children added during the callbacks enter through
    // addChildHelper(). The check in the loop then keeps a child from entering twice.
    running_ = true;
    // Runs on every entry, so a pause() made before the node entered does not last.
    resume();
    // Copy: a child's onEnter may change the list.
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this) c->onExitTransitionDidStart();
}

void Node::onExit() {
    pause();
    running_ = false;
    // The copied references keep the children alive while their callbacks change the list.
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
}

// Stops actions and schedules through the whole subtree but leaves event listeners registered;
// those go in the destructor.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (auto& c : kids) c->cleanup();
}

// ---- draw pass --------------------------------------------------------------------------------

DrawContext Node::childContext(const DrawContext& parent) const {
    DrawContext ctx;
    // The parent context already holds the product of all ancestors, so one multiplication per
    // node is enough.
    ctx.transform = parent.transform * getNodeToParentTransform();
    ctx.color = Color3B(mul8(color_.r, parent.color.r), mul8(color_.g, parent.color.g), mul8(color_.b, parent.color.b));
    ctx.opacity = mul8(opacity_, parent.opacity);
    return ctx;
}

void Node::visit(Renderer& renderer, const DrawContext& parent) {
    // Hiding a node hides its whole subtree, since the children are never reached.
    if (!visible_) return;
    // Has to precede the loops below, which rely on negative z orders coming first.
    sortAllChildren();
    DrawContext self = childContext(parent);
    // What children inherit depends on this node's cascade switches.
    DrawContext inherit = self;
    // White and 255 are neutral in mul8(), so children show their own values, while draw() still
    // receives self unchanged. The transform is inherited in either case.
    if (!cascadeColor_) inherit.color = Color3B::WHITE;
    if (!cascadeOpacity_) inherit.opacity = 255;
    // One index runs through both loops. With children at z -1, 0 and 2, the first is drawn behind
    // this node and the other two over it.
    std::size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(renderer, inherit);
    draw(renderer, self);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, inherit);
}

// A plain node draws nothing itself and only groups its children.
void Node::draw(Renderer& renderer, const DrawContext& context) {
    (void)renderer;
    (void)context;
}

}  // namespace velmora::engine
