/*
 * Translates queued SDL events into calls on the handlers the caller passes in. Mouse positions go
 * through the canvas into design units, while flags for the pressed button, the background and
 * text entry decide what later events do. Window size and exposure events go to the canvas and
 * reach no handler.
 */
#include "platform/engine/sdl/SdlInput.h"


namespace velmora::engine::sdl {

namespace {

template <typename F, typename... A>
void fire(const F& f, A&&... args) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (f) f(std::forward<A>(args)...);
}

}  // namespace

void SdlInput::poll(const InputHandlers& handlers) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, handlers);
}

void SdlInput::setBackground(bool background, const InputHandlers& handlers) {
    // F1 and minimising can both ask for the same state; only a real change reaches the handlers,
    // so F1 followed by a minimise fires enterBackground once.
    if (background == background_) return;
    background_ = background;
    if (background) fire(handlers.enterBackground);
    else fire(handlers.enterForeground);
}

void SdlInput::handle(const SDL_Event& e, const InputHandlers& h) {
    // Mouse events carry window coordinates, but toDesign takes output pixels: with k = 2, x = 100
    // becomes pixel 200.
    const float k = canvas_.pixelsPerPoint();
    switch (e.type) {
    case SDL_QUIT:
        fire(h.quit);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) canvas_.refreshOutputSize();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) canvas_.invalidate();
        else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) setBackground(true, h);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED) setBackground(false, h);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || background_) break;
        mouseDown_ = true;
        {
            const auto p = canvas_.toDesign(e.button.x * k, e.button.y * k);
            fire(h.touchBegan, 0, p.x, p.y);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (background_) break;
        {
            const auto p = canvas_.toDesign(e.wheel.mouseX * k, e.wheel.mouseY * k);
            // A flipped wheel reports the opposite sign, so y = -1 becomes 1 here.
            const float amount = static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            fire(h.wheel, p.x, p.y, amount);
        }
        break;
    case SDL_MOUSEMOTION:
        if (!mouseDown_) break;
        {
            const auto p = canvas_.toDesign(e.motion.x * k, e.motion.y * k);
            fire(h.touchMoved, 0, p.x, p.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        // The background is not tested, so a touch begun before leaving the foreground still gets
        // its end.
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        {
            const auto p = canvas_.toDesign(e.button.x * k, e.button.y * k);
            fire(h.touchEnded, 0, p.x, p.y);
        }
        break;
    case SDL_KEYDOWN:
        // Without this filter a held F1 would flip between background and foreground on each
        // repeat.
        if (e.key.repeat) {
            // Held Backspace keeps deleting; other keys act once.
            if (textInput_ && e.key.keysym.sym == SDLK_BACKSPACE) fire(h.textBackspace);
            break;
        }
        switch (e.key.keysym.sym) {
        case SDLK_F1:
        case SDLK_HOME:
            if (!background_) fire(h.homeKey);
            setBackground(!background_, h);
            break;
        case SDLK_ESCAPE:
            if (!background_) fire(h.backKey);
            break;
        case SDLK_BACKSPACE:
            if (textInput_) fire(h.textBackspace);
            else if (!background_) fire(h.backKey);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (textInput_) fire(h.textReturn);
            break;
        default:
            break;
        }
        break;
    case SDL_TEXTINPUT:
        // The view points into the event's own buffer, so a handler that keeps the text must copy
        // it.
        if (textInput_) fire(h.textInput, std::string_view(e.text.text));
        break;
    default:
        break;
    }
}

void SdlInput::startTextInput() {
    textInput_ = true;
    SDL_StartTextInput();
}

void SdlInput::stopTextInput() {
    textInput_ = false;
    SDL_StopTextInput();
}

}  // namespace velmora::engine::sdl
