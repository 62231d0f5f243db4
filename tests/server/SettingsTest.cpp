/*
 * Checks how server settings are judged, read from a file and put into effect. The first two tests
 * work on plain ServerSettings values without a server. The last one starts a server on loopback
 * and logs in over TCP, so it follows a setting all the way to a login's answer.
 */
#include "ServerFixture.h"
#include "TestClient.h"

#include "server/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

TEST(Settings, TheBuiltInSecretsAreSaidOutLoudAndKeptOffPublicAddresses) {
  struct Case {
    const char* name;
    std::string host, storeKey, token;
    // `development` goes into the check; `warned` and `refused` are the expected answers.
    bool development, warned, refused;
  };
  // A refusal takes a built-in secret, a host beyond loopback and no development flag together.
  // One built-in secret is enough, as the "::" row shows.
  const Case cases[] = {
      {"loopback with both built in", "127.0.0.1", kDevStoreKey, kDevSocialToken, false, true, false},
      {"every interface", "0.0.0.0", kDevStoreKey, kDevSocialToken, false, true, true},
      {"a public address, declared a development server", "10.1.2.3", kDevStoreKey, kDevSocialToken, true, true, false},
      {"only the social token built in", "::", "own-key", kDevSocialToken, false, true, true},
      {"both configured", "0.0.0.0", "own-key", "own-token", false, false, false},
  };
  for (const auto& c : cases) {
    ServerSettings s;
    s.host = c.host;
    s.storeKey = c.storeKey;
    s.socialTokens = {c.token};
    const auto check = checkDevelopmentSecrets(s, c.development);
    EXPECT_EQ(!check.warning.empty(), c.warned) << c.name;
    EXPECT_EQ(check.refuse, c.refused) << c.name;
  }
  EXPECT_TRUE(isLoopbackHost("localhost") && isLoopbackHost("127.0.0.2") && isLoopbackHost("::1"));
  // A host name that merely begins with "127." is not loopback, so comparing prefixes would fail
  // here.
  EXPECT_FALSE(isLoopbackHost("127.evil.example") || isLoopbackHost("0.0.0.0"));
}

TEST(Settings, ConfigFileSetsSecretsUnlessTheCommandLineDid) {
  auto path = std::filesystem::temp_directory_path() / ("velmora-conf-" + std::to_string(::getpid()));
  {
    std::ofstream out(path);
    out << "# secrets of this install\n"
           "guest-password = q\n"
           "social-tokens = tok-one, tok-two\n"
           "store-key = from-file\n";
  }
  ServerSettings s;
  s.storeKey = "from-command-line";
  // The set names keys already given on the command line: the file's store-key is passed over
  // while its other keys apply.
  applyConfigFile(s, path.string(), {"store-key"});
  EXPECT_EQ(s.guestPassword, "q");
  EXPECT_EQ(s.socialTokens, (std::vector<std::string>{"tok-one", "tok-two"}));
  EXPECT_EQ(s.storeKey, "from-command-line");

  // Reopening truncates the file, leaving the misspelt key as its only line; the temporary stream
  // closes before the next statement reads it.
  std::ofstream(path) << "guest_pasword = typo\n";
  EXPECT_THROW(applyConfigFile(s, path.string(), {}), std::runtime_error);
  std::filesystem::remove(path);

  // A missing file is no error and leaves the defaults standing.
  ServerSettings untouched;
  applyConfigFile(untouched, "/nonexistent/server.conf", {});
  EXPECT_EQ(untouched.guestPassword, "g");
}

TEST(Settings, GuestPasswordAndSocialTokensComeFromTheSettings) {
  auto settings = testSettings();
  settings.guestPassword = "k";
  // Assigning replaces the default list, so the default token is refused below.
  settings.socialTokens = {"tok-abc"};
  RunningServer server(settings);

  TestClient c(server.tcpPort());
  c.handshake();
  // A refused login leaves the connection usable: the next attempt goes over the same client.
  EXPECT_TRUE(c.login("Authen", "", "g")->ContainsKey("ec"));
  ASSERT_FALSE(c.login("Authen", "", "k")->ContainsKey("ec"));

  c.extensionData("712", utfs({"velmora-dev-fb-token"}));  // the default, not configured here
  EXPECT_EQ(c.nextError()->first, 2);
  c.extensionData("712", utfs({"tok-abc"}));
  EXPECT_TRUE(c.nextExtension("96"));

  // Zone logins after a social login carry the token as the name and no password.
  TestClient zone(server.tcpPort());
  zone.handshake();
  auto login = zone.login("SanDinh", "tok-abc", "");
  ASSERT_TRUE(login);
  EXPECT_FALSE(login->ContainsKey("ec"));
  TestClient stranger(server.tcpPort());
  stranger.handshake();
  EXPECT_TRUE(stranger.login("SanDinh", "tok-xyz", "")->ContainsKey("ec"));
}

}  // namespace
