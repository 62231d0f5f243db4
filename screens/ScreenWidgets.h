#pragma once
// Small builders the screens share: a picture or button from the loaded sheets when the frame is
// there, else from a file of that name, so a screen still lays out before its sheet arrives.

#include <string>

#include "platform/engine/Button.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/Label.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/SpriteFrameCache.h"

namespace screens {

inline velmora::engine::TextureResType resType(const std::string& name) {
    return velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)
               ? velmora::engine::TextureResType::PLIST
               : velmora::engine::TextureResType::LOCAL;
}

inline velmora::engine::Sprite* sprite(const std::string& name) {
    using velmora::engine::Sprite;
    if (velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        return Sprite::createWithSpriteFrameName(name);
    if (Sprite* s = Sprite::create(name)) return s;
    return Sprite::create();
}

inline velmora::engine::Button* button(const std::string& normal, const std::string& pressed = "") {
    return velmora::engine::Button::create(normal, pressed, "", resType(normal));
}

inline velmora::engine::CheckBox* checkBox(const std::string& background, const std::string& cross) {
    return velmora::engine::CheckBox::create(background, cross, resType(background));
}

inline velmora::engine::EditBox* editBox(float width, float height, const std::string& background) {
    return velmora::engine::EditBox::create(velmora::engine::Size(width, height), background, resType(background));
}

// Scroll views hide the typed child look-ups, so every typed look-up goes through here.
template <class T>
T* child(velmora::engine::Node* parent, const std::string& name) {
    return dynamic_cast<T*>(parent->getChildByName(name));
}
template <class T>
T* child(velmora::engine::Node* parent, int tag) {
    return dynamic_cast<T*>(parent->getChildByTag(tag));
}

inline void setButtonFrames(velmora::engine::Button* b, const std::string& normal, const std::string& pressed) {
    if (b) b->loadTextures(normal, pressed, "", resType(normal));
}

}  // namespace screens
