#pragma once

#include "platform/engine/Ref.h"
#include "platform/engine/Types.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmora::engine {

class Action;
class Renderer;
class Scene;
class EventDispatcher;
class Scheduler;
class ActionManager;

// What the draw pass hands a node: its world transform and the colour/opacity it is seen with.
struct DrawContext {
    AffineTransform transform;
    Color3B color;
    std::uint8_t opacity = 255;

    Color4B color4() const { return Color4B(color, opacity); }
};

inline constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max() - 1;

// The scene-graph node. Owned by its parent; children are drawn and hit-tested in z-order, with
// order of arrival breaking ties.
class Node : public Ref {
public:
    static Node* create();
    virtual bool init() { return true; }

    // Tree
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // cleanup stops the child's (and its descendants') actions and schedules.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);

    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    template <class T>
    T getChildByName(const std::string& name) const { return dynamic_cast<T>(getChildByName(name)); }
    template <class T>
    T getChildByTag(int tag) const { return dynamic_cast<T>(getChildByTag(tag)); }
    // Children in z-order (then order of arrival).
    virtual const std::vector<Node*>& getChildren() const;
    virtual std::size_t getChildrenCount() const { return getChildren().size(); }
    Node* getParent() const { return parent_; }
    // The scene this node is under, or null.
    Scene* getScene() const;
    bool isAncestorOf(const Node* other) const;

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }

    // Geometry (parent space for position)
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setNormalizedPosition(const Vec2& p);

    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const;
    // Scenes and layers place their origin, not their anchor, at the position.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }

    virtual void setScale(float scale);
    void setScale(float sx, float sy);
    virtual void setScaleX(float sx);
    virtual void setScaleY(float sy);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    // True when this node and every ancestor is visible.
    bool isVisibleInTree() const;

    // Colour and opacity cascade to children (on by default; each node can opt out).
    virtual void setOpacity(std::uint8_t opacity) { opacity_ = opacity; }
    std::uint8_t getOpacity() const { return opacity_; }
    std::uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color) { color_ = color; }
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // Transforms
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point rather than the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // Bounds in the parent's space.
    Rect getBoundingBox() const;

    // Actions
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Schedules (on the director's clock)
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }
    // repeat: extra runs after the first (REPEAT_FOREVER for no end); delay before the first run.
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

    // Pauses this node's actions, schedules and touch listeners (not its children's).
    virtual void pause();
    virtual void resume();

    // Lifecycle: entered/left the running scene.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and schedules here and in every descendant.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // Draw pass: walks the subtree in z-order (negative z before the node itself).
    virtual void visit(Renderer& renderer, const DrawContext& parent);
    virtual void draw(Renderer& renderer, const DrawContext& context);
    // The context this node is drawn with, given its parent's.
    DrawContext childContext(const DrawContext& parent) const;

    // Children sorted by z-order and arrival; used by the draw pass and touch dispatch.
    void sortAllChildren();
    // Children as stored, without the forwarding some containers do.
    const std::vector<Node*>& getOwnChildren() const { return children_; }

    EventDispatcher* getEventDispatcher() const;
    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;

    // Engine-wide counter stamped on each add/reorder so equal z keeps arrival order.
    std::uint64_t getOrderOfArrival() const { return orderOfArrival_; }

    Node();

protected:
    ~Node() override;

    void addChildHelper(Node* child, int localZOrder, int tag, const std::string* name, bool setTag);
    void detachChild(Node* child, std::size_t index, bool cleanup);
    void markTransformDirty() { transformDirty_ = true; }

    std::vector<Node*> children_;
    Node* parent_ = nullptr;

private:
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0;
    int localZOrder_ = 0;
    int tag_ = -1;
    std::string name_;
    std::uint64_t orderOfArrival_ = 0;
    std::uint8_t opacity_ = 255;
    Color3B color_;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool cascadeOpacity_ = true;
    bool cascadeColor_ = true;
    bool running_ = false;
    bool childrenDirty_ = false;
    mutable bool transformDirty_ = true;
    mutable AffineTransform transform_;
};

}  // namespace velmora::engine
