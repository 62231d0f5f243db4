#pragma once

#include "platform/engine/Action.h"
#include "platform/engine/Node.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora::engine {

// Runs every node's actions each frame. Actions added or removed while a frame runs take effect
// safely: a removed action is never stepped again, an added one first steps in the next frame.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

    // Actions started since the last reset (for the demo and benches).
    std::uint64_t getActionsStarted() const { return started_; }
    void reset();

private:
    struct Element {
        RefPtr<Node> target;  // kept alive while its actions run
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
        bool dead = false;
    };
    Element* find(const Node* target) const;
    void compact();

    std::vector<std::unique_ptr<Element>> elements_;
    std::unordered_map<const Node*, Element*> index_;
    bool updating_ = false;
    bool needsCompact_ = false;
    std::uint64_t started_ = 0;
};

}  // namespace velmora::engine
