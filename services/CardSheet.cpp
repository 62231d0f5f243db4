#include "services/CardSheet.h"

#include <string>

#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/UserDefault.h"

using namespace velmora::engine;

namespace {

constexpr const char* kSheet = "imgs/game.plist";

}  // namespace

bool loadTableSheet() {
    static std::string loadedTexture;
    const bool names = UserDefault::getInstance()->getBoolForKey(kKeyCardNames, true);
    const std::string texture = names ? "imgs/game.png" : "imgs/game_plain.png";
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // Loaded elsewhere without a texture named means the sheet's own, the named faces.
    if (cache->isSpriteFramesWithFileLoaded(kSheet)) {
        if (loadedTexture.empty()) loadedTexture = "imgs/game.png";
        if (loadedTexture == texture) return true;
        cache->removeSpriteFramesFromFile(kSheet);
    }
    if (!cache->addSpriteFramesWithFile(kSheet, texture)) return false;
    loadedTexture = texture;
    return true;
}
