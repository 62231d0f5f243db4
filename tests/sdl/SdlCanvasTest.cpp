#include "platform/engine/sdl/SdlCanvas.h"
#include "platform/engine/sdl/SdlContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace velmora::engine::sdl;

namespace {

struct Pixel {
    int r, g, b;
};

Pixel at(SDL_Surface* s, int x, int y) {
    const Uint32 p = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
}

bool near(Pixel a, Pixel b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A texture whose left half is red and right half white, so tint and orientation both show.
std::shared_ptr<SdlTexture> twoTone(SDL_Renderer* renderer, int w, int h) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_Rect left{0, 0, w / 2, h}, right{w / 2, 0, w - w / 2, h};
    SDL_FillRect(s.get(), &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s.get(), &right, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    return SdlTexture::fromSurface(renderer, s.get());
}

class Canvas : public ::testing::Test {
protected:
    void open(int w, int h, float designW, float designH) {
        canvas = SdlCanvas::create({.offscreen = true, .width = w, .height = h});
        ASSERT_TRUE(canvas);
        canvas->setDesignResolution(designW, designH);
    }
    SdlContext sdl{true};
    std::unique_ptr<SdlCanvas> canvas;
};

}  // namespace

// A rotated, tinted, half-transparent sprite inside a scaled parent, checked pixel by pixel
// against the inverse transform; pixels within 1.5 px of an edge are left to anti-aliasing.
TEST_F(Canvas, NestedRotatedTintedTranslucentSprite) {
    open(96, 96, 96, 96);
    const auto tex = twoTone(canvas->renderer(), 16, 8);
    const Rgba tint{128, 255, 255, 128};
    const Pixel background{0, 0, 64};

    const Affine parent = Affine::translation(48, 40) * Affine::scaling(2, 2);
    const float angle = 30, w = 16, h = 8, ax = 0.5f, ay = 0.5f;
    const Affine child = Affine::translation(4, 6) * Affine::rotation(angle) * Affine::translation(-ax * w, -ay * h);
    const Affine world = parent * child;
    canvas->beginFrame({0, 0, 64, 255});
    canvas->drawQuad({tex.get(), {0, 0, 16, 8}}, world, {0, 0, w, h}, tint);
    SurfacePtr shot = canvas->readPixels();
    ASSERT_TRUE(shot);

    // Expected geometry written out by hand (clockwise degrees, y up), not through Affine.
    const float rad = angle * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
    auto local = [&](float px, float py) {
        // Screen pixel -> parent space -> child space -> sprite-local units.
        const float x = (px - 48) / 2 - 4, y = ((96 - py) - 40) / 2 - 6;
        return Affine::Point{x * cs - y * sn + ax * w, x * sn + y * cs + ay * h};
    };
    const float margin = 1.5f / 2;  // 1.5 px in local units (the parent scales by 2)
    auto blend = [&](int src) { return (src * 128 + 0 * 127) / 255; };
    const Pixel redTinted{blend(128), 0, (64 * 127) / 255};
    const Pixel whiteTinted{blend(128), blend(255), (255 * 128 + 64 * 127) / 255};

    int red = 0, white = 0, outside = 0, wrong = 0;
    for (int py = 0; py < 96; ++py)
        for (int px = 0; px < 96; ++px) {
            const auto p = local(px + 0.5f, py + 0.5f);
            const bool in = p.x > margin && p.x < w - margin && p.y > margin && p.y < h - margin;
            const bool out = p.x < -margin || p.x > w + margin || p.y < -margin || p.y > h + margin;
            const bool leftHalf = p.x < w / 2 - margin, rightHalf = p.x > w / 2 + margin;
            Pixel want;
            if (out) want = background, ++outside;
            else if (in && leftHalf) want = redTinted, ++red;
            else if (in && rightHalf) want = whiteTinted, ++white;
            else continue;
            if (!near(at(shot.get(), px, py), want)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // The sprite covers 32x16 px on screen: both halves must have been checked.
    EXPECT_GT(red, 150);
    EXPECT_GT(white, 150);
    EXPECT_GT(outside, 5000);
}

// No border: 200x100 pixels for a 1120x700 design keeps the full width and crops the height.
TEST_F(Canvas, NoBorderPolicyFillsWidthAndCropsHeight) {
    open(200, 100, 1120, 700);
    const RectF visible = canvas->visibleRect();
    EXPECT_FLOAT_EQ(visible.w, 1120);
    EXPECT_FLOAT_EQ(visible.h, 560);
    EXPECT_FLOAT_EQ(visible.y, 70);
    const auto topLeft = canvas->toDesign(0, 0);
    EXPECT_NEAR(topLeft.x, 0, 1e-3);
    EXPECT_NEAR(topLeft.y, 630, 1e-3);

    canvas->beginFrame({0, 0, 0, 255});
    canvas->fillRect(Affine::translation(560 - 28, 350 - 28), 56, 56, {0, 255, 0, 255});  // 10x10 px
    SurfacePtr shot = canvas->readPixels();
    EXPECT_TRUE(near(at(shot.get(), 100, 50), {0, 255, 0}));
    EXPECT_TRUE(near(at(shot.get(), 100, 40), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 90, 50), {0, 0, 0}));
}

// Clips nest by intersection and an empty one hides everything.
TEST_F(Canvas, ClipsNest) {
    open(40, 40, 40, 40);
    canvas->beginFrame({0, 0, 0, 255});
    canvas->pushClip(Affine::translation(10, 10), 0, 0, 20, 20);  // pixels 10..29
    canvas->pushClip(Affine::translation(20, 0), 0, 0, 20, 40);   // pixels x 20..39
    canvas->fillRect(Affine{}, 40, 40, {255, 0, 0, 255});
    canvas->pushClip(Affine::translation(0, 0), 0, 0, 5, 5);      // outside: nothing
    canvas->fillRect(Affine{}, 40, 40, {0, 255, 0, 255});
    canvas->popClip();
    canvas->popClip();
    canvas->popClip();
    canvas->fillRect(Affine::translation(0, 36), 4, 4, {0, 0, 255, 255});  // no clip left
    SurfacePtr shot = canvas->readPixels();
    EXPECT_TRUE(near(at(shot.get(), 25, 20), {255, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 15, 20), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 25, 35), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 1, 1), {0, 0, 255}));
}
