// Seamless reconnection: a dropped link is resumed on a new one with the session, its rooms and
// the messages sent meanwhile, unseen by the client's listeners; a resume that cannot be, or
// takes longer than the zone's reconnection time, ends in CONNECTION_LOST.
#include "ServerFixture.h"
#include "TestClient.h"

#include "platform/sfs2x/Requests.h"
#include "platform/sfs2x/SFSEvent.h"
#include "platform/sfs2x/SmartFox.h"
#include "tests/support/FaultProxy.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace sfs = velmora::sfs2x;

namespace {

class Recorder {
 public:
  void attach(sfs::SmartFox& client) {
    for (auto type : {sfs::SFSEvent::CONNECTION, sfs::SFSEvent::CONNECTION_LOST, sfs::SFSEvent::LOGIN,
                      sfs::SFSEvent::LOGIN_ERROR, sfs::SFSEvent::EXTENSION_RESPONSE, sfs::SFSEvent::PING_PONG})
      client.AddEventListener(type, [this](const sfs::SFSEvent& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e.Type() == sfs::SFSEvent::EXTENSION_RESPONSE ? e.Get<std::string>("cmd") : e.Type());
        changed_.notify_all();
      });
  }
  // Waits until `done` holds for what was seen, or the time is up.
  bool waitFor(const std::function<bool(const std::deque<std::string>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }
  std::deque<std::string> seen() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> events_;
};

int count(const std::deque<std::string>& events, const std::string& type) {
  return static_cast<int>(std::count(events.begin(), events.end(), type));
}

struct Resumable {
  RunningServer server;
  velmora::testing::FaultProxy proxy;
  Recorder events;
  sfs::SmartFox fox;
  int userId = 0;

  explicit Resumable(int seconds, bool encrypted)
      : server([&] {
          auto s = testSettings();
          s.reconnectionSeconds = seconds;
          if (encrypted) s.encryptedZones = {"*"};
          return s;
        }()),
        proxy(server.tcpPort()) {
    events.attach(fox);
    fox.ThreadSafeMode(false);
    if (encrypted) fox.SetEncryption({true, server.httpsPort(), server.httpsCertificate()});
    fox.Connect("127.0.0.1", proxy.port());
    EXPECT_TRUE(events.waitFor([](auto& e) { return count(e, "CONNECTION") == 1; }));
    fox.Send(sfs::LoginRequest("", "g", "Authen"));
    EXPECT_TRUE(events.waitFor([](auto& e) { return count(e, "LOGIN") == 1; }));
    userId = fox.MySelf() ? fox.MySelf()->Id() : 0;
  }

  bool awaiting() {
    return server.onServer([&](GameServer& g) { return g.awaitingResume(userId); });
  }
  bool waitAwaiting(bool want) {
    for (int i = 0; i < 500; ++i) {
      if (awaiting() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Sent by the server to the player, wherever its session is.
  void push(const std::string& command) {
    server.onServer([&](GameServer& g) {
      if (User* u = g.userById(userId)) g.sendExtension(*u, command, nullptr);
      return 0;
    });
  }
};

TEST(Resume, ADroppedLinkIsResumedWithWhatWasSentMeanwhileAndNothingSeen) {
  Resumable r(10, true);
  r.fox.EnableLagMonitor(true, 1);
  ASSERT_TRUE(r.events.waitFor([](auto& e) { return count(e, "PING_PONG") >= 1; }));

  r.proxy.cutFor(std::chrono::milliseconds(1500));
  ASSERT_TRUE(r.waitAwaiting(true));
  for (const char* command : {"q1", "q2", "q3"}) r.push(command);
  EXPECT_TRUE(r.fox.IsConnected()) << "the session lives on while it is resumed";

  // Back within the reconnection time: what waited arrives in order, and the pings go on.
  ASSERT_TRUE(r.events.waitFor([](auto& e) { return count(e, "q3") == 1; }, std::chrono::seconds(10)));
  ASSERT_TRUE(r.waitAwaiting(false));
  const auto before = count(r.events.seen(), "PING_PONG");
  ASSERT_TRUE(r.events.waitFor([&](auto& e) { return count(e, "PING_PONG") > before; }, std::chrono::seconds(5)));
  r.push("q4");
  ASSERT_TRUE(r.events.waitFor([](auto& e) { return count(e, "q4") == 1; }));

  const auto seen = r.events.seen();
  std::vector<std::string> pushed;
  for (const auto& e : seen)
    if (e.size() == 2 && e[0] == 'q') pushed.push_back(e);
  EXPECT_EQ(pushed, (std::vector<std::string>{"q1", "q2", "q3", "q4"}));
  EXPECT_EQ(count(seen, "CONNECTION"), 1);
  EXPECT_EQ(count(seen, "CONNECTION_LOST"), 0);
  EXPECT_EQ(count(seen, "LOGIN"), 1);
  EXPECT_TRUE(r.fox.IsEncrypted());
}

TEST(Resume, ACutLongerThanTheReconnectionTimeEndsInConnectionLost) {
  Resumable r(1, false);
  r.proxy.cutFor(std::chrono::seconds(4));
  ASSERT_TRUE(r.events.waitFor([](auto& e) { return count(e, "CONNECTION_LOST") == 1; }, std::chrono::seconds(8)));
  EXPECT_FALSE(r.fox.IsConnected());
  // The server let the session go too.
  EXPECT_TRUE(r.waitAwaiting(false));
  EXPECT_FALSE(r.server.onServer([&](GameServer& g) { return g.userById(r.userId) != nullptr; }));
}

TEST(Resume, OnlyAFrozenSessionResumesAndOnlyWithItsOwnToken) {
  auto settings = testSettings();
  settings.reconnectionSeconds = 10;
  RunningServer server(settings);
  auto resumeWith = [&](TestClient& c, const std::string& token) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("api", "1.8.6");
    p->PutUtfString("cl", "VelmoraTest");
    p->PutUtfString("rt", token);
    c.send(0, 0, p);
    return c.next();
  };
  auto live = std::make_unique<TestClient>(server.tcpPort());
  ASSERT_TRUE(live->guestLogin());
  const std::string token = live->token();
  auto sessions = [&] { return server.onServer([](GameServer& g) { return static_cast<int>(g.sessionCount()); }); };
  const int users = sessions();

  // Another connection naming a live session's token, or one nobody holds, is refused and closed.
  for (const std::string& other : {token, std::string("7a3c1e5b9d2f4a6c8e0b1d3f5a7c9e1b")}) {
    TestClient thief(server.tcpPort());
    auto answer = resumeWith(thief, other);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->action, sfs::action::kReconnectionFailure);
    EXPECT_TRUE(thief.closesWithin(std::chrono::seconds(2)));
  }
  // The live session never noticed.
  live->send(0, 29, nullptr);
  EXPECT_TRUE(live->nextSystem(29));

  // Once its link drops, the same token resumes it: the same user, in the same place.
  live.reset();
  TestClient back(server.tcpPort());
  std::optional<sfs::Message> answer;
  for (int i = 0; i < 100 && !answer; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool frozen = server.onServer([](GameServer& g) {
      for (int id = 1; id < 10; ++id)
        if (g.awaitingResume(id)) return true;
      return false;
    });
    if (frozen) answer = resumeWith(back, token);
  }
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->action, sfs::action::kHandshake);
  EXPECT_EQ(answer->params->GetUtfString("tk"), token);
  back.send(0, 29, nullptr);
  EXPECT_TRUE(back.nextSystem(29)) << "a pong is for logged-in users only";
  // The refused links' sessions go when the server has seen them close, which may come a moment later.
  for (int i = 0; i < 100 && sessions() != users; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sessions(), users);
}

}  // namespace
