/*
 * Small value types for geometry, colour and 2D transforms, copied freely and mostly usable in
 * constant expressions. Points and sizes combine into rects, and an affine transform maps points
 * directly and rects through their corners. Named constants are declared inside each type but
 * defined after it, because a type is still incomplete within its own body and cannot hold a
 * constexpr object of itself there.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace velmora::engine {

// Design units, y grows upwards (origin bottom-left), as the screens place things.
struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    // Compares the floats exactly, with no tolerance, so two points computed by different routes
    // may differ in the last bit.
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }

    static const Vec2 ZERO;
    // Anchors are fractions of a box rather than design units: 0 is the left or bottom edge and 1
    // the right or top, so {0.5, 1} is the middle of the top edge.
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};
using Point = Vec2;

inline constexpr Vec2 Vec2::ZERO{0, 0};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0, 0};
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0, 1};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1, 0};
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT{1, 1};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0};

struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator+(Size o) const { return {width + o.width, height + o.height}; }
    constexpr bool operator==(const Size&) const = default;
    // Both sides must be zero; a size of 0 by 10 is not zero here.
    constexpr bool isZero() const { return width == 0 && height == 0; }

    static const Size ZERO;
};
inline constexpr Size Size::ZERO{0, 0};

// Stored as the bottom-left corner plus a size. The max edges are derived as origin plus size, so
// the edge tests below count on width and height not being negative.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect&) const = default;

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width / 2; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height / 2; }

    // All four edges belong to the rect, so a point on the border shared by two neighbours is
    // inside both.
    constexpr bool containsPoint(Vec2 p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Rejects only when a gap lies between the rects, so touching edges count as meeting. (0, 0,
    // 10, 10) and (10, 0, 5, 5) give true here, although intersection returns ZERO for the same
    // pair.
    constexpr bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // The overlap of both; a zero rect when they do not meet.
    Rect intersection(const Rect& r) const;
    // The smallest rect holding both.
    Rect unionWith(const Rect& r) const;

    static const Rect ZERO;
};
inline constexpr Rect Rect::ZERO{0, 0, 0, 0};

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;

    constexpr Color3B() = default;
    constexpr Color3B(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B&) const = default;

    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, ORANGE, GRAY, MAGENTA;
};
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};

// Declared early because Color4B names it in a constructor; that constructor's body has to wait
// until the fields of Color4F are known.
struct Color4F;

struct Color4B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Not explicit, so a Color3B can be passed wherever a Color4B is expected and comes out opaque
    // unless an alpha is given.
    constexpr Color4B(Color3B c, std::uint8_t a_ = 255) : r(c.r), g(c.g), b(c.b), a(a_) {}
    Color4B(const Color4F& c);
    constexpr bool operator==(const Color4B&) const = default;

    static const Color4B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

// Channels in 0..1, for places that give colours as fractions.
struct Color4F {
    // The default is opaque white, matching the byte colours.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

// Rounds to the nearest byte instead of cutting off: 0.5 * 255 = 127.5 becomes 128, and 1 becomes
// 255. The channels must already be within 0..1, since nothing here clamps them before the cast.
inline Color4B::Color4B(const Color4F& c)
    : r(static_cast<std::uint8_t>(std::lround(c.r * 255))),
      g(static_cast<std::uint8_t>(std::lround(c.g * 255))),
      b(static_cast<std::uint8_t>(std::lround(c.b * 255))),
      a(static_cast<std::uint8_t>(std::lround(c.a * 255))) {}

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults form the identity, which is why IDENTITY can be built from empty braces.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this * r: r is applied first.
    constexpr AffineTransform operator*(const AffineTransform& r) const {
        // Order matters. With a move by (10, 0) on the left and a scale by 2 on the right, the
        // point (1, 0) is scaled to 2 and then moved to 12; swapped, it is moved to 11 and then
        // scaled to 22.
        return {a * r.a + c * r.b,        b * r.a + d * r.b,        a * r.c + c * r.d,
                b * r.c + d * r.d,        a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
    }
    // Undoes apply. For a scale by 2 with tx 10, the result has scale 0.5 and tx -5, so 12 goes
    // back to 1. A transform with zero determinant yields IDENTITY, so callers get no failure
    // signal.
    AffineTransform inverse() const;
    // The axis-aligned bounds of a rect after the transform.
    Rect applyToRect(const Rect& r) const;

    static const AffineTransform IDENTITY;
};
inline constexpr AffineTransform AffineTransform::IDENTITY{};

}  // namespace velmora::engine
