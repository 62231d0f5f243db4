#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::engine::sdl {

// One uploaded picture. Owns the SDL texture; the renderer that made it must outlive it.
class SdlTexture {
public:
    SdlTexture(SDL_Texture* texture, int width, int height);
    ~SdlTexture();
    SdlTexture(const SdlTexture&) = delete;
    SdlTexture& operator=(const SdlTexture&) = delete;

    SDL_Texture* handle() const { return texture_; }
    // Forget the SDL texture without destroying it (its renderer is gone and freed it).
    void abandon() { texture_ = nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Textures made so far in this process.
    static std::uint64_t made();

    // Uploads a surface (any format) as a blended RGBA texture.
    static std::shared_ptr<SdlTexture> fromSurface(SDL_Renderer* renderer, SDL_Surface* surface);
    // Tightly packed RGBA bytes, top row first, kept at full depth whatever format the texture
    // was asked in: a 16-bit format's sixteen levels a channel turn gradients into bands, and a
    // dither against them is magnified into a checkerboard where a panel is stretched. The
    // desktop has the memory the format would save.
    static std::shared_ptr<SdlTexture> fromRGBA(SDL_Renderer* renderer, const std::uint8_t* rgba, int width,
                                                int height);
    // fromRGBA in two halves: the conversion (any thread) into the bytes the upload takes, and
    // the upload itself (the renderer's thread).
    static std::vector<std::uint8_t> uploadPixels(const std::uint8_t* rgba, int width, int height);
    // The same conversion over the pixels where they are.
    static void toUploadLayout(std::uint8_t* pixels, int width, int height);
    static std::shared_ptr<SdlTexture> fromUploadPixels(SDL_Renderer* renderer, const std::vector<std::uint8_t>& pixels,
                                                        int width, int height);

private:
    SDL_Texture* texture_;
    int width_;
    int height_;
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace velmora::engine::sdl
