/*
 * Shows one line of text or a placeholder, with a blinking caret while the box has focus. Text
 * changes go through setText, which filters and cuts the input, and refresh then updates both
 * labels and the caret. The keyboard-side methods build on this and tell the delegate, while
 * setText alone stays silent. One file-wide pointer records the focused box, so at most one box is
 * edited at a time.
 */
#include "platform/engine/EditBox.h"

#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Utf8.h"

namespace velmora::engine {

namespace {
// Holds no reference, so the destructor and onExit both clear it; otherwise it could point at a
// destroyed box.
EditBox* focused = nullptr;
// Keeps the text clear of the background's frame.
constexpr float kPadding = 14;
constexpr int kCaretBlinkTag = 0x0CA7;

Label* makeLabel(const std::string& font, float size) {
    // A dot marks the name as a font file: "title.ttf" loads as TTF, while "Arial" is looked up as
    // a system font.
    Label* l = font.find('.') != std::string::npos ? Label::createWithTTF("", font, size)
                                                   : Label::createWithSystemFont("", font, size);
    // Anchored at its left edge, the label grows to the right from kPadding.
    l->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    return l;
}
}  // namespace

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    return detail::createObject<EditBox>([&](EditBox* e) { return e->initWithSizeAndBackground(size, background); });
}

EditBox* EditBox::create(const Size& size, const std::string& background, TextureResType type) {
    Scale9Sprite* bg = background.empty() ? nullptr
                       : type == TextureResType::PLIST ? Scale9Sprite::createWithSpriteFrameName(background)
                                                       : Scale9Sprite::create(background);
    return create(size, bg);
}

bool EditBox::initWithSizeAndBackground(const Size& size, Scale9Sprite* background) {
    Widget::init();
    setTouchEnabled(true);
    background_ = background;
    if (background_) addChild(background_, -1);
    textLabel_ = makeLabel("Arial", 20);
    placeholderLabel_ = makeLabel("Arial", 20);
    placeholderLabel_->setColor(Color3B::GRAY);
    addChild(textLabel_, 1);
    addChild(placeholderLabel_, 1);
    caret_ = Label::createWithSystemFont("|", "Arial", 20);
    caret_->setName("caret");
    caret_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    caret_->setVisible(false);
    addChild(caret_, 2);
    // Comes after the children are made because it places them; the null checks in setContentSize
    // cover calls made before they exist.
    setContentSize(size);
    refresh();
    return true;
}

EditBox::~EditBox() {
    if (focused == this) focused = nullptr;
}

void EditBox::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    if (background_) {
        background_->setContentSize(size);
        background_->setPosition(size.width / 2, size.height / 2);
    }
    if (textLabel_) textLabel_->setPosition(kPadding, size.height / 2);
    if (placeholderLabel_) placeholderLabel_->setPosition(kPadding, size.height / 2);
    placeCaret();
}

void EditBox::placeCaret() {
    if (!caret_ || !textLabel_) return;
    // Measures the label and not text_, so the caret also follows a masked password. A label 50
    // wide at scale 1 puts it at 14 + 50 - 2 = 62; empty text puts it at 12.
    const float end = text_.empty() ? 0 : textLabel_->getContentSize().width * textLabel_->getScaleX();
    caret_->setPosition(textLabel_->getPositionX() + end - 2, getContentSize().height / 2);
}

void EditBox::setText(const std::string& text) {
    // Line breaks go before the cut, so they do not use up the maximum length.
    std::string t;
    // One line only.
    for (char c : text)
        if (c != '\n' && c != '\r') t += c;
    if (maxLength_ > 0) t = utf8::prefix(t, static_cast<std::size_t>(maxLength_));
    text_ = std::move(t);
    refresh();
}

void EditBox::refresh() {
    if (!textLabel_) return;
    if (isPassword()) {
        std::string masked;
        // One mark for each character, not each byte, so a two-byte letter still shows a single
        // mark.
        for (std::size_t i = 0, n = utf8::length(text_); i < n; ++i) masked += "\u25CF";
        textLabel_->setString(masked);
    } else {
        textLabel_->setString(text_);
    }
    textLabel_->setVisible(!text_.empty());
    placeholderLabel_->setString(placeholder_);
    placeholderLabel_->setVisible(text_.empty());
    placeCaret();
}

void EditBox::setFont(const std::string& font, float size) {
    Label* old = textLabel_;
    textLabel_ = makeLabel(font, size);
    // The old label's settings are read before removeChild, which may free it.
    textLabel_->setColor(old->getColor());
    textLabel_->setPosition(old->getPosition());
    removeChild(old);
    addChild(textLabel_, 1);
    if (caret_) {
        caret_->setTTFFont(textLabel_->getFontFilePath(), size);
        caret_->setColor(textLabel_->getColor());
    }
    refresh();
}

void EditBox::setFontName(const std::string& font) { setFont(font, textLabel_->getFontSize()); }
void EditBox::setFontSize(float size) { textLabel_->setFontSize(size); }
void EditBox::setFontColor(const Color3B& color) {
    textLabel_->setColor(color);
    if (caret_) caret_->setColor(color);
}
void EditBox::setFontColor(const Color4B& color) {
    textLabel_->setColor(Color3B(color.r, color.g, color.b));
    textLabel_->setOpacity(color.a);
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void EditBox::setPlaceholderFont(const std::string& font, float size) {
    Label* old = placeholderLabel_;
    placeholderLabel_ = makeLabel(font, size);
    placeholderLabel_->setColor(old->getColor());
    placeholderLabel_->setPosition(old->getPosition());
    removeChild(old);
    addChild(placeholderLabel_, 1);
    refresh();
}

void EditBox::setPlaceholderFontName(const std::string& font) { setPlaceholderFont(font, placeholderLabel_->getFontSize()); }
void EditBox::setPlaceholderFontSize(float size) { placeholderLabel_->setFontSize(size); }
void EditBox::setPlaceholderFontColor(const Color3B& color) { placeholderLabel_->setColor(color); }
void EditBox::setPlaceholderFontColor(const Color4B& color) {
    placeholderLabel_->setColor(Color3B(color.r, color.g, color.b));
    // The colour above has three channels, so alpha is applied as the label's opacity.
    placeholderLabel_->setOpacity(color.a);
}

void EditBox::setMaxLength(int length) {
    maxLength_ = length;
    // Setting the text again applies the new limit at once: a limit of 4 turns "abcdef" into
    // "abcd". Raising it later does not bring the lost characters back.
    setText(text_);
}

void EditBox::setInputFlag(InputFlag flag) {
    inputFlag_ = flag;
    refresh();
}

EditBox* EditBox::getFocused() { return focused; }

bool EditBox::isEditing() const { return focused == this; }

void EditBox::openKeyboard() {
    if (focused == this) return;
    // The previous box closes first, so its delegate hears the end of editing before this box's
    // delegate hears the beginning.
    if (focused) focused->closeKeyboard();
    focused = this;
    showCaret(true);
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

void EditBox::showCaret(bool shown) {
    if (!caret_) return;
    // Without this a second blink could run beside the first, and two toggles at the same moment
    // would cancel out.
    caret_->stopActionByTag(kCaretBlinkTag);
    caret_->setVisible(shown);
    if (!shown) return;
    placeCaret();
    Action* blink = RepeatForever::create(Sequence::create(DelayTime::create(0.5f), CallFunc::create([this] {
        caret_->setVisible(!caret_->isVisible());
    })));
    blink->setTag(kCaretBlinkTag);
    caret_->runAction(blink);
}

void EditBox::closeKeyboard() {
    if (focused != this) return;
    // Focus is cleared before the delegate is called, so isEditing is already false there and a
    // repeated close does nothing.
    focused = nullptr;
    showCaret(false);
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

void EditBox::insertText(const std::string& text) {
    std::string before = text_;
    setText(text_ + text);
    // A full box ignores further typing without a call. With a limit of 5, "abcd" plus "ef"
    // becomes "abcde" and is reported; the next insert changes nothing and is not.
    if (text_ != before && delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::deleteBackward() {
    std::string t = text_;
    // Works on a copy, so when there is nothing to remove neither the text nor the delegate is
    // touched.
    if (!utf8::popBack(t)) return;
    setText(t);
    if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::pressReturn() {
    // The delegate may release the box when editing ends; this reference keeps it alive for
    // editBoxReturn. That call is made even if the box had no focus.
    RefPtr<EditBox> self(this);
    closeKeyboard();
    if (delegate_) delegate_->editBoxReturn(this);
}

void EditBox::releaseUpEvent() { openKeyboard(); }

void EditBox::onExit() {
    // Drops focus directly instead of through closeKeyboard, so leaving the scene does not call
    // the delegate.
    if (focused == this) focused = nullptr;
    Widget::onExit();
}

}  // namespace velmora::engine
