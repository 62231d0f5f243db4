#pragma once
// The autoplay's hands for a run in a real window: every tap, key and typed text becomes a line
// for a driver outside the game, which performs it as X input on the window (xdotool), so the
// window's own input path carries it. The game writes a batch to <dir>/actions ("seq N" and one
// action a line) and waits until the driver writes N into <dir>/done:
//   click X Y      left click at window coordinates
//   key NAME       one key (X key name: Escape, Return)
//   erase N        Backspace N times
//   type TEXT      the rest of the line, typed
//   shot PATH      a picture of the window into PATH

#include <deque>
#include <string>
#include <vector>

#include "app/Autoplay.h"
#include "platform/engine/Widget.h"

namespace velmora::engine::sdl {
class SdlPlatform;
}

class DriverHands final : public Autoplay::Hands {
public:
    // keyboardOnly: no click at all; buttons are reached with Tab and pressed with Return or
    // their hot key, fan cards with the arrows, piles with their digit.
    DriverHands(velmora::engine::sdl::SdlPlatform& platform, std::string dir, bool keyboardOnly = false);

    void tap(velmora::engine::Vec2 world) override;
    void press(velmora::engine::Node* node) override;
    void raiseCard(GameScene* table, int index) override;
    void choosePile(GameScene* table, int pile) override;
    // Clicks the box, then types once the game has given it the keyboard.
    bool type(velmora::engine::EditBox* box, const std::string& text) override;
    void back() override;
    bool busy() const override { return inFlight_ || !queue_.empty(); }

    void shot(const std::string& path);
    // Once a frame: hears the driver's answer and hands over the next batch; now in seconds.
    void update(double now);

private:
    struct Batch {
        std::vector<std::string> lines;
        // Typing waits for this box to be focused and taking text; its current text is erased first.
        velmora::engine::EditBox* typeInto = nullptr;
        std::string text;
        // Keyboard only: Tab until this has the focus, then Return unless it is a box.
        velmora::engine::RefPtr<velmora::engine::Widget> focusOn;
        int rounds = 0;
    };
    // The next keys towards the batch's focus; false once it has the focus (and was pressed).
    bool focusKeys(Batch& batch, std::vector<std::string>& keys);
    void add(std::vector<std::string> lines);
    bool send(const Batch& batch);

    velmora::engine::sdl::SdlPlatform& platform_;
    std::string dir_;
    std::deque<Batch> queue_;
    long seq_ = 0;
    bool inFlight_ = false;
    double waitingSince_ = -1;
    bool keyboardOnly_ = false;
};
