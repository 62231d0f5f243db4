/*
 * Sets up the window-sized containers and draws a plain coloured rectangle. Scene and Layer take
 * the window size once, at init, and nothing here follows a later change. LayerColor's factories
 * all end in initWithColor, which splits the colour into node colour and opacity; draw() takes its
 * colour from the draw context and builds the rectangle from the current content size.
 */
#include "platform/engine/Scene.h"

#include "platform/engine/Director.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Renderer.h"

namespace velmora::engine {

Scene* Scene::create() {
    return detail::createObject<Scene>([](Scene* s) { return s->init(); });
}

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer* Layer::create() {
    return detail::createObject<Layer>([](Layer* l) { return l->init(); });
}

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create() {
    Size s = Director::getInstance()->getWinSize();
    return create(Color4B(0, 0, 0, 0), s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color) {
    Size s = Director::getInstance()->getWinSize();
    return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return detail::createObject<LayerColor>(
        [&](LayerColor* l) { return l->initWithColor(color, width, height); });
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Must come first: Layer::init sets the content size to the window's, which would otherwise
    // overwrite the size asked for here.
    Layer::init();
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

void LayerColor::draw(Renderer& renderer, const DrawContext& ctx) {
    const Size& s = getContentSize();
    Color4B c = ctx.color4();
    Vertex v[4];
    Vec2 corners[4] = {{0, 0}, {s.width, 0}, {0, s.height}, {s.width, s.height}};
    for (int i = 0; i < 4; ++i) {
        Vec2 p = ctx.transform.apply(corners[i]);
        v[i] = Vertex{p.x, p.y, 0, 0, c};
    }
    // Corners 1 and 2 form the shared diagonal: triangles 0-1-2 and 2-1-3 together cover the
    // rectangle, so the order of corners[] must match.
    static constexpr std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    renderer.drawTriangles(nullptr, v, idx);
}

}  // namespace velmora::engine
