#pragma once

#include "platform/engine/Types.h"

#include <string>

namespace velmora::engine {

enum class ResolutionPolicy {
    EXACT_FIT,
    // Fill the whole output keeping the aspect ratio; what does not fit is cropped.
    NO_BORDER,
    SHOW_ALL,
    FIXED_HEIGHT,
    FIXED_WIDTH,
};

// The drawing surface: its size in pixels and how the design resolution maps onto it. The
// headless view is only geometry; a windowed backend subclasses it.
class View {
public:
    explicit View(std::string title = "Velmora", Size frameSize = Size(1120, 700));
    virtual ~View() = default;

    const std::string& getTitle() const { return title_; }
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // Before any design resolution is set, the frame size.
    const Size& getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }

    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Output pixel (origin top-left, y down) to design point (y up).
    Vec2 frameToDesign(const Vec2& pixel) const;

    // Asks for a window of this many pixels (kept on the display); headless views have none.
    virtual void requestWindowSize(int /*width*/, int /*height*/) {}

    // Windowed backends read input here; false when the window was closed.
    virtual bool pollEvents() { return true; }
    virtual bool isHeadless() const { return true; }

private:
    void updateScale();

    std::string title_;
    Size frameSize_;
    Size designSize_;
    ResolutionPolicy policy_ = ResolutionPolicy::EXACT_FIT;
    float scaleX_ = 1;
    float scaleY_ = 1;
};

}  // namespace velmora::engine
