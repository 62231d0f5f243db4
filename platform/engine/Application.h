#pragma once

#include <functional>
#include <string>

namespace velmora::engine {

// The application object the engine calls at launch and on background/foreground changes.
class Application {
public:
    Application();
    virtual ~Application();
    // The application currently constructed (one at a time), or null.
    static Application* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Launches, then runs the frame loop on the director's clock until end() or, when given,
    // until that many seconds of the clock have passed. Returns the exit code.
    int run(double seconds = -1);

    // Host side: the application went to the background / came back.
    void enterBackground() { applicationDidEnterBackground(); }
    void enterForeground() { applicationWillEnterForeground(); }

    // The version name: the project's version, configured into platform/engine/Version.h.
    static std::string getVersion();
    static void setVersionOverride(const std::string& version);
    // Hands http(s) and market: addresses to the system opener (xdg-open, no shell); false for
    // anything else or when the opener cannot start.
    static bool openURL(const std::string& url);
    // Replaces the opener (tests record the address instead).
    static void setUrlOpener(std::function<bool(const std::string&)> opener);
    static void end();
};

}  // namespace velmora::engine
