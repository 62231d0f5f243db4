#include "platform/engine/Texture2D.h"

#include "platform/engine/SpriteFrame.h"

#include <atomic>
#include <utility>

namespace velmora::engine {

namespace {
// Plain, unlike the two atomics below: the worker never reads it, since each texture copies the
// format when it is made.
PixelFormat defaultFormat = PixelFormat::RGBA8888;
std::atomic<bool> decodeAhead{false};
std::atomic<Texture2D::UploadPreparer> uploadPreparer{nullptr};
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { defaultFormat = format; }
PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return defaultFormat; }
void Texture2D::setDecodeAhead(bool on) { decodeAhead = on; }
bool Texture2D::getDecodeAhead() { return decodeAhead; }
void Texture2D::setUploadPreparer(UploadPreparer preparer) { uploadPreparer = preparer; }

Texture2D* Texture2D::createWithImage(const Image& image, const std::string& key) {
    if (image.getWidth() <= 0 || image.getHeight() <= 0) return nullptr;
    return detail::createObject<Texture2D>([&](Texture2D* t) {
        t->image_ = image;
        t->key_ = key;
        t->format_ = defaultFormat;
        return true;
    });
}

Texture2D* Texture2D::createWithRGBA(const std::vector<std::uint8_t>& rgba, int width, int height,
                                     const std::string& key) {
    Image image;
    if (!image.initWithRawData(rgba, width, height)) return nullptr;
    return createWithImage(image, key);
}

void Texture2D::collect() const {
    if (!decoding_.valid()) return;
    Decoded decoded = decoding_.get();
    pixels_ = std::move(decoded.rgba);
    upload_ = std::move(decoded.upload);
}

const std::vector<std::uint8_t>& Texture2D::getPixels() const {
    collect();
    if (!decoded_) {
        // A worker that made the upload layout kept only that: the RGBA pixels come again here.
        if (pixels_.empty()) pixels_ = image_.decodeRGBA();
        decoded_ = true;
    }
    return pixels_;
}

std::vector<std::uint8_t> Texture2D::takeUploadPixels() const {
    collect();
    return std::exchange(upload_, {});
}

void Texture2D::releasePixels() const {
    collect();  // a decode still running hands over first, so it is not left to finish unseen
    pixels_ = {};
    upload_ = {};
    decoded_ = false;
}

void Texture2D::decodeInBackground() {
    if (decoded_ || decoding_.valid()) return;
    // The worker decodes its own copy of the encoded bytes; nothing of this texture is shared.
    decoding_ = std::async(std::launch::async, [image = image_, format = format_, prepare = uploadPreparer.load()] {
        Decoded decoded{image.decodeRGBA(), {}};
        // The backend uploads the prepared layout and nothing else: the RGBA pixels become it.
        if (prepare && !decoded.rgba.empty() &&
            decoded.rgba.size() >= static_cast<std::size_t>(image.getWidth()) * image.getHeight() * 4) {
            prepare(decoded.rgba, image.getWidth(), image.getHeight(), format);
            decoded.upload = std::move(decoded.rgba);
            decoded.rgba = {};
        }
        return decoded;
    });
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    // A plain region counts as untrimmed: no offset, and the original size equals the rect's size.
    return create(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    if (!texture) return nullptr;
    return detail::createObject<SpriteFrame>([&](SpriteFrame* f) {
        f->texture_ = texture;
        f->rect_ = rect;
        f->rotated_ = rotated;
        f->offset_ = offset;
        f->originalSize_ = originalSize.isZero() ? rect.size : originalSize;
        return true;
    });
}

Vec2 SpriteFrame::uvAt(float px, float py) const {
    // Frames are in units; a denser picture has more pixels for the same units.
    float tw = texture_ ? static_cast<float>(texture_->getPixelsWide()) / texture_->getDensity() : 1;
    float th = texture_ ? static_cast<float>(texture_->getPixelsHigh()) / texture_->getDensity() : 1;
    if (tw <= 0) tw = 1;
    if (th <= 0) th = 1;
    if (!rotated_) return Vec2((rect_.origin.x + px) / tw, (rect_.origin.y + py) / th);
    // Stored turned clockwise: the picture's left edge runs along the region's top.
    return Vec2((rect_.origin.x + rect_.size.height - py) / tw, (rect_.origin.y + px) / th);
}

}  // namespace velmora::engine
