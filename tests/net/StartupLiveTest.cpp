// The start-up wiring against a real content server: a text fetch goes through the engine's HTTP
// client, completes in a frame, and the remote configuration it brings parses.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Singletons.h"
#include "platform/engine/Director.h"
#include "screens/GameConfig.h"
#include "tests/server/ServerFixture.h"

namespace {

// The server is a member, so it starts before SetUp resets the singletons and stops after TearDown
// destroys them; the HTTP client therefore always has a live peer.
class StartupLiveTest : public ::testing::Test {
protected:
    velmora::server::testing::RunningServer server;

    void SetUp() override { Singletons::reset(); }
    void TearDown() override { Singletons::destroy(); }

    // Polls done after each stepped frame for at most ten seconds of real time. The frames must be
    // stepped here because no other loop runs the engine, and the 2 ms sleep leaves the server
    // time to answer.
    bool framesUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            velmora::engine::Director::getInstance()->stepFrame(1.0f / 60);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(StartupLiveTest, TheConfigurationFetchCompletesInAFrameAndParses) {
    auto& request = SFSRequest::getSingleton();
    std::string body;
    std::vector<int32_t> failed;
    request.httpListeners["scene"] = [&](int32_t tag, const std::string& text) {
        if (tag == 1) body = text;
    };
    request.httpFailureListeners["scene"] = [&](int32_t tag) { failed.push_back(tag); };
    const std::string base = "http://127.0.0.1:" + std::to_string(server.httpPort());
    request.RequestHttpGet(base + "/qmv.txt", 1);
    request.RequestHttpGet(base + "/no-such-file.txt", 9);
    // The two requests may finish in either order, so the wait needs both the body and a failure
    // before anything is compared.
    ASSERT_TRUE(framesUntil([&] { return !body.empty() && !failed.empty(); }));
    EXPECT_EQ(failed, std::vector<int32_t>{9});
    const auto config = GameConfig::parse(body, "1.0.1");
    ASSERT_TRUE(config) << body;
    // The parsed port must be that of the running server.
    EXPECT_EQ(config->port, server.tcpPort());
    EXPECT_TRUE(config->isLoaded());
}

}  // namespace
