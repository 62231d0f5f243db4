#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

    // Uploads a surface (any format) as a blended RGBA texture.
    static std::shared_ptr<SdlTexture> fromSurface(SDL_Renderer* renderer, SDL_Surface* surface);
    // Tightly packed RGBA bytes, top row first. Four bits per channel when `fourBit`, as a
    // 16-bit texture format would keep them.
    static std::shared_ptr<SdlTexture> fromRGBA(SDL_Renderer* renderer, const std::uint8_t* rgba, int width,
                                                int height, bool fourBit = false);
    // Decodes an image file (PNG, JPEG, ...); null when it cannot be read.
    static std::shared_ptr<SdlTexture> fromFile(SDL_Renderer* renderer, const std::string& path);

private:
    SDL_Texture* texture_;
    int width_;
    int height_;
};

// Textures by file path, decoded once per renderer.
class SdlTextureCache {
public:
    explicit SdlTextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

    // The cached texture, loading it on first use; null (and remembered as missing) when unreadable.
    std::shared_ptr<SdlTexture> get(const std::string& path);
    void remove(const std::string& path) { textures_.erase(path); }
    void clear() { textures_.clear(); }
    std::size_t size() const { return textures_.size(); }

private:
    SDL_Renderer* renderer_;
    std::unordered_map<std::string, std::shared_ptr<SdlTexture>> textures_;
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace velmora::engine::sdl
