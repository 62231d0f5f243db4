/*
 * Turns the autoplay's taps, keys and typing into numbered batches and hands them over through
 * files, one at a time. The public calls only queue work; update() sends it, so the queue stands
 * still unless update() keeps being called. A batch goes out once the driver has acknowledged the
 * one before, and a typing batch also waits until its box has the keyboard.
 */
#include "app/DriverHands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/engine/EditBox.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/sdl/SdlPlatform.h"

using namespace velmora::engine;

namespace {

// A box that never takes the keyboard is given up on, so the autoplay's own checks report it.
constexpr double kFocusWait = 5;

}  // namespace

DriverHands::DriverHands(sdl::SdlPlatform& platform, std::string dir) : platform_(platform), dir_(std::move(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    // seq_ starts from 0 again, so a number left here by an earlier run would acknowledge this
    // run's batches before they were done.
    std::filesystem::remove(dir_ + "/done", ec);
}

void DriverHands::add(std::vector<std::string> lines) { queue_.push_back(Batch{std::move(lines), nullptr, {}}); }

void DriverHands::tap(Vec2 world) {
    const auto p = platform_.canvas().toWindow(world.x, world.y);
    add({"click " + std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y))});
}

bool DriverHands::type(EditBox* box, const std::string& text) {
    const Size size = box->getContentSize();
    tap(box->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    std::string line = text;
    // A line break would end the type action early and turn the rest of the text into an action
    // line of its own.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    // A batch separate from the click, so that the focus the click brings can be awaited before
    // any key is sent. The box is held by bare pointer and must live until its batch leaves the
    // queue.
    queue_.push_back(Batch{{}, box, line});
    return true;
}

void DriverHands::back() { add({"key Escape"}); }

void DriverHands::shot(const std::string& path) { add({"shot " + path}); }

bool DriverHands::send(const Batch& batch) {
    const std::string path = dir_ + "/actions";
    {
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
    // The rename puts the finished batch in place in one step, so the driver cannot read half of
    // it. seq_ moves on only afterwards; a failed batch leaves its number to the next.
    std::filesystem::rename(path + ".tmp", path, ec);
    if (ec) return false;
    ++seq_;
    return true;
}

void DriverHands::update(double now) {
    if (inFlight_) {
        std::ifstream in(dir_ + "/done");
        long done = 0;
        // With seq_ at 3, a missing file or a 2 keeps the queue waiting, and a 3 frees it in this
        // same call.
        if (!(in >> done) || done < seq_) return;
        inFlight_ = false;
    }
    if (queue_.empty()) return;
    const Batch& next = queue_.front();
    if (next.typeInto) {
        if (waitingSince_ < 0) waitingSince_ = now;
        const bool ready = EditBox::getFocused() == next.typeInto && platform_.input().textInputActive();
        if (!ready) {
            if (now - waitingSince_ < kFocusWait) return;
            std::fprintf(stderr, "velmora: the edit box did not take the keyboard; its text is not typed\n");
            // Dropped rather than retried, so later batches can go out and busy() can become false
            // again.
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
