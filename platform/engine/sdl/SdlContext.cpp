#include "platform/engine/sdl/SdlContext.h"

#include <SDL.h>
#include <SDL_image.h>

namespace velmora::engine::sdl {

SdlContext::SdlContext(bool offscreen) {
    if (offscreen) SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Real touches arrive as the mouse, and the mouse is not mirrored back as touches.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        error_ = SDL_GetError();
        return;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    ok_ = true;
}

SdlContext::~SdlContext() {
    if (!ok_) return;
    IMG_Quit();
    SDL_Quit();
}

}  // namespace velmora::engine::sdl
