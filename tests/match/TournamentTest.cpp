// Tournaments: registration with its fee and prompts, the tournament zone's schedule and the
// hand-over into a table that waits for the play window, then points from the match.

#include "MatchFixture.h"

#include <gtest/gtest.h>

using namespace velmora::server;
using namespace velmora::server::testing;
using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSObject;

namespace {

std::unique_ptr<TestClient> loginTo(MatchServer& ms, const std::string& name, const std::string& zone) {
  auto c = std::make_unique<TestClient>(ms.server.tcpPort());
  c->handshake();
  auto reply = c->login(zone, name, kMatchDigest);
  EXPECT_TRUE(reply && !reply->ContainsKey("ec"));
  return c;
}

double gold(MatchServer& ms, const std::string& name) {
  return ms.server.onServer([&](GameServer& g) { return g.accounts().findByName(name)->gold; });
}

TEST(Tournament, RegisterThenPlayAtATournamentTableOnceItOpens) {
  auto settings = fastMatch();
  settings.timing->turn = 300;  // the raw client never answers; the server plays for it
  settings.timing->reaction = 50;
  settings.timing->declare = 300;
  MatchServer ms(settings, true);
  const auto tour = ms.server.onServer([](GameServer& g) { return *g.economy().currentTournament(std::time(nullptr)); });
  // Whatever the hour, the desk's clock starts in this tournament's registration.
  ms.clockShift = tour.regOpen + 1 - std::time(nullptr);

  // In an ordinary zone's lobby the open registration is prompted once.
  ms.account("player51");
  auto lobby = loginTo(ms, "player51", "NhaTranh");
  auto prompt = lobby->nextError();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->first, 34);

  const double before = gold(ms, "player51");
  lobby->extension("88");
  auto answer = lobby->nextError();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->second.find("thành công"), std::string::npos) << answer->second;
  EXPECT_DOUBLE_EQ(gold(ms, "player51"), before - tour.fee);
  lobby->extension("88");  // a second registration costs nothing
  ASSERT_TRUE(lobby->nextError());
  EXPECT_DOUBLE_EQ(gold(ms, "player51"), before - tour.fee);

  lobby->extension("461");
  ByteArray standings = dataOf(lobby->nextExtension("461"));
  ByteArray entry(standings.ReadBytes(standings.ReadByte()));
  EXPECT_GT(entry.ReadInt(), 0);
  EXPECT_EQ(entry.ReadUTF(), "player51");

  // The tournament zone tells the schedule against the server clock and names a table.
  ms.login("player51");
  auto player = loginTo(ms, "player51", match::kTourZone);
  // The login burst and the zone's lobby both carry the schedule with its play window, which
  // the client's clock reads from time3 to time6.
  for (int burst = 0; burst < 2; ++burst) {
    auto record = player->nextExtension("806");
    ASSERT_TRUE(record) << burst;
    ByteArray info = dataOf(record);
    info.ReadShort();
    info.ReadByte();
    for (int i = 0; i < 6; ++i) info.ReadInt();
    info.ReadByte();
    double times[8];
    for (double& t : times) t = info.ReadDouble();
    EXPECT_EQ(times[0], tour.regOpen) << burst;
    EXPECT_EQ(times[1], tour.regClose) << burst;
    EXPECT_EQ(times[2], tour.starts) << burst;
    EXPECT_EQ(times[3], tour.playEnds) << burst;
    EXPECT_EQ(times[5], tour.ends) << burst;
  }
  const std::string table = dataOf(player->nextExtension("kk")).ReadUTF();
  ASSERT_FALSE(table.empty());

  // Before the start the table only tells how long it waits.
  auto join = SFSObject::NewInstance();
  join->PutBool("p", true);
  join->PutUtfString("1", table);
  join->PutBool("2", true);
  player->extension("7", join);
  ASSERT_TRUE(player->nextSystem(4));
  auto wait = player->nextExtension("463");
  ASSERT_TRUE(wait);
  const int waitSeconds = dataOf(wait).ReadInt();
  EXPECT_GT(waitSeconds, 0);
  EXPECT_LE(waitSeconds, tour.starts - ms.desk->now() + 1);

  // Someone who did not register may not sit there.
  ms.account("player52");
  auto stranger = loginTo(ms, "player52", match::kTourZone);
  ASSERT_TRUE(stranger->nextExtension("30"));
  stranger->extension("7", join);
  auto refused = stranger->nextError();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->first, 35);

  // Play opens: the match runs and its result counts for the tournament.
  ms.clockShift = tour.starts - std::time(nullptr) + 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the bots sit down
  player->extension("16");
  ASSERT_TRUE(player->nextExtension("4"));
  player->extension("42");  // leave once this match is over
  player->extension("42");  // no: stay
  player->extension("42");  // leave after all
  player->setTimeout(std::chrono::milliseconds(60000));
  ByteArray money = dataOf(player->nextExtension("117"));
  ASSERT_TRUE(player->nextExtension("197"));
  const std::size_t players = money.ReadByte();
  EXPECT_EQ(players, 4u);
  const auto account = ms.server.onServer([](GameServer& g) { return g.accounts().findByName("player51")->id; });
  double mine = 0;
  const std::int32_t mySfs = ms.server.onServer([&](GameServer& g) { return g.userByAccount(account)->id; });
  for (std::size_t i = 0; i < players; ++i) {
    const std::int32_t id = money.ReadInt();
    const double amount = money.ReadDouble();
    if (id == mySfs) mine = amount;
  }
  // The player who asked to leave is no longer seated for the next round.
  std::vector<std::string> next;
  {
    ByteArray room = dataOf(player->nextExtension("25"));
    room.ReadByte();
    room.ReadByte();
    room.ReadByte();
    while (room.Position() + 10 < room.Length()) {
      ByteArray b(room.ReadBytes(static_cast<std::size_t>(room.ReadShort())));
      b.ReadBool();
      next.push_back(b.ReadUTF());
    }
  }
  EXPECT_EQ(std::count(next.begin(), next.end(), "player51"), 0);
  const double points = ms.server.onServer([&](GameServer&) { return ms.desk->points(account); });
  EXPECT_DOUBLE_EQ(points, mine / std::max(1, ms.server.onServer([&](GameServer& g) {
                     return g.zone(match::kTourZone)->roomsByName.at(table)->type->bet;
                   })));
  // The points are the database's, not the desk's: a desk started afresh, as after a restart, reads them.
  EXPECT_DOUBLE_EQ(ms.server.onServer([&](GameServer& g) {
                     match::TourDesk fresh(g, [&] { return ms.desk->now(); });
                     return fresh.points(account);
                   }),
                   points);

  // Once play is over its only player is first: paid the first prize, and listed.
  const double beforePrize = gold(ms, "player51");
  ms.clockShift = tour.playEnds - std::time(nullptr) + 1;
  auto later = ms.inZone("player53", "NhaTranh");
  later->extension("462");
  ByteArray awards = dataOf(later->nextExtension("462"));
  ByteArray award(awards.ReadBytes(static_cast<std::size_t>(awards.ReadShort())));
  EXPECT_EQ(award.ReadInt(), tour.id);
  EXPECT_EQ(award.ReadUTF(), tour.name);
  ByteArray first(award.ReadBytes(award.ReadByte()));
  first.ReadInt();
  first.ReadInt();
  first.ReadInt();
  EXPECT_EQ(first.ReadUTF(), "player51");
  EXPECT_DOUBLE_EQ(gold(ms, "player51"), beforePrize + tour.prizes[0]);
  later->extension("462");  // paid once only
  ASSERT_TRUE(later->nextExtension("462"));
  EXPECT_DOUBLE_EQ(gold(ms, "player51"), beforePrize + tour.prizes[0]);
}

// The main menu sits in the login zone, in no room: registration and the winners are answered
// there too, and every login says whether the account is registered.
TEST(Tournament, MainMenuLearnsItsRegistrationAndRegistersOnce) {
  MatchServer ms(fastMatch(), true);
  const auto tour = ms.server.onServer([](GameServer& g) { return *g.economy().currentTournament(std::time(nullptr)); });
  ms.clockShift = tour.regOpen + 1 - std::time(nullptr);
  ms.account("player61");
  auto menu = std::make_unique<TestClient>(ms.server.tcpPort());
  menu->guestLogin();
  auto credentials = SFSObject::NewInstance();
  credentials->PutUtfString("1", "player61");
  credentials->PutUtfString("2", kMatchDigest);
  menu->extension("710", credentials);
  auto told = menu->nextExtension("88");
  ASSERT_TRUE(told) << "the login says the registration state";
  EXPECT_FALSE(dataOf(told).ReadBool());

  const double before = gold(ms, "player61");
  for (int attempt = 0; attempt < 2; ++attempt) {
    menu->extension("88");
    auto answer = menu->nextExtension("88");
    ASSERT_TRUE(answer) << attempt;
    EXPECT_TRUE(dataOf(answer).ReadBool()) << attempt;
    EXPECT_DOUBLE_EQ(gold(ms, "player61"), before - tour.fee) << "the fee is taken once";
  }
  menu->extension("462");
  EXPECT_TRUE(menu->nextExtension("462"));

  // A later login, on another link, knows it too.
  ms.login("player61");
  auto again = loginTo(ms, "player61", "NhaTranh");
  auto later = again->nextExtension("88");
  ASSERT_TRUE(later);
  EXPECT_TRUE(dataOf(later).ReadBool());
}

// The prompt to register is for the account: a reconnection (a new session) is not asked again.
TEST(Tournament, RegistrationPromptOncePerAccountNotPerConnection) {
  MatchServer ms(fastMatch(), true);
  const auto tour = ms.server.onServer([](GameServer& g) { return *g.economy().currentTournament(std::time(nullptr)); });
  ms.clockShift = tour.regOpen + 1 - std::time(nullptr);
  auto promptsUntilTables = [&](TestClient& c) {
    int prompts = 0;
    while (auto m = c.next()) {
      if (m->controller != 1) continue;
      const std::string command(m->params->GetUtfString("c"));
      if (command == "30") return prompts;
      if (command == "err" && ByteArray(m->params->GetSFSObject("p")->GetByteArray("d")).ReadUTF().find("Đăng ký ngay") !=
                                  std::string::npos)
        ++prompts;
    }
    return -1;
  };
  ms.account("player62");
  for (int link = 0; link < 3; ++link) {
    ms.login("player62");
    auto lobby = loginTo(ms, "player62", "NhaTranh");
    EXPECT_EQ(promptsUntilTables(*lobby), link == 0 ? 1 : 0) << "link " << link;
  }
}

}  // namespace
