// The server killed (SIGKILL) at moments spread over its matches, again and again on one data
// folder: each kept record reads and re-scores to its money, and no history row (money a match
// moved) is without its record.

#include "ClientPlayer.h"
#include "MatchFixture.h"
#include "tests/server/ServerProcess.h"

#include "server/Database.h"
#include "server/match/MatchLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

// A player that sits, plays and readies again after each verdict until it is killed. It writes a
// byte to `settled` each time its money moves: the server commits the record before it tells anyone.
pid_t playerProcess(std::uint16_t port, const std::string& name, int settled) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  {
    ClientPlayer p(name);
    if (!p.enterZone(port, "NhaTranh", kMatchDigest) || !p.sitAt("g1b1")) ::_exit(1);
    p.request().RequestGameReady();
    std::size_t mark = 0;
    p.pumpUntil(
        [&] {
          if (p.money && mark == 0) {
            mark = p.roomData.size();
            const char one = 1;
            (void)!::write(settled, &one, 1);
          }
          if (mark && p.roomData.size() > mark) {
            p.money.reset();
            mark = 0;
            p.request().RequestGameReady();
          }
          return false;
        },
        std::chrono::seconds(60));
  }
  ::_exit(0);
}

TEST(RecordKill, NoHalfRecordAndNoMoneyWithoutItsRecordAfterAnyKill) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmora-kill-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  int kept = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ServerProcess server(dir, {"--bots", "3", "--bot-wait-ms", "0", "--bot-pace-ms", "1", "--deal-pause-ms", "0",
                               "--start-countdown-ms", "0"});
    ASSERT_TRUE(server.started()) << server.log();
    if (round == 0) registerAccount(server.tcpPort(), "player81");
    int settled[2];
    ASSERT_EQ(::pipe(settled), 0);
    const pid_t player = playerProcess(server.tcpPort(), "player81", settled[1]);
    ::close(settled[1]);
    if (round == 3 && kept == 0) {
      // On a loaded machine the earlier kills may all have come before a settlement: this one waits
      // for one, then kills at a moment after it, so the test always sees a kept match.
      pollfd wait{settled[0], POLLIN, 0};
      ASSERT_EQ(::poll(&wait, 1, 90000), 1) << "no settlement within 90 s\n" << server.log();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    } else {
      // Anywhere from the deal (its opening pause is 6 s) to the settlement and the verdict after it.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1500, 12000)(rng)));
    }
    server.kill(SIGKILL);
    ::kill(player, SIGKILL);
    ::waitpid(player, nullptr, 0);
    ::close(settled[0]);

    Database db(dir + "/velmora.db");
    const auto check = match::checkMatchRecords(db);
    EXPECT_TRUE(check.ok()) << (check.findings.empty() ? "" : check.findings.front());
    Statement orphans(db,
                      "SELECT COUNT(*) FROM play_log p WHERE NOT EXISTS "
                      "(SELECT 1 FROM match_seats s JOIN match_records r ON r.id = s.record WHERE s.play_log = p.id)");
    ASSERT_TRUE(orphans.step());
    EXPECT_EQ(orphans.getInt(0), 0) << "history rows without their record";
    Statement seats(db, "SELECT COUNT(*) FROM match_records r WHERE NOT EXISTS "
                        "(SELECT 1 FROM match_shares c WHERE c.record = r.id)");
    ASSERT_TRUE(seats.step());
    EXPECT_EQ(seats.getInt(0), 0) << "records without their share code";
    kept = check.matches;
  }
  EXPECT_GT(kept, 0) << "no match settled between the kills: the test showed nothing";
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir + ".log");
}

}  // namespace
