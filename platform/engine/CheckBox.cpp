/*
 * Builds a toggle from two child sprites, a background and a cross drawn over it. The background
 * sets the widget's size, and the cross does so only when there is no background. A click arrives
 * through releaseUpEvent, which flips the state, shows or hides the cross and then calls the
 * listener.
 */
#include "platform/engine/CheckBox.h"

namespace velmora::engine {

CheckBox* CheckBox::create() { return create("", "", TextureResType::LOCAL); }

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type) {
    return detail::createObject<CheckBox>([&](CheckBox* c) { return c->init(background, cross, type); });
}

bool CheckBox::init(const std::string& background, const std::string& cross, TextureResType type) {
    Widget::init();
    setTouchEnabled(true);
    loadTextureBackGround(background, type);
    loadTextureFrontCross(cross, type);
    return true;
}

namespace {
Sprite* picture(const std::string& name, TextureResType type) {
    // An empty name gives null, which both loaders take as "no picture", so loading an empty name
    // removes the current one.
    if (name.empty()) return nullptr;
    return type == TextureResType::PLIST ? Sprite::createWithSpriteFrameName(name) : Sprite::create(name);
}
}  // namespace

void CheckBox::loadTextureBackGround(const std::string& name, TextureResType type) {
    if (background_) removeChild(background_);
    background_ = picture(name, type);
    if (background_) {
        addChild(background_, -2);
        setContentSize(background_->getContentSize());
        background_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
    }
    // A new background can change the size, so a cross loaded earlier is centred again: a width of
    // 40 puts it at x = 20.
    if (cross_) cross_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
}

void CheckBox::loadTextureFrontCross(const std::string& name, TextureResType type) {
    if (cross_) removeChild(cross_);
    cross_ = picture(name, type);
    if (cross_) {
        addChild(cross_, -1);
        if (!background_) setContentSize(cross_->getContentSize());
        cross_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
        // A cross loaded after setSelected still shows the right state.
        cross_->setVisible(selected_);
    }
}

void CheckBox::setSelected(bool selected) {
    selected_ = selected;
    if (cross_) cross_->setVisible(selected);
}

void CheckBox::releaseUpEvent() {
    setSelected(!selected_);
    if (callback_) {
        // The listener may drop the last reference to this box or install another listener. The
        // extra reference and the copied function keep both alive until the call returns.
        RefPtr<CheckBox> self(this);
        auto cb = callback_;
        cb(this, selected_ ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

}  // namespace velmora::engine
