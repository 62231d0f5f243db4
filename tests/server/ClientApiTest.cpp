// The real client API against the server: what the game's connector sees.
#include "ServerFixture.h"

#include "platform/sfs2x/Requests.h"
#include "platform/sfs2x/SFSEvent.h"
#include "platform/sfs2x/SmartFox.h"
#include "server/Crypto.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace sfs = velmora::sfs2x;

namespace {

// Events of one client object, recorded on its network thread and read by the test.
class Recorder {
 public:
  void attach(sfs::SmartFox& client) {
    for (auto type : {sfs::SFSEvent::CONNECTION, sfs::SFSEvent::CONNECTION_LOST, sfs::SFSEvent::LOGIN,
                      sfs::SFSEvent::LOGIN_ERROR, sfs::SFSEvent::EXTENSION_RESPONSE})
      client.AddEventListener(type, [this](const sfs::SFSEvent& e) {
        // Guards the queue against next(), which runs on the test's thread.
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
      });
  }

  // The next event of `type` (others skipped), or nullopt after the timeout.
  std::optional<sfs::SFSEvent> next(std::string_view type, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    // The deadline is fixed once, so wakeups for events of other types do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (!events_.empty()) {
        auto e = std::move(events_.front());
        // Skipped events are gone for good, so a test has to ask for events in the order they
        // arrive.
        events_.pop_front();
        if (e.Type() == type) return e;
      }
      // An event that lands just as the wait times out is still examined, because giving up also
      // requires an empty queue.
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && events_.empty()) return std::nullopt;
    }
  }

  // The command of the next extension response.
  std::string nextCommand() {
    auto e = next(sfs::SFSEvent::EXTENSION_RESPONSE);
    // A timeout yields a text that equals no real command, so a comparison fails with a readable
    // value instead of reading an empty optional.
    return e ? e->Get<std::string>("cmd") : "(none)";
  }

  // The code of the next "err" response.
  int nextErrorCode() {
    // Other responses are dropped on the way to the "err" one. The timeout restarts for each
    // response, and -1 means that none came in time.
    for (;;) {
      auto e = next(sfs::SFSEvent::EXTENSION_RESPONSE);
      if (!e) return -1;
      if (e->Get<std::string>("cmd") != "err") continue;
      sfs::ByteArray d(e->Get<sfs::SFSObjectPtr>("params")->GetByteArray("d"));
      // The payload holds the message text first and the code byte after it, so the text has to be
      // read to reach the code.
      d.ReadUTF();
      return d.ReadByte();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<sfs::SFSEvent> events_;
};

struct Player {
  // The recorder outlives the client, whose thread feeds it until the client is gone.
  Recorder events;
  sfs::SmartFox client;

  explicit Player(std::uint16_t port) {
    // Listening starts before Connect, otherwise the CONNECTION event could fire with nobody
    // recording it.
    events.attach(client);
    // Without thread-safe mode the client calls listeners directly from its network thread, so no
    // ProcessEvents loop is needed here.
    client.ThreadSafeMode(false);
    client.Connect("127.0.0.1", port);
    auto connected = events.next(sfs::SFSEvent::CONNECTION);
    EXPECT_TRUE(connected && connected->Get<bool>("success"));
    client.Send(sfs::LoginRequest("", "g", "Authen"));
    EXPECT_TRUE(events.next(sfs::SFSEvent::LOGIN));
  }

  void send(const std::string& command, sfs::SFSObjectPtr params) {
    client.Send(sfs::ExtensionRequest(command, std::move(params)));
  }

  void login(const std::string& name, const std::string& digest) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("1", name);
    p->PutUtfString("2", digest);
    p->PutUtfString("3", "android");
    p->PutUtfString("4", "1.0.12");
    send("710", p);
  }
};

TEST(ClientApi, RegisterLoginOverlapAsTheGameSeesThem) {
  RunningServer server;
  const std::string digest = md5Hex("matkhau9");

  Player first(server.tcpPort());
  sfs::ByteArray reg;
  // The digest goes in twice, as password and confirmation, between the name and the device.
  for (const auto& s : {std::string("clientapi1"), digest, digest, std::string("device")}) reg.WriteUTF(s);
  auto p = sfs::SFSObject::NewInstance();
  p->PutByteArray("d", reg);
  first.send("711", p);
  // Success also arrives as an "err" response; 48 is the code for a completed registration.
  EXPECT_EQ(first.events.nextErrorCode(), 48);

  first.login("clientapi1", md5Hex("other"));
  EXPECT_EQ(first.events.nextErrorCode(), 2);
  first.login("clientapi1", digest);
  std::vector<std::string> order;
  // nextCommand takes whatever extension response comes next, so an extra or swapped one breaks
  // the comparison below.
  for (int i = 0; i < 4; ++i) order.push_back(first.events.nextCommand());
  EXPECT_EQ(order, (std::vector<std::string>{"96", "118", "778", "801"}));

  Player second(server.tcpPort());
  second.login("clientapi1", digest);
  EXPECT_EQ(second.events.nextCommand(), "96");
  // The first client is told why with code 38 before its link drops, and the client API then
  // reports the reason as "kick".
  EXPECT_EQ(first.events.nextErrorCode(), 38);
  auto lost = first.events.next(sfs::SFSEvent::CONNECTION_LOST);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->Get<std::string>("reason"), "kick");
}

}  // namespace
