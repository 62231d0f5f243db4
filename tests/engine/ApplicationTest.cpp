/*
 * Checks which addresses the application passes on for opening, and how its main loop starts, runs
 * and ends. Each test replaces an outside dependency with a lambda, the URL opener in one and the
 * director's clock in the other, so no browser opens and no real time has to pass.
 */
#include "engine/EngineFixture.h"

#include <vector>

namespace velmora::engine::test {
namespace {

using ApplicationTest = EngineTest;

TEST_F(ApplicationTest, OpenUrlHandsOnlyWebAndStoreAddressesToTheOpener) {
    std::vector<std::string> opened;
    Application::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        // The opener accepts whatever it is given, so a false result must come from openURL's own
        // check.
        return true;
    });
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://example.org/page?a=1&b=2", true},
        {"http://127.0.0.1:8899/Resources/huvang.txt", true},
        {"market://details?id=vn.velmora", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://ok.example/\n--evil", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Application::openURL(c.url), c.accepted) << c.url;
    // Three cases are accepted, and a refused address must not have reached the opener at all.
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(ApplicationTest, RunLaunchesThenDrivesFramesOnTheDirectorClockUntilEnd) {
    struct App : Application {
        int launched = 0;
        bool applicationDidFinishLaunching() override {
            ++launched;
            Scene* s = Scene::create();
            // Ends the loop after one second of frames.
            s->scheduleOnce([](float) { Application::end(); }, 1.0f, "end");
            Director::getInstance()->runWithScene(s);
            return true;
        }
    } app;
    double now = 0;
    // Each read of the clock moves it a frame on: the loop never has to wait.
    director()->setClock([&] { return now += 1.0 / 60; });
    // Constructing the object is enough to make it the current instance; this holds before run is
    // called.
    EXPECT_EQ(Application::getInstance(), &app);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.launched, 1);
    // The loop may overrun the one-second timer by a frame; the tolerance of 0.05 s is three
    // frames.
    EXPECT_NEAR(director()->getTotalTime(), 1.0 + 1.0 / 60, 0.05);
    EXPECT_FALSE(Application::getVersion().empty());
}

}  // namespace
}  // namespace velmora::engine::test
