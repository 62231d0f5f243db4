#pragma once
// The off-screen stage the hand-run picture programs draw on: the SDL software renderer at the
// design size, the generated assets on the search path and the named sheets loaded (the denser
// pictures in a large window). PICTURE_TEXT_SIZE=130 draws the texts at that size.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/Label.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/TextureCache.h"
#include "platform/engine/View.h"
#include "platform/engine/sdl/SdlPlatform.h"

namespace velmora::testing {

// Null, with the reason printed under the program's name, when SDL cannot start.
// The window may have another shape than the design: the screens then fit themselves to it.
inline std::unique_ptr<velmora::engine::sdl::SdlPlatform> openPictureStage(const char* program,
                                                                          const std::string& assets,
                                                                          std::initializer_list<const char*> sheets,
                                                                          int width = 1120, int height = 700) {
    using namespace velmora::engine;
    std::string error;
    auto platform = sdl::SdlPlatform::create(
        {.offscreen = true, .width = width, .height = height, .title = program, .audio = false}, &error);
    if (!platform) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return nullptr;
    }
    Director* director = Director::getInstance();
    director->setAnimationInterval(1.0 / 60);
    director->getView()->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    FileUtils::getInstance()->addSearchPath(assets);
    TextureCache::getInstance()->setArtDensity(TextureCache::artDensityFor(
        std::max(static_cast<float>(width) / 1120, static_cast<float>(height) / 700)));
    if (const char* size = std::getenv("PICTURE_TEXT_SIZE"); size && std::atoi(size) > 0)
        Label::setTextScale(static_cast<float>(std::atoi(size)) / 100);
    for (const char* sheet : sheets)
        if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet))
            std::fprintf(stderr, "%s: cannot load %s\n", program, sheet);
    return platform;
}

}  // namespace velmora::testing
