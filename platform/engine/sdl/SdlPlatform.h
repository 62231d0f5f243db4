#pragma once

#include "platform/engine/View.h"
#include "platform/engine/sdl/SdlAudio.h"
#include "platform/engine/sdl/SdlCanvas.h"
#include "platform/engine/sdl/SdlContext.h"
#include "platform/engine/sdl/SdlInput.h"
#include "platform/engine/sdl/SdlRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora::engine::sdl {

class SdlPlatform;

// The director's view of an SDL window or off-screen surface: its pixel size, and the input
// that arrives there.
class SdlView final : public View {
public:
    SdlView(SdlPlatform& platform, const std::string& title, Size frameSize);
    bool pollEvents() override;
    bool isHeadless() const override { return false; }
    void requestWindowSize(int width, int height) override;

private:
    SdlPlatform& platform_;
};

// Puts the engine on SDL: installs the view and the renderer in the director, feeds it mouse,
// keys and text, and runs the frame loop on a window or renders frames off-screen.
class SdlPlatform {
public:
    struct Options {
        bool offscreen = false;
        int width = 1120;
        int height = 700;
        std::string title = "Velmora";
        bool audio = true;  // off-screen runs usually want silence
    };

    static std::unique_ptr<SdlPlatform> create(const Options& options, std::string* error = nullptr);
    ~SdlPlatform();
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Resizes the window, kept inside the display's usable area at the same shape; off-screen,
    // nothing. The layout follows on the next frame.
    void setWindowSize(int width, int height);

    SdlCanvas& canvas() { return *canvas_; }
    SdlRenderer& renderer() { return *renderer_; }
    SdlInput& input() { return *input_; }
    // Null when sound is off or no audio device could be opened.
    SdlAudio* audio() { return audio_.get(); }

    // What the home key (or minimising the window) does, and pressing it again. By default the
    // running Application is told (it stops and restarts the frame loop); with none, the
    // platform stops and restarts the director itself.
    void setBackgroundHandlers(std::function<void()> enteredBackground, std::function<void()> willEnterForeground);

    // Runs the window until it is closed or the director is told to end. Returns an exit code.
    int run();
    // Off-screen: runs frames of the animation interval until `seconds` have passed on the
    // director's clock (at least one frame, so there is a picture), as fast as they can be drawn.
    void renderFor(double seconds);
    bool saveScreenshot(const std::string& path) { return canvas_->savePng(path); }
    // Frames put on screen so far; a window skips those that show nothing new.
    std::uint64_t presentedFrames() const { return canvas_->presentedFrames(); }

    // Drains pending SDL events into the director; false once the window was closed.
    bool pumpEvents();

private:
    SdlPlatform() = default;
    void syncTextInput();

    std::unique_ptr<SdlContext> context_;
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<SdlRenderer> renderer_;
    std::unique_ptr<SdlInput> input_;
    std::unique_ptr<SdlAudio> audio_;
    InputHandlers handlers_;
    std::function<void()> enteredBackground_;
    std::function<void()> willEnterForeground_;
    bool quit_ = false;
};

}  // namespace velmora::engine::sdl
