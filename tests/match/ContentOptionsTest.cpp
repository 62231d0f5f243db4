// The content's options as the tables and the tournament desk honour them: the quick table's
// turn time, a room type's bet and rules, the tournament record from the data file and the next
// tournament announced when one ends.

#include "MatchFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora::server;
using namespace velmora::server::testing;
using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSObject;

namespace {

struct Settings32 {
  std::int32_t bet;
  int turnSeconds;
  bool rule411;
  bool quick;
};
// Fields are read in wire order. The flag between the turn time and the 4-11 rule is read and
// discarded, because skipping the read would shift both later flags by one.
Settings32 tableSettings(ByteArray d) {
  Settings32 s{};
  s.bet = d.ReadInt();
  s.turnSeconds = d.ReadByte();
  d.ReadBool();
  s.rule411 = d.ReadBool();
  s.quick = d.ReadBool();
  return s;
}

struct Listed {
  std::int32_t bet = 0;
  std::vector<std::pair<bool, int>> tables;  // rule411, hasGa
};
// After a lead byte and the bet come the tables, one length-prefixed block each, until the bytes
// run out. A lobby without tables gives an empty list.
Listed tableList(ByteArray d) {
  Listed out;
  d.ReadByte();
  out.bet = d.ReadInt();
  while (d.BytesAvailable()) {
    // Each block gets a reader of its own, so fields left unread at its end cannot shift the start
    // of the next block.
    ByteArray b(d.ReadBytes(static_cast<std::size_t>(d.ReadShort())));
    b.ReadInt();
    b.ReadBool();
    const bool rule = b.ReadBool();
    out.tables.emplace_back(rule, b.ReadByte());
  }
  return out;
}

// The "806" fields this side of the panel shows.
struct TourRecord {
  int roundsPerDay, fee, fund, perTable, firstPrize, rule, places, firstShare;
  double times[8];
  std::string name;
};
TourRecord tourRecord(ByteArray d) {
  TourRecord r{};
  d.ReadShort();
  r.roundsPerDay = d.ReadByte();
  r.fee = d.ReadInt();
  r.fund = d.ReadInt();
  r.perTable = d.ReadInt();
  r.firstPrize = d.ReadInt();
  d.ReadInt();
  d.ReadInt();
  r.rule = d.ReadByte();
  // Eight doubles in a row; the tests below rely on index 0 for the opening of registration, 2 for
  // the start and 5 for the end.
  for (double& t : r.times) t = d.ReadDouble();
  d.ReadBool();
  d.ReadBool();
  r.name = d.ReadUTF();
  r.places = d.ReadInt();
  r.firstShare = d.ReadInt();
  return r;
}

TEST(ContentOptions, QuickPlaySetsTheTurnTimeTheTableEnforces) {
  auto settings = fastMatch();
  // fastMatch sets a turn of 10000 ms, which would hide the room type's own times from the last
  // check.
  settings.timing.reset();  // the room type's times, as in play
  MatchServer ms(settings);
  const auto& type = defaultContent().zone("NhaTranh")->roomTypes[0];
  // With equal times the switch to quick play would not show in the record or in the match.
  ASSERT_LT(type.quickTurnSeconds, type.turnSeconds);

  auto owner = ms.inZone("player61", "NhaTranh");
  requestJoin(*owner, "g1b1");
  EXPECT_EQ(tableSettings(dataOf(owner->nextExtension("32"))).turnSeconds, type.turnSeconds);
  // The request is two bytes, quick play first and the 4-11 rule second, so this asks for quick
  // play without 4-11.
  ByteArray quick;
  quick.WriteByte(1);
  quick.WriteByte(0);
  owner->extensionData("31", quick);
  const auto shown = tableSettings(dataOf(owner->nextExtension("32")));
  EXPECT_TRUE(shown.quick);
  EXPECT_EQ(shown.turnSeconds, type.quickTurnSeconds);

  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the bots sit down
  owner->extension("16");
  // The start record must arrive first, because the check below dereferences the table's current
  // match.
  ASSERT_TRUE(owner->nextExtension("4"));
  const auto enforced =
      ms.atTable("NhaTranh", "g1b1", [](match::TableRoom& t) { return t.currentMatch()->config().timing.turn; });
  // The match counts in milliseconds and the content in seconds: a quick turn of 5 s would have to
  // be enforced as 5000.
  EXPECT_EQ(enforced, 1000LL * type.quickTurnSeconds);
}

TEST(ContentOptions, ATablesBetAndRulesFollowItsRoomType) {
  auto settings = fastMatch();
  // Without bots this client is alone at its table, so going back to the lobby later empties it.
  settings.maxBots = 0;
  MatchServer ms(settings);
  const auto& types = defaultContent().zone("NhaTranh")->roomTypes;
  ASSERT_EQ(types.size(), 3u);
  // The two types must differ in the rule, or a table that took its settings from the wrong type
  // would still pass.
  ASSERT_NE(types[0].rule411, types[2].rule411);

  auto c = ms.inZone("player62", "NhaTranh");  // the first lobby's list was read on the way in
  for (int k : {1, 3}) {
    // Lobby names count from 1 and the types from 0, so "cho3" is checked against types[2].
    const auto& type = types[static_cast<std::size_t>(k - 1)];
    requestJoin(*c, "cho" + std::to_string(k));
    const Listed listed = tableList(dataOf(c->nextExtension("30")));
    EXPECT_EQ(listed.bet, type.bet) << k;
    ASSERT_EQ(listed.tables.size(), static_cast<std::size_t>(type.tables)) << k;
    for (const auto& [rule, ga] : listed.tables) {
      EXPECT_EQ(rule, type.rule411) << k;
      EXPECT_EQ(ga, type.gaPot ? 1 : 0) << k;
    }
  }
  requestJoin(*c, "g3b1");
  const auto table = tableSettings(dataOf(c->nextExtension("32")));
  EXPECT_EQ(table.bet, types[2].bet);
  EXPECT_EQ(table.rule411, types[2].rule411);

  // The owner's change lasts while the table is in use; an empty table is its room type's again.
  ByteArray free;
  free.WriteByte(0);
  // Writes the opposite of the type's own rule, so the change shows whichever value the content
  // gives it.
  free.WriteByte(types[2].rule411 ? 0 : 1);
  c->extensionData("31", free);
  EXPECT_NE(tableSettings(dataOf(c->nextExtension("32"))).rule411, types[2].rule411);
  requestJoin(*c, "cho3");
  ASSERT_TRUE(c->nextExtension("30"));
  requestJoin(*c, "g3b1");
  EXPECT_EQ(tableSettings(dataOf(c->nextExtension("32"))).rule411, types[2].rule411);
}

TEST(ContentOptions, TheTournamentRecordCarriesTheDataFilesTable) {
  std::string text(defaultContentText());
  // Replaces the first match only. A failed ASSERT in here leaves the lambda and not the test,
  // which would go on with that entry unchanged.
  auto replace = [&](const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\"fee\": 1000,", "\"fee\": 2000,");
  // The four prizes add up to 100000, as the three before them did. The first is 60000 of that,
  // hence the share of 60 and the four places expected below.
  replace("\"prizes\": [50000, 30000, 20000],", "\"prizes\": [60000, 25000, 10000, 5000],");
  replace("\"playersPerTable\": 4,", "\"playersPerTable\": 3,");
  // The pattern runs on into the next line to pick the rule that stands before "room", so it
  // depends on the file's exact line break and indentation.
  replace("\"rule\": \"free\",\n    \"room\"", "\"rule\": \"411\",\n    \"room\"");
  MatchServer ms(fastMatch(), true, text);

  ms.account("player63");
  // Logs in by hand because inZone reads on to the lobby list, and the "806" wanted here comes
  // with the login.
  auto c = std::make_unique<TestClient>(ms.server.tcpPort());
  c->handshake();
  ASSERT_TRUE(c->login("NhaTranh", "player63", kMatchDigest));
  const TourRecord r = tourRecord(dataOf(c->nextExtension("806")));
  EXPECT_EQ(r.name, "Lôi Đài Chiến");
  EXPECT_EQ(r.roundsPerDay, 2);
  EXPECT_EQ(r.fee, 2000);
  EXPECT_EQ(r.fund, 100000);
  EXPECT_EQ(r.perTable, 3);
  EXPECT_EQ(r.firstPrize, 60000);
  EXPECT_EQ(r.places, 4);
  EXPECT_EQ(r.firstShare, 60);
  EXPECT_EQ(r.rule, 2);
  // Registration, play and awards follow one another.
  EXPECT_LT(r.times[0], r.times[1]);
  EXPECT_LE(r.times[1], r.times[2]);
  EXPECT_LT(r.times[2], r.times[3]);
  EXPECT_LE(r.times[5 - 1], r.times[5]);
  // Its tables seat as many as the file says.
  EXPECT_EQ(ms.server.onServer([](GameServer& g) { return g.zone(match::kTourZone)->roomsByName.at("g1b1")->maxUsers; }), 3);
}

TEST(ContentOptions, TheNextTournamentIsAnnouncedWhenOneEnds) {
  MatchServer ms(fastMatch(), true);
  // Copied out, so it still describes the tournament that ended after the desk has moved on to the
  // next.
  const auto tour = ms.server.onServer([&](GameServer&) { return *ms.desk->current(); });
  auto c = ms.inZone("player64", "NhaTranh");

  // The desk's clock is the wall clock plus this shift, so it now reads one second past the end.
  // With 600 s left to run, the shift is 601. The client is already in the lobby and receives the
  // push.
  ms.clockShift = tour.ends + 1 - std::time(nullptr);
  const auto pushed = c->nextExtension("806");
  ASSERT_TRUE(pushed);
  const TourRecord next = tourRecord(dataOf(pushed));
  // Asks the schedule about the same instant the desk now sees; the check after it makes sure the
  // answer is a later tournament and not the one that ended.
  const Tournament expected = defaultContent().tournament.at(tour.ends + 1);
  EXPECT_GT(expected.starts, tour.ends);
  EXPECT_EQ(next.times[0], expected.regOpen);
  EXPECT_EQ(next.times[2], expected.starts);
  EXPECT_EQ(next.times[5], expected.ends);

  // The ticker tells the lobby when the next one opens.
  ByteArray events = dataOf(c->nextExtension("213"));
  events.ReadByte();
  const std::string line = events.ReadUTF();
  EXPECT_NE(line.find(tour.name), std::string::npos) << line;
  EXPECT_NE(line.find("tiếp theo"), std::string::npos) << line;
}

}  // namespace
