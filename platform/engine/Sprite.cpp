/*
 * Turns a sprite frame into a textured quad on screen. Apart from the plain create(), the
 * factories and setters all end in setSpriteFrame, which stores the frame and takes the content
 * size from it. File names are resolved by the texture cache and frame names by the sprite frame
 * cache, while a bare texture is wrapped in a new frame. Drawing then reads the frame, the flip
 * flags and the context's transform and colour, so a change of frame shows at the next draw.
 */
#include "platform/engine/Sprite.h"

#include "platform/engine/Renderer.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/TextureCache.h"

#include <cstdio>

namespace velmora::engine {

Sprite* Sprite::create() {
    return detail::createObject<Sprite>([](Sprite* s) {
        s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        return s->init();
    });
}

Sprite* Sprite::create(const std::string& filename) {
    return detail::createObject<Sprite>([&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    return createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    return detail::createObject<Sprite>([&](Sprite* s) { return s->initWithTexture(texture, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return detail::createObject<Sprite>([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        std::fprintf(stderr, "engine: sprite frame %s not found\n", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

bool Sprite::initWithFile(const std::string& filename) {
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    if (!texture) return false;
    return initWithSpriteFrame(SpriteFrame::create(texture, rect));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSpriteFrame(frame);
    return init();
}

void Sprite::setTexture(const std::string& filename) {
    if (Texture2D* t = TextureCache::getInstance()->addImage(filename)) setTexture(t);
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture) setSpriteFrame(SpriteFrame::create(texture, Rect(Vec2::ZERO, texture->getContentSize())));
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
        setSpriteFrame(f);
    } else {
        std::fprintf(stderr, "engine: sprite frame %s not found\n", frameName.c_str());
    }
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame_ = frame;
    // The untrimmed size is used, so frames of an animation trimmed differently keep the same box
    // and anchor as long as their original sizes match.
    setContentSize(frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame || !frame_) return false;
    // Setting a texture wraps it in a fresh frame object each time, so comparing pointers is not
    // enough; equal texture and rect also count. Rotation and offset are not compared.
    return frame == frame_.get() ||
           (frame->getTexture() == frame_->getTexture() && frame->getRect() == frame_->getRect());
}

void Sprite::quadVertices(const DrawContext& ctx, Vertex out[4]) const {
    // Callers must make sure a frame is set, as draw() does; it is dereferenced without a check.
    const SpriteFrame& f = *frame_;
    Size orig = f.getOriginalSize();
    Size trim = f.getTrimmedSize();
    // Places the trimmed picture inside the original box. With original width 100, trimmed width
    // 60 and offset 5, x0 is 20 + 5 = 25 and the picture spans 25 to 85; flipped, x0 becomes 100 -
    // 85 = 15 and it spans 15 to 75.
    float x0 = (orig.width - trim.width) / 2 + f.getOffset().x;
    float y0 = (orig.height - trim.height) / 2 + f.getOffset().y;
    if (flippedX_) x0 = orig.width - (x0 + trim.width);
    if (flippedY_) y0 = orig.height - (y0 + trim.height);
    float x1 = x0 + trim.width, y1 = y0 + trim.height;
    // Picture pixels from its top-left: left/right swap when flipped.
    float pl = flippedX_ ? trim.width : 0, pr = flippedX_ ? 0 : trim.width;
    float pt = flippedY_ ? trim.height : 0, pb = flippedY_ ? 0 : trim.height;
    Color4B c = ctx.color4();
    // Node y grows upward but picture pixels count down from the top, so the lower edge y0 is
    // paired with pb and the upper edge y1 with pt.
    struct Corner {
        float x, y, px, py;
    } corners[4] = {{x0, y0, pl, pb}, {x1, y0, pr, pb}, {x0, y1, pl, pt}, {x1, y1, pr, pt}};
    for (int i = 0; i < 4; ++i) {
        Vec2 p = ctx.transform.apply({corners[i].x, corners[i].y});
        Vec2 uv = f.uvAt(corners[i].px, corners[i].py);
        out[i] = Vertex{p.x, p.y, uv.x, uv.y, c};
    }
}

void Sprite::draw(Renderer& renderer, const DrawContext& ctx) {
    if (!frame_) return;
    Vertex v[4];
    quadVertices(ctx, v);
    // Two triangles share the diagonal from bottom right to top left, and both wind the same way.
    static constexpr std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    renderer.drawTriangles(frame_->getTexture(), v, idx);
}

}  // namespace velmora::engine
