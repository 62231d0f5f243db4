#pragma once

#include "platform/engine/Types.h"

#include <cstdint>
#include <span>

namespace velmora::engine {

class Texture2D;
class Label;
struct DrawContext;

// A vertex in world (design) units, y up; u, v in 0..1 of the texture, top row v = 0.
struct Vertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    Color4B color;
};

// How the design space maps to the output, handed to the backend at the start of each frame.
struct FrameInfo {
    Size frameSize;      // output pixels
    Size designSize;     // design units
    Vec2 visibleOrigin;  // design point at the output's bottom-left
    Size visibleSize;    // design units shown
    float scaleX = 1;    // output pixels per design unit
    float scaleY = 1;
};

// The draw pass talks to a backend through this. Nodes hand over finished geometry in world
// units (textured triangles, or solid ones with a null texture), labels as laid-out text, and
// clip rectangles around scrolling content. The headless backend ignores all of it.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void beginFrame(const FrameInfo& info) { (void)info; }
    virtual void endFrame() {}

    virtual void drawTriangles(Texture2D* texture, std::span<const Vertex> vertices,
                               std::span<const std::uint16_t> indices) {
        (void)texture; (void)vertices; (void)indices;
    }
    // The label's lines (Label::getLines) placed by context.transform in the label's local space.
    virtual void drawLabel(const Label& label, const DrawContext& context) {
        (void)label; (void)context;
    }
    // World-space rectangles; nested clips intersect.
    virtual void pushClip(const Rect& worldRect) { (void)worldRect; }
    virtual void popClip() {}
};

// Draws nothing.
class HeadlessRenderer final : public Renderer {};

}  // namespace velmora::engine
