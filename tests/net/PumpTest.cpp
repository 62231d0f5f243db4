// The event pump and the connector: one event per frame in arrival order, the hand-over between
// two real threads, the overflow, and the connection failure rules.

#include "NetFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using velmora::sfs2x::Room;
using velmora::sfs2x::SFSEvent;
using velmora::sfs2x::User;

// The lag value doubles as a serial number: tests read the order of events off the numbers that
// reach onPingPong.
SFSEvent ping(int32_t lag) { return SFSEvent("PING_PONG", {{"lagValue", lag}}); }

class PumpTest : public NetFixture {
protected:
    std::vector<int32_t> lags;
    void SetUp() override {
        NetFixture::SetUp();
        // Recording comes first, because it replaces the function of every slot in the list. The
        // ping slot is then taken over, so pings land in `lags` and `fired` shows the other slots.
        recordEverySlot();
        hub->onPingPong = [this](int32_t lag) { lags.push_back(lag); };
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) pump->ProcessEvents();
    }
};

TEST_F(PumpTest, EventsAreHandledOnePerFrameInArrivalOrder) {
    for (int32_t i = 1; i <= 3; ++i) pump->OnSFSEvent(ping(i));
    pump->OnSFSEvent(SFSEvent("USER_COUNT_CHANGE", {{"uCount", int32_t{4}}}));  // no handler: skipped
    pump->OnSFSEvent(ping(4));
    pump->ProcessEvents();
    EXPECT_EQ(lags, std::vector<int32_t>{1});
    frames(2);
    EXPECT_EQ(lags, (std::vector<int32_t>{1, 2, 3}));
    // The event without a handler uses up this frame: it adds nothing, and ping 4 has to wait for
    // the next one.
    frames(1);
    EXPECT_EQ(lags, (std::vector<int32_t>{1, 2, 3}));
    frames(5);
    EXPECT_EQ(lags, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(PumpTest, NothingArrivesWhileNotAcceptingAndResetDiscardsWhatWaits) {
    pump->DoWork(false);
    // Refused on arrival, not held back: turning the pump on again does not bring this event out.
    pump->OnSFSEvent(ping(1));
    pump->DoWork(true);
    frames(3);
    EXPECT_TRUE(lags.empty());

    pump->OnSFSEvent(ping(2));
    pump->OnSFSEvent(ping(3));
    // Pings 2 and 3 are lost, but the pump goes on accepting, so ping 4 needs no DoWork call.
    pump->Reset();
    pump->OnSFSEvent(ping(4));
    frames(3);
    EXPECT_EQ(lags, std::vector<int32_t>{4});
}

TEST_F(PumpTest, EachEventTypeReachesItsSlotAndTheSessionState) {
    // The CONNECTION case below switches on the lag monitor of the current client, so there has to
    // be one first.
    connector->InitializeSmartFox();
    const auto room = [](int32_t id, std::string name) { return std::make_shared<const Room>(id, std::move(name)); };
    const auto user = [](int32_t id) { return std::make_shared<const User>(id, "u"); };

    struct Case {
        SFSEvent event;
        std::string slot;
    };
    // The order matters. Room cho3 is joined before g1b4, so the last room and the last lobby
    // differ in the checks below. The connection loss comes after both, which shows that it leaves
    // zone and room names alone.
    const std::vector<Case> cases = {
        {SFSEvent("CONNECTION", {{"success", true}}), "onConnected"},
        {SFSEvent("LOGIN", {{"zone", std::string("NhaTranh")}}), "onLoginZone"},
        {SFSEvent("LOGIN_ERROR", {{"errorCode", int16_t{6}}, {"errorMessage", std::string("bad")}}), "onLoginZoneError"},
        {SFSEvent("ROOM_JOIN", {{"room", room(12, "cho3")}}), "onJoinRoom"},
        {SFSEvent("ROOM_JOIN", {{"room", room(13, "g1b4")}}), "onJoinRoom"},
        {SFSEvent("ROOM_JOIN_ERROR", {{"errorMessage", std::string("full")}}), "onJoinRoomError"},
        {SFSEvent("USER_ENTER_ROOM", {{"user", user(5)}}), ""},
        {SFSEvent("USER_EXIT_ROOM", {{"user", user(5)}}), "onUserExitRoom"},
        {SFSEvent("PUBLIC_MESSAGE", {{"sender", user(6)}, {"message", std::string("chào")}}), "onPublicMessage"},
        {SFSEvent("CONNECTION_LOST", {{"reason", std::string("idle")}}), "onConnectionLost"},
        {SFSEvent("EXTENSION_RESPONSE", {{"cmd", std::string("777")}, {"params", withD({0, 0, 1, 0})}}),
         "onCofferMoneyResponse"},
    };
    for (const auto& c : cases) {
        fired.clear();
        pump->OnSFSEvent(c.event);
        pump->ProcessEvents();
        EXPECT_EQ(firedSlots(), c.slot.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.slot})
            << c.event.Type();
    }
    EXPECT_TRUE(client().lagMonitor);
    EXPECT_EQ(state.zoneName, "NhaTranh");
    EXPECT_EQ(state.roomId, 13);
    EXPECT_EQ(state.roomName, "g1b4");
    EXPECT_EQ(state.lobbyRoomName, "cho3");  // only rooms named cho... are lobbies

    fired.clear();
    // Needs the zone and lobby names left by the cases above; logging out has to clear both.
    pump->OnSFSEvent(SFSEvent("LOGOUT", {{"zone", std::string("NhaTranh")}}));
    pump->ProcessEvents();
    EXPECT_EQ(firedSlots(), std::vector<std::string>{"onLogoutZone"});
    EXPECT_TRUE(state.zoneName.empty());
    EXPECT_TRUE(state.lobbyRoomName.empty());
}

// Slots are reused round the ring: a text longer than the slot's room arrives whole, and an
// event that lacks a parameter never shows what the slot held before.
TEST_F(PumpTest, ReusedSlotsCarryEachEventsOwnTexts) {
    std::vector<std::string> messages, reasons;
    hub->onPublicMessage = [&](int32_t, const std::string& m) { messages.push_back(m); };
    hub->onConnectionLost = [&](const std::string& r) { reasons.push_back(r); };
    const auto sender = std::make_shared<const User>(6, "u");
    const std::string longText(300, 'x');
    // Two events a round make 6 * kRingSlots in all, so the ring is gone round several times
    // although two frames a round keep it nearly empty.
    for (int round = 0; round < 3 * static_cast<int>(SFSGEvent::kRingSlots); ++round) {
        pump->OnSFSEvent(SFSEvent("PUBLIC_MESSAGE", {{"sender", sender}, {"message", round % 2 ? longText : "chào"}}));
        pump->OnSFSEvent(SFSEvent("CONNECTION_LOST", {}));
        frames(2);
    }
    ASSERT_EQ(messages.size(), 3 * SFSGEvent::kRingSlots);
    EXPECT_EQ(messages[0], "chào");
    EXPECT_EQ(messages[1], longText);
    // The last round is 3 * kRingSlots - 1. It is odd, and so carries the long text, as long as
    // kRingSlots is even.
    EXPECT_EQ(messages.back(), longText);
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), ""), static_cast<long>(reasons.size()));
}

TEST_F(PumpTest, AFailedConnectionPutsAFreshClientInPlaceBeforeTheScreenHears) {
    std::size_t clientsWhenFailed = 0;
    bool connectedWhenFailed = true;
    // Both values are taken inside the slot, since the rule is about what the screen finds at that
    // moment, not after the frame.
    hub->onConnectionFailed = [&] {
        clientsWhenFailed = clients.size();
        connectedWhenFailed = connector->IsConnected();
    };
    connector->Connect("127.0.0.1", 9933);
    ASSERT_EQ(clients.size(), 1u);
    // The old client claims to be connected, so a false answer from the connector can only come
    // from the replacement.
    client().connected = true;
    client().emit(SFSEvent("CONNECTION", {{"success", false}}));
    pump->ProcessEvents();
    EXPECT_EQ(clientsWhenFailed, 2u);
    EXPECT_FALSE(connectedWhenFailed);
    EXPECT_EQ(connector->client(), clients.back());
}

TEST_F(PumpTest, AConnectThatThrowsReportsAtOnceAndNoConnectionEventFollows) {
    prepareClient = [](ScriptedClient& c) { c.throwOnConnect = true; };
    // The slot fires inside Connect, before a frame has run. The three frames after it show that
    // no failure event was queued as well.
    request->Connect("nowhere.invalid", 9933);
    EXPECT_EQ(firedSlots(), std::vector<std::string>{"onConnectionException"});
    frames(3);
    EXPECT_EQ(firedSlots(), std::vector<std::string>{"onConnectionException"});

    // After the login screen leaves, the slot is empty and the exception goes nowhere.
    hub->onConnectionException = nullptr;
    // Calling an empty std::function throws std::bad_function_call, so the slot has to be tested
    // before use; `fired` keeps its one old entry.
    request->Connect("nowhere.invalid", 9933);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(PumpTest, ConnectUsesTheConfiguredAddressAndTheIPv6Choice) {
    state.gameConfig.host = "127.0.0.1";
    state.gameConfig.port = 9933;
    // Chosen while no client exists yet; the client that Connect uses must still get the setting.
    request->ForceIPv6(true);
    request->Connect();
    EXPECT_EQ(client().host, "127.0.0.1");
    EXPECT_EQ(client().port, 9933);
    EXPECT_TRUE(client().forceIPv6);
}

TEST_F(PumpTest, OverflowKeepsOrderUpToTheBoundThenTheLinkIsDroppedAndRebuilt) {
    pump->setOverflowBound(50);
    // The most that can wait: one ring slot stays free, and the bound of 50 comes on top. With 8
    // slots that would be 7 + 50 = 57.
    const int32_t total = SFSGEvent::kRingSlots - 1 + 50;
    for (int32_t i = 0; i < total - 1; ++i) pump->OnSFSEvent(ping(i));
    // Overflowed events come out after the ring, and one arriving while the ring has room again
    // still queues behind them.
    frames(10);
    pump->OnSFSEvent(ping(total - 1));
    frames(total + 10);
    ASSERT_EQ(lags.size(), static_cast<std::size_t>(total));
    for (int32_t i = 0; i < total; ++i) ASSERT_EQ(lags[i], i);
    EXPECT_TRUE(fired.empty());

    // One past the bound: what waits is dropped and the link goes down as a silent "sync".
    connector->InitializeSmartFox();
    // Makes Disconnect raise a loss of its own with the reason "manual". The checks below then
    // prove that it does not reach the hub beside the "sync" one.
    client().connected = true;
    lags.clear();
    fired.clear();
    for (int32_t i = 0; i <= total; ++i) pump->OnSFSEvent(ping(i));
    frames(5);
    EXPECT_TRUE(lags.empty());
    EXPECT_EQ(client().disconnects, 1);
    ASSERT_EQ(firedSlots(), std::vector<std::string>{"onConnectionLost"});
    EXPECT_EQ(std::get<0>(*only<std::string>("onConnectionLost")), "sync");

    // The pump takes events again.
    pump->OnSFSEvent(ping(7));
    frames(1);
    EXPECT_EQ(lags, std::vector<int32_t>{7});
}

TEST_F(PumpTest, AMillionEventsCrossFromTheNetworkThreadOnceEachInOrder) {
    constexpr int32_t kEvents = 1'000'000;
    std::atomic<bool> stop{false};
    std::thread network([&] {
        const SFSEvent prototype = ping(0);
        for (int32_t i = 0; i < kEvents && !stop.load(); ++i) {
            // Keep within the bound, but deep enough to cross into the overflow and back.
            while (pump->pendingCount() > 400 && !stop.load()) std::this_thread::yield();
            pump->OnSFSEvent(ping(i));
        }
    });
    std::size_t spins = 0;
    // The cap on frames turns a lost event into a failed check instead of an endless loop.
    while (lags.size() < static_cast<std::size_t>(kEvents) && spins < 400'000'000) {
        pump->ProcessEvents();
        ++spins;
    }
    // Set before the join: if the loop above gave up early, the producer may be waiting for a
    // queue that nobody drains any more.
    stop = true;
    network.join();
    ASSERT_EQ(lags.size(), static_cast<std::size_t>(kEvents));
    // Index by index this rules out gaps, repeats and swaps. `lags` needs no lock, as the slot
    // runs on this thread inside ProcessEvents.
    for (int32_t i = 0; i < kEvents; ++i) ASSERT_EQ(lags[i], i);
    EXPECT_TRUE(fired.empty());  // no link drop
}

}  // namespace
