// Start-up: the eight singletons exist after create, reset gives a fresh set, and the
// background notices reach the showing screen through the hub.

#include <gtest/gtest.h>

#include "app/Singletons.h"
#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "table/GameLogger.h"

namespace {

// SetUp and TearDown run around each test, so a handler or setting left by one test does not carry
// into the next.
class SingletonsTest : public ::testing::Test {
protected:
    void SetUp() override { Singletons::reset(); }
    void TearDown() override { Singletons::destroy(); }
};

TEST_F(SingletonsTest, CreateMakesEverySingletonAndResetGivesAFreshSet) {
    // ASSERT rather than EXPECT stops the test here if a pointer is null, before the code below
    // uses the objects.
    ASSERT_TRUE(SFSGEvent::getSingletonPtr());
    ASSERT_TRUE(SFSConnector::getSingletonPtr());
    ASSERT_TRUE(SFSRequest::getSingletonPtr());
    ASSERT_TRUE(SFSResponse::getSingletonPtr());
    ASSERT_TRUE(EventHandler::getSingletonPtr());
    ASSERT_TRUE(GameLogger::getSingletonPtr());
    ASSERT_TRUE(LinkState::current());

    // The empty lambda is a marker: it survives only if create leaves the existing hub in place.
    EventHandler::getSingleton().onConnected = [] {};
    Singletons::create();  // a second create keeps the set
    EXPECT_TRUE(EventHandler::getSingleton().onConnected);

    // The marker must vanish, and each setting must reach a different singleton, such as 25
    // becoming the overflow bound.
    Singletons::reset(LinkSettings{25, "0900", "logs.local"});
    EXPECT_FALSE(EventHandler::getSingleton().onConnected);
    EXPECT_EQ(SFSGEvent::getSingleton().overflowBound(), 25u);
    EXPECT_EQ(SFSRequest::getSingleton().registerTourPhone(), "0900");
    EXPECT_EQ(SFSResponse::getSingleton().defaultLogHost(), "logs.local");

    // TearDown calls destroy again after this, so destroy has to accept an already empty set.
    Singletons::destroy();
    EXPECT_FALSE(SFSGEvent::getSingletonPtr());
    EXPECT_FALSE(EventHandler::getSingletonPtr());
    EXPECT_FALSE(LinkState::current());
}

TEST_F(SingletonsTest, BackgroundAndForegroundReachTheBoundScreenOnly) {
    applicationDidEnterBackground();  // nothing bound: nothing happens
    std::vector<std::string> heard;
    auto& hub = EventHandler::getSingleton();
    // The handlers hold a reference to the local heard, which is gone before TearDown runs, so
    // they must not fire during destroy.
    hub.onApplicationDidEnterBackground = [&] { heard.push_back("background"); };
    hub.onApplicationWillEnterForeground = [&] { heard.push_back("foreground"); };
    applicationDidEnterBackground();
    applicationWillEnterForeground();
    // Comparing the whole vector checks order and shows that the earlier unbound notice was not
    // kept for late delivery.
    EXPECT_EQ(heard, (std::vector<std::string>{"background", "foreground"}));
}

}  // namespace
