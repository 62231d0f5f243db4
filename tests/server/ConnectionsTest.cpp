// How the server shares out its connections and hands work between its threads.

#include "ServerFixture.h"
#include "TestClient.h"

#include "server/Listeners.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The gate's decisions for a run of arrivals: each step is an address arriving, what it should get,
// and which address (if any) loses its newest link to make room.
TEST(AcceptGate, SharesTheCapOutByAddressAndTheBusiestGivesWayAtTheCap) {
  struct Step {
    const char* from;
    bool admitted;
    const char* evicted;  // "" when nobody is closed
  };
  AcceptGate gate(4, 3);
  std::vector<AcceptGate::TicketPtr> held;
  std::vector<std::string> evictedFrom;
  const Step steps[] = {
      {"10.0.0.1", true, ""},          {"10.0.0.1", true, ""},
      {"10.0.0.1", true, ""},          {"10.0.0.1", false, ""},  // its share is three
      {"10.0.0.2", true, ""},                                      // the fourth place
      {"10.0.0.3", true, "10.0.0.1"},                              // at the cap: the busiest gives way
      {"10.0.0.1", false, ""},                                     // two of four, and it is still the busiest
      {"10.0.0.4", true, "10.0.0.1"},                              // two is more than one
      {"10.0.0.5", false, ""},                                     // nobody holds more than one would after
  };
  for (const auto& step : steps) {
    const std::size_t before = evictedFrom.size();
    auto ticket = gate.admit(step.from);
    EXPECT_EQ(ticket != nullptr, step.admitted) << step.from;
    if (ticket) {
      ticket->onEvict([&evictedFrom, from = std::string(step.from)] { evictedFrom.push_back(from); });
      held.push_back(ticket);
    }
    EXPECT_EQ(evictedFrom.size() > before ? evictedFrom.back() : "", step.evicted) << step.from;
    EXPECT_LE(gate.open(), 4u);
  }
  // Each time the newest of the address went: the third, then the second.
  ASSERT_EQ(held.size(), 6u);
  EXPECT_EQ(evictedFrom, std::vector<std::string>(2, "10.0.0.1"));
  held.erase(held.begin() + 1, held.begin() + 3);  // they go, as their links do: not given back twice
  EXPECT_EQ(gate.open(), 4u);
  held.pop_back();
  EXPECT_EQ(gate.open(), 3u);
  EXPECT_TRUE(gate.admit("10.0.0.5"));
}

TEST(NetworkThreads, ANewLinkGoesToTheThreadHoldingFewest) {
  asio::io_context game{1};
  NetworkThreads threads(3, game);
  threads.lane(0).links = 5;
  threads.lane(1).links = 2;
  threads.lane(2).links = 4;
  // Dealt in turn, the second and third would land on busier threads.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(&threads.next(), &threads.lane(1));
  threads.lane(1).links = 6;
  EXPECT_EQ(&threads.next(), &threads.lane(2));
  for (std::size_t i = 0; i < 3; ++i) threads.lane(i).links = 0;
  threads.stop();
}

// With a fill, a light load stays on the first threads; once each holds the fill, the fewest again.
TEST(NetworkThreads, WithAFillTheFirstThreadsTakeTheLinksUntilFull) {
  asio::io_context game{1};
  NetworkThreads threads(3, game, 4);
  threads.lane(0).links = 3;
  threads.lane(1).links = 1;
  EXPECT_EQ(&threads.next(), &threads.lane(0));
  threads.lane(0).links = 4;
  EXPECT_EQ(&threads.next(), &threads.lane(1));
  threads.lane(1).links = 6;
  EXPECT_EQ(&threads.next(), &threads.lane(2));
  threads.lane(2).links = 5;
  EXPECT_EQ(&threads.next(), &threads.lane(0));
  for (std::size_t i = 0; i < 3; ++i) threads.lane(i).links = 0;
  threads.stop();
}

// Work handed over from inside a handler waits until that handler is done, then goes in one batch:
// the target thread is not woken for each item while the source is still busy.
TEST(HandOver, TheTargetIsWokenOnceTheSourcesHandlerIsDone) {
  asio::io_context source{1}, target{1};
  auto work = asio::make_work_guard(target);
  std::thread targetThread([&] { target.run(); });
  HandOver::Batch batch(source.get_executor());
  HandOver handOver(target.get_executor(), batch);

  struct Counter : HandOver::Sink {
    std::atomic<int> packets{0};
    void take(HandOver::Packet packet) override { packets += packet && packet->size() == 3 ? 1 : 0; }
  };
  auto sink = std::make_shared<Counter>();
  auto packet = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
  std::atomic<int> ran{0};
  int ranBeforeTheEnd = -1;
  asio::post(source, [&] {
    for (int i = 0; i < 50; ++i) {
      handOver.push([&] { ++ran; });
      handOver.push(sink, packet);
      std::this_thread::sleep_for(std::chrono::microseconds(100));  // time enough for a woken thread
    }
    ranBeforeTheEnd = ran + sink->packets;
  });
  source.run();
  work.reset();
  targetThread.join();
  EXPECT_EQ(ranBeforeTheEnd, 0);
  EXPECT_EQ(ran, 50);
  EXPECT_EQ(sink->packets, 50);
}

// With a delay, what later handlers of the source push goes with the first one's wake-up, and the
// whole batch still arrives once the delay is over.
TEST(HandOver, ADelayedBatchTakesWhatLaterHandlersPush) {
  asio::io_context source{1}, target{1};
  auto work = asio::make_work_guard(target);
  std::thread targetThread([&] { target.run(); });
  HandOver::Batch batch(source.get_executor(), std::chrono::milliseconds(50));
  HandOver handOver(target.get_executor(), batch);
  std::atomic<int> ran{0};
  int ranBeforeTheLast = -1;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration arrived{};
  for (int i = 0; i < 5; ++i)
    asio::post(source, [&, i] {
      if (i == 4) ranBeforeTheLast = ran;
      handOver.push([&] {
        if (++ran == 5) arrived = std::chrono::steady_clock::now() - start;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  source.run();  // the armed timer keeps it running until the flush
  work.reset();
  targetThread.join();
  EXPECT_EQ(ranBeforeTheLast, 0);
  EXPECT_EQ(ran, 5);
  EXPECT_GE(arrived, std::chrono::milliseconds(50));
}

// A polling thread runs what is posted while it spins and after it has gone to sleep, and stops.
TEST(NetworkThreads, APollingThreadTakesWorkAwakeAndAsleepAndStops) {
  asio::io_context io{1};
  auto work = asio::make_work_guard(io);
  std::thread thread([&] { runPolling(io, std::chrono::microseconds(500)); });
  std::atomic<int> ran{0};
  asio::post(io, [&] { ++ran; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well past the spin
  asio::post(io, [&] { ++ran; });
  for (int i = 0; i < 200 && ran < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  io.stop();
  thread.join();
  EXPECT_EQ(ran, 2);
}

// Handshake-only links, from one address and from another.
std::optional<sfs::Message> handshakeReply(TestClient& c) {
  auto p = sfs::SFSObject::NewInstance();
  p->PutUtfString("api", "1.8.6");
  p->PutUtfString("cl", "VelmoraTest");
  c.send(0, 0, p);
  return c.nextSystem(0);
}

TEST(GameDoors, OneAddressGetsItsShareAndTheRestAreToldTheServerIsFull) {
  auto settings = testSettings();
  settings.connectionsPerAddress = 3;
  RunningServer server(settings);
  std::vector<std::unique_ptr<TestClient>> flood;
  for (int i = 0; i < 3; ++i) {
    flood.push_back(std::make_unique<TestClient>(server.tcpPort()));
    ASSERT_TRUE(handshakeReply(*flood.back())) << i;
  }
  TestClient past(server.tcpPort());
  auto refused = handshakeReply(past);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->params->GetShort("ec"), 7);  // "server full", then the close
  EXPECT_TRUE(past.closesWithin(std::chrono::seconds(2)));

  TestClient other(server.tcpPort(), "127.0.0.2");
  EXPECT_TRUE(other.guestLogin());
}

TEST(GameDoors, AtTheCapANewcomerTakesThePlaceOfTheBusiestAddresssNewestLink) {
  auto settings = testSettings();
  settings.maxConnections = 3;
  RunningServer server(settings);
  std::vector<std::unique_ptr<TestClient>> flood;
  for (int i = 0; i < 3; ++i) {
    flood.push_back(std::make_unique<TestClient>(server.tcpPort()));
    ASSERT_TRUE(handshakeReply(*flood.back())) << i;
  }
  TestClient player(server.tcpPort(), "127.0.0.2");
  EXPECT_TRUE(player.guestLogin());
  EXPECT_TRUE(flood.back()->closesWithin(std::chrono::seconds(2)));
  EXPECT_FALSE(flood.front()->closesWithin(std::chrono::milliseconds(300)));  // the older ones stay
}

TEST(GameDoors, ALinkThatNeverLogsInGoesAtTheLoginDeadline) {
  auto settings = testSettings();
  settings.loginTimeout = std::chrono::seconds(1);
  RunningServer server(settings);
  TestClient idle(server.tcpPort());
  ASSERT_TRUE(handshakeReply(idle));
  TestClient player(server.tcpPort());
  ASSERT_TRUE(player.guestLogin());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(idle.closesWithin(std::chrono::seconds(4)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  // A logged-in player is not held to it, and logging out starts it again.
  player.extension("777");
  EXPECT_TRUE(player.nextExtension("777"));
  player.send(0, 2, nullptr);
  EXPECT_TRUE(player.nextSystem(2));
  EXPECT_TRUE(player.closesWithin(std::chrono::seconds(4)));
}

// Raw HTTP on loopback, from a chosen address.
struct RawHttp {
  asio::io_context io;
  tcp::socket socket{io};
  RawHttp(std::uint16_t port, const char* from = "127.0.0.1") {
    socket.open(tcp::v4());
    socket.bind({asio::ip::make_address(from), 0});
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    timeval tv{4, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  void send(const std::string& text) {
    boost::system::error_code ignored;
    asio::write(socket, asio::buffer(text), ignored);
  }
  // Everything until the server closes or four seconds pass.
  std::string rest() {
    std::string all;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = ::recv(socket.native_handle(), buffer.data(), buffer.size(), 0)) > 0;)
      all.append(buffer.data(), static_cast<std::size_t>(n));
    return all;
  }
};

TEST(WebDoors, AHalfSentRequestGoesAtTheHeaderDeadlineAndOneAddressGetsItsShare) {
  auto settings = testSettings();
  settings.httpHeaderTimeout = std::chrono::seconds(1);
  settings.httpPerAddress = 2;
  RunningServer server(settings);
  std::vector<std::unique_ptr<RawHttp>> halfOpen;
  for (int i = 0; i < 2; ++i) {
    halfOpen.push_back(std::make_unique<RawHttp>(server.httpPort()));
    halfOpen.back()->send("GET /qmv.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  RawHttp past(server.httpPort());
  EXPECT_EQ(past.rest().rfind("HTTP/1.1 503", 0), 0u);

  RawHttp other(server.httpPort(), "127.0.0.2");
  other.send("GET /qmv.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string answer = other.rest();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"port\""), std::string::npos);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(halfOpen.front()->rest(), "");  // closed, never answered
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
}

}  // namespace
