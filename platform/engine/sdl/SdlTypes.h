#pragma once

#include <cstdint>

namespace velmora::engine::sdl {

// A 2D affine transform in the engine's convention: y grows upwards, design units.
// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    struct Point {
        float x, y;
    };
    Point apply(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }

    static Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
};

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
};

struct RectI {
    int x = 0, y = 0, w = 0, h = 0;
};

}  // namespace velmora::engine::sdl
