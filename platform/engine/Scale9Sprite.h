#pragma once

#include "platform/engine/Node.h"
#include "platform/engine/SpriteFrame.h"

#include <string>

namespace velmora::engine {

// A nine-slice picture: the corners keep their size, edges and centre stretch to the content
// size. Insets are in the frame's pixels; zero insets mean thirds.
class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& filename);
    static Scale9Sprite* create(const std::string& filename, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    // Null when the frame is not in the sprite-frame cache.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name,
                                                   const Rect& capInsets = Rect::ZERO);

    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    // Image file first, then the sprite-frame cache.
    bool initWithName(const std::string& name, const Rect& capInsets);

    void setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    // The centre part of the frame as a rect of frame pixels (origin top-left, as packers give it).
    void setCapInsets(const Rect& capInsets) { capInsets_ = capInsets; }
    const Rect& getCapInsets() const { return capInsets_; }
    void setInsetLeft(float v);
    void setInsetRight(float v);
    void setInsetTop(float v);
    void setInsetBottom(float v);
    float getInsetLeft() const;
    float getInsetRight() const;
    float getInsetTop() const;
    float getInsetBottom() const;
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const;

    void draw(Renderer& renderer, const DrawContext& context) override;

    Scale9Sprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    Rect capInsets_;
};

}  // namespace velmora::engine
