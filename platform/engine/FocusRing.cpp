/*
 * Turns keys into focus moves and taps, using the touch listeners themselves as the source of what
 * can have the focus. Queries and keys first rebuild the list with candidates(), so a widget that
 * was hidden or covered since the last key drops out without any notice being sent. Moves go
 * through setFocus(), which ends in showFrame(); presses go through press(), which sends a tap
 * back into the dispatcher. The focused widget is kept even while it cannot be reached, and counts
 * again once it returns to the list. The frame is one shared node that is moved from widget to
 * widget.
 */
#include "platform/engine/FocusRing.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Director.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Layer.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/Widget.h"

namespace velmora::engine {

namespace {

// Thickness of the light and the dark ring on a widget of scale 1; showFrame() divides by the
// widget's own scale to keep it.
constexpr float kFrameWidth = 4;
constexpr float kFrameInnerWidth = 2;
const Color4B kFrameColour(255, 248, 190, 255);
const Color4B kFrameInner(30, 12, 8, 255);

Vec2 centreOf(const Node* n) {
    const Size s = n->getContentSize();
    return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

// Points on the very edge count as on the screen.
bool onScreen(Vec2 p) {
    const Vec2 o = Director::getInstance()->getVisibleOrigin();
    const Size v = Director::getInstance()->getVisibleSize();
    return p.x >= o.x && p.y >= o.y && p.x <= o.x + v.width && p.y <= o.y + v.height;
}

// A shade over the whole screen that swallows touches hides everything under it.
bool coversScreen(const EventListener* l) {
    // The cast is unchecked, so l must be a one-by-one touch listener, which is what candidates()
    // passes.
    const auto* t = static_cast<const EventListenerTouchOneByOne*>(l);
    const Node* n = l->getNode();
    if (!n || !t->isSwallowTouches()) return false;
    const Size s = n->getContentSize();
    if (s.width <= 0 || s.height <= 0) return false;
    // Two opposite corners, compared below by min and max, so a node flipped by a negative scale
    // is still recognised. One unit of shortfall is allowed on each side.
    const Vec2 a = n->convertToWorldSpace(Vec2::ZERO), b = n->convertToWorldSpace(Vec2(s.width, s.height));
    const Vec2 o = Director::getInstance()->getVisibleOrigin();
    const Size v = Director::getInstance()->getVisibleSize();
    return std::min(a.x, b.x) <= o.x + 1 && std::min(a.y, b.y) <= o.y + 1 && std::max(a.x, b.x) >= o.x + v.width - 1 &&
           std::max(a.y, b.y) >= o.y + v.height - 1;
}

// The search starts at the parent, so a list is not taken as its own list. With nested lists the
// innermost one wins.
ScrollView* listOf(Node* n) {
    for (Node* p = n ? n->getParent() : nullptr; p; p = p->getParent())
        if (auto* list = dynamic_cast<ScrollView*>(p)) return list;
    return nullptr;
}

}  // namespace

FocusRing::FocusRing(EventDispatcher& dispatcher) : dispatcher_(dispatcher) {}

FocusRing::~FocusRing() { reset(); }

// The pointers are borrowed and good for the moment only: callers that run callbacks or scroll
// must not go on trusting an older result.
std::vector<Widget*> FocusRing::candidates() {
    struct Found {
        Widget* widget;
        Vec2 at;
        float height;
    };
    std::vector<Found> found;
    for (auto& l : dispatcher_.heldTouchListeners()) {
        if (!dispatcher_.reachable(l.get())) continue;
        auto* widget = dynamic_cast<Widget*>(l->getNode());
        if (!widget) {
            // Listeners come topmost first, so at a covering shade all the rest lie beneath it and
            // the walk can stop. A listener without a node is passed over.
            if (coversScreen(l.get())) break;
            continue;
        }
        if (!widget->isFocusable() || !widget->isEnabled()) continue;
        const Vec2 at = centreOf(widget);
        // The centre is the point that press() taps, so a widget has to accept that very point to
        // be offered.
        if (!onScreen(at) || !widget->hitTest(at)) continue;
        const Rect box = widget->getBoundingBox();
        // The floor of 1 gives a flat widget a row half a unit deep instead of none.
        found.push_back({widget, at, std::max(1.0f, box.size.height)});
    }
    // Reading order: rows from the top (a row holds what lies within half a height of its first
    // widget), each left to right.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at.y > b.at.y; });
    std::vector<Widget*> out;
    // Heights are compared with the row's first widget, not the previous one, so a slowly
    // descending staircase does not become one row. With centres at 300, 290 and 270 and a first
    // height of 40, the limit is 20: 290 joins the row, 270 starts the next.
    for (std::size_t row = 0; row < found.size();) {
        std::size_t end = row + 1;
        while (end < found.size() && found[row].at.y - found[end].at.y <= found[row].height / 2) ++end;
        std::stable_sort(found.begin() + static_cast<std::ptrdiff_t>(row), found.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Found& a, const Found& b) { return a.at.x < b.at.x; });
        for (std::size_t i = row; i < end; ++i) out.push_back(found[i].widget);
        row = end;
    }
    return out;
}

// Null here does not clear the focus; focused_ stays for when the widget can be reached again.
Widget* FocusRing::getFocused() {
    if (!focused_) return nullptr;
    const auto all = candidates();
    return std::find(all.begin(), all.end(), focused_.get()) != all.end() ? focused_.get() : nullptr;
}

// Null is never among the candidates, so it gives false and leaves the focus alone.
bool FocusRing::focus(Widget* widget) {
    const auto all = candidates();
    if (std::find(all.begin(), all.end(), widget) == all.end()) return false;
    setFocus(widget);
    return true;
}

int FocusRing::tabStepsTo(Widget* widget) {
    const auto all = candidates();
    const auto to = std::find(all.begin(), all.end(), widget);
    if (to == all.end()) return -1;
    const auto from = std::find(all.begin(), all.end(), focused_.get());
    const auto n = static_cast<int>(all.size());
    const int target = static_cast<int>(to - all.begin());
    // Without a present focus the first Tab lands on index 0, hence one more than the index.
    if (from == all.end()) return target + 1;
    // Adding n keeps the result from going negative on a wrap: from index 3 to index 1 of 5 is (1
    // - 3 + 5) % 5 = 3 presses. The focused widget itself gives 0.
    return (target - static_cast<int>(from - all.begin()) + n) % n;
}

bool FocusRing::keyPressed(KeyCode key, char character) {
    const auto all = candidates();
    const auto at = std::find(all.begin(), all.end(), focused_.get());
    // Null when nothing has the focus or the focused widget cannot be reached now; both cases
    // start afresh below.
    Widget* current = at == all.end() ? nullptr : *at;
    switch (key) {
    case KeyCode::TAB:
    case KeyCode::BACK_TAB: {
        if (all.empty()) return false;
        const auto n = static_cast<std::ptrdiff_t>(all.size());
        // The starting values make Tab enter at the first widget and Shift+Tab at the last.
        // Stepping back adds n - 1, so the remainder stays in range: from 0 of 5, (0 + 4) % 5 = 4.
        std::ptrdiff_t i = current ? at - all.begin() : (key == KeyCode::TAB ? -1 : 0);
        i = (i + (key == KeyCode::TAB ? 1 : n - 1)) % n;
        // Leaving a box that takes text ends its editing.
        if (EditBox* box = EditBox::getFocused(); box && box != all[static_cast<std::size_t>(i)]) box->closeKeyboard();
        setFocus(all[static_cast<std::size_t>(i)]);
        // A box reached by Tab takes the typing at once.
        if (auto* box = dynamic_cast<EditBox*>(focused_.get())) press(box);
        return true;
    }
    case KeyCode::UP:
    case KeyCode::DOWN:
    case KeyCode::LEFT:
    case KeyCode::RIGHT: {
        if (all.empty()) return false;
        // The first arrow only picks a starting point; its direction does not matter yet.
        if (!current) {
            setFocus(all.front());
            return true;
        }
        const Vec2 from = centreOf(current);
        Widget* best = nullptr;
        float bestScore = 0;
        for (Widget* w : all) {
            if (w == current) continue;
            const Vec2 d = centreOf(w) - from;
            // Along the key's way and across it; across counts double, so a row's neighbour wins.
            const float along = key == KeyCode::RIGHT ? d.x : key == KeyCode::LEFT ? -d.x : key == KeyCode::UP ? d.y : -d.y;
            const float across = key == KeyCode::LEFT || key == KeyCode::RIGHT ? std::fabs(d.y) : std::fabs(d.x);
            // Widgets behind or level with the current one are no target for this direction.
            if (along < 1) continue;
            // For RIGHT, a widget 100 away on the same row scores 100, while one 40 right and 40
            // up scores 40 + 80 = 120 and loses, though it is nearer. Equal scores keep the one
            // earlier in reading order.
            const float score = along + 2 * across;
            if (!best || score < bestScore) {
                best = w;
                bestScore = score;
            }
        }
        if (best) setFocus(best);
        else showFrame(true);
        // The key counts as used even when nothing lies that way, and the frame is shown so the
        // player sees where the focus is.
        return true;
    }
    case KeyCode::ENTER:
    case KeyCode::SPACE:
        if (!current) return false;
        // A touch may have hidden the frame, so it is brought back before the tap runs callbacks.
        showFrame(true);
        press(current);
        return true;
    case KeyCode::PAGE_UP:
    case KeyCode::PAGE_DOWN: {
        ScrollView* list = listOf(current);
        if (!list) {
            // Without a focused row, the topmost list on the screen.
            for (Widget* w : all)
                if ((list = listOf(w))) break;
        }
        if (!list) return false;
        list->scrollByPage(key == KeyCode::PAGE_DOWN);
        // The focus goes to the first row now in view, so the next keys act on what shows.
        if (current && listOf(current) == list && !current->hitTest(centreOf(current))) {
            // The list is built again because `all` was taken before the scroll moved the rows.
            for (Widget* w : candidates())
                if (listOf(w) == list) {
                    setFocus(w);
                    break;
                }
        }
        return true;
    }
    case KeyCode::CHARACTER:
        // A hot key of 0 means none. When two widgets share a character, the first in reading
        // order gets it. The loop returns straight after the press, whose callbacks may have made
        // `all` stale.
        for (Widget* w : all)
            if (w->getHotKey() != 0 && w->getHotKey() == character) {
                setFocus(w);
                press(w);
                return true;
            }
        return false;
    default:
        return false;
    }
}

// The guard lets press() send its own tap without that tap hiding the frame like a real touch.
void FocusRing::pointerUsed() {
    if (!pressing_) showFrame(false);
}

void FocusRing::setFocus(Widget* widget) {
    if (focused_.get() != widget) {
        // Taken off the old widget first, so showFrame() finds it without a parent and attaches it
        // to the new one.
        if (frame_ && frame_->getParent()) frame_->removeFromParent();
        focused_ = widget;
    }
    showFrame(true);
}

// The tap may run callbacks that remove the widget; the local reference keeps it alive until the
// tap is over.
void FocusRing::press(Widget* widget) {
    // What a tap at its centre does; the frame stays, as the key was the player's.
    RefPtr<Widget> hold(widget);
    pressing_ = true;
    dispatcher_.tap(centreOf(widget));
    pressing_ = false;
}

void FocusRing::showFrame(bool shown) {
    shown_ = shown;
    if (!shown || !focused_) {
        if (frame_) frame_->setVisible(false);
        return;
    }
    // A light frame with a dark line inside it, so that it reads on light and dark pictures
    // alike; strips around the widget's box, as its child, so it moves and clips with it.
    if (!frame_) {
        // Built on first use and then reused. Strips 0 to 3 are light and 4 to 7 dark, which is
        // the order the two ring() calls rely on.
        frame_ = Node::create();
        frame_->setName("keyboardfocus");
        for (int i = 0; i < 8; ++i) frame_->addChild(LayerColor::create(i < 4 ? kFrameColour : kFrameInner, 1, 1));
    }
    const Size s = focused_->getContentSize();
    // The frame inherits the widget's scale, so sizes are divided by it: at scale 0.5 the light
    // ring is 8 local units wide and shows as 4. The floor of 0.1 avoids dividing by zero.
    const float k = std::max(0.1f, std::fabs(focused_->getScaleX())), t = kFrameWidth / k, d = kFrameInnerWidth / k;
    const auto& strips = frame_->getChildren();
    // inset is the distance from the widget's box to the ring's inner edge. At scale 1 the dark
    // ring covers 0 to 2 outside the box and the light one 2 to 6, so they meet without
    // overlapping.
    auto ring = [&](std::size_t first, float inset, float width) {
        const float x = -inset - width, w = s.width + 2 * (inset + width), h = s.height + 2 * inset;
        // Bottom, top, left, right. The bottom and top strips run the full width and take the
        // corners; the side strips fill the height between them.
        const Rect r[4] = {{x, x, w, width}, {x, s.height + inset, w, width}, {x, -inset, width, h}, {s.width + inset, -inset, width, h}};
        for (std::size_t i = 0; i < 4 && first + i < strips.size(); ++i) {
            auto* strip = static_cast<LayerColor*>(strips[first + i]);
            strip->setPosition(r[i].origin);
            strip->changeWidthAndHeight(r[i].size.width, r[i].size.height);
        }
    };
    ring(0, d, t);
    ring(4, 0, d);
    if (frame_->getParent() != focused_.get()) {
        if (frame_->getParent()) frame_->removeFromParent();
        focused_->addChild(frame_.get(), 10000);
    }
    frame_->setVisible(true);
}

void FocusRing::reset() {
    // The widget holds the frame as a child too, so letting go of frame_ alone would leave it
    // drawn there.
    if (frame_ && frame_->getParent()) frame_->removeFromParent();
    frame_.reset();
    focused_.reset();
    shown_ = false;
}

}  // namespace velmora::engine
