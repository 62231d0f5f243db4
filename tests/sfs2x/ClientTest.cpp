// The client object against a scripted loopback server.

#include <gtest/gtest.h>

#include "platform/sfs2x/SmartFox.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "sfs2x/LoopbackServer.h"

namespace velmora::sfs2x {
namespace {

using testing::EventLog;
using testing::LoopbackServer;

// Runs a real SmartFox client over loopback TCP against LoopbackServer and checks the events it
// raises and the bytes it sends. The constructor connects and blocks until CONNECTION arrives, so
// a test body starts with the handshake done; Login does the same for LOGIN. From there a test
// sends a request or has the server push a message, then takes the resulting event from the log,
// which also keeps the test thread in step with the network thread. The later tests build SmartFox
// directly, because they need a failed connection, thread-safe mode or a release from inside a
// listener.
struct Client {
  SmartFox sfs{false};
  EventLog log;

  explicit Client(std::uint16_t port) {
    // With the mode off, events reach the log without ProcessEvents, which this helper does not
    // call; with it on, Take would time out.
    sfs.ThreadSafeMode(false);
    sfs.ForceIPv6(false);
    // Listeners go in before Connect, so the CONNECTION event cannot slip past the log.
    log.Attach(sfs);
    sfs.Connect("127.0.0.1", port);
    auto connection = log.Take(SFSEvent::CONNECTION);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
    // does not compile in a constructor.
    EXPECT_TRUE(connection && connection->Get<bool>("success"));
  }

  void Login(const std::string& user = "an_nguyen") {
    sfs.Send(LoginRequest(user, "secret", "CardZone"));
    EXPECT_TRUE(log.Take(SFSEvent::LOGIN));
  }
};

TEST(Client, HandshakeLoginRoomsMessagesAndLag) {
  LoopbackServer server;
  Client c(server.Port());
  EXPECT_TRUE(c.sfs.IsConnected());
  // The value comes from the "ms" field of the scripted handshake reply, so the two must change
  // together.
  EXPECT_EQ(c.sfs.MaxMessageSize(), 100000u);
  const auto handshake = server.Received().at(0);
  EXPECT_EQ(handshake.action, action::kHandshake);
  EXPECT_FALSE(handshake.params->GetUtfString("api").empty());

  c.sfs.Send(LoginRequest("an_nguyen", "secret", "CardZone"));
  auto login = c.log.Take(SFSEvent::LOGIN);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Get<std::string>("zone"), "CardZone");
  // The password travels hashed with the session token, as captured from the official client.
  EXPECT_EQ(server.Received().at(1).params->GetUtfString("pw"), "4c45741bfff35001dc846f8e2f4e6b33");
  // The id 3 is the one the scripted login reply assigns; the chat check further down relies on it
  // again.
  EXPECT_EQ(c.sfs.MySelf()->Id(), 3);

  c.sfs.Send(JoinRoomRequest("Bàn 1"));
  // The join reply lists users 3 and 7 in room 5. User 7 must be known from here for the exit
  // message later in the test to resolve to a user.
  auto join = c.log.Take(SFSEvent::ROOM_JOIN);
  ASSERT_TRUE(join);
  EXPECT_EQ(join->Get<RoomPtr>("room")->Id(), 5);
  EXPECT_EQ(join->Get<RoomPtr>("room")->Name(), "Bàn 1");

  // Pushed by the server without a request, so the client has to build user 9 from the array and
  // find room 5 among those it already holds.
  Message enter{controller::kSystem, action::kUserEnterRoom};
  enter.params->PutInt("r", 5);
  enter.params->PutSFSArray("u", LoopbackServer::UserArray(9, "cuong_le"));
  server.Send(enter);
  auto entered = c.log.Take(SFSEvent::USER_ENTER_ROOM);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->Get<UserPtr>("user")->Id(), 9);
  EXPECT_EQ(entered->Get<RoomPtr>("room")->Id(), 5);

  auto params = SFSObject::NewInstance();
  params->PutByteArray("d", std::vector<std::uint8_t>{0, 3, 'a', 'b', 'c'});
  c.sfs.Send(ExtensionRequest("711", params));
  auto response = c.log.Take(SFSEvent::EXTENSION_RESPONSE);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->Get<std::string>("cmd"), "711");
  // The server copies "p" back unchanged, so the five bytes have crossed the codec in both
  // directions.
  EXPECT_EQ(response->Get<SFSObjectPtr>("params")->GetByteArray("d").size(), 5u);
  // Room 5 is joined by now, yet an extension request without a room sends -1 and does not fall
  // back to that room as the chat request below does.
  EXPECT_EQ(server.Received().back().params->GetInt("r"), -1);  // no room

  c.sfs.Send(PublicMessageRequest("Xin chào", SFSObject::NewInstance(), nullptr));
  auto chat = c.log.Take(SFSEvent::PUBLIC_MESSAGE);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->Get<std::string>("message"), "Xin chào");
  // The server echoes "u" from the request, so the sender is 3 only if the client put its own id
  // there.
  EXPECT_EQ(chat->Get<UserPtr>("sender")->Id(), 3);
  EXPECT_EQ(server.Received().back().params->GetInt("r"), 5);  // the last joined room

  Message exit{controller::kSystem, action::kUserExitRoom};
  exit.params->PutInt("u", 7);
  exit.params->PutInt("r", 5);
  server.Send(exit);
  auto exited = c.log.Take(SFSEvent::USER_EXIT_ROOM);
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->Get<UserPtr>("user")->Id(), 7);

  c.sfs.EnableLagMonitor(true, 1);
  auto pong = c.log.Take(SFSEvent::PING_PONG, std::chrono::seconds(5));
  ASSERT_TRUE(pong);
  // Zero is accepted because a loopback round trip can be shorter than the clock's unit.
  EXPECT_GE(pong->Get<std::int32_t>("lagValue"), 0);
  c.sfs.EnableLagMonitor(false);

  c.sfs.Send(LogoutRequest());
  EXPECT_TRUE(c.log.Take(SFSEvent::LOGOUT));

  c.sfs.Disconnect();
  // Checked before the event is taken: the state must already have changed when Disconnect
  // returns.
  EXPECT_FALSE(c.sfs.IsConnected());
  auto lost = c.log.Take(SFSEvent::CONNECTION_LOST);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->Get<std::string>("reason"), "manual");
  EXPECT_TRUE(server.WaitForClientGone());
}

TEST(Client, LoginErrorCarriesCodeAndMessage) {
  LoopbackServer server;
  Client c(server.Port());
  c.sfs.Send(LoginRequest("baduser", "", "CardZone"));
  auto error = c.log.Take(SFSEvent::LOGIN_ERROR);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Get<std::int16_t>("errorCode"), 2);
  // The server sends only code 2 and the parameter list {"baduser"}; the client builds the
  // sentence from them.
  EXPECT_EQ(error->Get<std::string>("errorMessage"), "User name baduser is not recognized");
  // An empty password goes out as an empty string, not as a hash of the session token.
  EXPECT_EQ(server.Received().back().params->GetUtfString("pw"), "");
}

TEST(Client, ServerDisconnectionReasons) {
  struct Case {
    int dr;  // -1: the server just closes
    const char* reason;
  };
  for (const Case& k : {Case{0, "idle"}, Case{1, "kick"}, Case{2, "ban"}, Case{3, "manual"}, Case{-1, "unknown"}}) {
    SCOPED_TRACE(k.reason);
    // Each case ends its connection, so each gets a fresh server and client.
    LoopbackServer server;
    Client c(server.Port());
    c.Login();
    // A code from 0 to 3 is sent as a message, for example 1 must come out as "kick". For -1 no
    // message precedes the close, so the client can only report "unknown".
    if (k.dr >= 0) {
      Message m{controller::kSystem, action::kClientDisconnection};
      m.params->PutByte("dr", static_cast<std::uint8_t>(k.dr));
      server.Send(m);  // the client closes the link itself
    } else {
      server.CloseClient();
    }
    auto lost = c.log.Take(SFSEvent::CONNECTION_LOST);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Get<std::string>("reason"), k.reason);
    EXPECT_FALSE(c.sfs.IsConnected());
    // In the message cases the server leaves its socket open, so this passes only if the client
    // closed the link. In the -1 case the server's own close already satisfies it.
    EXPECT_TRUE(server.WaitForClientGone());
  }
}

TEST(Client, ServerClosingInsideAPacketIsALostConnection) {
  LoopbackServer server;
  Client c(server.Port());
  Message m{controller::kExtension, action::kCallExtension};
  m.params->PutUtfString("c", "half");
  m.params->PutSFSObject("p", SFSObject::NewInstance());
  auto bytes = EncodePacket(m, {});
  // Half of the encoded bytes leaves the client waiting for the rest of a packet when the close
  // arrives.
  bytes.resize(bytes.size() / 2);
  server.SendRaw(bytes);
  server.CloseClient();
  auto lost = c.log.Take(SFSEvent::CONNECTION_LOST);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->Get<std::string>("reason"), "unknown");
  // The link is already lost here, so a short wait is enough to show that the half packet was not
  // delivered.
  EXPECT_FALSE(c.log.Take(SFSEvent::EXTENSION_RESPONSE, std::chrono::milliseconds(50)));
}

TEST(Client, LargeMessagesAreCompressedBothWays) {
  LoopbackServer server;
  Client c(server.Port());
  auto params = SFSObject::NewInstance();
  params->PutByteArray("d", std::vector<std::uint8_t>(5000, 'x'));
  c.sfs.Send(ExtensionRequest("big", params));
  auto response = c.log.Take(SFSEvent::EXTENSION_RESPONSE);
  ASSERT_TRUE(response);
  EXPECT_EQ(ByteArray(response->Get<SFSObjectPtr>("params")->GetByteArray("d")).Bytes(), std::vector<std::uint8_t>(5000, 'x'));
  const auto headers = server.Headers();
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], kHeaderBinary);                      // handshake
  EXPECT_EQ(headers[1], kHeaderBinary | kHeaderCompressed);  // above the threshold of 1024
}

TEST(Client, OversizePacketsCloseTheLinkEitherWay) {
  {
    // Outgoing: over the server's limit even after compression; never sent.
    LoopbackServer server;
    Client c(server.Port());
    // 200000 bytes against a limit of 100000, filled with noise because a repeated byte would
    // compress far below the limit and be sent.
    std::vector<std::uint8_t> noise(200000);
    std::uint32_t x = 1;
    // A fixed seed gives the same bytes on every run. Bits 16 to 23 are taken because the low bits
    // of such a generator repeat quickly: the first x is 1103527590, or 0x41C67EA6, which yields
    // 0xC6.
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    auto params = SFSObject::NewInstance();
    params->PutByteArray("d", noise);
    c.sfs.Send(ExtensionRequest("huge", params));
    auto lost = c.log.Take(SFSEvent::CONNECTION_LOST);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Get<std::string>("reason"), "unknown");
    EXPECT_TRUE(server.WaitForClientGone());
    // Asked after the client is gone, so no more data can arrive and a brief wait suffices.
    EXPECT_FALSE(server.WaitForMessage(controller::kExtension, action::kCallExtension, std::chrono::milliseconds(10)));
  }
  {
    // Incoming: a declared gigabyte is refused from the header alone.
    LoopbackServer server;
    Client c(server.Port());
    // 0x88 marks a binary packet with a 4-byte length, here 0x40000000, and a single payload byte
    // follows. A client that waited for the rest would raise no event and Take would time out.
    server.SendRaw({0x88, 0x40, 0x00, 0x00, 0x00, 0x12});
    auto lost = c.log.Take(SFSEvent::CONNECTION_LOST);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Get<std::string>("reason"), "unknown");
  }
}

TEST(Client, RefusedTimedOutAndUnresolvableConnections) {
  std::uint16_t port;
  {
    LoopbackServer closed;  // learn a free port, then stop listening on it
    // The destructor at the end of this block closes the listener, so connecting to the port is
    // refused.
    port = closed.Port();
  }
  SmartFox sfs(false);
  sfs.ThreadSafeMode(false);
  EventLog log;
  log.Attach(sfs);
  sfs.Connect("127.0.0.1", port);
  auto connection = log.Take(SFSEvent::CONNECTION);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(connection->Get<bool>("success"));
  EXPECT_FALSE(sfs.IsConnected());

  // A server that accepts but never answers the handshake times out the same way.
  LoopbackServer silent([](LoopbackServer&, const Message&) {});
  SmartFox waiting(false);
  waiting.ThreadSafeMode(false);
  // Well below the five seconds Take waits, so the client's own timeout produces the event. TCP
  // itself connects, which means the limit also has to cover the handshake.
  waiting.SetConnectionTimeout(std::chrono::milliseconds(200));
  EventLog waited;
  waited.Attach(waiting);
  waiting.Connect("127.0.0.1", silent.Port());
  auto timedOut = waited.Take(SFSEvent::CONNECTION);
  ASSERT_TRUE(timedOut);
  EXPECT_FALSE(timedOut->Get<bool>("success"));
  EXPECT_TRUE(silent.WaitForClientGone());

  // A name that does not resolve is found out off the caller's thread: a failed connection.
  SmartFox other(false);
  other.ThreadSafeMode(false);
  EventLog unresolved;
  unresolved.Attach(other);
  // The .invalid top-level domain is reserved, so it does not resolve on a normally configured
  // resolver.
  other.Connect("no-such-host.invalid", 9933);
  auto failed = unresolved.Take(SFSEvent::CONNECTION);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->Get<bool>("success"));
  // An empty host is reported to the caller at once as an exception, not later as a failed
  // CONNECTION event.
  EXPECT_THROW(other.Connect("", 9933), std::exception);
}

TEST(Client, ReleaseWithTheLinkOpenShutsDownCleanly) {
  LoopbackServer server;
  {
    Client c(server.Port());
    c.Login();
    c.sfs.EnableLagMonitor(true, 1);
  }  // destroyed while connected
  // Waiting here also makes sure the first client has left before the next one connects to the
  // same server.
  EXPECT_TRUE(server.WaitForClientGone());

  // Also from one of its own listeners, on the network thread.
  auto owned = std::make_unique<SmartFox>(false);
  owned->ThreadSafeMode(false);
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  owned->AddEventListener(SFSEvent::CONNECTION, [&](const SFSEvent&) {
    std::lock_guard lock(m);
    // This destroys the client inside its own callback. A destructor that simply joined the
    // network thread would wait for itself here.
    owned.reset();
    released = true;
    cv.notify_all();
  });
  owned->Connect("127.0.0.1", server.Port());
  std::unique_lock lock(m);
  // The predicate covers a listener that finished before this wait began, when the notification
  // has already passed.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; }));
}

TEST(Client, ThreadSafeModeQueuesEventsUntilProcessed) {
  LoopbackServer server;
  std::vector<std::string> seen;
  auto sfs = std::make_unique<SmartFox>(false);
  sfs->ThreadSafeMode(true);
  sfs->AddEventListener(SFSEvent::CONNECTION, [&](const SFSEvent& e) {
    // No lock is needed for seen: in this mode the listener runs on the test thread, inside
    // ProcessEvents.
    seen.push_back(e.Type());
    sfs.reset();  // releasing it from a listener is allowed here too
  });
  sfs->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.WaitForMessage(controller::kSystem, action::kHandshake));
  // The CONNECTION event is held in the queue, so the state is polled instead, for at most 500
  // times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !sfs->IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(seen.empty());
  // The listener destroys the client during this call, so ProcessEvents must not touch the object
  // once that listener returns.
  sfs->ProcessEvents();
  EXPECT_EQ(seen, std::vector<std::string>{"CONNECTION"});
  EXPECT_FALSE(sfs);
  EXPECT_TRUE(server.WaitForClientGone());
}

}  // namespace
}  // namespace velmora::sfs2x
