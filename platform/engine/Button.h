/*
 * Declares a touchable widget built from up to three nine-slice sprites, one for each state, and a
 * label for the title. The picture names, title font and scaling flags are held as plain values
 * beside the sprites and label, so several getters answer from those values and need no child to
 * exist. The sprites and the label start null, and code that uses them has to allow for a button
 * without them.
 */
#pragma once

#include "platform/engine/Label.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Widget.h"

#include <string>

namespace velmora::engine {

// A button with normal, pressed and disabled pictures and an optional title. With nine-slice on,
// the pictures stretch to the content size; otherwise the content size is the normal picture's.
class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "",
                          TextureResType type = TextureResType::LOCAL);
    using Widget::init;
    // A declaration of init in this class hides the inherited one; the using-declaration above
    // keeps both callable.
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
              TextureResType type);

    // Unlike in create, the pressed name has no default here, so a caller without such a picture
    // passes an empty string.
    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    // Returns a reference to the button's own string; copy it if it must outlive the button or a
    // later change of name.
    const std::string& getNormalTextureName() const { return normalName_; }
    const std::string& getPressedTextureName() const { return pressedName_; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return scale9_; }
    void setCapInsets(const Rect& insets);
    void setContentSize(const Size& size) override;

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontName(const std::string& font);
    const std::string& getTitleFontName() const { return titleFont_; }
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return titleFontSize_; }
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    // Null until a title is set.
    Label* getTitleLabel() const { return title_; }
    // Pressing zooms by this much when the pressed picture is missing (0 turns it off).
    void setZoomScale(float scale) { zoomScale_ = scale; }
    // Only flips a flag. The zoom amount is stored separately, so turning this off and on again
    // keeps it.
    void setPressedActionEnabled(bool enabled) { pressedAction_ = enabled; }

    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;

    Button() = default;

private:
    void ensureTitle();
    void layoutTitle();
    void showState();
    Scale9Sprite* makeRenderer(const std::string& name, TextureResType type, int z);

    // Plain pointers, which hold no reference themselves: each object must be kept alive elsewhere
    // for as long as it is set here.
    Scale9Sprite* normal_ = nullptr;
    Scale9Sprite* pressed_ = nullptr;
    Scale9Sprite* disabled_ = nullptr;
    Label* title_ = nullptr;
    std::string normalName_;
    std::string pressedName_;
    std::string titleFont_;
    float titleFontSize_ = 14;
    Color3B titleColor_ = Color3B::WHITE;
    Rect capInsets_;
    bool scale9_ = false;
    float zoomScale_ = 0.1f;
    bool pressedAction_ = false;
    float baseScaleX_ = 1;
    float baseScaleY_ = 1;
};

}  // namespace velmora::engine
