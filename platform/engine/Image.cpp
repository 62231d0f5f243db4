/*
 * Holds a picture either as its encoded PNG or JPEG bytes or as raw RGBA pixels, and turns it into
 * RGBA on request. Loading encoded data reads only the size from the header, so the limits are
 * checked before any pixels are unpacked. The real decoding waits for decodeRGBA, which uses
 * SDL_image and can still fail on data that loaded well.
 */
#include "platform/engine/Image.h"

#include "platform/engine/FileUtils.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

namespace velmora::engine {

namespace {
std::uint32_t be32(const std::uint8_t* p) {
    // Most significant byte first: 00 00 01 00 gives 256. The casts come before the shifts because
    // a byte of 0x80 or more shifted by 24 would overflow a signed int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool pngSize(std::span<const std::uint8_t> d, int& w, int& h) {
    static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes cover the signature (8), the chunk length (4), the name IHDR (4), and the width and
    // height (4 each).
    if (d.size() < 24 || std::memcmp(d.data(), sig, 8) != 0 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        return false;
    std::uint32_t ww = be32(d.data() + 16), hh = be32(d.data() + 20);
    if (ww == 0 || hh == 0 || ww > 65535 || hh > 65535) return false;
    w = static_cast<int>(ww);
    h = static_cast<int>(hh);
    return true;
}

// Walks the segments from marker to marker until it meets a frame header, the one that holds the
// size.
bool jpegSize(std::span<const std::uint8_t> d, int& w, int& h) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF) return false;
        std::uint8_t marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
        if (i + 2 > d.size()) return false;
        std::uint16_t len = be16(d.data() + i);
        // The length counts its own two bytes, so less than 2 is malformed, and the segment must
        // lie wholly within the data.
        if (len < 2 || i + len > d.size()) return false;
        // C4, C8 and CC fall in the frame header range but aren't frame headers.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Length (2), precision (1), height (2) and width (2) make 7 bytes, with height stored
            // before width.
            if (len < 7) return false;
            h = be16(d.data() + i + 3);
            w = be16(d.data() + i + 5);
            return w > 0 && h > 0;
        }
        // A segment whose length field is at 4 and holds 16 puts the next marker at 20.
        i += len;
    }
    return false;
}

void initImageLib() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}
}  // namespace

// Goes by the content and not by a file name. Width and height mean something only when this
// returns true.
bool Image::readSize(std::span<const std::uint8_t> data, int& width, int& height, Format& format) {
    if (pngSize(data, width, height)) {
        format = Format::PNG;
        return true;
    }
    if (jpegSize(data, width, height)) {
        format = Format::JPEG;
        return true;
    }
    format = Format::UNKNOWN;
    return false;
}

bool Image::initWithImageData(std::span<const std::uint8_t> data) {
    raw_ = false;
    if (!readSize(data, width_, height_, format_)) {
        error_ = "not a PNG or JPEG picture with a readable size";
        // A rejected picture leaves the image empty, and whatever it held before is gone.
        width_ = height_ = 0;
        data_.clear();
        return false;
    }
    if (data.size() > kMaxEncodedBytes || width_ > kMaxSide || height_ > kMaxSide) {
        error_ = "picture of " + std::to_string(width_) + "x" + std::to_string(height_) + " pixels in " +
                 std::to_string(data.size()) + " bytes is over the limit of " + std::to_string(kMaxSide) +
                 " pixels a side and " + std::to_string(kMaxEncodedBytes) + " bytes";
        width_ = height_ = 0;
        data_.clear();
        return false;
    }
    data_.assign(data.begin(), data.end());
    error_.clear();
    return true;
}

bool Image::initWithImageFile(const std::string& path) {
    bool ok = false;
    auto bytes = FileUtils::getInstance()->getDataFromFile(path, &ok);
    if (!ok) {
        // Here the earlier picture stays, unlike when the file is read but its content is
        // rejected.
        error_ = "cannot read " + path;
        return false;
    }
    if (!initWithImageData(bytes)) {
        error_ = path + ": " + error_;
        return false;
    }
    return true;
}

bool Image::initWithRawData(std::span<const std::uint8_t> rgba, int width, int height) {
    // Four bytes a pixel: 2x3 needs exactly 24. Widening to size_t first keeps the product from
    // overflowing an int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        error_ = "raw pixels do not match the size";
        return false;
    }
    data_.assign(rgba.begin(), rgba.end());
    width_ = width;
    height_ = height;
    raw_ = true;
    format_ = Format::UNKNOWN;
    error_.clear();
    return true;
}

std::vector<std::uint8_t> Image::decodeRGBA() const {
    if (raw_) return data_;
    if (data_.empty()) return {};
    initImageLib();
    // SDL reads straight from data_ without a copy, so data_ must stay unchanged until the load is
    // done.
    SDL_RWops* rw = SDL_RWFromConstMem(data_.data(), static_cast<int>(data_.size()));
    if (!rw) return {};
    // The 1 makes SDL_image close rw, even when loading fails.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return {};
    // RGBA32 means the bytes lie in memory as R, G, B, A on any processor.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because SDL may pad rows: pitch can be more than width times 4, while the
    // result is tightly packed.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

}  // namespace velmora::engine
