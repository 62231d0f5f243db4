/*
 * Checks the content server by calling handle() with request paths and reading back the status,
 * body and files, with no socket involved; only the log permission test calls start() and stop().
 * The fixture gives each test a fresh folder tree and server. The remote config is tested as a
 * plain function of the settings, and the upload quota by itself with times passed in, so that
 * hours of refill need no waiting.
 */
#include "server/ContentServer.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>

using namespace velmora::server;

namespace {

// The data folder and the asset folder are siblings, and secret.txt lies beside them, one step
// above what may be served. TearDown removes the whole tree, so no log lines carry over into the
// next test.
struct Content : ::testing::Test {
  // The process id keeps test runs going on at the same time out of each other's folders.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-content-" + std::to_string(::getpid()));
  boost::asio::io_context io;
  ServerSettings settings;
  std::unique_ptr<ContentServer> server;

  void SetUp() override {
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "assets/imgs");
    std::ofstream(dir / "assets/imgs/menu1.png") << "PNGDATA";
    std::ofstream(dir / "secret.txt") << "do not serve";
    settings.dataDir = (dir / "data").string();
    settings.assetDir = (dir / "assets").string();
    settings.httpPort = 0;
    // Built last, once the settings name both folders.
    server = std::make_unique<ContentServer>(io, settings);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Content, RemoteConfigHasEveryKeyAndPointsHere) {
  settings.host = "0.0.0.0";
  rapidjson::Document doc;
  doc.Parse(makeRemoteConfig(settings, 9933, 8080, 8899).c_str());
  ASSERT_TRUE(doc.IsObject());
  for (const char* key : {"pmE", "pmEIOS", "name", "host", "port", "websocket", "version", "versionIOS", "ip_rs", "phone",
                          "smsVT", "smsVNPVMS", "smsKH", "smsMK", "fb", "a", "i", "updatenow", "inapp", "invite"})
    EXPECT_TRUE(doc.HasMember(key)) << key;
  // And the optional store prices, Xu and zone.
  EXPECT_EQ(doc.MemberCount(), 23u);
  EXPECT_STREQ(doc["host"].GetString(), "127.0.0.1");
  EXPECT_EQ(doc["port"].GetInt(), 9933);
  EXPECT_EQ(doc["websocket"].GetInt(), 8080);
  EXPECT_STREQ(doc["name"].GetString(), "Authen");
  EXPECT_TRUE(doc["pmE"].IsBool());
  EXPECT_FALSE(std::string(doc["phone"].GetString()).empty());
  // With a proxy in front, clients are sent to it.
  settings.publicTcpPort = 40123;
  doc.Parse(makeRemoteConfig(settings, 9933, 8080, 8899).c_str());
  EXPECT_EQ(doc["port"].GetInt(), 40123);
  // The key exchange's port, and encryption wanted once a zone requires it.
  doc.Parse(makeRemoteConfig(settings, 9933, 8080, 8899, defaultContent(), 8443).c_str());
  EXPECT_EQ(doc["httpsPort"].GetInt(), 8443);
  // Asked with HasMember, because RapidJSON's operator[] asserts on a missing key.
  EXPECT_FALSE(doc.HasMember("encryption"));
  settings.encryptedZones = {"Authen"};
  doc.Parse(makeRemoteConfig(settings, 9933, 8080, 8899, defaultContent(), 8443).c_str());
  EXPECT_TRUE(doc["encryption"].IsTrue());
}

// Extra routes come after the built-in ones and only take the paths they answer.
TEST_F(Content, HookAnswersItsOwnPathsOnly) {
  // Without the hook the path is unknown, so the answer further down can only come from the hook.
  EXPECT_EQ(server->handle("/soak/burst?user=a&count=2").status, 404u);
  server->setHook([](std::string_view path, std::string_view query) -> std::optional<ContentServer::Response> {
    if (path != "/soak/burst") return std::nullopt;
    return ContentServer::Response{200, "text/plain", std::string(query)};
  });
  EXPECT_EQ(server->handle("/soak/burst?user=a&count=2").body, "user=a&count=2");
  EXPECT_EQ(server->handle("/elsewhere").status, 404u);
  EXPECT_EQ(server->handle("/qmv.txt").status, 200u);
}

TEST_F(Content, ClientLogAppendsOneDecodedLinePerUpload) {
  // Percent codes and plus signs are both decoded: %C3%A0 is the UTF-8 for "à" and "n+1%3A"
  // becomes "n 1:".
  EXPECT_EQ(server->handle("/qvx/client-log?data=B%C3%A0n+1%3A%20danh%20bai").status, 200u);
  // An embedded newline must not start a second, forged line.
  EXPECT_EQ(server->handle("/qvx/client-log?x=1&data=first%0Aforged").status, 200u);
  // A broken percent code and a missing data field are refused and write nothing, which is why the
  // log holds just two lines below.
  EXPECT_EQ(server->handle("/qvx/client-log?data=%ZZ").status, 400u);
  EXPECT_EQ(server->handle("/qvx/client-log").status, 400u);
  std::ifstream in(dir / "data/client-log.txt");
  std::string line1, line2, line3;
  ASSERT_TRUE(std::getline(in, line1));
  ASSERT_TRUE(std::getline(in, line2));
  EXPECT_FALSE(std::getline(in, line3));
  EXPECT_NE(line1.find("Bàn 1: danh bai"), std::string::npos);
  EXPECT_NE(line2.find("first forged"), std::string::npos);
}

TEST_F(Content, ResourcesServeAssetsButNeverLeaveTheFolder) {
  // The URL leaves out the imgs folder in which the file really lies.
  auto sheet = server->handle("/Resources/menu1.png");
  EXPECT_EQ(sheet.status, 200u);
  EXPECT_EQ(sheet.body, "PNGDATA");
  EXPECT_EQ(sheet.contentType, "image/png");
  // The check has to hold after decoding: %2e%2e is "..", %2F is a slash and %00 a zero byte. A
  // refused path gets the same 404 as a missing file.
  for (const char* bad : {"/Resources/../secret.txt", "/Resources/%2e%2e/secret.txt", "/Resources/imgs//menu1.png",
                          "/Resources/..%2Fsecret.txt", "/Resources/a%00b", "/secret.txt", "/Resources/missing.png"})
    EXPECT_EQ(server->handle(bad).status, 404u) << bad;
  // SetUp wrote neither of these two files, so their answers do not depend on the asset folder.
  EXPECT_EQ(server->handle("/Resources/huvang.txt").status, 200u);
  EXPECT_FALSE(server->handle("/Resources/giaidau.txt").body.empty());
}

// A busy player's whole match passes, and so do four players behind one address; an account that
// floods is stopped without stopping the others behind its address.
TEST_F(Content, LogUploadsPassWholeMatchesAndStopFloods) {
  // For player 0 this decodes to " Player: p0 - 100 Phong: 500 Quan ...", so each number is an
  // account of its own.
  const auto line = [](int player) {
    return "/qvx/client-log?data=%20Player:%20p" + std::to_string(player) + "%20-%20" + std::to_string(100 + player) +
           "%20Phong:%20500%20Quan%20-%20Ban%204%20Boc:%208%20boc%207";
  };
  for (int player = 0; player < 4; ++player) {
    int accepted = 0;
    for (int i = 0; i < 120; ++i) accepted += server->handle(line(player), "10.0.0.1").status == 200u;
    EXPECT_EQ(accepted, 120) << "player " << player;
  }
  int flood = 0;
  // Just an upper bound is checked, since the quota may refill while the loop runs. By now the
  // address has already had 480 lines accepted.
  for (int i = 0; i < 400; ++i) flood += server->handle(line(5), "10.0.0.1").status == 200u;
  EXPECT_LT(flood, 400);
  EXPECT_EQ(server->handle(line(6), "10.0.0.1").status, 200u) << "another player behind the address";
  // Lines that name nobody count against the address alone.
  int anonymous = 0;
  // A new address, so the players' uploads above have used up nothing of its allowance.
  for (int i = 0; i < 2000; ++i) anonymous += server->handle("/qvx/client-log?data=line", "10.0.0.2").status == 200u;
  EXPECT_LT(anonymous, 2000);
  EXPECT_EQ(server->handle("/qvx/client-log?data=line", "10.0.0.3").status, 200u);
}

TEST(UploadQuota, NamesTheAccountALineIsAbout) {
  EXPECT_EQ(ContentServer::logLineAccount(" Player: minh - 42 Phong: 500"), "minh - 42");
  // In turn: no player at all, no number, an empty name, and a number that is not digits.
  for (const char* none : {"line", " Player: minh", " Player:  - 42", " Player: minh - x"})
    EXPECT_EQ(ContentServer::logLineAccount(none), "") << none;
}

TEST_F(Content, TheClientLogIsPrivateToTheServersUser) {
  server->start(9933, 8080);
  server->handle("/qvx/client-log?data=line");
  namespace fs = std::filesystem;
  const auto mode = fs::status(dir / "data/client-log.txt").permissions();
  // The mask covers all six group and other bits, so 0600 passes and 0640 fails. A missing file
  // fails too, as its permissions read as unknown, with every bit set.
  EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  server->stop();
}

TEST(UploadQuota, RefillsWithTimeAndStopsAtTheDaysBytes) {
  using Clock = ContentServer::Clock;
  // Ten lines at once, one more every six seconds, and 256 KiB a day.
  ContentServer::UploadQuota quota({10, 1.0 / 6, 256 * 1024});
  const auto t0 = Clock::now();
  const auto at = [&](double seconds) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(quota.allow("a", 100, t0)) << i;
  EXPECT_FALSE(quota.allow("a", 100, at(5)));  // the burst is spent and 6 s have not passed
  // 6.5 s refill about 1.08 lines. This one leaves 0.08, and the half second to the next call
  // brings that to only 0.17.
  EXPECT_TRUE(quota.allow("a", 100, at(6.5)));
  EXPECT_FALSE(quota.allow("a", 100, at(7)));

  // 4 KiB lines: the day's 256 KiB run out after 64 of them, however slowly they come.
  int taken = 0;
  // A minute apart, ten lines refill between calls, so only the bytes can run out: 64 * 4096 is
  // exactly 256 KiB, and the line that reaches the limit still passes. All 200 calls fall within 3
  // hours 19 minutes, inside one day.
  for (int i = 0; i < 200; ++i) taken += quota.allow("b", 4096, at(60.0 * i));
  EXPECT_EQ(taken, 64);
  EXPECT_TRUE(quota.allow("b", 4096, at(25 * 3600.0)));  // a new day
}

}  // namespace
