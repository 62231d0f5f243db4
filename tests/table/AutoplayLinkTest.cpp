// What the autoplay says of the game server link, which the fault soak times the way back by.

#include <gtest/gtest.h>

#include "app/Autoplay.h"
#include "services/ServicesFixture.h"

namespace {

class AutoplayLinkTest : public ServicesFixture {
protected:
    std::unique_ptr<Autoplay> autoplay;
    double now = 0;

    void SetUp() override {
        ServicesFixture::SetUp();
        connector->Connect("h", 1);
        client()->connected = true;
        autoplay = std::make_unique<Autoplay>(Autoplay::Options{});
        look();
    }
    void TearDown() override {
        autoplay.reset();
        ServicesFixture::TearDown();
    }
    // One frame's look; what it said of the link, in order.
    std::vector<std::string> look() {
        testing::internal::CaptureStdout();
        autoplay->tick(now += 0.1);
        std::vector<std::string> said;
        std::istringstream out(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(out, line);)
            if (line.find("autoplay: link") == 0) said.push_back(line.substr(10));
        return said;
    }
    // The network thread drops the link; the frame's pump hands the loss to the screens.
    void loseLink() {
        client()->connected = false;
        client()->emit(velmora::sfs2x::SFSEvent("CONNECTION_LOST", {{"reason", std::string("unknown")}}));
        pump->ProcessEvents();
    }
    void reconnect() {
        connector->Connect("h", 1);
        client()->connected = true;
    }
};

using Said = std::vector<std::string>;

TEST_F(AutoplayLinkTest, SaysTheLossAndTheWayBackAsTheLinkChanges) {
    loseLink();
    EXPECT_EQ(look(), Said{"link lost"});
    EXPECT_EQ(look(), Said{}) << "a link still down is not lost again";
    reconnect();
    EXPECT_EQ(look(), Said{"link back"});
    EXPECT_EQ(look(), Said{});
}

// Under load the reconnection can be through before the next frame's look: the link was up at
// both looks, yet it was lost and came back in between.
TEST_F(AutoplayLinkTest, ALossAndReconnectionBetweenTwoLooksAreBothSaid) {
    loseLink();
    reconnect();
    EXPECT_EQ(look(), (Said{"link lost", "link back"}));
    EXPECT_EQ(look(), Said{});
    // Tried again while down and failed again: still one loss, then one way back.
    loseLink();
    EXPECT_EQ(look(), Said{"link lost"});
    loseLink();
    reconnect();
    EXPECT_EQ(look(), Said{"link back"});
}

}  // namespace
