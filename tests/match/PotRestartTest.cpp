// The table's chicken pot and the money around it across a killed and restarted server.

#include "ClientPlayer.h"
#include "MatchFixture.h"
#include "tests/server/ServerProcess.h"

#include "server/Database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

constexpr const char* kTable = "g1b3";

// Everything a match can move: both players' balances, every table's pot and the jackpot.
struct Money {
  double balances = 0;
  std::int64_t pots = 0, jackpot = 0;
  double total() const { return balances + static_cast<double>(pots + jackpot); }
};

Money moneyIn(const std::string& dataDir) {
  Database db(dataDir + "/velmora.db");
  Money m;
  Statement b(db, "SELECT COALESCE(SUM(silver + gold), 0) FROM accounts WHERE username IN ('player81', 'player82')");
  if (b.step()) m.balances = b.getDouble(0);
  Statement p(db, "SELECT COALESCE(SUM(amount), 0) FROM table_pots");
  if (p.step()) m.pots = p.getInt(0);
  Statement j(db, "SELECT amount FROM jackpot WHERE id = 1");
  if (j.step()) m.jackpot = j.getInt(0);
  return m;
}

std::unique_ptr<ClientPlayer> seated(const ServerProcess& s, const std::string& name) {
  auto p = std::make_unique<ClientPlayer>(name);
  EXPECT_TRUE(p->enterZone(s.tcpPort(), "NhaTranh", kMatchDigest));
  EXPECT_TRUE(p->sitAt(kTable));
  return p;
}

// Ready at once, and again when the table comes back from each verdict.
class ReadyAgain {
 public:
  explicit ReadyAgain(ClientPlayer& p) : p_(p) { p_.request().RequestGameReady(); }
  void operator()() {
    if (p_.money && mark_ == 0) mark_ = p_.roomData.size();
    if (mark_ && p_.roomData.size() > mark_) {
      p_.money.reset();
      mark_ = 0;
      p_.request().RequestGameReady();
    }
  }

 private:
  ClientPlayer& p_;
  std::size_t mark_ = 0;
};

// The owner plays in a process of its own (the client's link is one per process): it sits first,
// switches the pot on, says so through `ready`, and plays on.
pid_t ownerProcess(const ServerProcess& s, const std::string& name, int ready) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  {
    auto owner = seated(s, name);
    owner->pumpUntil([&] { return owner->ga.has_value(); });
    if (owner->ga && !owner->ga->first) {
      owner->request().RequestGameGa();
      owner->pumpUntil([&] { return owner->ga->first; });
    }
    const char one = 1;
    if (::write(ready, &one, 1) != 1) ::_exit(1);
    ReadyAgain again(*owner);
    owner->pumpUntil([&] { return again(), false; }, std::chrono::seconds(120));
  }
  ::_exit(0);
}

}  // namespace

TEST(PotRestart, APotSurvivesAKilledServerAndNoMoneyIsMadeOrLost) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("velmora-pot-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  double pot = 0;
  Money before;
  {
    ServerProcess server(dir, {"--bots", "0"});
    ASSERT_TRUE(server.started()) << server.log();
    registerAccount(server.tcpPort(), "player81");
    registerAccount(server.tcpPort(), "player82");
    before = moneyIn(dir);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t owner = ownerProcess(server, "player81", pipeFds[1]);
    char got = 0;
    ASSERT_EQ(::read(pipeFds[0], &got, 1), 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    auto guest = seated(server, "player82");
    ASSERT_TRUE(guest->pumpUntil([&] { return guest->ga && guest->ga->first; }));
    // One whole match feeds the pot; the next one is killed half-way.
    ReadyAgain ready(*guest);
    ASSERT_TRUE(guest->pumpUntil([&] { return ready(), guest->ga->second > 0; }, std::chrono::seconds(60)))
        << guest->trace;
    pot = guest->ga->second;
    const int starts = guest->decoded["4"];
    ASSERT_TRUE(guest->pumpUntil([&] { return ready(), guest->decoded["4"] > starts; }, std::chrono::seconds(60)));
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    server.kill(SIGKILL);
  }
  const Money after = moneyIn(dir);
  EXPECT_EQ(after.pots, static_cast<std::int64_t>(pot));
  EXPECT_DOUBLE_EQ(after.total(), before.total());
  EXPECT_GT(pot, 0);

  // The restarted server shows the table's pot as it was.
  ServerProcess again(dir, {"--bots", "0"});
  ASSERT_TRUE(again.started()) << again.log();
  loginAccount(again.tcpPort(), "player81");
  auto back = seated(again, "player81");
  ASSERT_TRUE(back->pumpUntil([&] { return back->ga.has_value(); }));
  EXPECT_TRUE(back->ga->first);
  EXPECT_EQ(back->ga->second, pot);
  back.reset();
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir + ".log");
}
