/*
 * Turns quads, plain rectangles and triangles given in design units, y upwards, into batched SDL
 * geometry in pixels, y downwards. Between beginFrame and endFrame the draw methods append to one
 * shared batch, which is flushed when the texture or the clip changes, when pixels are read and at
 * the end. A canvas that is not deferred renders a flushed batch at once. A deferred one records
 * batches and clip changes in a frame, and endFrame replays and presents it only if it differs
 * from the last one shown or the canvas is marked dirty.
 */
#include "platform/engine/sdl/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::engine::sdl {

namespace {

SDL_Color toSdl(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Reads SDL's latest error, so it has to run right after the failed call. A null error means the
// caller does not want the text.
void setError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
}

}  // namespace

std::unique_ptr<SdlCanvas> SdlCanvas::create(const Options& options, std::string* error) {
    // Owned from here on, so an early return below lets the destructor release whatever was
    // already created.
    std::unique_ptr<SdlCanvas> canvas(new SdlCanvas());
    if (options.offscreen) {
        // The software renderer draws straight into a surface: no display is needed.
        canvas->surface_ = SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
        if (!canvas->surface_) {
            setError(error, "off-screen surface");
            return nullptr;
        }
        canvas->renderer_ = SDL_CreateSoftwareRenderer(canvas->surface_);
        if (!canvas->renderer_) {
            setError(error, "software renderer");
            return nullptr;
        }
    } else {
        canvas->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!canvas->window_) {
            setError(error, "window");
            return nullptr;
        }
        const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
        canvas->renderer_ = SDL_CreateRenderer(canvas->window_, -1, SDL_RENDERER_ACCELERATED | vsync);
        // Without an accelerated renderer the window still works through the software one, which
        // is asked for without vsync.
        if (!canvas->renderer_) canvas->renderer_ = SDL_CreateRenderer(canvas->window_, -1, SDL_RENDERER_SOFTWARE);
        if (!canvas->renderer_) {
            setError(error, "renderer");
            return nullptr;
        }
    }
    // Geometry without a texture takes its blend mode from the renderer; without this, translucent
    // fillRect colours would overwrite what lies below them.
    SDL_SetRenderDrawBlendMode(canvas->renderer_, SDL_BLENDMODE_BLEND);
    // The software renderer turns axis-aligned quads into rectangle copies and truncates their
    // position and size separately, which opens one-pixel seams between neighbouring quads
    // (the slices of a nine-slice). Whole-pixel corners keep them closed.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(canvas->renderer_, &info) == 0)
        canvas->snapToPixels_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    canvas->refreshOutputSize();
    return canvas;
}

SdlCanvas::~SdlCanvas() {
    alive_.reset();  // textures still held elsewhere must not destroy theirs now
    // The renderer goes before the window or surface it draws into. Handles that were never
    // created are null and skipped.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SdlCanvas::setDesignResolution(float width, float height) {
    designW_ = width;
    designH_ = height;
    refreshOutputSize();
}

// Derives the mapping afresh from the output size, so it replaces one given to setMapping earlier.
void SdlCanvas::refreshOutputSize() {
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &pixelW_, &pixelH_);
    // No border: the larger scale fills the screen, the overflow on the other axis is cropped.
    const float scale = std::max(pixelW_ / designW_, pixelH_ / designH_);
    // Centres the crop. With 1280 x 720 pixels and a 1120 x 700 design the scale is 8/7, 630 of
    // the 700 units fit in height, and the origin becomes (0, 35).
    setMapping(scale, scale, (designW_ - pixelW_ / scale) / 2, (designH_ - pixelH_ / scale) / 2);
}

// The origin is the design point shown at the bottom left corner; it is stored as a pixel offset,
// so 35 units at scale 8/7 become -40. A scale that is not positive becomes 1, since visibleRect
// and toDesign divide by it.
void SdlCanvas::setMapping(float scaleX, float scaleY, float originX, float originY) {
    scaleX_ = scaleX > 0 ? scaleX : 1;
    scaleY_ = scaleY > 0 ? scaleY : 1;
    offsetX_ = -originX * scaleX_;
    offsetY_ = -originY * scaleY_;
}

RectF SdlCanvas::visibleRect() const {
    return {-offsetX_ / scaleX_, -offsetY_ / scaleY_, pixelW_ / scaleX_, pixelH_ / scaleY_};
}

// Undoes the mapping after flipping y. In a 1280 x 720 output with scale 8/7 and offset (0, -40),
// pixel (640, 0) is design point (560, 665), on the top edge.
Affine::Point SdlCanvas::toDesign(float pixelX, float pixelY) const {
    return {(pixelX - offsetX_) / scaleX_, (pixelH_ - pixelY - offsetY_) / scaleY_};
}

// Answers in window points, while toDesign takes pixels: the two undo each other only where a
// point is one pixel.
Affine::Point SdlCanvas::toWindow(float designX, float designY) const {
    const float k = pixelsPerPoint();
    return {(designX * scaleX_ + offsetX_) / k, (pixelH_ - (designY * scaleY_ + offsetY_)) / k};
}

// A 1280 point wide window with 2560 pixels gives 2. Without a window, or with one of zero width,
// it is 1.
float SdlCanvas::pixelsPerPoint() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return w > 0 ? static_cast<float>(pixelW_) / w : 1.f;
}

SDL_FPoint SdlCanvas::toPixels(const Affine& world, float x, float y) const {
    const auto p = world.apply(x, y);
    return {p.x * scaleX_ + offsetX_, pixelH_ - (p.y * scaleY_ + offsetY_)};
}

bool SdlCanvas::Op::operator==(const Op& o) const {
    return texture == o.texture && firstVertex == o.firstVertex && vertexCount == o.vertexCount &&
           firstIndex == o.firstIndex && indexCount == o.indexCount && clip == o.clip && noClip == o.noClip &&
           rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w && rect.h == o.rect.h;
}

// The vertex counts are compared before the bytes, which keeps memcmp inside both buffers. 0 and
// -0 differ as bytes, but that costs no more than a redraw.
bool SdlCanvas::Frame::operator==(const Frame& o) const {
    // SDL_Vertex is floats and bytes without padding, so equal bytes are equal vertices.
    return clear.r == o.clear.r && clear.g == o.clear.g && clear.b == o.clear.b && clear.a == o.clear.a &&
           textures == o.textures && ops == o.ops && indices == o.indices && vertices.size() == o.vertices.size() &&
           std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(SDL_Vertex)) == 0;
}

void SdlCanvas::Frame::reset(Rgba colour) {
    clear = colour;
    ops.clear();
    vertices.clear();
    indices.clear();
}

void SdlCanvas::beginFrame(Rgba clear) {
    vertices_.clear();
    indices_.clear();
    batchTexture_ = nullptr;
    clips_.clear();
    drawCalls_ = 0;
    if (deferred()) {
        frame_.reset(clear);
        return;
    }
    // The renderer keeps its clip rectangle between frames; a leftover one would crop this frame.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void SdlCanvas::endFrame() {
    flush();
    lastDrawCalls_ = drawCalls_;
    if (!deferred()) {
        SDL_RenderFlush(renderer_);
        ++presented_;
        return;
    }
    // Part of the comparison below: when this value has changed, the frame counts as new even if
    // its operations and vertices are the same.
    frame_.textures = SdlTexture::made();
    // Nothing is presented or counted here, and shown_ stays the frame on screen.
    if (!dirty_ && frame_ == shown_) return;
    replay(frame_);
    SDL_RenderPresent(renderer_);
    ++presented_;
    dirty_ = false;
    // The frame just presented becomes the one to compare with; the older one's buffers are
    // emptied and reused by the next beginFrame.
    std::swap(frame_, shown_);
}

// Starts from no clip and a cleared target and leaves the frame unchanged, so the same frame can
// be replayed again after readPixels.
void SdlCanvas::replay(const Frame& frame) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, frame.clear.r, frame.clear.g, frame.clear.b, frame.clear.a);
    SDL_RenderClear(renderer_);
    for (const Op& op : frame.ops) {
        if (op.clip) {
            SDL_RenderSetClipRect(renderer_, op.noClip ? nullptr : &op.rect);
            continue;
        }
        SDL_RenderGeometry(renderer_, op.texture, frame.vertices.data() + op.firstVertex, op.vertexCount,
                           frame.indices.data() + op.firstIndex, op.indexCount);
    }
}

void SdlCanvas::renderGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                               int indexCount) {
    if (!deferred()) {
        SDL_RenderGeometry(renderer_, texture, vertices, vertexCount, indices, indexCount);
        return;
    }
    // Offsets are stored rather than pointers, because the vectors may move as they grow. Indices
    // stay relative to their own batch: after a first quad the next batch has firstVertex 4 and
    // firstIndex 6, yet its indices still count from 0.
    Op op;
    op.texture = texture;
    op.firstVertex = static_cast<int>(frame_.vertices.size());
    op.vertexCount = vertexCount;
    op.firstIndex = static_cast<int>(frame_.indices.size());
    op.indexCount = indexCount;
    frame_.vertices.insert(frame_.vertices.end(), vertices, vertices + vertexCount);
    frame_.indices.insert(frame_.indices.end(), indices, indices + indexCount);
    frame_.ops.push_back(op);
}

void SdlCanvas::setClipRect(const SDL_Rect* rect) {
    if (!deferred()) {
        SDL_RenderSetClipRect(renderer_, rect);
        return;
    }
    Op op;
    op.clip = true;
    op.noClip = rect == nullptr;
    // Copied, since the rectangle belongs to clips_, which may change before the replay.
    if (rect) op.rect = *rect;
    frame_.ops.push_back(op);
}

// The batch holds a plain pointer to its texture and uses it only here, so a drawn texture has to
// live until the flush.
void SdlCanvas::flush() {
    if (indices_.empty()) return;
    renderGeometry(batchTexture_ ? batchTexture_->handle() : nullptr, vertices_.data(),
                   static_cast<int>(vertices_.size()), indices_.data(), static_cast<int>(indices_.size()));
    ++drawCalls_;
    // The recorder gets copies, taken before the batch is emptied.
    if (recorder_) recorder_->push_back({batchTexture_ ? batchTexture_->handle() : nullptr, vertices_, indices_});
    vertices_.clear();
    indices_.clear();
}

// Callers bind before they take their base index from vertices_.size(), because the flush here
// empties the vertices.
void SdlCanvas::bindTexture(const SdlTexture* texture) {
    if (texture != batchTexture_) {
        flush();
        batchTexture_ = texture;
    }
}

void SdlCanvas::pushVertex(SDL_FPoint pos, SDL_FPoint uv, SDL_Color colour) {
    if (snapToPixels_) pos = {std::round(pos.x), std::round(pos.y)};
    vertices_.push_back({pos, colour, uv});
}

// (fx, fy) in 0..1 of the frame as shown, x to the right and y downwards.
SDL_FPoint SdlCanvas::regionUv(const TextureRegion& region, float fx, float fy) const {
    // A region at x = 64, 32 wide, in a texture 256 wide maps fx = 1 to 96 / 256 = 0.375.
    const auto& r = region.rect;
    const float tw = static_cast<float>(region.texture->width());
    const float th = static_cast<float>(region.texture->height());
    return {(r.x + fx * r.w) / tw, (r.y + fy * r.h) / th};
}

void SdlCanvas::drawQuad(const TextureRegion& region, const Affine& world, const QuadPlacement& q,
                         Rgba colour) {
    if (!region.texture || colour.a == 0 || clippedAway()) return;
    bindTexture(region.texture);
    const SDL_Color c = toSdl(colour);
    // Texture v runs downwards, so the bottom corners take b, which is 1 without a flip. flipX
    // makes l 1 and r 0, which mirrors the picture while the corners stay where they are.
    const float l = q.flipX ? 1.f : 0.f, r = 1 - l;
    const float t = q.flipY ? 1.f : 0.f, b = 1 - t;
    const int base = static_cast<int>(vertices_.size());
    pushVertex(toPixels(world, q.x, q.y), regionUv(region, l, b), c);
    pushVertex(toPixels(world, q.x + q.w, q.y), regionUv(region, r, b), c);
    pushVertex(toPixels(world, q.x + q.w, q.y + q.h), regionUv(region, r, t), c);
    pushVertex(toPixels(world, q.x, q.y + q.h), regionUv(region, l, t), c);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void SdlCanvas::fillRect(const Affine& world, float width, float height, Rgba colour) {
    if (colour.a == 0 || clippedAway()) return;
    // A null texture means plain colour, so the texture coordinates below play no part.
    bindTexture(nullptr);
    const SDL_Color c = toSdl(colour);
    const int base = static_cast<int>(vertices_.size());
    pushVertex(toPixels(world, 0, 0), {0, 0}, c);
    pushVertex(toPixels(world, width, 0), {0, 0}, c);
    pushVertex(toPixels(world, width, height), {0, 0}, c);
    pushVertex(toPixels(world, 0, height), {0, 0}, c);
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void SdlCanvas::drawTriangles(const SdlTexture* texture, std::span<const SDL_Vertex> v,
                              std::span<const std::uint16_t> indices) {
    if (clippedAway() || v.empty() || indices.empty()) return;
    bindTexture(texture);
    // The vertices carry no world transform here: their positions are taken as design units
    // already.
    const Affine identity;
    const int base = static_cast<int>(vertices_.size());
    for (const SDL_Vertex& vertex : v)
        pushVertex(toPixels(identity, vertex.position.x, vertex.position.y), vertex.tex_coord, vertex.color);
    for (std::uint16_t i : indices)
        if (i < v.size()) indices_.push_back(base + i);
}

void SdlCanvas::pushClip(const Affine& world, float x, float y, float width, float height) {
    // What is queued was drawn under the previous clip and has to go out before the clip changes.
    flush();
    const SDL_FPoint p[4] = {toPixels(world, x, y), toPixels(world, x + width, y),
                             toPixels(world, x + width, y + height), toPixels(world, x, y + height)};
    // SDL clips to upright rectangles only, so a rotated area is clipped to its bounding box.
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const auto& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    SDL_Rect rect{static_cast<int>(std::lround(minX)), static_cast<int>(std::lround(minY)), 0, 0};
    // The width comes from the rounded edges, not from a rounded width: 10.4 to 20.6 gives x = 10
    // and w = 21 - 10 = 11, so areas that share an edge meet on the same pixel.
    rect.w = std::max(0, static_cast<int>(std::lround(maxX)) - rect.x);
    rect.h = std::max(0, static_cast<int>(std::lround(maxY)) - rect.y);
    if (!clips_.empty()) {
        SDL_Rect both{};
        // No overlap leaves an empty rectangle, and clips nested in it come out empty too.
        // Intersecting with the top entry is enough, since it already includes the ones below.
        if (!SDL_IntersectRect(&clips_.back(), &rect, &both)) both = {rect.x, rect.y, 0, 0};
        rect = both;
    }
    clips_.push_back(rect);
    applyClip();
}

void SdlCanvas::popClip() {
    flush();
    // A pop without a matching push leaves the stack empty, which means no clipping.
    if (!clips_.empty()) clips_.pop_back();
    applyClip();
}

// While everything is clipped away the renderer keeps its former clip; that does no harm, as the
// draw methods return early until a pop brings back a visible area.
void SdlCanvas::applyClip() {
    if (clips_.empty()) {
        setClipRect(nullptr);
    } else if (!clippedAway()) {
        setClipRect(&clips_.back());
    }
}

// Returns the picture as drawn so far, or null when the surface or the read fails. Drawing may go
// on afterwards in a new batch.
SurfacePtr SdlCanvas::readPixels() {
    flush();
    if (deferred()) {
        // A window's frame is drawn at its end: draw what it holds so far, and draw it again
        // then, since this picture is not the finished frame.
        replay(frame_);
        dirty_ = true;
    }
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, pixelW_, pixelH_, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) return nullptr;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) != 0)
        return nullptr;
    return out;
}

bool SdlCanvas::savePng(const std::string& path) {
    SurfacePtr pixels = readPixels();
    if (!pixels) return false;
    // Screenshots are opaque: drop the alpha the blending left in the target.
    SurfacePtr rgb(SDL_ConvertSurfaceFormat(pixels.get(), SDL_PIXELFORMAT_RGB24, 0));
    return rgb && IMG_SavePNG(rgb.get(), path.c_str()) == 0;
}

}  // namespace velmora::engine::sdl
