// The table screen against a live velmora-server whose bots fill the table: the real link, the
// frame's move into the table, the deal, and a whole match played through the screen's buttons.

#include <chrono>
#include <thread>

#include "app/Autoplay.h"
#include "server/Accounts.h"
#include "server/GameServer.h"
#include "table/TableFixture.h"
#include "tests/match/MatchFixture.h"

using namespace velmora::engine;
using velmora::server::GameServer;
using velmora::server::testing::kMatchDigest;
using velmora::server::testing::MatchServer;

namespace {

// The same name registers the account, logs the client in, asks the server for this player's cards
// and is expected on the own seat, so all four stay in step through this constant.
constexpr const char* kName = "tablep1";

// Runs the real client and a MatchServer in one process. Tests log in with logIntoTheZone, join a
// room by request, and then let pumpUntil turn frames until the server's answers have reached the
// screen. Nothing arrives unless frames are being stepped, so a result is waited for, not read
// straight after a request.
class LiveTableTest : public ScreensFixture {
protected:
    std::unique_ptr<MatchServer> server;
    // Each non-empty answer of Autoplay::playTableTurn, in order. did() searches it by prefix and
    // movesText() prints it when a wait fails.
    std::vector<std::string> moves;

    void SetUp() override {
        ScreensFixture::SetUp();
        addTableFrames();
        server = std::make_unique<MatchServer>();
        utils->gameConfig.versionIOS = 9;
        // Both factories have to be in place before logIntoTheZone, because the connection and the
        // later move to the table screen are made through them.
        connector->setClientFactory([] { return makeSmartFoxClient(false); });
        // table() casts the current screen to GameScene, so the Game tag must build exactly that
        // type for the tests to find it.
        utils->setSceneFactory(SceneTag::Game,
                               [] { return static_cast<BaseScene*>(BaseScene::createScene<GameScene>()); });
    }

    void TearDown() override {
        // The order matters: the link is closed, then the connector goes with its thread, and only
        // then the server the thread was talking to. The guard covers a set-up that ended before
        // request existed.
        if (request) request->Disconnect();
        connector.reset();  // joins the client's network thread
        server.reset();
        ScreensFixture::TearDown();
    }

    // Frames until the condition holds or the wall time is up; the table plays its turns meanwhile
    // when asked to.
    bool pumpUntil(const std::function<bool()>& done, double seconds, bool play = false) {
        // The limit is wall time because the server and its bots run on the real clock. Scene time
        // is separate: each pass steps 1/60 s but sleeps only 2 ms, so animations can run several
        // times faster than real time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto nextMove = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            Director::getInstance()->stepFrame(1.0f / 60);
            // Tested after the step and before any move, so the state the caller waited for is not
            // changed by one more turn.
            if (done()) return true;
            if (play && std::chrono::steady_clock::now() >= nextMove) {
                // The comparison comes before the move, since the move itself changes the fan and
                // the rows.
                compareCardsOnOwnTurn();
                const std::string did = Autoplay::playTableTurn(table());
                if (!did.empty()) {
                    moves.push_back(did);
                    // Only a move that was made starts the 150 ms pause. An empty answer leaves
                    // nextMove alone, and the next frame tries again.
                    nextMove = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // On the player's own turn the server waits and nothing moves: the cards the table shows
    // (fan and rows) must then be the server's. Each picture is compared once.
    void compareCardsOnOwnTurn() {
        // There is no direct flag for the own turn here, so one visible button among these five
        // stands for it.
        bool turnShown = false;
        for (const char* name : {"btnbash", "btnbashback", "btnhold", "btnpick", "btnforward"}) {
            Node* button = find(table(), name);
            turnShown = turnShown || (button && button->isVisible());
        }
        // The fan opens after the deal's animation, which quick bots do not wait for.
        if (!turnShown || table()->getHandFan().empty() || table()->isResyncing() || cardsDiffer) return;
        const std::string shown = Autoplay::shownCards(table());
        // An unchanged picture returns before the server is asked, which keeps this cheap although
        // it runs on nearly every frame of play.
        if (shown == lastCompared) return;
        const auto view = server->server.onServer([](GameServer& g) { return g.cardsView(kName); });
        // The view must exist and begin with "turn "; otherwise the server does not see this as
        // the player's turn and the two sides are not comparable. lastCompared is left untouched,
        // so the same picture gets another chance on a later frame.
        if (!view || view->rfind("turn ", 0) != 0) return;
        lastCompared = shown;
        ++cardsCompared;
        // substr(5) drops the five characters of "turn " and leaves the cards alone. Once a
        // difference is found the flag stops further comparisons, so one divergence is reported
        // once and not on every turn after it.
        cardsDiffer = shown != view->substr(5);
        EXPECT_EQ(shown, view->substr(5)) << movesText();
    }
    // Shows that comparisons really took place; without it a match in which none ran would pass
    // unnoticed.
    int cardsCompared = 0;
    bool cardsDiffer = false;
    std::string lastCompared;

    // A registered account in the silver zone's lobby, on a plain screen of the frame.
    void logIntoTheZone() {
        // The account has to exist first, because the id below is read through the result of
        // findByName.
        server->account(kName);
        UserData me;
        me.userName = kName;
        me.userId = static_cast<int32_t>(
            server->server.onServer([](GameServer& g) { return g.accounts().findByName(kName)->id; }));
        utils->setUserDataMe(me);
        utils->setLoginCredentials(kName, kMatchDigest);
        utils->saveUsernameAndPassword(kName, "matkhau1");
        ZoneData zone;
        zone.name = "NhaTranh";
        zone.host = "127.0.0.1";
        zone.port = server->server.tcpPort();
        // One money group holding one zone, which is why the connect and login calls below both
        // use the indexes 0, 0.
        utils->setZoneTable({{zone}});
        utils->setCurrentMoneyGroup(0);
        enterScreen(SceneTag::Lobby);
        utils->connectZoneByIndex(0, 0);
        // The login is sent only over an established link, so the connection is waited for before
        // loginZoneByIndex.
        ASSERT_TRUE(pumpUntil([&] { return request->IsConnected(); }, 10));
        utils->loginZoneByIndex(0, 0);
        // The room name is empty until the lobby is joined, which makes it the sign that the login
        // went through.
        ASSERT_TRUE(pumpUntil([&] { return !utils->lobbyRoomName.empty(); }, 10));
    }
    // A notice is recognised by its shape: a visible child of the root layer that has an
    // "lbcontent" and is not the node named "system". The texts are returned so that a failed
    // comparison with an empty list prints what was shown.
    std::vector<std::string> tableNotices() const {
        std::vector<std::string> out;
        for (auto* child : table()->getRootLayer()->getChildren())
            if (child->isVisible() && child->getName() != "system" && child->getChildByName("lbcontent"))
                out.push_back(noticeText(child));
        return out;
    }
    // Null while another screen is current, so a non-null result also tells that the frame has
    // moved to the table.
    GameScene* table() const { return dynamic_cast<GameScene*>(utils->getCurrentScene()); }
    int seatsShown() const {
        int n = 0;
        for (int s = 0; s < 4; ++s) n += table()->getSeat(s)->isVisible() ? 1 : 0;
        return n;
    }
    // rfind with position 0 can match only at the start, so did("draw") accepts every move text
    // that begins with "draw" and none that merely contains it.
    bool did(const std::string& prefix) const {
        return std::any_of(moves.begin(), moves.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }
    std::string movesText() const {
        std::string out;
        for (const auto& m : moves) out += m + "\n";
        return out;
    }
};

}  // namespace

TEST_F(LiveTableTest, SitsAtATableFollowsTheDealAndPlaysAMatchToItsEnd) {
    logIntoTheZone();

    // Joining a table room moves the frame to the table screen.
    request->RequestJoinRoom("g1b1", true);
    ASSERT_TRUE(pumpUntil([&] { return table() != nullptr; }, 10));
    ASSERT_TRUE(pumpUntil([&] { return seatsShown() == 4; }, 20)) << "the bots fill the table";
    // Seats are counted from the own one, so the player is at 0 and the bots fill 1 to 3.
    EXPECT_EQ(table()->getMySeat(), 0);
    EXPECT_TRUE(table()->getSeat(0)->isVisible());
    EXPECT_EQ(table()->getSeat(0)->getName(), kName);

    // Play is already on during this wait, so the player may have moved before the condition is
    // tested.
    ASSERT_TRUE(pumpUntil([&] { return table()->getTableState() == 7 && table()->getHandFan().size() >= 19; }, 30,
                          true))
        << movesText();
    const std::size_t dealt = table()->getHandFan().size();
    // The player who opens with a discard is dealt 20 cards, the others 19.
    EXPECT_TRUE(dealt == 19 || dealt == 20) << dealt;
    // The fan's nodes and the stored hand are two records of the same cards; handCardCount turns
    // the second into a number to compare.
    EXPECT_EQ(static_cast<int>(dealt), GameScene::handCardCount(table()->getMyHand()));

    // The table follows the server's records to the verdict; its own turns go through its buttons.
    ASSERT_TRUE(pumpUntil([&] { return table()->getTableState() == 9; }, 120, true)) << movesText();
    EXPECT_TRUE(did("draw") || did("discard") || did("take") || did("claim")) << movesText();
    // A claim alone does not demand a comparison; the other three moves do, as they belong to an
    // own turn.
    if (did("draw") || did("discard") || did("take")) {
        EXPECT_GT(cardsCompared, 0) << "own turns were compared";
    }
    EXPECT_FALSE(table()->isResyncing());
    // Whatever the player took and discarded, the fan holds as many cards as the server's last hand.
    EXPECT_EQ(static_cast<int>(table()->getHandFan().size()), GameScene::handCardCount(table()->getMyHand()));
}

// Breaks the link on purpose in the middle of play, waits for the rejoin, and then plays on to the
// end to show that the rebuilt table is usable and not just drawn.
TEST_F(LiveTableTest, ResyncInTheMiddleOfAMatchRebuildsTheTableFromTheServer) {
    logIntoTheZone();
    request->RequestJoinRoom("g1b1", true);
    ASSERT_TRUE(pumpUntil([&] { return table() && table()->getTableState() == 7 && table()->getHandFan().size() >= 19; },
                          30, true))
        << movesText();

    // The table stops trusting its picture: it drops the link, comes back and is given the match again.
    GameScene* before = table();
    before->disconnectToSync();
    // The drop is awaited first. Otherwise the next wait could be met by the old link, before any
    // rejoin had begun.
    ASSERT_TRUE(pumpUntil([&] { return !request->IsConnected(); }, 10));
    ASSERT_TRUE(pumpUntil(
        [&] {
            GameScene* t = table();
            // The bots may finish the match while the player is away, so state 9 is accepted as
            // well as state 7 with cards in hand. All three waiting flags must be down, or the
            // snapshots could still be on their way.
            return t && request->IsConnected() && !t->isResyncing() && !t->isWaitingShown() && !t->isReconnecting() &&
                   (t->getTableState() == 9 || (t->getTableState() == 7 && !t->getHandFan().empty()));
        },
        30))
        << movesText();
    // Failure texts from here on list only the moves made after the rejoin.
    moves.clear();
    EXPECT_EQ(table(), before) << "the same screen, rebuilt from the snapshots";
    int seats = 0;
    for (int s = 0; s < 4; ++s) seats += table()->getSeat(s)->isVisible() ? 1 : 0;
    EXPECT_EQ(seats, 4);
    EXPECT_TRUE(pumpUntil([&] { return table()->getTableState() == 9; }, 120, true)) << movesText();
    EXPECT_EQ(tableNotices(), std::vector<std::string>{}) << "no failure is reported for a rejoin that worked";
}

TEST_F(LiveTableTest, ChatTravelsThroughTheServerAndShowsOverTheOwnSeat) {
    logIntoTheZone();
    request->RequestJoinRoom("g1b1", true);
    // The own session id is negative until it is known, and the chat bubble is looked up by that
    // id below.
    ASSERT_TRUE(pumpUntil([&] { return table() && table()->getMySfsId() >= 0; }, 20));

    table()->showChat();
    auto* box = dynamic_cast<EditBox*>(find(table()->getChatPopup(), "tfinput"));
    ASSERT_NE(box, nullptr);
    // The "codedata::" prefix is typed with the text but is gone from the bubble, as the last
    // check shows.
    box->setText("codedata::Chào cả bàn");
    tapNode(find(table()->getChatPopup(), "btnsend"));
    const std::string mine = std::to_string(table()->getMySfsId());
    ASSERT_TRUE(pumpUntil([&] { return table()->getRootLayer()->getChildByName(mine) != nullptr; }, 10))
        << "the server hands the message back to everyone at the table";
    EXPECT_EQ(table()->getRootLayer()->getChildByName(mine)->getChildByName<Label*>("lbcontent")->getString(),
              "Chào cả bàn");
}

TEST_F(LiveTableTest, TheOwnersTableOptionsComeBackFromTheServer) {
    logIntoTheZone();
    request->RequestJoinRoom("g1b1", true);
    // The options are the owner's to change and only between matches, so both conditions are
    // awaited before the settings open.
    ASSERT_TRUE(pumpUntil([&] { return table() && table()->isOwner() && table()->isWaiting(); }, 20));
    // The starting values are remembered and both are flipped, so the test does not depend on the
    // server's defaults.
    const bool rule411 = table()->isRule411();
    const bool quick = table()->isQuickTable();

    table()->showSettings();
    tapNode(table()->getSettingsBox(0));
    tapNode(find(table()->getSpeedChoice(), quick ? "btnslow" : "btnquick"));
    tapNode(table()->getSettingsPopup()->getChildByName("btnsubmit"));
    // Both options must differ within the same frame; one changed option is not enough.
    ASSERT_TRUE(pumpUntil([&] { return table()->isRule411() != rule411 && table()->isQuickTable() != quick; }, 10))
        << "the server's table settings answer carries both options";
}

TEST_F(LiveTableTest, ATapOnABotsSeatShowsTheBotFromTheServer) {
    logIntoTheZone();
    request->RequestJoinRoom("g1b1", true);
    ASSERT_TRUE(pumpUntil([&] { return table() != nullptr; }, 10));
    ASSERT_TRUE(pumpUntil([&] { return seatsShown() == 4; }, 20));
    // Any seat but 0 would be a bot's; 2 is the one facing the player.
    UserNode* bot = table()->getSeat(2);
    tapNode(bot);
    // The panel pointer may be null until the panel is first opened, hence the test before
    // isVisible.
    ASSERT_TRUE(pumpUntil([&] { return table()->getUserInfoPanel() && table()->getUserInfoPanel()->isVisible(); }, 10))
        << "a bot has an information record too";
    EXPECT_EQ(dynamic_cast<Label*>(find(table()->getUserInfoPanel(), "lbuname1"))->getString(), bot->getPlayerName());
    EXPECT_EQ(tableNotices(), std::vector<std::string>{}) << "no \"player does not exist\" notice";
}
