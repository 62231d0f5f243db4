#pragma once

#include "platform/engine/EventListener.h"
#include "platform/engine/sdl/SdlCanvas.h"

#include <functional>
#include <string_view>

namespace velmora::engine::sdl {

// What the window's events mean to the game. Unset callbacks are skipped.
struct InputHandlers {
    // The mouse stands in for one finger (id 0); positions in design units, y up.
    std::function<void(int id, float x, float y)> touchBegan, touchMoved, touchEnded;
    // The wheel under the mouse pointer; positive rolls away from the player.
    std::function<void(float x, float y, float amount)> wheel;
    std::function<void()> backKey;
    // Keys for the keyboard focus and the screens (Tab, arrows, Enter, Space, pages, letters and
    // digits); character is the CHARACTER key's letter or digit.
    std::function<void(KeyCode key, char character)> key;
    // The home key as a key, heard by the screen just before the application leaves.
    std::function<void()> homeKey;
    // The home key and minimising the window: the application leaves the foreground...
    std::function<void()> enterBackground;
    // ...and pressing it again or restoring the window brings it back.
    std::function<void()> enterForeground;
    // Text entry for the focused edit box (only while text input is started).
    std::function<void(std::string_view utf8)> textInput;
    std::function<void()> textBackspace;
    std::function<void()> textReturn;
    std::function<void()> quit;
};

// Turns SDL events into touches, keys and text. Escape is the back key; Backspace is too unless
// an edit box takes text. F1 or Home toggles the background. While a box takes text, letters,
// digits, Space and the arrows are its own; Tab still moves on.
class SdlInput {
public:
    explicit SdlInput(SdlCanvas& canvas) : canvas_(canvas) {}

    // Drains every pending event.
    void poll(const InputHandlers& handlers);
    // Handles one event; exposed so tests can push synthetic ones.
    void handle(const SDL_Event& event, const InputHandlers& handlers);

    void startTextInput();
    void stopTextInput();
    bool textInputActive() const { return textInput_; }
    bool inBackground() const { return background_; }

private:
    void setBackground(bool background, const InputHandlers& handlers);
    void keyDown(SDL_Keycode sym, const InputHandlers& handlers);

    SdlCanvas& canvas_;
    bool mouseDown_ = false;
    bool textInput_ = false;
    bool background_ = false;
};

}  // namespace velmora::engine::sdl
