#pragma once

#include "platform/engine/Image.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Types.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace velmora::engine {

enum class PixelFormat { RGBA8888, RGBA4444, RGB565, RGB888, A8, DEFAULT = RGBA8888 };

// Whatever a drawing backend keeps for a texture (an uploaded SDL texture, say).
class TextureBackendData {
public:
    virtual ~TextureBackendData() = default;
};

// A picture known by size everywhere and by pixels on demand. Backend-neutral: a backend attaches
// its own data the first time it draws the texture.
class Texture2D : public Ref {
public:
    // Takes the picture; the pixel format is the default at this moment.
    static Texture2D* createWithImage(const Image& image, const std::string& key = {});
    static Texture2D* createWithRGBA(const std::vector<std::uint8_t>& rgba, int width, int height,
                                     const std::string& key = {});

    int getPixelsWide() const { return image_.getWidth(); }
    int getPixelsHigh() const { return image_.getHeight(); }
    // In units: a picture made for high-density screens has `density` pixels a unit.
    Size getContentSize() const {
        return Size(static_cast<float>(image_.getWidth()) / density_, static_cast<float>(image_.getHeight()) / density_);
    }
    float getDensity() const { return density_; }
    void setDensity(float density) { density_ = density > 0 ? density : 1; }
    PixelFormat getPixelFormat() const { return format_; }
    // The cache key (a full path, or the key given for images from bytes).
    const std::string& getKey() const { return key_; }
    const Image& getImage() const { return image_; }
    // Decoded RGBA8888 pixels (decoded once, on first call, or taken from the background decode,
    // waiting for it if it still runs); empty when undecodable.
    const std::vector<std::uint8_t>& getPixels() const;
    // Starts decoding the pixels on a worker thread, so the first draw does not decode on the
    // main thread. Nothing happens once they are decoded or already being decoded.
    void decodeInBackground();
    // The pixels in the drawing backend's own upload layout, made on the decoding worker by the
    // preparer set when the decode started; handed over once, empty when there are none (the
    // backend then converts getPixels() itself).
    std::vector<std::uint8_t> takeUploadPixels() const;
    // The backend has its own copy now: the decoded pixels go. A later getPixels() (an upload to a
    // renderer made after a lost one, say) decodes them again from the picture.
    void releasePixels() const;

    // A drawing backend sets how it wants pixels for its uploads, so that the conversion (a whole
    // sheet's worth) runs with the decode rather than in the first frame that draws it. It turns
    // the decoded RGBA8888 pixels into its layout in place.
    using UploadPreparer = void (*)(std::vector<std::uint8_t>& pixels, int width, int height, PixelFormat format);
    static void setUploadPreparer(UploadPreparer preparer);

    TextureBackendData* getBackendData() const { return backend_.get(); }
    void setBackendData(std::unique_ptr<TextureBackendData> data) { backend_ = std::move(data); }

    // The format new textures get; screens switch it before loading a sheet.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();
    // A drawing backend turns this on: every texture the cache makes starts its background
    // decode at once. Off (headless), pixels are never decoded unless asked for.
    static void setDecodeAhead(bool on);
    static bool getDecodeAhead();

    Texture2D() = default;

protected:
    ~Texture2D() override = default;

private:
    void collect() const;  // takes over a finished (or waits for a running) background decode

    Image image_;
    std::string key_;
    float density_ = 1;
    PixelFormat format_ = PixelFormat::RGBA8888;
    struct Decoded {
        std::vector<std::uint8_t> rgba, upload;
    };
    mutable std::vector<std::uint8_t> pixels_;
    mutable std::vector<std::uint8_t> upload_;
    mutable bool decoded_ = false;
    mutable std::future<Decoded> decoding_;
    std::unique_ptr<TextureBackendData> backend_;
};

}  // namespace velmora::engine
