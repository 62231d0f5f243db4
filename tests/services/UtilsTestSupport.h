/*
 * Fixes the outside inputs of Utils so that tests give the same result on every run: where
 * resources are read, what time it is and which zones exist. UtilsClock replaces the time source
 * for as long as it lives, and TestUtils sets the search path before it builds the services. The
 * zone table is plain data that a test passes to setZoneTable; the expected hosts and codes in the
 * tests follow from its order.
 */
#pragma once
// A fresh Utils over the fixture resources, and a clock tests can move.

#include <memory>

#include "net/EventHandler.h"
#include "platform/engine/FileUtils.h"
#include "services/Tracker.h"
#include "services/Utils.h"

// Built from the source folder given at compile time, so it does not depend on the working
// directory.
inline std::string servicesFixtureDir() { return std::string(VELMORA_SOURCE_DIR) + "/tests/services/fixtures"; }

class UtilsClock {
public:
    explicit UtilsClock(double start) : now_(std::make_shared<double>(start)) {
        // The installed function shares ownership of the value instead of capturing this, so it
        // never points into a destroyed object.
        auto now = now_;
        Utils::setClockForTesting([now] { return *now; });
    }
    // The previous clock is not restored, so two of these must not overlap: the first to go ends
    // the replacement for both.
    ~UtilsClock() { Utils::setClockForTesting(nullptr); }
    void advance(double seconds) { *now_ += seconds; }
    void set(double seconds) { *now_ = seconds; }
    double now() const { return *now_; }

private:
    std::shared_ptr<double> now_;
};

// Owns the services singletons for one test; the hub and the tracker too unless already there.
class TestUtils {
public:
    TestUtils() {
        velmora::engine::FileUtils::getInstance()->setSearchPaths({servicesFixtureDir()});
        if (!EventHandler::getSingletonPtr()) hub_ = std::make_unique<EventHandler>();
        if (!Tracker::getSingletonPtr()) tracker_ = std::make_unique<Tracker>();
        utils_ = std::make_unique<Utils>();
    }
    Utils* operator->() const { return utils_.get(); }
    Utils& operator*() const { return *utils_; }

private:
    // Members are destroyed in reverse order, so Utils goes first and the tracker and hub it may
    // use go after it. Both pointers stay null when a singleton already existed.
    std::unique_ptr<EventHandler> hub_;
    std::unique_ptr<Tracker> tracker_;
    std::unique_ptr<Utils> utils_;
};

// The last two entries are the same in both groups, so their host and name alone do not tell the
// group; the first four differ.
inline ZoneTable twoGroupZoneTable() {
    auto zone = [](const char* name, const char* host, int32_t port) {
        ZoneData z;
        z.name = name;
        z.host = host;
        z.port = port;
        return z;
    };
    return {
        {zone("NhaTranh", "h-nt", 9001), zone("SanDinh", "h-sd", 9002), zone("VuongPhu", "h-vp", 9003),
         zone("SoLoXu", "h-solo", 9004), zone("Authen", "h-auth", 9005), zone("AutoTourQVX", "h-tour", 9006)},
        {zone("NhaTranhQuan", "h-ntq", 9101), zone("SanDinhQuan", "h-sdq", 9102), zone("VuongPhuQuan", "h-vpq", 9103),
         zone("SoLoQuan", "h-soloq", 9104), zone("Authen", "h-auth", 9005), zone("AutoTourQVX", "h-tour", 9006)},
    };
}
