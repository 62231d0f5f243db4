#pragma once

#include "platform/engine/Node.h"

namespace velmora::engine {

// The root of what the director shows; sized to the visible area.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

    Scene() = default;
};

}  // namespace velmora::engine
