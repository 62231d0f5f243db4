/*
 * Puts the table's sprite frames on the texture that the stored card-name setting selects. The
 * sprite frame cache is the only state: one card's frame is asked which texture it sits on, and
 * the frames are dropped and loaded again only when that is not the wanted one.
 */
#include "services/CardSheet.h"

#include <string>

#include "net/Constants.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/UserDefault.h"

using namespace velmora::engine;

namespace {

constexpr const char* kSheet = "imgs/game.plist";

}  // namespace

bool loadTableSheet() {
    const bool names = UserDefault::getInstance()->getBoolForKey(constants::kKeyCardNames, true);
    const std::string texture = names ? "imgs/game.png" : "imgs/game_plain.png";
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    if (cache->isSpriteFramesWithFileLoaded(kSheet)) {
        // A card's frame tells which texture the sheet sits on (its key is the full path).
        const SpriteFrame* card = cache->getSpriteFrameByName("21.png");
        const std::string key = card && card->getTexture() ? card->getTexture()->getKey() : std::string();
        // The length test comes first because the unsigned subtraction would wrap for a shorter
        // key, such as the empty one of a missing card.
        if (key.size() >= texture.size() && key.compare(key.size() - texture.size(), texture.size(), texture) == 0)
            return true;
        cache->removeSpriteFramesFromFile(kSheet);
    }
    return cache->addSpriteFramesWithFile(kSheet, texture);
}
