// The table sheet follows the card-name setting: the named faces by default, the plain ones
// when the player hides the names, and back, without leaving both loaded.
#include "services/CardSheet.h"

#include "ServicesFixture.h"
#include "net/Constants.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/UserDefault.h"

using namespace velmora::engine;

TEST_F(ServicesFixture, TheTableSheetFollowsTheCardNameSetting) {
    FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets"});
    auto texture = [] {
        const SpriteFrame* card = SpriteFrameCache::getInstance()->getSpriteFrameByName("93.png");
        const std::string key = card ? card->getTexture()->getKey() : std::string();
        return key.substr(key.rfind('/') + 1);
    };
    struct Step {
        const char* setting;  // nullptr: never set
        const char* texture;
    };
    for (const Step& step : {Step{nullptr, "game.png"}, Step{"0", "game_plain.png"}, Step{"0", "game_plain.png"},
                             Step{"1", "game.png"}}) {
        if (step.setting) UserDefault::getInstance()->setBoolForKey(constants::kKeyCardNames, step.setting[0] == '1');
        ASSERT_TRUE(loadTableSheet());
        EXPECT_EQ(texture(), step.texture);
        // The sheet's other frames move along with the cards.
        EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("100.png")->getTexture(),
                  SpriteFrameCache::getInstance()->getSpriteFrameByName("93.png")->getTexture());
    }
}
