#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::engine {

// An encoded picture (PNG or JPEG). The size comes from the header, so headless runs never decode
// pixels; a drawing backend asks for them with decodeRGBA().
class Image {
public:
    enum class Format { UNKNOWN, PNG, JPEG };

    // False (with error()) when the bytes are not a PNG or JPEG with a readable size.
    bool initWithImageData(std::span<const std::uint8_t> data);
    bool initWithImageFile(const std::string& path);
    // Raw RGBA8888 pixels, row-major, top row first.
    bool initWithRawData(std::span<const std::uint8_t> rgba, int width, int height);

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Format getFormat() const { return format_; }
    bool isRaw() const { return raw_; }
    const std::vector<std::uint8_t>& getData() const { return data_; }
    const std::string& error() const { return error_; }

    // RGBA8888, top row first; empty when the data does not decode.
    std::vector<std::uint8_t> decodeRGBA() const;

    // Pictures also come from addresses in remote documents: bigger than this is refused before
    // anything is decoded (the largest packaged sheet is 2048 wide).
    static constexpr std::size_t kMaxEncodedBytes = 16 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;

    // The size written in a PNG or JPEG header; false when there is none.
    static bool readSize(std::span<const std::uint8_t> data, int& width, int& height, Format& format);

private:
    std::vector<std::uint8_t> data_;  // encoded bytes, or raw RGBA when raw_
    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::UNKNOWN;
    bool raw_ = false;
    std::string error_;
};

}  // namespace velmora::engine
