#pragma once

#include "platform/engine/Ref.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/Types.h"

namespace velmora::engine {

// A region of a texture as a sheet describes it. rect.origin is the region's top-left corner in
// texture pixels and rect.size the trimmed picture's size as drawn; a rotated frame is stored
// turned 90 degrees clockwise, so in the sheet it covers size.height x size.width. offset moves
// the trimmed picture's centre from the original's centre (y up).
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);

    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }
    Size getTrimmedSize() const { return rect_.size; }
    // Texture coordinates (0..1) of a point of the trimmed picture given in its pixels from the
    // top-left corner, rotation taken into account.
    Vec2 uvAt(float px, float py) const;

    SpriteFrame() = default;

protected:
    ~SpriteFrame() override = default;

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

}  // namespace velmora::engine
