// The velmora-server program as operators start it.

#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
