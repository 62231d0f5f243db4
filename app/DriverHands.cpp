/*
 * Turns the autoplay's gestures into batches of text actions, queued and handed one at a time to
 * an outside driver through files in dir_. The gesture methods only append to queue_; update,
 * called once a frame, does the sending. It holds everything back while a batch is unanswered,
 * then takes the front batch, waiting first if that batch needs a focused widget or edit box. seq_
 * numbers the batches, and inFlight_ blocks the next until the driver has confirmed that number.
 */
#include "app/DriverHands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/engine/Director.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/sdl/SdlPlatform.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

// A box that never takes the keyboard is given up on, so the autoplay's own checks report it.
constexpr double kFocusWait = 5;

}  // namespace

DriverHands::DriverHands(sdl::SdlPlatform& platform, std::string dir, bool keyboardOnly)
    : platform_(platform), dir_(std::move(dir)), keyboardOnly_(keyboardOnly) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    // A "done" left by an earlier run would count as an answer: a leftover 7 would confirm batches
    // 1 to 7 before the driver had performed them.
    std::filesystem::remove(dir_ + "/done", ec);
}

void DriverHands::add(std::vector<std::string> lines) { queue_.push_back(Batch{std::move(lines), nullptr, {}, {}, 0}); }

void DriverHands::tap(Vec2 world) {
    if (keyboardOnly_) {
        std::fprintf(stderr, "velmora: a click in a keyboard-only run is not made\n");
        return;
    }
    const auto p = platform_.canvas().toWindow(world.x, world.y);
    add({"click " + std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y))});
}

void DriverHands::press(Node* node) {
    auto* widget = dynamic_cast<Widget*>(node);
    if (!keyboardOnly_ || !widget) return Autoplay::Hands::press(node);
    if (widget->getHotKey() != 0) {
        add({std::string("key ") + widget->getHotKey()});
        return;
    }
    // The Tab count is not worked out here, because batches still ahead in the queue can move the
    // focus; update asks for it when this one reaches the front.
    queue_.push_back(Batch{{}, nullptr, {}, RefPtr<Widget>(widget), 0});
}

// Keyboard route: walks from the focused card to the wanted one, then presses Up. With 20 cards,
// no focus and none raised, index 17 starts at 19 and gives Left to show the focus, Left twice to
// move, then Up. An index outside the fan queues nothing.
void DriverHands::raiseCard(GameScene* table, int index) {
    if (!keyboardOnly_) return Autoplay::Hands::raiseCard(table, index);
    const int n = static_cast<int>(table->getHandFan().size());
    if (index < 0 || index >= n) return;
    std::vector<std::string> keys;
    int at = table->getFanFocus();
    if (at < 0 || at >= n) {
        // The first arrow only shows where it stands: on the raised card, else the last.
        at = table->getSelectedIndex() >= 0 ? table->getSelectedIndex() : n - 1;
        keys.push_back("key Left");
    }
    for (; at < index; ++at) keys.push_back("key Right");
    for (; at > index; --at) keys.push_back("key Left");
    keys.push_back("key Up");
    add(std::move(keys));
}

void DriverHands::choosePile(GameScene* table, int pile) {
    if (!keyboardOnly_) return Autoplay::Hands::choosePile(table, pile);
    add({"key " + std::to_string(pile + 1)});
}

// A negative step count leaves keys empty but still returns true, which update treats as a target
// to wait for.
bool DriverHands::focusKeys(Batch& batch, std::vector<std::string>& keys) {
    FocusRing& ring = Director::getInstance()->getEventDispatcher()->getFocusRing();
    const int steps = ring.tabStepsTo(batch.focusOn.get());
    if (steps == 0) {
        // A box took the typing when Tab reached it; a button is pressed.
        if (!dynamic_cast<EditBox*>(batch.focusOn.get())) keys.push_back("key Return");
        return false;
    }
    if (steps > 0) keys.assign(static_cast<std::size_t>(steps), "key Tab");
    return true;
}

bool DriverHands::type(EditBox* box, const std::string& text) {
    if (keyboardOnly_) {
        if (EditBox::getFocused() != box || !box->isEditing()) queue_.push_back(Batch{{}, nullptr, {}, RefPtr<Widget>(box), 0});
    } else {
        const Size size = box->getContentSize();
        tap(box->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }
    // Each action is one line of the file, so a line break inside the text would start a new
    // action.
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    queue_.push_back(Batch{{}, box, line, {}, 0});
    return true;
}

void DriverHands::back() { add({"key Escape"}); }

void DriverHands::shot(const std::string& path) { add({"shot " + path}); }

bool DriverHands::send(const Batch& batch) {
    const std::string path = dir_ + "/actions";
    {
        // The inner scope closes the stream before the rename, and the rename puts the whole batch
        // in place at once, so the driver never reads a half-written one.
        std::ofstream out(path + ".tmp", std::ios::trunc);
        out << "seq " << seq_ + 1 << "\n";
        for (const std::string& line : batch.lines) out << line << "\n";
        if (batch.typeInto) {
            // The focused box still holds what was there before; it goes first.
            const std::size_t old = utf8::length(batch.typeInto->getText());
            if (old > 0) out << "erase " << old << "\n";
            out << "type " << batch.text << "\n"
                << "key Return\n";
        }
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(path + ".tmp", path, ec);
    if (ec) return false;
    // Raised only after the rename, so a failed batch leaves its number to the next one.
    ++seq_;
    return true;
}

void DriverHands::update(double now) {
    if (inFlight_) {
        std::ifstream in(dir_ + "/done");
        long done = 0;
        // A missing or unreadable answer counts as not done yet, and the batch stays in flight.
        if (!(in >> done) || done < seq_) return;
        inFlight_ = false;
    }
    if (queue_.empty()) return;
    Batch& next = queue_.front();
    if (next.focusOn) {
        // Tab towards it, then look again once the keys are done: the screen may have moved on.
        std::vector<std::string> keys;
        const bool more = focusKeys(next, keys);
        // No keys with more false means an edit box already has the focus, so the batch is
        // finished. No keys with more true is retried each frame for up to kFocusWait seconds.
        if (keys.empty() || next.rounds >= 6) {
            if (more) {
                if (waitingSince_ < 0) waitingSince_ = now;
                if (now - waitingSince_ < kFocusWait && next.rounds < 6) return;
                std::fprintf(stderr, "velmora: %s could not be reached with Tab\n", next.focusOn->getName().c_str());
            }
            waitingSince_ = -1;
            queue_.pop_front();
            return;
        }
        waitingSince_ = -1;
        ++next.rounds;
        Batch keysOnly{keys, nullptr, {}, {}, 0};
        if (!send(keysOnly)) {
            queue_.pop_front();
            return;
        }
        // While Tabs remain the batch stays at the front, so the next round measures the distance
        // afresh.
        if (!more) queue_.pop_front();
        inFlight_ = true;
        return;
    }
    if (next.typeInto) {
        // The clock starts when the batch first reaches the front, so time spent queued behind
        // others does not count.
        if (waitingSince_ < 0) waitingSince_ = now;
        const bool ready = EditBox::getFocused() == next.typeInto && platform_.input().textInputActive();
        if (!ready) {
            if (now - waitingSince_ < kFocusWait) return;
            std::fprintf(stderr, "velmora: the edit box did not take the keyboard; its text is not typed\n");
            queue_.pop_front();
            waitingSince_ = -1;
            return;
        }
    }
    waitingSince_ = -1;
    if (!send(next)) {
        std::fprintf(stderr, "velmora: cannot write the driver's actions in %s\n", dir_.c_str());
        queue_.pop_front();
        return;
    }
    queue_.pop_front();
    inFlight_ = true;
}
