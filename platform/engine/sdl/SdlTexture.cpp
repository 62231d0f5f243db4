#include "platform/engine/sdl/SdlTexture.h"

#include <algorithm>
#include <vector>

namespace velmora::engine::sdl {

SdlTexture::SdlTexture(SDL_Texture* texture, int width, int height)
    : texture_(texture), width_(width), height_(height) {}

SdlTexture::~SdlTexture() {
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
                                                 int height, bool fourBit) {
    if (!rgba || width <= 0 || height <= 0) return nullptr;
    std::vector<std::uint8_t> reduced;
    if (fourBit) {
        // Sixteen levels a channel, each pixel to its nearest. No dither: a stretched panel's
        // middle would magnify the dither's pattern into a checkerboard behind the text on it.
        reduced.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
        for (std::uint8_t& channel : reduced) channel = static_cast<std::uint8_t>((channel + 8) / 17 * 17);
        rgba = reduced.data();
    }
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), width, height, 32,
                                                          width * 4, SDL_PIXELFORMAT_RGBA32));
    return fromSurface(renderer, surface.get());
}

}  // namespace velmora::engine::sdl
