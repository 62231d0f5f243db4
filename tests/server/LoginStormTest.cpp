// A flood of wrong logins against the password hashing, and the real login that must get through.

#include "ServerFixture.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
