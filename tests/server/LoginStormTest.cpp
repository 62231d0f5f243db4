// A flood of wrong logins against the password hashing, and the real login that must get through.

#include "ServerFixture.h"
#include "TestClient.h"

#include "server/HashQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

sfs::SFSObjectPtr loginParams(const std::string& name, const std::string& digest) {
  auto p = sfs::SFSObject::NewInstance();
  p->PutUtfString("1", name);
  p->PutUtfString("2", digest);
  p->PutUtfString("3", "android");
  p->PutUtfString("4", "1.0.12");
  return p;
}

TEST(LoginStorm, ThreeHundredWrongLoginsDoNotHoldUpARealOne) {
  auto settings = testSettings();
  settings.scrypt = ScryptCost{};  // the real cost: each check takes real time
  settings.hashThreads = 2;
  RunningServer server(settings);
  const std::string digest = md5Hex("matkhau1");
  {
    TestClient c(server.tcpPort());
    c.guestLogin();
    c.extensionData("711", utfs({"player91", digest, digest, "device-1"}));
    auto registered = c.nextError();
    ASSERT_TRUE(registered && registered->first == 48);
  }

  // Three hundred connections from one other address, each with a wrong password at once.
  std::vector<std::unique_ptr<TestClient>> flood;
  for (int i = 0; i < 300; ++i) {
    flood.push_back(std::make_unique<TestClient>(server.tcpPort(), "127.0.0.2"));
    flood.back()->guestLogin();
    flood.back()->extension("710", loginParams("player91", md5Hex("wrong" + std::to_string(i))));
  }

  TestClient real(server.tcpPort());
  real.guestLogin();
  const auto t0 = std::chrono::steady_clock::now();
  real.extension("710", loginParams("player91", digest));
  ASSERT_TRUE(real.nextExtension("801"));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";

  // Every wrong login is answered: refused as wrong, or told to try again later.
  int wrong = 0, busy = 0;
  for (auto& c : flood) {
    c->setTimeout(std::chrono::seconds(30));
    auto answer = c->nextError();
    ASSERT_TRUE(answer);
    (answer->second.find("bận") != std::string::npos ? busy : wrong) += 1;
  }
  EXPECT_EQ(wrong + busy, 300);
  EXPECT_GT(busy, 0);
}

TEST(HashQueue, KeepsToItsBoundsAndDropsAnswersOnceStopped) {
  boost::asio::io_context io;
  HashQueue queue(1, 3, 2);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> ran{0};
  int delivered = 0;
  auto job = [&] {
    gate.wait();
    ++ran;
    queue.deliver(io, [&] { ++delivered; });
  };
  // Per address two at once, three in all; places come back as jobs end.
  EXPECT_TRUE(queue.submit("a", job));
  EXPECT_TRUE(queue.submit("a", job));
  EXPECT_FALSE(queue.submit("a", job));
  EXPECT_TRUE(queue.submit("b", job));
  EXPECT_FALSE(queue.submit("c", job));
  release.set_value();
  while (queue.pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(queue.submit("c", job));
  while (queue.pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  io.poll();
  EXPECT_EQ(delivered, 4);

  // An answer still on its way when the owner stops the queue is not run: it would reach into
  // what is being destroyed.
  EXPECT_TRUE(queue.submit("a", job));
  while (queue.pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  queue.stop();
  io.restart();
  io.poll();
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(delivered, 4);
}

}  // namespace
