#pragma once

#include "platform/engine/SpriteFrame.h"
#include "platform/engine/Value.h"

#include <map>
#include <set>
#include <string>

namespace velmora::engine {

// Sprite frames by name, filled from property-list sheets (formats 0 to 3 of the common packer
// layout: frames, offsets, rotation, source size).
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // The texture is the one the sheet's metadata names (beside the sheet), or the sheet's own
    // name with .png. False (and an error logged) when the sheet or texture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    bool addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();
    std::size_t getSpriteFrameCount() const { return frames_.size(); }

    // The error of the last failed add, for logs and tests.
    const std::string& lastError() const { return lastError_; }

    void reset();

private:
    bool addFrames(const ValueMap& dict, Texture2D* texture, const std::string& sheet);

    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::set<std::string>> framesBySheet_;
    std::string lastError_;
};

}  // namespace velmora::engine
