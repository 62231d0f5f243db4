#include "platform/engine/sdl/SdlRenderer.h"

#include "platform/engine/Label.h"
#include "platform/engine/Node.h"
#include "platform/engine/Texture2D.h"

#include <cmath>

namespace velmora::engine::sdl {

namespace {

// What an engine texture keeps of its upload. The SDL texture belongs to one SDL renderer; a
// texture that outlives it (the engine's cache is process-wide) must not destroy it again.
class SdlTextureData final : public TextureBackendData {
public:
    SdlTextureData(std::shared_ptr<SdlTexture> texture, std::weak_ptr<int> owner)
        : texture_(std::move(texture)), owner_(std::move(owner)) {}
    ~SdlTextureData() override {
        if (owner_.expired() && texture_) texture_->abandon();
    }
    bool belongsTo(const std::weak_ptr<int>& owner) const {
        return !owner_.expired() && !owner_.owner_before(owner) && !owner.owner_before(owner_);
    }
    SdlTexture* texture() const { return texture_.get(); }

private:
    std::shared_ptr<SdlTexture> texture_;
    std::weak_ptr<int> owner_;
};

SDL_Color toSdl(const Color4B& c) { return {c.r, c.g, c.b, c.a}; }
Rgba toRgba(const Color4B& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

SdlRenderer::SdlRenderer(SdlCanvas& canvas) : canvas_(canvas) {}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::beginFrame(const FrameInfo& info) {
    ++frame_;
    canvas_.refreshOutputSize();
    // The director's mapping, stretched when the output has more pixels than the frame size
    // says (a high-density window).
    const float kx = info.frameSize.width > 0 ? canvas_.pixelWidth() / info.frameSize.width : 1;
    const float ky = info.frameSize.height > 0 ? canvas_.pixelHeight() / info.frameSize.height : 1;
    canvas_.setMapping(info.scaleX * kx, info.scaleY * ky, info.visibleOrigin.x, info.visibleOrigin.y);
    canvas_.beginFrame(clear_);
}

void SdlRenderer::endFrame() {
    canvas_.endFrame();
    // Lines of labels whose text changed are dropped after a few seconds unused.
    if (frame_ % 120 == 0) {
        for (auto it = lines_.begin(); it != lines_.end();)
            it = frame_ - it->second.lastFrame > 240 ? lines_.erase(it) : std::next(it);
    }
}

SdlTexture* SdlRenderer::upload(Texture2D* texture) {
    if (!texture) return nullptr;
    const auto owner = canvas_.lifetime();
    if (auto* data = dynamic_cast<SdlTextureData*>(texture->getBackendData()); data && data->belongsTo(owner))
        return data->texture();
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    std::shared_ptr<SdlTexture> uploaded;
    // Converted on the decoding worker when it could be; else (a second upload, say) here.
    if (auto prepared = texture->takeUploadPixels(); !prepared.empty()) {
        uploaded = SdlTexture::fromUploadPixels(canvas_.renderer(), prepared, w, h);
    } else if (const auto& pixels = texture->getPixels();
               !pixels.empty() && pixels.size() >= static_cast<std::size_t>(w) * h * 4) {
        uploaded = SdlTexture::fromRGBA(canvas_.renderer(), pixels.data(), w, h);
    }
    if (uploaded) texture->releasePixels();
    // An undecodable texture is remembered too, so it is not decoded again every frame.
    texture->setBackendData(std::make_unique<SdlTextureData>(uploaded, owner));
    return uploaded.get();
}

void SdlRenderer::drawTriangles(Texture2D* texture, std::span<const Vertex> vertices,
                                std::span<const std::uint16_t> indices) {
    SdlTexture* sdlTexture = nullptr;
    if (texture) {
        sdlTexture = upload(texture);
        if (!sdlTexture) return;  // a missing picture draws nothing rather than a solid block
    }
    scratch_.clear();
    scratch_.reserve(vertices.size());
    for (const Vertex& v : vertices) scratch_.push_back({{v.x, v.y}, toSdl(v.color), {v.u, v.v}});
    canvas_.drawTriangles(sdlTexture, scratch_, indices);
}

void SdlRenderer::drawLabel(const Label& label, const DrawContext& context) {
    if (context.opacity == 0 || label.getLines().empty()) return;
    const float scale = canvas_.viewScale();
    TextStyle style;
    style.fontPath = label.getFontFilePath();
    style.size = label.getDrawnFontSize();
    style.colour = toRgba(label.getTextColor());
    style.outline = static_cast<float>(label.getOutlineSize());
    style.outlineColour = toRgba(label.getOutlineColor());
    const int px = static_cast<int>(std::lround(style.size * scale));
    const Rgba tint{context.color.r, context.color.g, context.color.b, context.opacity};
    const float top = label.getLineHeight();

    for (const Label::Line& line : label.getLines()) {
        if (line.text.empty()) continue;
        const auto& tc = style.colour;
        const auto& oc = style.outlineColour;
        std::string key = style.fontPath + '\n' + std::to_string(px) + '\n' + std::to_string(label.getOutlineSize()) +
                          '\n' + std::to_string(tc.r << 24 | tc.g << 16 | tc.b << 8 | tc.a) + '\n' +
                          std::to_string(oc.r << 24 | oc.g << 16 | oc.b << 8 | oc.a) + '\n' + line.text;
        auto it = lines_.find(key);
        if (it == lines_.end()) {
            RasterText raster = text_.render(line.text, style, scale);
            CachedLine cached;
            cached.texture = SdlTexture::fromSurface(canvas_.renderer(), raster.surface.get());
            cached.width = raster.width;
            cached.height = raster.height;
            it = lines_.emplace(std::move(key), std::move(cached)).first;
        }
        it->second.lastFrame = frame_;
        const CachedLine& c = it->second;
        if (!c.texture) continue;
        const TextureRegion region{c.texture.get(), {0, 0, c.texture->width(), c.texture->height()}};
        // The raster's top sits on the top of the line box.
        const QuadPlacement place{line.x, line.y + top - c.height, c.width, c.height};
        const auto& t = context.transform;
        canvas_.drawQuad(region, Affine{t.a, t.b, t.c, t.d, t.tx, t.ty}, place, tint);
    }
}

void SdlRenderer::pushClip(const Rect& r) {
    canvas_.pushClip(Affine{}, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void SdlRenderer::popClip() { canvas_.popClip(); }

}  // namespace velmora::engine::sdl
