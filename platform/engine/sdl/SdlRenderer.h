#pragma once

#include "platform/engine/Renderer.h"
#include "platform/engine/sdl/SdlCanvas.h"
#include "platform/engine/sdl/SdlText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::engine::sdl {

// The engine's draw pass on SDL: the triangles the nodes hand over go to the canvas as they
// are, textures are uploaded on first use, labels are rasterised line by line and cached.
class SdlRenderer final : public Renderer {
public:
    explicit SdlRenderer(SdlCanvas& canvas);
    ~SdlRenderer() override;

    void setClearColor(Rgba colour) { clear_ = colour; }

    void beginFrame(const FrameInfo& info) override;
    void endFrame() override;
    void drawTriangles(Texture2D* texture, std::span<const Vertex> vertices,
                       std::span<const std::uint16_t> indices) override;
    void drawLabel(const Label& label, const DrawContext& context) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;

    SdlCanvas& canvas() { return canvas_; }
    // The SDL texture of an engine texture, uploading it when needed; null when undecodable.
    SdlTexture* upload(Texture2D* texture);
    std::size_t cachedLabelLines() const { return lines_.size(); }

private:
    struct CachedLine {
        std::shared_ptr<SdlTexture> texture;
        float width = 0, height = 0;  // design units
        std::uint64_t lastFrame = 0;
    };

    SdlCanvas& canvas_;
    SdlText text_;
    Rgba clear_{0, 0, 0, 255};
    std::unordered_map<std::string, CachedLine> lines_;
    std::vector<SDL_Vertex> scratch_;
    std::uint64_t frame_ = 0;
};

}  // namespace velmora::engine::sdl
