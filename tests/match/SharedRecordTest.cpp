// A kept match opened by its share code: the server program gives the record over plain HTTP to
// anyone holding the code, and the game opens it with --replay CODE without logging in.

#include "ClientPlayer.h"
#include "MatchFixture.h"
#include "tests/server/ServerProcess.h"

#include "server/ContentServer.h"
#include "server/match/MatchArchive.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

namespace http = boost::beast::http;

struct Answer {
  unsigned status = 0;
  std::string body;
};

Answer get(std::uint16_t port, const std::string& target) {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  stream.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1");
  http::write(stream, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return {response.result_int(), response.body()};
}

struct GameRun {
  int status = -1;
  std::string out;
};

// The game program head-less in `dir`, its output (both streams) and exit code; killed after 120 s.
GameRun velmora(const std::string& dir, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {VELMORA_CLIENT_BIN, "--headless", "--data", dir + "/client", "--assets",
                                   VELMORA_ASSET_DIR};
  args.insert(args.end(), extra.begin(), extra.end());
  const std::string log = dir + "/velmora.out";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  GameRun run;
  int status = 0;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited > 12000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  run.out.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// A content server of our own in this process, to play a server the game cannot use as it should.
struct FakeContent {
  boost::asio::io_context io;
  ServerSettings settings = testSettings();
  ContentServer server{io, settings};
  std::thread thread;
  explicit FakeContent(std::optional<std::string> recordBody) {
    if (recordBody)
      server.addRoute(match::kMatchRecordsField, match::kSharedRecordsPath,
                      [body = *recordBody](std::string_view) { return ContentServer::Response{200, "application/json", body}; });
    server.start(1, 2);
    thread = std::thread([this] { io.run(); });
  }
  ~FakeContent() {
    boost::asio::post(io, [this] { server.stop(); io.stop(); });
    thread.join();
  }
  std::string configUrl() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/qmv.txt"; }
};

TEST(SharedRecord, AMatchOpensByItsShareCodeWithoutLoggingInAndBadCodesTellNothing) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmora-share-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ServerProcess server(dir + "/server", {"--bots", "3", "--bot-wait-ms", "0", "--bot-pace-ms", "1", "--deal-pause-ms",
                                         "0", "--start-countdown-ms", "0", "--turn-ms", "400"});
  ASSERT_TRUE(server.started()) << server.log();
  registerAccount(server.tcpPort(), "player91");

  // A whole match, then its share code from the history and its record through the game session.
  ClientPlayer client("player91");
  ASSERT_TRUE(client.enterZone(server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(client.sitAt("g1b1"));
  client.request().RequestGameReady();
  ASSERT_TRUE(client.pumpUntil([&] { return client.money.has_value(); }, std::chrono::seconds(90))) << client.trace;
  for (int tab : {0, 1}) {
    client.kept.reset();
    client.request().RequestKeptMatches(tab, 0);
    ASSERT_TRUE(client.pumpUntil([&] { return client.kept.has_value(); }));
    if (!client.kept->empty()) break;
  }
  ASSERT_FALSE(client.kept->empty());
  const std::string code = client.kept->front().shareCode;
  client.request().RequestSharedMatch(code);
  ASSERT_TRUE(client.pumpUntil([&] { return client.fetched.has_value(); }));
  ASSERT_TRUE(client.fetched->found) << client.fetched->refusal;

  // Over HTTP the code gives the same text; anything else gives one answer, whatever it is.
  const Answer config = get(server.httpPort(), "/qmv.txt");
  EXPECT_NE(config.body.find("\"MATCH_RECORDS\":\"1\""), std::string::npos) << config.body;
  const Answer shared = get(server.httpPort(), match::kSharedRecordsPath + code);
  EXPECT_EQ(shared.status, 200u);
  EXPECT_EQ(shared.body, client.fetched->record);
  const Answer unknown = get(server.httpPort(), std::string(match::kSharedRecordsPath) + "2222222222");
  EXPECT_EQ(unknown.status, 404u);
  for (const std::string& bad : {std::string("abc"), code + "2", code.substr(0, 9) + "0", code.substr(0, 9) + "'",
                                 std::string("%27%20OR%201%3D1--"), std::string("..%2F..%2Fvelmora.db"),
                                 std::string()}) {
    const Answer answer = get(server.httpPort(), match::kSharedRecordsPath + bad);
    EXPECT_EQ(answer.status, unknown.status) << bad;
    EXPECT_EQ(answer.body, unknown.body) << bad;
  }

  // The game opens it by the code alone, typed in small letters too, and plays it to the verdict.
  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string url = "http://127.0.0.1:" + std::to_string(server.httpPort()) + "/qmv.txt";
  const GameRun watched = velmora(dir, {"--replay", typed, "--config-url", url});
  EXPECT_EQ(watched.status, 0) << watched.out;
  EXPECT_NE(watched.out.find("moves played to the verdict"), std::string::npos) << watched.out;

  // What goes wrong, each with its own words; a code that is none reads as an unknown one.
  FakeContent withoutField(std::nullopt);
  FakeContent damaged(std::string(client.fetched->record.substr(0, client.fetched->record.size() / 2)));
  std::uint16_t closedPort = 0;
  {
    FakeContent gone(std::nullopt);
    closedPort = gone.server.port();
  }
  std::ofstream(dir + "/2222222222") << "not a record";
  const std::string noCode = "no kept match has this share code";
  const struct {
    std::string argument, configUrl, expected;
  } refused[] = {
      {"2222222223", url, noCode},
      {"ab!", url, noCode},
      {code.substr(0, 9) + "0", url, noCode},
      // No server given: the bundled one is asked, and it never kept this match.
      {code, "", noCode},
      {code, "http://127.0.0.1:" + std::to_string(closedPort) + "/qmv.txt", "cannot reach the server"},
      {code, withoutField.configUrl(), "cannot open shared records"},
      {code, damaged.configUrl(), "the record of share code " + code + ":"},
      // A file of that name stays a file.
      {"2222222222", url, "không phải là một bản ghi ván đấu"},
  };
  for (const auto& c : refused) {
    const GameRun run = velmora(dir, {"--replay", c.argument, "--config-url", c.configUrl});
    EXPECT_EQ(run.status, 2) << c.argument << "\n" << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.argument << "\n" << run.out;
    EXPECT_EQ(run.out.find("moves played"), std::string::npos) << c.argument;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
