#pragma once

#include "platform/engine/Node.h"

namespace velmora::engine {

// A full-screen container; its origin, not its anchor, sits at its position.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

    Layer() = default;
};

// A layer filled with one colour (the colour's alpha becomes the node's opacity).
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color, float width, float height);

    void changeWidthAndHeight(float width, float height);
    void draw(Renderer& renderer, const DrawContext& context) override;

    LayerColor() = default;
};

}  // namespace velmora::engine
