// The link against a real velmora-server on loopback: the client API's events cross the ring,
// and every answer on the login road and the menu's economy decodes into its slot.

#include "NetFixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <thread>

#include "tests/server/ServerFixture.h"

namespace {

// Runs the client's link against a real server in the same process. Requests go out over loopback,
// answers come back on the client's network thread, and they reach the slots when the test thread
// calls pump->ProcessEvents(). Tests therefore send a request and then call pumpUntil for the slot
// that should fire. Since fired keeps growing, it is cleared before a wait that must not be
// satisfied by an earlier event. logIn() does the whole road from guest to registered player and
// comes first in the tests that need an account.
constexpr const char* kName = "linkuser1";
constexpr const char* kPassword = "secret99";

class LiveLinkTest : public NetFixture {
protected:
    std::unique_ptr<velmora::server::testing::RunningServer> server;

    void SetUp() override {
        NetFixture::SetUp();
        recordEverySlot();
        server = std::make_unique<velmora::server::testing::RunningServer>();
        connector->setClientFactory([] { return makeSmartFoxClient(false); });
    }

    void TearDown() override {
        // The order matters: the link is closed, the client's thread is joined, and then the
        // server it was talking to goes away, before the base fixture is taken down.
        request->Disconnect();
        connector.reset();  // joins the client's network thread
        server.reset();
        NetFixture::TearDown();
    }

    // Looks through all that was recorded since the last clear, so a slot that fired before the
    // call counts as well.
    bool heard(const std::string& slot) const {
        for (const auto& f : fired)
            if (f.slot == slot) return true;
        return false;
    }

    // Frames until the slot has fired, or ten seconds of wall time.
    bool pumpUntil(const std::string& slot) {
        // The steady clock is not moved by changes to the system time, so the limit stays ten
        // seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pump->ProcessEvents();
            if (heard(slot)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The same digest registers the account and logs it in, so the two requests must agree on it.
    const std::string digest = velmora::sfs2x::HashPassword("", kPassword);

    // Guest into the login zone, register, log in: own user, zone table and switches arrive.
    void logIn() {
        request->Connect("127.0.0.1", server->tcpPort());
        ASSERT_TRUE(pumpUntil("onConnected"));
        request->LoginZone("", "g", "Authen");
        ASSERT_TRUE(pumpUntil("onLoginZone"));
        EXPECT_EQ(state.zoneName, "Authen");
        request->RequestRegister(kName, digest, digest);
        // The answer to a registration arrives in the error slot. That it succeeded is shown by
        // the login that follows.
        ASSERT_TRUE(pumpUntil("onErrorResponse")) << "the registration is answered";
        fired.clear();
        request->RequestLogin(kName, digest);
        // The three may arrive in any order, because each wait also finds slots that fired during
        // the one before.
        for (const char* slot : {"onUserDataMeResponse", "onConfigZoneReceived", "onDynamicConfigReceived"})
            ASSERT_TRUE(pumpUntil(slot)) << slot;
        EXPECT_EQ(state.userDataMe.userName, kName);
        ASSERT_EQ(state.zoneTable.size(), 2u);
        EXPECT_TRUE(state.dynamicConfig.received);
    }

    // Gives the first recorded call's argument, or a default T if the slot never fired. T must be
    // exactly the slot's one argument type, since any_cast throws on another.
    template <typename T>
    T argsOf(const std::string& slot) const {
        for (const auto& f : fired)
            if (f.slot == slot) return std::get<0>(std::any_cast<std::tuple<T>>(f.args));
        return T{};
    }
};

// A resolver that hangs (a slow DNS) holds up neither Connect nor the frames: the main thread
// keeps draining events while the name resolves, and the link comes up once it has.
TEST_F(LiveLinkTest, ASlowResolverDoesNotHoldUpTheCallerOrTheFrames) {
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the factory and from there into each resolver it makes,
    // and all copies are released by the one promise.
    std::shared_future<void> released = release->get_future().share();
    // Atomic because the resolver counts on another thread while this one goes on running frames.
    std::atomic<int> asked{0};
    connector->setClientFactory([released, &asked] {
        return makeSmartFoxClient(false, [released, &asked](const std::string&, std::uint16_t) {
            ++asked;
            released.wait();
            return std::vector<std::string>{"127.0.0.1"};
        });
    });
    request->Connect("slow.example", server->tcpPort());  // returns with the resolver still blocked
    for (int frame = 0; frame < 50; ++frame) pump->ProcessEvents();
    // Neither outcome may be reported while the name is unresolved: waiting is not a failure.
    EXPECT_FALSE(heard("onConnected"));
    EXPECT_FALSE(heard("onConnectionFailed"));
    // The resolver must be released before the test ends, because TearDown joins the network
    // thread.
    release->set_value();
    EXPECT_TRUE(pumpUntil("onConnected"));
    EXPECT_EQ(asked.load(), 1);
}

TEST_F(LiveLinkTest, TheLoginRoadAndTheMenuAnswersDecode) {
    logIn();


    struct Ask {
        std::function<void()> send;
        const char* slot;
    };
    // Each request is paired with the slot its answer must decode into. A payload the parser
    // rejects fires nothing and shows up as a timeout naming that slot.
    const std::vector<Ask> asks = {
        {[&] { request->RequestUserInfo(kName); }, "onUserDataResponse"},
        {[&] { request->RequestRank(); }, "onRankDataResponse"},
        {[&] { request->RequestRankWin(); }, "onRankWinDataResponse"},
        {[&] { request->RequestPlayHistory(0, 0); }, "onPlayLogDataResponse"},
        {[&] { request->RequestShopItems(); }, "onShopItemsDataResponse"},
        {[&] { request->RequestShopHistory(0); }, "onShopHistoryDataResponse"},
        {[&] { request->RequestListMail(0); }, "onListMailDataResponse"},
        {[&] { request->RequestNews(0); }, "onNewsDataResponse"},
        {[&] { request->RequestCofferHistory(); }, "onCofferHistoryResponse"},
    };
    for (const auto& ask : asks) {
        fired.clear();
        ask.send();
        EXPECT_TRUE(pumpUntil(ask.slot)) << ask.slot << " never decoded";
    }
    fired.clear();
    request->RequestUserInfo(kName);
    ASSERT_TRUE(pumpUntil("onUserDataResponse"));
    // The loop above proves that the slots fire; these two repeats look at the decoded values.
    EXPECT_EQ(argsOf<UserData>("onUserDataResponse").userName, kName);
    fired.clear();
    request->RequestShopItems();
    ASSERT_TRUE(pumpUntil("onShopItemsDataResponse"));
    EXPECT_FALSE(argsOf<std::vector<ShopItemData>>("onShopItemsDataResponse").empty());
}

TEST_F(LiveLinkTest, AGameZoneGivesRoomTypesTablesAndTheTableState) {
    logIn();
    ASSERT_GE(state.zoneTable[0].size(), 2u);
    // A copy, so the address and name stay usable whatever the reconnect does to zoneTable. Index
    // 1 is why at least two zones are required.
    const ZoneData zone = state.zoneTable[0][1];
    request->Disconnect();
    // Waiting for the loss before clearing keeps the old link's last event out of the new link's
    // record.
    ASSERT_TRUE(pumpUntil("onConnectionLost"));
    fired.clear();
    request->Connect(zone.host, zone.port);
    ASSERT_TRUE(pumpUntil("onConnected"));
    request->LoginZone(kName, digest, zone.name);
    for (const char* slot : {"onLoginZone", "onRoomTypeDataResponse", "onTableDataResponse"})
        ASSERT_TRUE(pumpUntil(slot)) << slot;
    EXPECT_EQ(state.zoneName, zone.name);
    ASSERT_FALSE(state.roomTypes.roomTypes.empty());
    EXPECT_TRUE(state.lobbyRoomName.starts_with("cho")) << state.lobbyRoomName;
    ASSERT_FALSE(state.tableList.tables.empty());

    fired.clear();
    // A table's room name is its type's prefix followed by its number, and the server must know
    // the table by exactly that text.
    const std::string table = state.roomTypes.roomTypes[0].prefix + std::to_string(state.tableList.tables[0].tableNumber);
    request->RequestJoinRoom(table, true);
    for (const char* slot : {"onJoinRoom", "onRoomDataResponse", "onTableResponse"})
        ASSERT_TRUE(pumpUntil(slot)) << slot;
    EXPECT_EQ(state.roomName, table);
    const RoomData room = argsOf<RoomData>("onRoomDataResponse");
    ASSERT_FALSE(room.players.empty());
    // Other seats may be taken too, so the search accepts the player at any position.
    bool me = false;
    for (const auto& p : room.players) me = me || p.userName == kName;
    EXPECT_TRUE(me) << "the player sits at the table it joined";
}

}  // namespace
