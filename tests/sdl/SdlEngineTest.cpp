// The engine drawn and driven through the SDL backend, off-screen.
#include "platform/engine/Application.h"
#include "platform/engine/Button.h"
#include "platform/engine/Director.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/EventListener.h"
#include "platform/engine/Label.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/sdl/SdlPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

using namespace velmora::engine;
using velmora::engine::sdl::SdlPlatform;
using velmora::engine::sdl::SurfacePtr;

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

// Left half red, right half white: tint and orientation both show.
Texture2D* twoTone(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = 255, p[1] = x < w / 2 ? 0 : 255, p[2] = x < w / 2 ? 0 : 255, p[3] = 255;
        }
    return Texture2D::createWithRGBA(rgba, w, h);
}

class EngineOnSdl : public ::testing::Test {
protected:
    void open(int w, int h, float designW, float designH) {
        std::string error;
        platform = SdlPlatform::create({.offscreen = true, .width = w, .height = h, .title = "test", .audio = false},
                                       &error);
        ASSERT_TRUE(platform) << error;
        Director::getInstance()->getView()->setDesignResolutionSize(designW, designH, ResolutionPolicy::NO_BORDER);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        Director::getInstance()->reset();
        platform.reset();
    }
    SurfacePtr frame() {
        Director::getInstance()->stepFrame(1.0f / 60);
        return platform->canvas().readPixels();
    }
    void push(const SDL_Event& e) {
        SDL_Event copy = e;
        SDL_PushEvent(&copy);
        platform->pumpEvents();
    }
    void click(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x, e.button.y = y;
        push(e);
        e.type = SDL_MOUSEBUTTONUP;
        push(e);
    }
    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        push(e);
    }

    std::unique_ptr<SdlPlatform> platform;
    Scene* scene = nullptr;
};

}  // namespace

// A rotated, tinted, half-transparent sprite inside a scaled parent, checked pixel by pixel
// against the geometry worked out by hand; pixels within 1.5 px of an edge are left to
// anti-aliasing.
TEST_F(EngineOnSdl, NestedRotatedTintedTranslucentSprite) {
    open(96, 96, 96, 96);
    Node* parent = Node::create();
    parent->setPosition(48, 40);
    parent->setScale(2);
    scene->addChild(parent);
    Sprite* sprite = Sprite::createWithTexture(twoTone(16, 8));
    ASSERT_TRUE(sprite);
    sprite->setPosition(4, 6);
    sprite->setRotation(30);
    sprite->setColor(Color3B(128, 255, 255));
    sprite->setOpacity(128);
    parent->addChild(sprite);
    SurfacePtr shot = frame();
    ASSERT_TRUE(shot);

    const float w = 16, h = 8, rad = 30 * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
    auto local = [&](float px, float py) {
        // Pixel (y down) -> parent space -> the sprite's space about its centre -> its corner.
        const float x = (px - 48) / 2 - 4, y = ((96 - py) - 40) / 2 - 6;
        return std::pair{x * cs - y * sn + w / 2, x * sn + y * cs + h / 2};
    };
    const float margin = 0.75f;  // 1.5 px at the parent's scale of 2
    // Clear colour black; 50% of the tinted texel over it.
    const Pixel redTinted{64, 0, 0}, whiteTinted{64, 128, 128}, background{0, 0, 0};
    int red = 0, white = 0, outside = 0, wrong = 0;
    for (int py = 0; py < 96; ++py)
        for (int px = 0; px < 96; ++px) {
            const auto [lx, ly] = local(px + 0.5f, py + 0.5f);
            const bool in = lx > margin && lx < w - margin && ly > margin && ly < h - margin;
            const bool out = lx < -margin || lx > w + margin || ly < -margin || ly > h + margin;
            Pixel want;
            if (out) want = background, ++outside;
            else if (in && lx < w / 2 - margin) want = redTinted, ++red;
            else if (in && lx > w / 2 + margin) want = whiteTinted, ++white;
            else continue;
            if (!near(at(shot.get(), px, py), want)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(red, 150);
    EXPECT_GT(white, 150);
    EXPECT_GT(outside, 5000);
}

// A sheet decoded ahead is also converted for its upload on the worker (asked at four bits a
// channel, here): it must draw exactly as one converted in the frame that first draws it.
TEST_F(EngineOnSdl, PicturesConvertedOnTheDecodingWorkerDrawAsThoseConvertedAtTheirFirstDraw) {
    open(64, 64, 64, 64);
    const PixelFormat before = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const auto n = static_cast<std::uint8_t>(i / 4 % 64 * 4);
        rgba[i] = n, rgba[i + 1] = static_cast<std::uint8_t>(255 - n), rgba[i + 2] = static_cast<std::uint8_t>(i / 256);
        rgba[i + 3] = 255;
    }
    Texture2D* ahead = Texture2D::createWithRGBA(rgba, 64, 64);
    Texture2D* inFrame = Texture2D::createWithRGBA(rgba, 64, 64);
    Texture2D* probe = Texture2D::createWithRGBA(rgba, 64, 64);
    Texture2D::setDefaultAlphaPixelFormat(before);
    ahead->decodeInBackground();
    probe->decodeInBackground();
    EXPECT_EQ(probe->takeUploadPixels().size(), rgba.size());
    EXPECT_TRUE(probe->takeUploadPixels().empty());  // handed over once

    // Both sprites stay in the scene (which keeps them and their textures); one shows at a time.
    Sprite* first = Sprite::createWithTexture(ahead);
    Sprite* second = Sprite::createWithTexture(inFrame);
    for (Sprite* sprite : {first, second}) {
        sprite->setPosition(32, 32);
        scene->addChild(sprite);
    }
    auto shotOf = [&](Sprite* shown) {
        first->setVisible(shown == first);
        second->setVisible(shown == second);
        return frame();
    };
    SurfacePtr a = shotOf(first), b = shotOf(second);
    ASSERT_TRUE(a && b);
    int differ = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differ += !near(at(a.get(), x, y), at(b.get(), x, y), 0);
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(near(at(a.get(), 4, 32), at(a.get(), 60, 32), 16));  // the gradient is there
}

// A texture lets its decoded pixels go once uploaded; a renderer made after the first one is gone
// (a lost context) still gets the whole picture.
TEST_F(EngineOnSdl, APictureDrawsAgainOnARendererMadeAfterItsUpload) {
    Texture2D* texture = twoTone(16, 8);
    texture->retain();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Director::getInstance()->reset();
            platform.reset();
        }
        open(16, 8, 16, 8);
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(8, 4);
        scene->addChild(sprite);
        SurfacePtr shot = frame();
        ASSERT_TRUE(shot);
        EXPECT_TRUE(near(at(shot.get(), 2, 4), {255, 0, 0})) << "round " << round;
        EXPECT_TRUE(near(at(shot.get(), 13, 4), {255, 255, 255})) << "round " << round;
    }
    texture->release();
}

// Slices of a nine-slice at fractional places meet without a gap (the software renderer copies
// axis-aligned quads as whole-pixel rectangles).
TEST_F(EngineOnSdl, NineSliceHasNoSeams) {
    open(200, 40, 200, 40);
    std::vector<std::uint8_t> white(170 * 20 * 4, 255);
    for (float x : {100.f, 100.33f, 100.5f, 100.67f}) {
        auto* slices = Scale9Sprite::createWithSpriteFrame(
            SpriteFrame::create(Texture2D::createWithRGBA(white, 170, 20), Rect(0, 0, 170, 20)));
        ASSERT_TRUE(slices);
        slices->setContentSize(Size(170, 20));
        slices->setPosition(x, 20);
        scene->addChild(slices);
        SurfacePtr shot = frame();
        for (int px = static_cast<int>(x) - 83; px <= static_cast<int>(x) + 83; ++px)
            ASSERT_TRUE(near(at(shot.get(), px, 20), {255, 255, 255})) << "gap at " << px << " for x " << x;
        slices->removeFromParent();
    }
}

// A clipping scroll view shows its content only inside its own rectangle, also when nested in
// a scaled parent.
TEST_F(EngineOnSdl, ScrollViewClipsItsContent) {
    open(100, 100, 100, 100);
    Node* parent = Node::create();
    parent->setScale(2);
    scene->addChild(parent);
    ScrollView* view = ScrollView::create();
    ASSERT_TRUE(view);
    view->setContentSize(Size(20, 10));  // 40 x 20 px from (20, 20)
    view->setPosition(10, 10);
    view->setInnerContainerSize(Size(20, 10));
    view->setClippingEnabled(true);
    parent->addChild(view);
    std::vector<std::uint8_t> white(8 * 8 * 4, 255);
    Sprite* big = Sprite::createWithTexture(Texture2D::createWithRGBA(white, 8, 8));
    big->setScale(6);  // 48 units: far past the view on every side
    big->setPosition(10, 5);
    view->addChild(big);
    SurfacePtr shot = frame();
    EXPECT_TRUE(near(at(shot.get(), 21, 78), {255, 255, 255}));  // just inside, bottom-left
    EXPECT_TRUE(near(at(shot.get(), 58, 61), {255, 255, 255}));  // just inside, top-right
    EXPECT_TRUE(near(at(shot.get(), 18, 70), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 62, 70), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 40, 58), {0, 0, 0}));
    EXPECT_TRUE(near(at(shot.get(), 40, 82), {0, 0, 0}));
}

// A label's ink lands inside the box its metrics give it, at the place the node says.
TEST_F(EngineOnSdl, LabelInkMatchesItsMetrics) {
    open(400, 200, 400, 200);
    Label* label = Label::createWithTTF("Bốc Ù Chíu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 30);
    ASSERT_TRUE(label);
    label->enableOutline(Color4B(0, 0, 255, 255), 2);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    label->setPosition(200, 100);
    scene->addChild(label);
    SurfacePtr shot = frame();
    int minX = 400, maxX = -1, minY = 200, maxY = -1;
    bool outline = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const Pixel p = at(shot.get(), x, y);
            if (p.r + p.g + p.b < 200) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            outline |= p.b > 200 && p.r < 60;
        }
    const Size size = label->getContentSize();
    EXPECT_TRUE(outline);
    EXPECT_NEAR((minX + maxX) / 2.0, 200, 3);
    // Side bearings make the ink a little narrower than the advance.
    EXPECT_LE(maxX - minX + 1, size.width + 1);
    EXPECT_GE(maxX - minX + 1, size.width - 8);
    // Glyphs sit inside the line box (accents reach near its top).
    EXPECT_GE(minY, 100 - size.height / 2 - 1);
    EXPECT_LE(maxY, 100 + size.height / 2 + 1);
}

// On a 200x100 window the 1120x700 design is scaled to the width and cropped top and bottom;
// a click lands on the button under it in design units.
TEST_F(EngineOnSdl, MouseIsATouchInDesignUnits) {
    open(200, 100, 1120, 700);
    Button* button = Button::create();
    ASSERT_TRUE(button);
    button->setContentSize(Size(112, 70));  // 20 x 12.5 px
    button->setPosition(Vec2(560, 350));
    button->setTouchEnabled(true);
    int clicks = 0;
    button->addClickEventListener([&](Ref*) { ++clicks; });
    scene->addChild(button);
    frame();
    click(100, 50);
    EXPECT_EQ(clicks, 1);
    click(100, 20);  // 168 design units above the centre
    EXPECT_EQ(clicks, 1);
}

// The wheel over a list scrolls it, in design units, whatever the window's size.
TEST_F(EngineOnSdl, MouseWheelScrollsTheListUnderThePointer) {
    open(200, 100, 1120, 700);
    ScrollView* list = ScrollView::create();
    list->setContentSize(Size(560, 350));
    list->setInnerContainerSize(Size(560, 1000));
    scene->addChild(list);
    frame();
    const float top = list->getInnerContainerPosition().y;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;  // towards the player: further down the list
    e.wheel.mouseX = 20, e.wheel.mouseY = 80;  // inside the list's bottom-left quarter
    push(e);
    EXPECT_GT(list->getInnerContainerPosition().y, top);
    const float moved = list->getInnerContainerPosition().y;
    e.wheel.mouseX = 180, e.wheel.mouseY = 20;  // outside it
    push(e);
    EXPECT_EQ(list->getInnerContainerPosition().y, moved);
}

// Panels are stretched from their middle: asked at sixteen levels a channel, that middle must
// stay one even colour, not a magnified dither pattern.
TEST_F(EngineOnSdl, StretchedFourBitPanelIsEven) {
    open(200, 60, 200, 60);
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    std::vector<std::uint8_t> rgba(12 * 12 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 40, rgba[i + 1] = 30, rgba[i + 2] = 20, rgba[i + 3] = 255;
    auto* panel =
        Scale9Sprite::createWithSpriteFrame(SpriteFrame::create(Texture2D::createWithRGBA(rgba, 12, 12), Rect(0, 0, 12, 12)));
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    ASSERT_TRUE(panel);
    panel->setContentSize(Size(180, 50));
    panel->setPosition(100, 30);
    scene->addChild(panel);
    SurfacePtr shot = frame();
    const Pixel first = at(shot.get(), 20, 15);
    for (int y = 15; y < 45; ++y)
        for (int x = 20; x < 180; ++x) ASSERT_TRUE(near(at(shot.get(), x, y), first, 0)) << x << "," << y;
}

// A picture asked at sixteen levels a channel keeps its gradients: no bands across a menu card.
TEST_F(EngineOnSdl, AFourBitGradientKeepsItsShades) {
    open(256, 4, 256, 4);
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    std::vector<std::uint8_t> rgba(256 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = static_cast<std::uint8_t>(i / 4 % 256), rgba[i + 1] = 0, rgba[i + 2] = 0, rgba[i + 3] = 255;
    Sprite* ramp = Sprite::createWithTexture(Texture2D::createWithRGBA(rgba, 256, 4));
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    ramp->setPosition(128, 2);
    scene->addChild(ramp);
    SurfacePtr shot = frame();
    std::set<int> shades;
    for (int x = 0; x < 256; ++x) shades.insert(at(shot.get(), x, 2).r);
    EXPECT_GT(shades.size(), 200u) << "the ramp was cut into bands";
}

TEST_F(EngineOnSdl, KeysMeanBackHomeAndText) {
    open(100, 100, 100, 100);
    std::vector<KeyCode> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyReleased = [&](KeyCode k, Event*) { keys.push_back(k); };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    frame();  // the scene starts running
    // As the game's application object does: stop the loop in the background, restart it after.
    struct App : Application {
        int background = 0, foreground = 0;
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override { ++background, Director::getInstance()->stopAnimation(); }
        void applicationWillEnterForeground() override { ++foreground, Director::getInstance()->startAnimation(); }
    } app;

    key(SDLK_ESCAPE);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(keys, (std::vector<KeyCode>{KeyCode::BACK, KeyCode::BACK}));

    // Home: the screen hears the key, then the frame loop stops and the application hears of
    // it; pressing it again brings it back.
    key(SDLK_F1);
    EXPECT_EQ(keys.back(), KeyCode::HOME);
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    EXPECT_EQ(app.background, 1);
    key(SDLK_ESCAPE);  // nothing reaches a stopped game
    EXPECT_EQ(keys.size(), 3u);
    key(SDLK_HOME);
    EXPECT_TRUE(Director::getInstance()->isAnimating());
    EXPECT_EQ(app.foreground, 1);

    // While an edit box takes text, Backspace deletes instead of going back.
    EditBox* box = EditBox::create(Size(80, 20), Scale9Sprite::create());
    ASSERT_TRUE(box);
    scene->addChild(box);
    box->setText("Ăn");
    box->openKeyboard();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "ù", sizeof(text.text.text));
    push(text);
    EXPECT_EQ(box->getText(), "Ănù");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(box->getText(), "Ăn");
    EXPECT_EQ(keys.size(), 3u);
    key(SDLK_RETURN);
    EXPECT_FALSE(box->isEditing());
}

// The focus keys come from the window; while a box takes text, letters, Space and the arrows are
// its own and only Tab still moves on.
TEST_F(EngineOnSdl, FocusKeysReachTheGameButNotWhileABoxTakesText) {
    open(100, 100, 100, 100);
    std::vector<std::pair<KeyCode, char>> keys;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&](KeyCode k, Event* e) { keys.emplace_back(k, e->getCharacter()); };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    frame();
    SDL_Event shiftTab{};
    shiftTab.type = SDL_KEYDOWN;
    shiftTab.key.keysym.sym = SDLK_TAB;
    shiftTab.key.keysym.mod = KMOD_LSHIFT;
    for (SDL_Keycode sym : {SDLK_TAB, SDLK_LEFT, SDLK_UP, SDLK_PAGEDOWN, SDLK_SPACE, SDLK_RETURN, SDLK_d, SDLK_7, SDLK_KP_3})
        key(sym);
    push(shiftTab);
    using K = KeyCode;
    const std::vector<std::pair<K, char>> expected = {{K::TAB, 0},       {K::LEFT, 0},  {K::UP, 0},
                                                      {K::PAGE_DOWN, 0}, {K::SPACE, 0}, {K::ENTER, 0},
                                                      {K::CHARACTER, 'd'}, {K::CHARACTER, '7'}, {K::CHARACTER, '3'},
                                                      {K::BACK_TAB, 0}};
    EXPECT_EQ(keys, expected);

    keys.clear();
    EditBox* box = EditBox::create(Size(80, 20), Scale9Sprite::create());
    ASSERT_TRUE(box);
    scene->addChild(box);
    box->openKeyboard();
    platform->pumpEvents();  // text input starts with the box's editing
    for (SDL_Keycode sym : {SDLK_d, SDLK_SPACE, SDLK_LEFT, SDLK_TAB}) key(sym);
    EXPECT_EQ(keys, (std::vector<std::pair<K, char>>{{K::TAB, 0}}));
}
