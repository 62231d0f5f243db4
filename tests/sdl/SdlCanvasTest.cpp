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
    // Where a pointer must go to touch a design point is the way back.
    const auto pointer = canvas->toWindow(560, 350);
    EXPECT_NEAR(pointer.x, 100, 1e-3);
    EXPECT_NEAR(pointer.y, 50, 1e-3);
    const auto back = canvas->toDesign(pointer.x, pointer.y);
    EXPECT_NEAR(back.x, 560, 1e-3);
    EXPECT_NEAR(back.y, 350, 1e-3);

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

// A window shows a frame only when it differs from the one on screen: the same draws again cost
// nothing, a moved quad, another clear colour or a lost window draws again.
TEST_F(Canvas, AWindowPresentsOnlyFramesThatChanged) {
    canvas = SdlCanvas::create({.offscreen = false, .width = 40, .height = 40});
    if (!canvas) GTEST_SKIP() << "no window on this video driver";
    canvas->setDesignResolution(40, 40);
    auto frame = [&](float x, Rgba clear = {0, 0, 0, 255}) {
        canvas->beginFrame(clear);
        canvas->pushClip(Affine{}, 0, 0, 30, 30);
        canvas->fillRect(Affine::translation(x, 5), 10, 10, {255, 0, 0, 255});
        canvas->popClip();
        canvas->endFrame();
        return canvas->presentedFrames();
    };
    const auto first = frame(5);
    EXPECT_EQ(frame(5), first);
    EXPECT_EQ(frame(6), first + 1);
    EXPECT_EQ(frame(6, {0, 0, 40, 255}), first + 2);
    EXPECT_EQ(frame(6, {0, 0, 40, 255}), first + 2);
    canvas->invalidate();
    EXPECT_EQ(frame(6, {0, 0, 40, 255}), first + 3);

    // A picture taken mid-frame shows what was drawn so far, and the frame is still put on screen.
    canvas->beginFrame({0, 0, 0, 255});
    canvas->fillRect(Affine::translation(0, 0), 40, 40, {0, 255, 0, 255});
    SurfacePtr shot = canvas->readPixels();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(at(shot.get(), 20, 20), {0, 255, 0}));
    canvas->endFrame();
    EXPECT_EQ(canvas->presentedFrames(), first + 4);
}
