/*
 * Maps a design resolution onto the output's pixels. A change of frame or design size reruns
 * updateScale, and the other geometry methods derive their results from the scales it stores.
 */
#include "platform/engine/View.h"

#include <algorithm>

namespace velmora::engine {

View::View(std::string title, Size frameSize) : title_(std::move(title)), frameSize_(frameSize), designSize_(frameSize) {}

void View::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    designSize_ = Size(width, height);
    policy_ = policy;
    updateScale();
}

void View::updateScale() {
    if (designSize_.width <= 0 || designSize_.height <= 0) return;
    float sx = frameSize_.width / designSize_.width;
    float sy = frameSize_.height / designSize_.height;
    switch (policy_) {
    case ResolutionPolicy::EXACT_FIT: break;
    case ResolutionPolicy::NO_BORDER: sx = sy = std::max(sx, sy); break;
    case ResolutionPolicy::SHOW_ALL: sx = sy = std::min(sx, sy); break;
    // The height is kept and the width follows the output: a 960x640 design on 1120x700 pixels
    // gets scale 1.09375 and width 1024.
    case ResolutionPolicy::FIXED_HEIGHT:
        sx = sy;
        designSize_.width = frameSize_.width / sx;
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        sy = sx;
        designSize_.height = frameSize_.height / sy;
        break;
    }
    scaleX_ = sx;
    scaleY_ = sy;
}

Size View::getVisibleSize() const {
    // Cropping hides part of the design: 800x600 on 1200x600 pixels scales by 1.5 and shows
    // 800x400, with its visible origin at (0, 100).
    if (policy_ == ResolutionPolicy::NO_BORDER)
        return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
    return designSize_;
}

Vec2 View::getVisibleOrigin() const {
    if (policy_ == ResolutionPolicy::NO_BORDER) {
        Size v = getVisibleSize();
        return Vec2((designSize_.width - v.width) / 2, (designSize_.height - v.height) / 2);
    }
    return Vec2::ZERO;
}

Vec2 View::frameToDesign(const Vec2& pixel) const {
    // The design area is centred on the output.
    float ox = (frameSize_.width - designSize_.width * scaleX_) / 2;
    // Negative when the design is cropped. In that 800x600 case it is -150, so the bottom pixel
    // row, y = 600, maps to 150 / 1.5 = 100.
    float oy = (frameSize_.height - designSize_.height * scaleY_) / 2;
    float x = (pixel.x - ox) / scaleX_;
    float y = (frameSize_.height - pixel.y - oy) / scaleY_;
    return Vec2(x, y);
}

}  // namespace velmora::engine
