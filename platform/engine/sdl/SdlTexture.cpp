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
        // Sixteen levels a channel; an ordered dither keeps gradients from turning into bands.
        static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        reduced.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &reduced[(static_cast<std::size_t>(y) * width + x) * 4];
                const int d = bayer[y & 3][x & 3] - 8;  // -8..7, about half a level either way
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp((p[c] * 16 + d * 17 + 136) / 272, 0, 15) * 17);
                p[3] = static_cast<std::uint8_t>((p[3] + 8) / 17 * 17);
            }
        rgba = reduced.data();
    }
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), width, height, 32,
                                                          width * 4, SDL_PIXELFORMAT_RGBA32));
    return fromSurface(renderer, surface.get());
}

}  // namespace velmora::engine::sdl
