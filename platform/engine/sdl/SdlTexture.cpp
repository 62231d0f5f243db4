/*
 * Turns pictures into SDL textures held by shared SdlTexture objects, from a surface or from
 * packed RGBA bytes. Both paths end in ARGB8888 with alpha blending set, and return null when an
 * SDL step fails. For bytes, the layout conversion makes no SDL call, and its result goes to
 * fromUploadPixels, which creates and fills the texture. The constructor also feeds a process-wide
 * count.
 */
#include "platform/engine/sdl/SdlTexture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace velmora::engine::sdl {

namespace {
// Raised by the constructor and not lowered by the destructor, so it counts textures made, not
// textures alive. Relaxed order is enough because no other data depends on it.
std::atomic<std::uint64_t> texturesMade{0};
}  // namespace

SdlTexture::SdlTexture(SDL_Texture* texture, int width, int height)
    : texture_(texture), width_(width), height_(height) {
    texturesMade.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t SdlTexture::made() { return texturesMade.load(std::memory_order_relaxed); }

SdlTexture::~SdlTexture() {
    // Null after abandon(), when the renderer has already freed the texture.
    if (texture_) SDL_DestroyTexture(texture_);
}

std::shared_ptr<SdlTexture> SdlTexture::fromSurface(SDL_Renderer* renderer, SDL_Surface* surface) {
    if (!renderer || !surface) return nullptr;
    // One known format keeps blending and colour modulation identical on every renderer.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, converted.get());
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return std::make_shared<SdlTexture>(texture, converted->w, converted->h);
}

std::shared_ptr<SdlTexture> SdlTexture::fromRGBA(SDL_Renderer* renderer, const std::uint8_t* rgba, int width,
                                                 int height) {
    if (!renderer || !rgba || width <= 0 || height <= 0) return nullptr;
    return fromUploadPixels(renderer, uploadPixels(rgba, width, height), width, height);
}

std::vector<std::uint8_t> SdlTexture::uploadPixels(const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return {};
    // The cast comes first so the whole product is computed in std::size_t and not in int.
    std::vector<std::uint8_t> bytes(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    toUploadLayout(bytes.data(), width, height);
    return bytes;
}

void SdlTexture::toUploadLayout(std::uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    // One pass straight into the format fromSurface converts to, instead of two generic surface
    // conversions; in place, so a sheet is never held twice while it is converted.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
        // ARGB8888 is defined on the 32-bit value, so bytes 11 22 33 44 (hex, RGBA) become
        // 0x44112233 in either byte order. The four bytes are read before memcpy overwrites them.
        const std::uint32_t argb = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        std::memcpy(p, &argb, 4);
    }
}

std::shared_ptr<SdlTexture> SdlTexture::fromUploadPixels(SDL_Renderer* renderer, const std::vector<std::uint8_t>& pixels,
                                                         int width, int height) {
    if (!renderer || width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return nullptr;
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture) return nullptr;
    // No SdlTexture owns the handle yet, so a failed update must destroy it here.
    if (SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return std::make_shared<SdlTexture>(texture, width, height);
}

}  // namespace velmora::engine::sdl
