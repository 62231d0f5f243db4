#pragma once

#include <string>

namespace velmora::engine::sdl {

// Starts SDL (video, events, timers) and SDL_image for the life of the object. Off-screen, the
// video driver defaults to "dummy" so that no display is needed.
class SdlContext {
public:
    explicit SdlContext(bool offscreen);
    ~SdlContext();
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    bool ok_ = false;
    std::string error_;
};

}  // namespace velmora::engine::sdl
