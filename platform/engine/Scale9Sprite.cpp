/*
 * Draws a picture stretched to the node's content size as a 3x3 grid: corners keep their size
 * where there is room, edges stretch along one axis and the centre along both. The grid comes from
 * a stored cap rectangle, the stretchable centre in picture units. The four insets are not stored;
 * they are worked out from that rectangle and the frame's trimmed size when needed, and the inset
 * setters convert them back into a rectangle. Drawing pairs the grid lines of the node with those
 * of the picture.
 */
#include "platform/engine/Scale9Sprite.h"

#include "platform/engine/FileUtils.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/TextureCache.h"

#include <algorithm>
#include <cstdio>

namespace velmora::engine {

// Starts without a frame, so it draws nothing until setSpriteFrame is given one.
Scale9Sprite* Scale9Sprite::create() {
    return detail::createObject<Scale9Sprite>([](Scale9Sprite* s) {
        s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        return s->init();
    });
}

// An empty cap rectangle makes insetsOf cut the picture into thirds.
Scale9Sprite* Scale9Sprite::create(const std::string& filename) { return create(filename, Rect::ZERO); }

Scale9Sprite* Scale9Sprite::create(const std::string& filename, const Rect& capInsets) {
    return detail::createObject<Scale9Sprite>([&](Scale9Sprite* s) { return s->initWithName(filename, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return detail::createObject<Scale9Sprite>(
        [&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        std::fprintf(stderr, "engine: sprite frame %s not found\n", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame, capInsets);
}

// Returning false for a null frame makes createObject release the new object and return null, so a
// picture that was not found ends as a null sprite.
bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSpriteFrame(frame, capInsets);
    return init();
}

// Tries the name as a file first and wraps the whole texture in a frame. If there is no such file,
// or it yields no texture, the name is looked up among the cached sprite frames.
bool Scale9Sprite::initWithName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = nullptr;
    Texture2D* t = FileUtils::getInstance()->isFileExist(name) ? TextureCache::getInstance()->addImage(name) : nullptr;
    if (t) {
        frame = SpriteFrame::create(t, Rect(Vec2::ZERO, t->getContentSize()));
    } else {
        frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        if (!frame) std::fprintf(stderr, "engine: picture %s not found\n", name.c_str());
    }
    return initWithSpriteFrame(frame, capInsets);
}

// Resets the content size to the frame's trimmed size, so a caller wanting a stretched size must
// set it afterwards. A null frame leaves everything as it was.
void Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return;
    frame_ = frame;
    capInsets_ = capInsets;
    setContentSize(frame->getTrimmedSize());
}

Size Scale9Sprite::getOriginalSize() const { return frame_ ? frame_->getOriginalSize() : Size::ZERO; }

namespace {
// Border widths in picture units, measured inwards from each side.
struct Insets {
    float l, r, t, b;
};
// The cap rectangle is measured from the picture's top left, y down. For a 30x30 picture, a cap at
// (10,8) sized 12x14 gives left 10, top 8, right 30 - 22 = 8 and bottom 30 - 22 = 8. A cap without
// area gives thirds, here 10 on each side, and clamping keeps a cap that overhangs the picture
// from producing negative insets.
Insets insetsOf(const Rect& cap, Size s) {
    if (cap.size.width <= 0 || cap.size.height <= 0)
        return {s.width / 3, s.width / 3, s.height / 3, s.height / 3};
    float l = std::clamp(cap.origin.x, 0.0f, s.width);
    float t = std::clamp(cap.origin.y, 0.0f, s.height);
    float r = std::clamp(s.width - (cap.origin.x + cap.size.width), 0.0f, s.width);
    float b = std::clamp(s.height - (cap.origin.y + cap.size.height), 0.0f, s.height);
    return {l, r, t, b};
}
}  // namespace

// Without a frame the size is zero, and so are all four insets.
float Scale9Sprite::getInsetLeft() const { return insetsOf(capInsets_, frame_ ? frame_->getTrimmedSize() : Size::ZERO).l; }
float Scale9Sprite::getInsetRight() const { return insetsOf(capInsets_, frame_ ? frame_->getTrimmedSize() : Size::ZERO).r; }
float Scale9Sprite::getInsetTop() const { return insetsOf(capInsets_, frame_ ? frame_->getTrimmedSize() : Size::ZERO).t; }
float Scale9Sprite::getInsetBottom() const { return insetsOf(capInsets_, frame_ ? frame_->getTrimmedSize() : Size::ZERO).b; }

namespace {
// The inverse of insetsOf: insets of 10 left and 8 right in a width of 30 give a cap at x = 10, 12
// wide.
Rect capFrom(Insets in, Size s) {
    return Rect(in.l, in.t, std::max(0.0f, s.width - in.l - in.r), std::max(0.0f, s.height - in.t - in.b));
}
}  // namespace

// Reads all four insets, replaces one and rebuilds the cap, so the opposite border stays put. On a
// 30x30 frame still using thirds, setting 5 gives a cap at x = 5, 15 wide, with the right inset
// still 10. The content size is not touched.
void Scale9Sprite::setInsetLeft(float v) {
    Size s = frame_ ? frame_->getTrimmedSize() : Size::ZERO;
    Insets in = insetsOf(capInsets_, s);
    in.l = v;
    capInsets_ = capFrom(in, s);
}
void Scale9Sprite::setInsetRight(float v) {
    Size s = frame_ ? frame_->getTrimmedSize() : Size::ZERO;
    Insets in = insetsOf(capInsets_, s);
    in.r = v;
    capInsets_ = capFrom(in, s);
}
void Scale9Sprite::setInsetTop(float v) {
    Size s = frame_ ? frame_->getTrimmedSize() : Size::ZERO;
    Insets in = insetsOf(capInsets_, s);
    in.t = v;
    capInsets_ = capFrom(in, s);
}
// Changes the cap's height but not its origin, since the origin is fixed by the left and top
// insets.
void Scale9Sprite::setInsetBottom(float v) {
    Size s = frame_ ? frame_->getTrimmedSize() : Size::ZERO;
    Insets in = insetsOf(capInsets_, s);
    in.b = v;
    capInsets_ = capFrom(in, s);
}

void Scale9Sprite::draw(Renderer& renderer, const DrawContext& ctx) {
    if (!frame_) return;
    Size src = frame_->getTrimmedSize();
    Size dst = getContentSize();
    Insets in = insetsOf(capInsets_, src);
    // Corners shrink together when the node is smaller than both of them.
    float sx = (in.l + in.r) > dst.width && in.l + in.r > 0 ? dst.width / (in.l + in.r) : 1;
    // Insets of 10 and 10 on a node 15 high give 0.75, so both borders become 7.5 and the middle
    // row vanishes. The test above zero keeps the division valid.
    float sy = (in.t + in.b) > dst.height && in.t + in.b > 0 ? dst.height / (in.t + in.b) : 1;
    float xs[4] = {0, in.l * sx, dst.width - in.r * sx, dst.width};
    float ys[4] = {0, in.b * sy, dst.height - in.t * sy, dst.height};  // bottom-up
    // Picture positions use the unscaled insets, so a shrunken corner shows its whole artwork
    // squeezed rather than cropped.
    float px[4] = {0, in.l, src.width - in.r, src.width};
    // Node rows run upwards and picture rows downwards, hence the reversed order: a picture 30
    // high with insets of 8 gives 30, 22, 8, 0.
    float py[4] = {src.height, src.height - in.b, in.t, 0};  // picture rows for ys
    Color4B c = ctx.color4();
    Vertex v[16];
    // Sixteen vertices, stored row by row from the bottom left, are shared between neighbouring
    // cells.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            Vec2 p = ctx.transform.apply({xs[col], ys[row]});
            Vec2 uv = frame_->uvAt(px[col], py[row]);
            v[row * 4 + col] = Vertex{p.x, p.y, uv.x, uv.y, c};
        }
    }
    // Nine cells of two triangles with three indices each.
    std::uint16_t idx[54];
    int n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // A cell's upper corners lie four places on, one row up: the centre cell uses 5, 6, 9
            // and 10. Cells of zero size are still emitted, so the index count stays at 54.
            auto bl = static_cast<std::uint16_t>(row * 4 + col);
            auto br = static_cast<std::uint16_t>(bl + 1);
            auto tl = static_cast<std::uint16_t>(bl + 4);
            auto tr = static_cast<std::uint16_t>(bl + 5);
            std::uint16_t quad[6] = {bl, br, tl, tl, br, tr};
            for (auto q : quad) idx[n++] = q;
        }
    }
    // Both arrays live on this stack frame and are passed as spans, so a backend must copy
    // whatever it needs after the call returns.
    renderer.drawTriangles(frame_->getTexture(), v, idx);
}

}  // namespace velmora::engine
