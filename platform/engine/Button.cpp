/*
 * Draws a push button from up to three picture sprites and an optional title label, showing the
 * picture that suits the enabled and pressed state. Loading a picture replaces its child sprite,
 * then runs setContentSize to fit pictures and title to the button, then showState to choose which
 * picture is visible. The title label is created by whichever title setter runs first, from the
 * font, size and colour kept in fields.
 */
#include "platform/engine/Button.h"

#include <algorithm>

namespace velmora::engine {

// Empty names make makeRenderer return null, so this button starts without pictures and takes the
// size it is given.
Button* Button::create() { return create("", "", "", TextureResType::LOCAL); }

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    return detail::createObject<Button>([&](Button* b) { return b->init(normal, pressed, disabled, type); });
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  TextureResType type) {
    Widget::init();
    setTouchEnabled(true);
    loadTextures(normal, pressed, disabled, type);
    return true;
}

// Returns null for an empty name or a picture that cannot be created; the callers store that null,
// and the layout and state code skip it.
Scale9Sprite* Button::makeRenderer(const std::string& name, TextureResType type, int z) {
    if (name.empty()) return nullptr;
    Scale9Sprite* s = type == TextureResType::PLIST ? Scale9Sprite::createWithSpriteFrameName(name, capInsets_)
                                                    : Scale9Sprite::create(name, capInsets_);
    if (!s) return nullptr;
    // setContentSize puts each picture at half the button's width and height, which centres it
    // only with this middle anchor.
    s->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    addChild(s, z);
    return s;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
    // The old sprite must leave the tree before its pointer is overwritten, or it would stay a
    // child that showState can no longer hide.
    if (normal_) removeChild(normal_);
    // Depth -2 keeps the picture under the title at depth 1 and under children added at 0.
    normal_ = makeRenderer(name, type, -2);
    normalName_ = name;
    if (normal_ && !scale9_) Node::setContentSize(normal_->getContentSize());
    setContentSize(getContentSize());
    showState();
}

void Button::loadTexturePressed(const std::string& name, TextureResType type) {
    if (pressed_) removeChild(pressed_);
    pressed_ = makeRenderer(name, type, -2);
    pressedName_ = name;
    setContentSize(getContentSize());
    showState();
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    if (disabled_) removeChild(disabled_);
    disabled_ = makeRenderer(name, type, -2);
    setContentSize(getContentSize());
    showState();
}

// Turning this on keeps the current size and stretches the pictures to it; turning it off returns
// to the normal picture's original size, if there is one.
void Button::setScale9Enabled(bool enabled) {
    scale9_ = enabled;
    setContentSize(getContentSize());
}

void Button::setCapInsets(const Rect& insets) {
    // Kept as well as applied, because makeRenderer passes the insets to pictures loaded later.
    capInsets_ = insets;
    for (Scale9Sprite* s : {normal_, pressed_, disabled_})
        if (s) s->setCapInsets(insets);
}

void Button::setContentSize(const Size& size) {
    // Without nine-slice the button is as big as its picture.
    Size s = (!scale9_ && normal_) ? normal_->getOriginalSize() : size;
    Node::setContentSize(s);
    for (Scale9Sprite* r : {normal_, pressed_, disabled_}) {
        if (!r) continue;
        if (scale9_) {
            r->setContentSize(s);
            r->setScale(1);
        } else {
            // Pictures of another size are stretched to the normal one.
            Size o = r->getOriginalSize();
            r->setContentSize(o);
            // With a normal picture of 100 x 40 and a pressed one of 80 x 40, the pressed one gets
            // scale 1.25 by 1. A side of zero length gets scale 1, which avoids dividing by zero.
            r->setScale(o.width > 0 ? s.width / o.width : 1, o.height > 0 ? s.height / o.height : 1);
        }
        r->setPosition(s.width / 2, s.height / 2);
    }
    layoutTitle();
}

void Button::ensureTitle() {
    if (title_) return;
    // A dot in the font name marks a font file; a name without one is taken as a system font.
    title_ = titleFont_.empty() || titleFont_.find('.') == std::string::npos
                 ? Label::createWithSystemFont("", titleFont_.empty() ? "Arial" : titleFont_, titleFontSize_)
                 : Label::createWithTTF("", titleFont_, titleFontSize_);
    title_->setColor(titleColor_);
    addChild(title_, 1);
    layoutTitle();
}

// Leaves 4 units on each side of the centred title: a width of 100 gives it 92, and a width under
// 8 gives 0 rather than a negative value.
void Button::layoutTitle() {
    if (!title_) return;
    title_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
    // A larger text size grows the title only as far as the button's edges.
    title_->setRoomWidth(std::max(0.0f, getContentSize().width - 8));
}

void Button::setTitleText(const std::string& text) {
    ensureTitle();
    title_->setString(text);
}

std::string Button::getTitleText() const { return title_ ? title_->getString() : std::string(); }

void Button::setTitleFontName(const std::string& font) {
    titleFont_ = font;
    ensureTitle();
    if (font.find('.') != std::string::npos) {
        title_->setTTFFont(font, titleFontSize_);
    } else {
        title_->setSystemFontName(font);
    }
}

void Button::setTitleFontSize(float size) {
    titleFontSize_ = size;
    ensureTitle();
    title_->setFontSize(size);
}

void Button::setTitleColor(const Color3B& color) {
    titleColor_ = color;
    ensureTitle();
    title_->setColor(color);
}

Color3B Button::getTitleColor() const { return titleColor_; }

void Button::setEnabled(bool enabled) {
    Widget::setEnabled(enabled);
    showState();
}

void Button::setHighlighted(bool highlighted) {
    bool was = isHighlighted();
    Widget::setHighlighted(highlighted);
    // A repeated press must stop here, or the already zoomed scale would be saved as the base and
    // the button would grow with each call.
    if (was == highlighted) return;
    showState();
    // Without a pressed picture, pressing zooms the button slightly.
    if (!pressed_ && zoomScale_ != 0 && pressedAction_) {
        // With a base scale of 1 and a zoom of 0.1, pressing gives 1.1 and releasing restores the
        // saved 1.
        if (highlighted) {
            baseScaleX_ = getScaleX();
            baseScaleY_ = getScaleY();
            setScale(baseScaleX_ * (1 + zoomScale_), baseScaleY_ * (1 + zoomScale_));
        } else {
            setScale(baseScaleX_, baseScaleY_);
        }
    }
}

// A state without its own picture falls back to the normal one. A disabled button does not show
// the pressed picture even while highlighted.
void Button::showState() {
    bool enabled = isEnabled();
    bool down = isHighlighted();
    Scale9Sprite* shown = normal_;
    if (!enabled && disabled_) shown = disabled_;
    else if (enabled && down && pressed_) shown = pressed_;
    for (Scale9Sprite* r : {normal_, pressed_, disabled_})
        if (r) r->setVisible(r == shown);
}

}  // namespace velmora::engine
