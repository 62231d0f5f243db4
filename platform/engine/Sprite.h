#pragma once

#include "platform/engine/Node.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SpriteFrame.h"
#include "platform/engine/Texture2D.h"

#include <string>

namespace velmora::engine {

// A picture: a whole texture or a sprite frame of a sheet. Content size is the frame's original
// (untrimmed) size.
class Sprite : public Node {
public:
    static Sprite* create();
    // Null when the file cannot be read.
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null when the sprite-frame cache has no such frame.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool initWithFile(const std::string& filename);
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithSpriteFrame(SpriteFrame* frame);

    // Keeps the old frame when the new one cannot be found.
    void setTexture(const std::string& filename);
    void setTexture(Texture2D* texture);
    void setSpriteFrame(const std::string& frameName);
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }
    // Whether the frame shown is this one (same object, or same texture and rect).
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }

    void draw(Renderer& renderer, const DrawContext& context) override;

    // The four corners (world units, uv) of the frame as drawn: bl, br, tl, tr.
    void quadVertices(const DrawContext& context, Vertex out[4]) const;

    Sprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    bool flippedX_ = false;
    bool flippedY_ = false;
};

}  // namespace velmora::engine
