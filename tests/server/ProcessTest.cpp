// The velmora-server program as operators start it.

#include "ServerProcess.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

using namespace velmora::server::testing;

namespace {

std::string scratchDir(const std::string& what) {
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-" + what + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir.string();
}

TEST(ServerProcess, RefusesTheBuiltInSecretsOnEveryInterfaceAndWarnsOnLoopback) {
  const std::string dir = scratchDir("secrets");
  {
    // Refused before anything is bound.
    ServerProcess open(dir, {"--host", "0.0.0.0"});
    EXPECT_FALSE(open.started());
    EXPECT_EQ(open.logCount("refusing to listen on 0.0.0.0"), 1) << open.log();
  }
  ServerProcess local(dir);
  ASSERT_TRUE(local.started()) << local.log();
  EXPECT_EQ(local.logCount("warning: the built-in development store key and social token apply"), 1) << local.log();
  std::filesystem::remove_all(dir);
}

// CPU seconds the process has used so far.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(ServerProcess, AtItsDescriptorLimitItKeepsAnsweringAndSaysSoCalmly) {
  const std::string dir = scratchDir("fds");
  // 64 descriptors: room for 32 links once the server's own reserve is kept. The network threads
  // are fixed, since each holds descriptors and their default count follows the cores.
  ServerProcess server(dir, {"--bots", "0", "--net-threads", "2"}, 64);
  ASSERT_TRUE(server.started()) << server.log();
  TestClient good(server.tcpPort());
  ASSERT_TRUE(good.guestLogin());

  // More connections than the descriptors allow, the HTTP port's too: those past the room are
  // closed at once.
  std::vector<std::unique_ptr<TestClient>> flood;
  for (int i = 0; i < 60; ++i) flood.push_back(std::make_unique<TestClient>(server.tcpPort()));
  for (int i = 0; i < 20; ++i) flood.push_back(std::make_unique<TestClient>(server.httpPort()));
  int turnedAway = 0;
  for (auto& c : flood) turnedAway += c->closesWithin(std::chrono::milliseconds(100));
  EXPECT_GE(turnedAway, 80 - 31);
  const double cpuBefore = cpuSeconds(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The client that was in keeps being answered.
  for (int i = 0; i < 3; ++i) {
    good.extension("777");
    EXPECT_TRUE(good.nextExtension("777")) << i;
  }
  EXPECT_LT(cpuSeconds(server.pid()) - cpuBefore, 0.5);  // nothing spins meanwhile
  EXPECT_LE(server.logCount("connection refused"), 2) << server.log();
  EXPECT_EQ(server.logCount("accept failed"), 0) << server.log();

  // Descriptors back: new clients are served again.
  flood.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  TestClient later(server.tcpPort());
  EXPECT_TRUE(later.guestLogin());
  EXPECT_TRUE(server.running());
  std::filesystem::remove_all(dir);
}

// Half-open HTTP requests fill the web ports' budget only: the game port keeps descriptors of its own.
TEST(ServerProcess, AnHttpFloodLeavesTheGamePortItsDescriptors) {
  const std::string dir = scratchDir("budgets");
  ServerProcess server(dir, {"--bots", "0", "--net-threads", "2", "--http-per-address", "1000"}, 128);
  ASSERT_TRUE(server.started()) << server.log();
  std::vector<std::unique_ptr<TestClient>> flood;
  for (int i = 0; i < 100; ++i) flood.push_back(std::make_unique<TestClient>(server.httpPort()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TestClient player(server.tcpPort(), "127.0.0.2");
  EXPECT_TRUE(player.guestLogin()) << server.log();
  std::filesystem::remove_all(dir);
}

TEST(ServerProcess, TheConnectionCapTurnsTheRestAway) {
  const std::string dir = scratchDir("cap");
  ServerProcess server(dir, {"--bots", "0", "--max-connections", "3"});
  ASSERT_TRUE(server.started()) << server.log();
  std::vector<std::unique_ptr<TestClient>> in;
  for (int i = 0; i < 3; ++i) {
    in.push_back(std::make_unique<TestClient>(server.tcpPort()));
    ASSERT_TRUE(in.back()->guestLogin());
  }
  for (int i = 0; i < 20; ++i) {
    TestClient turnedAway(server.tcpPort());
    EXPECT_TRUE(turnedAway.closesWithin(std::chrono::seconds(5))) << i;
  }
  EXPECT_EQ(server.logCount("connection refused"), 1) << server.log();
  in.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TestClient next(server.tcpPort());
  EXPECT_TRUE(next.guestLogin());
  std::filesystem::remove_all(dir);
}

}  // namespace
