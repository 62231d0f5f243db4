/*
 * Drains SDL's event queue and turns its events into calls on InputHandlers, with the mouse acting
 * as finger 0 and positions converted to design units by the canvas. Three flags steer this:
 * mouseDown_ pairs a touch's start with its end, textInput_ sends typing to the edit box instead
 * of the game, and background_ holds back new touches and game keys. Minimising and restoring the
 * window share one switch with F1 and Home.
 */
#include "platform/engine/sdl/SdlInput.h"


namespace velmora::engine::sdl {

namespace {

template <typename F, typename... A>
void fire(const F& f, A&&... args) {
    // Calling an empty std::function throws, so an unset handler is tested for here.
    if (f) f(std::forward<A>(args)...);
}

}  // namespace

void SdlInput::poll(const InputHandlers& handlers) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, handlers);
}

void SdlInput::setBackground(bool background, const InputHandlers& handlers) {
    // Repeats are dropped: F1 followed by minimising the window gives a single enterBackground.
    if (background == background_) return;
    background_ = background;
    if (background) fire(handlers.enterBackground);
    else fire(handlers.enterForeground);
}

void SdlInput::handle(const SDL_Event& e, const InputHandlers& h) {
    // SDL reports the mouse in window coordinates, but toDesign takes output pixels: with k = 2, x
    // = 100 becomes pixel 200.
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
            // A flipped wheel reports the opposite sign, so y = -1 with FLIPPED is passed on as 1.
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
        // background_ is not tested here, so a touch that began before leaving the foreground
        // still gets its end.
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        {
            const auto p = canvas_.toDesign(e.button.x * k, e.button.y * k);
            fire(h.touchEnded, 0, p.x, p.y);
        }
        break;
    case SDL_KEYDOWN:
        if (e.key.repeat) {
            // Held Backspace keeps deleting; other keys act once.
            if (textInput_ && e.key.keysym.sym == SDLK_BACKSPACE) fire(h.textBackspace);
            break;
        }
        switch (e.key.keysym.sym) {
        case SDLK_F1:
        case SDLK_HOME:
            // Sent before setBackground changes the flag; the press that brings the game back only
            // switches.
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
            else if (!background_) fire(h.key, KeyCode::ENTER, '\0');
            break;
        case SDLK_TAB:
            if (!background_) fire(h.key, (e.key.keysym.mod & KMOD_SHIFT) ? KeyCode::BACK_TAB : KeyCode::TAB, '\0');
            break;
        default:
            // During text entry these keys arrive as SDL_TEXTINPUT, and passing them on here as
            // well would make the game act on them.
            if (!textInput_ && !background_) keyDown(e.key.keysym.sym, h);
            break;
        }
        break;
    case SDL_TEXTINPUT:
        if (textInput_) fire(h.textInput, std::string_view(e.text.text));
        break;
    default:
        break;
    }
}

void SdlInput::keyDown(SDL_Keycode sym, const InputHandlers& h) {
    KeyCode key = KeyCode::NONE;
    char character = 0;
    switch (sym) {
    case SDLK_UP: key = KeyCode::UP; break;
    case SDLK_DOWN: key = KeyCode::DOWN; break;
    case SDLK_LEFT: key = KeyCode::LEFT; break;
    case SDLK_RIGHT: key = KeyCode::RIGHT; break;
    case SDLK_SPACE: key = KeyCode::SPACE; break;
    case SDLK_PAGEUP: key = KeyCode::PAGE_UP; break;
    case SDLK_PAGEDOWN: key = KeyCode::PAGE_DOWN; break;
    default:
        // Letter and digit codes are consecutive, so SDLK_c gives 'a' + 2 = 'c'. The keypad's 0
        // comes after its 9 and needs its own test.
        if (sym >= SDLK_a && sym <= SDLK_z) character = static_cast<char>('a' + (sym - SDLK_a));
        else if (sym >= SDLK_0 && sym <= SDLK_9) character = static_cast<char>('0' + (sym - SDLK_0));
        else if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) character = static_cast<char>('1' + (sym - SDLK_KP_1));
        else if (sym == SDLK_KP_0) character = '0';
        if (character) key = KeyCode::CHARACTER;
        break;
    }
    if (key != KeyCode::NONE) fire(h.key, key, character);
}

void SdlInput::startTextInput() {
    textInput_ = true;
    SDL_StartTextInput();
}

// The flag and SDL's mode change together, because handle goes by the flag.
void SdlInput::stopTextInput() {
    textInput_ = false;
    SDL_StopTextInput();
}

}  // namespace velmora::engine::sdl
