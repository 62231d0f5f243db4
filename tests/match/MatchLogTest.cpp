// Each settled match keeps its record, and re-scoring the record from its moves gives the money
// that moved; a record changed afterwards, cut short or from a newer program is reported.

#include "MatchFixture.h"

#include "server/Database.h"
#include "server/match/MatchLog.h"

#include <gtest/gtest.h>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

TEST(MatchLog, EverySettledMatchRescoresToTheMoneyThatMoved) {
  auto settings = playedByTheServer();  // the raw client never answers
  MatchServer ms(settings);
  auto c = ms.inZone("player81", "NhaTranh");
  requestJoin(*c, "g1b4");
  ASSERT_TRUE(c->nextSystem(4));
  c->setTimeout(std::chrono::milliseconds(60000));
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(c->nextExtension("117")) << "round " << round;

  auto check = ms.server.onServer([](GameServer& g) { return match::checkMatchRecords(g.database()); });
  EXPECT_GE(check.matches, 2);
  EXPECT_TRUE(check.ok()) << (check.findings.empty() ? "" : check.findings.front());

  // Money written afterwards, a record cut short and one of a newer version are each reported.
  check = ms.server.onServer([](GameServer& g) {
    Database& db = g.database();
    db.exec("UPDATE match_records SET settled = json_set(settled, '$.moved[0]', json_extract(settled, '$.moved[0]') + 100) "
            "WHERE id = (SELECT min(id) FROM match_records)");
    db.exec("INSERT INTO match_records (zone, room, ended, version, record, settled) "
            "SELECT zone, room, ended, version, substr(record, 1, length(record) / 2), settled FROM match_records "
            "WHERE id = (SELECT max(id) FROM match_records)");
    db.exec("INSERT INTO match_records (zone, room, ended, version, record, settled) "
            "VALUES ('NhaTranh', 'g1b4', 0, 9, '{\"v\":9}', '{}')");
    return match::checkMatchRecords(db);
  });
  EXPECT_EQ(check.wrong, 1);
  EXPECT_EQ(check.unreadable, 2);
  std::string all;
  for (const auto& line : check.findings) all += line + "\n";
  EXPECT_NE(all.find("the rules give"), std::string::npos) << all;
  EXPECT_NE(all.find("newer than this program reads"), std::string::npos) << all;
}

// Hostile records: each is refused with its reason, none is replayed.
TEST(MatchLog, RecordsThatAreNotOneAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {R"({"v":3})", "newer"},
      {R"({"v":1})", "configuration"},
      {R"({"v":1,"config":{"players":9}})", "configuration"},
  };
  for (const auto& [text, reason] : cases) {
    std::string why;
    EXPECT_FALSE(match::MatchLog::fromJson(text, &why)) << text;
    EXPECT_NE(why.find(reason), std::string::npos) << text << ": " << why;
  }
  // A record written and read back is the same match.
  match::MatchLog log;
  log.config.seed = 42;
  log.config.balances = {1000, 1000, 1000, 1000};
  log.start = 5;
  match::MatchLog::Input in;
  in.kind = match::MatchLog::Kind::Submit;
  in.at = 10;
  in.action = {rules::ActionType::ChooseStilt, 0, 3, {}};
  log.inputs.push_back(in);
  std::string why;
  const auto back = match::MatchLog::fromJson(log.toJson(), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->toJson(), log.toJson());
  EXPECT_EQ(back->replay()->phase(), rules::Phase::ChooseHost);

  // A record kept before players and moves were written out still reads and replays.
  std::string v1 = log.toJson();
  v1 = v1.substr(0, v1.find(",\"table\"")) + "}";
  v1.replace(v1.find("\"v\":2"), 5, "\"v\":1");
  const auto old = match::MatchLog::fromJson(v1, &why);
  ASSERT_TRUE(old) << why << "\n" << v1;
  EXPECT_TRUE(old->about.players.empty());
  EXPECT_EQ(old->replay()->phase(), rules::Phase::ChooseHost);
}

}  // namespace
