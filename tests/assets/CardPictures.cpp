// Draws the 25 card faces and the back off-screen through the engine, as the table shows them,
// once with the Vietnamese names and once plain, the named faces again as a deuteranope and a
// protanope see them, and the players' portraits:
//   card-pictures OUTPUT_DIR

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Label.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "tests/assets/ColourVision.h"
#include "services/Avatars.h"
#include "tests/PictureStage.h"

using namespace velmora::engine;

namespace {

// Draws 26 pictures as two rows of 13 and leaves it to the caller to show the scene. Which face
// set appears depends on the texture behind the cached frames at the time of the call, so one
// function serves both the named and the plain picture.
Scene* faces(const std::string& title) {
    Scene* scene = Scene::create();
    Sprite* felt = Sprite::create("imgs/bgNhaTranh.jpg");
    if (felt) {
        felt->setPosition(560, 350);
        scene->addChild(felt, 0);
    }
    Label* caption = Label::createWithTTF(title, "fonts/arialbd.ttf", 22);
    caption->setPosition(560, 670);
    scene->addChild(caption, 1);
    // The deck's order: Chi chi, then each rank in Văn, Vạn, Sách; the back last.
    std::vector<int> pictures = {12};
    // Picture numbers are ten times the rank plus the suit: rank 2 suit 1 is 21, rank 9 suit 3 is
    // 93.
    for (int rank = 2; rank <= 9; ++rank)
        for (int suit = 1; suit <= 3; ++suit) pictures.push_back(10 * rank + suit);
    pictures.push_back(100);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Sprite* card = Sprite::createWithSpriteFrameName(std::to_string(pictures[i]) + ".png");
        // The position comes from the index, so a missing frame leaves a visible gap and the later
        // cards keep their places.
        if (!card) continue;
        card->setScale(1.5f);
        // Index 12 ends the upper row at x 968; index 13 starts the lower one at x 80, y 220.
        card->setPosition(80 + 74.0f * static_cast<float>(i % 13), i < 13 ? 500 : 220);
        scene->addChild(card, 1);
    }
    return scene;
}

Scene* portraits() {
    Scene* scene = Scene::create();
    Sprite* felt = Sprite::create("imgs/bgNhaTranh.jpg");
    if (felt) {
        felt->setPosition(560, 350);
        scene->addChild(felt, 0);
    }
    // The bound is inclusive because 0 stands for the default silhouette and the numbered
    // portraits start at 1.
    for (int i = 0; i <= kAvatarCount; ++i) {
        Sprite* face = Sprite::createWithSpriteFrameName(i == 0 ? std::string("avatar_default.png") : "avatar_" + std::to_string(i) + ".png");
        if (!face) continue;
        // Nine to a row: portrait 10 falls in column 1 of row 1, at x 215, y 470.
        face->setPosition(100 + 115.0f * static_cast<float>(i % 9), 600 - 130.0f * static_cast<float>(i / 9));
        scene->addChild(face, 1);
        Label* number = Label::createWithTTF(i == 0 ? "?" : std::to_string(i), "fonts/arialbd.ttf", 18);
        number->setPosition(face->getPosition() + Vec2(0, -60));
        scene->addChild(number, 1);
    }
    return scene;
}

bool shoot(velmora::engine::sdl::SdlPlatform& platform, Scene* scene, const std::filesystem::path& file) {
    Director::getInstance()->replaceScene(scene);
    // The new scene needs rendered time before the screenshot, which otherwise could not show it.
    platform.renderFor(0.1);
    if (!platform.saveScreenshot(file.string())) {
        std::fprintf(stderr, "card-pictures: cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("card-pictures: %s\n", file.c_str());
    return true;
}

// Rewrites a picture through the simulated vision.
bool simulated(const std::filesystem::path& from, const std::filesystem::path& to, assettest::Vision v) {
    SDL_Surface* loaded = IMG_Load(from.c_str());
    SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    // The first surface is released whether or not the conversion worked; SDL accepts null here.
    SDL_FreeSurface(loaded);
    if (!s) return false;
    for (int y = 0; y < s->h; ++y) {
        // Rows are stepped by pitch, in bytes, because a surface may pad them beyond four bytes a
        // pixel. Alpha, the fourth byte, is left as it was.
        auto* p = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x, p += 4) {
            const auto l = assettest::simulate(v, p[0], p[1], p[2]);
            p[0] = assettest::toSrgb(l.r);
            p[1] = assettest::toSrgb(l.g);
            p[2] = assettest::toSrgb(l.b);
        }
    }
    const bool ok = IMG_SavePNG(s, to.c_str()) == 0;
    SDL_FreeSurface(s);
    if (ok) std::printf("card-pictures: %s\n", to.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(out);
    auto platform = velmora::testing::openPictureStage("card-pictures", VELMORA_ASSET_DIR, {"imgs/game.plist"});
    if (!platform) return 1;
    // An empty scene runs first, so that shoot() has one to replace from its first call on.
    Director::getInstance()->runWithScene(Scene::create());
    // This shot must come before the loop below, which reads cards.png back from disk. In these
    // chains the call stands left of "&& ok", so an earlier failure does not stop the later
    // pictures; it only turns the exit code to 1.
    bool ok = shoot(*platform, faces("Quân bài Chắn, có tên"), out / "cards.png");
    for (auto v : {assettest::Vision::kDeuteranopia, assettest::Vision::kProtanopia})
        ok = simulated(out / "cards.png", out / (std::string("cards_") + assettest::visionName(v) + ".png"), v) && ok;
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // Both textures serve the same frame names, so the named frames leave the cache before the
    // plain ones are loaded under those names.
    cache->removeSpriteFramesFromFile("imgs/game.plist");
    if (!cache->addSpriteFramesWithFile("imgs/game.plist", "imgs/game_plain.png")) return 1;
    ok = shoot(*platform, faces("Quân bài Chắn, không tên"), out / "cards_plain.png") && ok;
    ok = shoot(*platform, portraits(), out / "avatars.png") && ok;
    // Runs while the platform still exists; that is destroyed only when main returns.
    resetEngine();
    return ok ? 0 : 1;
}
