#pragma once

#include "platform/engine/sdl/SdlTexture.h"
#include "platform/engine/sdl/SdlTypes.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora::engine::sdl {

// The part of a texture a primitive shows, in texture pixels, as a sprite frame describes it.
struct TextureRegion {
    const SdlTexture* texture = nullptr;
    RectI rect;
};

// How a quad of a region lands in the node's local space (y up).
struct QuadPlacement {
    float x = 0, y = 0;  // local position of the region's bottom-left (trim offset)
    float w = 0, h = 0;  // local size the region covers
    bool flipX = false;
    bool flipY = false;
};

// Everything the engine draws goes through here: a window scaled to the design resolution with
// the no-border policy, or an off-screen surface with the software renderer. Primitives are
// textured triangles in design units (y up); the canvas maps them to pixels and batches them
// per texture.
class SdlCanvas {
public:
    struct Options {
        bool offscreen = false;
        int width = 1120;  // window or surface size in pixels
        int height = 700;
        std::string title = "Velmora";
        bool vsync = false;
    };

    // Null with *error set when SDL cannot give a renderer.
    static std::unique_ptr<SdlCanvas> create(const Options& options, std::string* error = nullptr);
    ~SdlCanvas();
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    bool offscreen() const { return window_ == nullptr; }
    // Expires when the SDL renderer (and with it every texture it made) is destroyed.
    std::weak_ptr<int> lifetime() const { return alive_; }

    int pixelWidth() const { return pixelW_; }
    int pixelHeight() const { return pixelH_; }

    // The design size is kept whole on the short side and cropped on the long one.
    void setDesignResolution(float width, float height);
    float designWidth() const { return designW_; }
    float designHeight() const { return designH_; }
    float viewScale() const { return scaleY_; }
    // Or take the mapping the engine's director computed: pixels per design unit and the design
    // point at the output's bottom-left.
    void setMapping(float scaleX, float scaleY, float originX, float originY);
    // The part of the design area that is on screen, in design units.
    RectF visibleRect() const;
    // Re-reads the output size after a window resize.
    void refreshOutputSize();
    // Output pixel -> design units (y up); for touches.
    Affine::Point toDesign(float pixelX, float pixelY) const;
    // Design units -> window coordinates (y down), where a mouse pointer has to be to touch it.
    Affine::Point toWindow(float designX, float designY) const;
    // Output pixels per window coordinate (mouse positions): above 1 on high-density screens.
    float pixelsPerPoint() const;

    void beginFrame(Rgba clear = {0, 0, 0, 255});
    // Off-screen: flushes. A window: presents, but only a frame that differs from the one on
    // screen; an unchanged frame costs no drawing at all.
    void endFrame();
    // The window's pixels were lost (exposed, restored): the next frame is drawn whatever it holds.
    void invalidate() { dirty_ = true; }
    // Frames put on screen (a window) or flushed (off-screen) so far.
    std::uint64_t presentedFrames() const { return presented_; }

    // Primitives. `world` maps node-local units to design units; colour multiplies the texture
    // (tint) and its alpha is the displayed opacity.
    void drawQuad(const TextureRegion& region, const Affine& world, const QuadPlacement& placement,
                  Rgba colour);
    void fillRect(const Affine& world, float width, float height, Rgba colour);
    // Indexed triangles in design units; uv in 0..1 of the texture (top row v = 0); a null
    // texture draws the vertex colours.
    void drawTriangles(const SdlTexture* texture, std::span<const SDL_Vertex> designVertices,
                       std::span<const std::uint16_t> indices);

    // Scissor to a local rectangle (its screen bounding box); nests by intersection.
    void pushClip(const Affine& world, float x, float y, float width, float height);
    void popClip();

    // The pixels drawn so far this frame (call before endFrame on a window).
    SurfacePtr readPixels();
    bool savePng(const std::string& path);

    // One SDL_RenderGeometry call as the canvas issued it (pixel positions).
    struct Batch {
        SDL_Texture* texture = nullptr;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };
    // Copies every call into `out` too (null stops); lets a benchmark replay a frame bare.
    void setRecorder(std::vector<Batch>* out) { recorder_ = out; }

    // Number of SDL_RenderGeometry calls last frame, for checking the batching.
    int drawCallsLastFrame() const { return lastDrawCalls_; }

private:
    // A window's frame is kept as a list of these and drawn at its end, when it changed.
    struct Op {
        SDL_Texture* texture = nullptr;
        int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        bool clip = false;    // a clip change instead of geometry
        bool noClip = false;  // the clip is lifted
        SDL_Rect rect{};
        bool operator==(const Op& o) const;
    };
    struct Frame {
        Rgba clear{};
        std::vector<Op> ops;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        std::uint64_t textures = 0;  // textures made so far: a new one may reuse a freed handle
        bool operator==(const Frame& o) const;
        void reset(Rgba colour);
    };

    SdlCanvas() = default;
    bool deferred() const { return window_ != nullptr; }
    void renderGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                        int indexCount);
    void setClipRect(const SDL_Rect* rect);
    // Draws the recorded frame onto the renderer.
    void replay(const Frame& frame);
    void flush();
    void bindTexture(const SdlTexture* texture);
    SDL_FPoint toPixels(const Affine& world, float x, float y) const;
    SDL_FPoint regionUv(const TextureRegion& region, float fx, float fy) const;
    void pushVertex(SDL_FPoint pos, SDL_FPoint uv, SDL_Color colour);
    void applyClip();
    bool clippedAway() const { return !clips_.empty() && (clips_.back().w == 0 || clips_.back().h == 0); }

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // off-screen target
    SDL_Renderer* renderer_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    int pixelW_ = 0, pixelH_ = 0;
    float designW_ = 1120, designH_ = 700;
    float scaleX_ = 1, scaleY_ = 1, offsetX_ = 0, offsetY_ = 0;  // pixel = design * scale + offset

    const SdlTexture* batchTexture_ = nullptr;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Rect> clips_;
    std::vector<Batch>* recorder_ = nullptr;
    bool snapToPixels_ = false;
    int drawCalls_ = 0;
    int lastDrawCalls_ = 0;
    Frame frame_, shown_;
    bool dirty_ = true;
    std::uint64_t presented_ = 0;
};

}  // namespace velmora::engine::sdl
