// A tournament registration across a killed and restarted server: paid once, still registered,
// still in the standings.

#include "MatchFixture.h"
#include "tests/server/ServerProcess.h"

#include "server/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

// The default content with one session whose registration is open all day (UTC), so a restart
// meets the same tournament.
std::string openAllDay() {
  std::string text(defaultContentText());
  // The span from the utcOffset key through the first ']' after it is swapped in one piece, so the
  // daily list must be the first array behind that key. If the key is gone, find gives npos and
  // replace throws instead of returning unchanged content.
  const auto from = text.find("\"utcOffset\"");
  const auto to = text.find(']', from);
  text.replace(from, to + 1 - from,
               "\"utcOffset\": \"+00:00\", \"daily\": [{ \"registrationOpens\": \"00:00\", "
               "\"registrationCloses\": \"23:58\", \"starts\": \"23:58\", \"playEnds\": \"23:59\", "
               "\"awardsEnd\": \"23:59\" }]");
  return text;
}

// Logs in to an ordinary zone and asks to register; the desk's answer.
std::string registerFor(std::uint16_t port, const std::string& name) {
  TestClient c(port);
  c.handshake();
  auto reply = c.login("NhaTranh", name, kMatchDigest);
  // Both early texts contain neither phrase the test searches for, so a failed login fails the
  // expectation.
  if (!reply || reply->ContainsKey("ec")) return "no login";
  c.extension("88");
  // Errors with other codes are passed over, such as the registration prompt, which comes as 34.
  while (auto e = c.nextError())
    if (e->first == 1) return e->second;
  return "no answer";
}

struct Paid {
  double gold = 0;
  std::int64_t fees = 0, entries = 0;
};

// Reads the database file directly, past the server, so it also works once the process is dead. An
// unknown account yields all zeros.
Paid paidIn(const std::string& dir, const std::string& name) {
  Database db(dir + "/velmora.db");
  Paid p;
  Statement g(db, "SELECT id, gold FROM accounts WHERE username = ?");
  g.bind(1, name);
  if (!g.step()) return p;
  const auto id = g.getInt(0);
  p.gold = g.getDouble(1);
  Statement f(db, "SELECT COUNT(*) FROM play_log WHERE account = ? AND what LIKE 'Phí giải đấu%'");
  f.bind(1, id);
  if (f.step()) p.fees = f.getInt(0);
  Statement e(db, "SELECT COUNT(*) FROM tour_entries WHERE account = ?");
  e.bind(1, id);
  if (e.step()) p.entries = e.getInt(0);
  return p;
}

}  // namespace

TEST(TourRestart, APaidRegistrationSurvivesAKilledServerAndIsNotChargedAgain) {
  // Seconds since midnight UTC. The limit, 23:57, is 86220, which leaves the whole test one minute
  // before registration closes.
  const auto now = std::time(nullptr) % 86400;
  if (now >= 23 * 3600 + 57 * 60) GTEST_SKIP() << "the session's registration closes at 23:58 UTC";
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmora-tour-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/content.json") << openAllDay();
  Paid before;
  {
    ServerProcess server(dir, {"--bots", "0"});
    ASSERT_TRUE(server.started()) << server.log();
    registerAccount(server.tcpPort(), "player91");
    before = paidIn(dir, "player91");
    EXPECT_NE(registerFor(server.tcpPort(), "player91").find("thành công"), std::string::npos);
    // SIGKILL cannot be caught, so no shutdown code runs: whatever is read next had been stored
    // before the kill.
    server.kill(SIGKILL);
  }
  const Paid once = paidIn(dir, "player91");
  EXPECT_EQ(once.fees, 1);
  EXPECT_EQ(once.entries, 1);
  EXPECT_LT(once.gold, before.gold);
  {
    ServerProcess server(dir, {"--bots", "0"});
    ASSERT_TRUE(server.started()) << server.log();
    EXPECT_NE(registerFor(server.tcpPort(), "player91").find("đã đăng ký"), std::string::npos);
    // Still on the standings after the restart.
    TestClient c(server.tcpPort());
    c.handshake();
    ASSERT_TRUE(c.login("NhaTranh", "player91", kMatchDigest));
    ASSERT_TRUE(c.nextExtension("30"));
    c.extension("461");
    velmora::sfs2x::ByteArray standings = dataOf(c.nextExtension("461"));
    ASSERT_GT(standings.Length(), 0u);
    // An entry is prefixed with its length in one byte; the number ahead of the name is skipped.
    velmora::sfs2x::ByteArray entry(standings.ReadBytes(standings.ReadByte()));
    entry.ReadInt();
    EXPECT_EQ(entry.ReadUTF(), "player91");
  }
  const Paid after = paidIn(dir, "player91");
  EXPECT_EQ(after.fees, 1);
  // Compared with the balance after the first fee, so a second charge would show even if it left
  // no log row.
  EXPECT_DOUBLE_EQ(after.gold, once.gold);
  std::filesystem::remove_all(dir);
  // The log lies beside the directory, not in it, so remove_all does not reach it.
  std::filesystem::remove(dir + ".log");
}
