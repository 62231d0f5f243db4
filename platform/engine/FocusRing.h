#pragma once

#include "platform/engine/EventListener.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Types.h"

#include <vector>

namespace velmora::engine {

class EventDispatcher;
class Node;
class Widget;

// The keyboard focus over the widgets a tap could reach now: those above the topmost shade that
// covers the screen (an open popup's), visible, enabled and on screen. Tab and Shift+Tab walk
// them in reading order, the arrows go to the nearest one that way, Enter or Space press the
// focused one as a tap at its centre would, Page Up/Down scroll its list, and a widget's hot key
// presses it. The focus is drawn as a frame on the widget from the first key until a touch.
class FocusRing {
public:
    explicit FocusRing(EventDispatcher& dispatcher);
    ~FocusRing();

    // A key no listener stopped; true when the ring used it.
    bool keyPressed(KeyCode key, char character);
    // A touch or click: the frame goes until the next key, the focus stays where it was.
    void pointerUsed();

    // The widgets in Tab order; the focused one while it is among them, else null.
    std::vector<Widget*> candidates();
    Widget* getFocused();
    // Moves the focus without a key (a screen's first field); false when it is not a candidate.
    bool focus(Widget* widget);
    // Tab presses from the present focus to the widget, -1 when it cannot have the focus.
    int tabStepsTo(Widget* widget);
    bool isShown() const { return shown_; }

    void reset();

private:
    void setFocus(Widget* widget);
    void press(Widget* widget);
    void showFrame(bool shown);

    EventDispatcher& dispatcher_;
    RefPtr<Widget> focused_;
    RefPtr<Node> frame_;
    bool shown_ = false;
    bool pressing_ = false;
};

}  // namespace velmora::engine
