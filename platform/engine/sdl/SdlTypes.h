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

    // this * rhs: rhs is applied first.
    Affine operator*(const Affine& r) const {
        return {a * r.a + c * r.b,       b * r.a + d * r.b,       a * r.c + c * r.d,
                b * r.c + d * r.d,       a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
    }

    static Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Degrees clockwise, as mobile 2D engines rotate nodes.
    static Affine rotation(float degreesClockwise);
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
