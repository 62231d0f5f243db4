// A whole match against the server, then its record fetched and replayed head-less: at every move
// the replayed table is the one the live client saw (the moves on the rows, the player's hand and
// its groups in the fan), and it ends on the same verdict and money.

#include "ClientPlayer.h"
#include "MatchFixture.h"

#include "net/MatchRecord.h"
#include "table/HandGroups.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

rules::Counts cardCounts(const std::vector<int>& cards) {
  rules::Counts c{};
  for (int card : cards) ++c[card];
  return c;
}

// The table records a client reads, by the record's move names.
const std::map<std::string, std::string> kMoveOfRecord = {{"8", "discard"}, {"18", "answer"}, {"12", "take"},
                                                           {"10", "draw"},   {"6", "pass"},    {"15", "penet"}};

TEST(MatchReplay, TheReplayedTableIsWhatTheLiveClientSawAtEachMove) {
  MatchServer ms;
  ms.account("player31");
  ClientPlayer client("player31");
  ASSERT_TRUE(client.enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(client.sitAt("g1b2"));
  client.request().RequestGameReady();
  ASSERT_TRUE(client.pumpUntil([&] { return client.money.has_value(); }, std::chrono::seconds(90))) << client.trace;
  ASSERT_TRUE(client.start && client.verdict) << "the match ended in a tie; the seeded table wins";

  // The history row of the match offers its record; fetching it goes through the game's own link.
  const bool gold = ms.server.onServer([](GameServer& g) { return g.zone("NhaTranh")->moneyType == 1; });
  client.request().RequestKeptMatches(gold ? 0 : 1, 0);
  ASSERT_TRUE(client.pumpUntil([&] { return client.kept.has_value(); }));
  ASSERT_FALSE(client.kept->empty());
  ASSERT_GT(client.kept->front().id, 0);
  client.request().RequestMatchRecord(client.kept->front().id);
  ASSERT_TRUE(client.pumpUntil([&] { return client.fetched.has_value(); }));
  ASSERT_TRUE(client.fetched->found) << client.fetched->refusal;
  std::string why;
  const auto record = MatchRecord::parse(client.fetched->record, &why);
  ASSERT_TRUE(record) << why;

  // Seats of the record by the names the live table showed.
  std::map<int32_t, int> seatOf;
  for (const auto& p : client.roomData.back().players)
    for (std::size_t s = 0; s < record->players.size(); ++s)
      if (record->players[s].user == p.userName) seatOf[p.sfsId] = static_cast<int>(s);
  ASSERT_EQ(seatOf.size(), 4u);
  const int me = seatOf.at(client.mySfs());

  EXPECT_EQ(cardCounts(record->frameAt(0).seats[me].hand), countsOf(client.start->hand));
  EXPECT_EQ(groupHand(record->frameAt(0).seats[me].hand), client.start->hand);
  std::size_t at = 0;
  int handsCompared = 0;
  for (const auto& live : client.seen) {
    const std::string& kind = kMoveOfRecord.at(live.command);
    while (at < record->moves.size() && record->moves[at].kind != kind) {
      // Moves the client has no record of (offers declined, picks, the claim) may lie between.
      EXPECT_EQ(kMoveOfRecord.end(), std::find_if(kMoveOfRecord.begin(), kMoveOfRecord.end(),
                                                  [&](const auto& m) { return m.second == record->moves[at].kind; }))
          << "move " << at << " " << record->moves[at].kind << " never reached the client";
      ++at;
    }
    ASSERT_LT(at, record->moves.size()) << "the record ends before the live " << live.command;
    const auto& move = record->moves[at];
    EXPECT_EQ(move.seat, seatOf.at(live.sfsId)) << "move " << at;
    if (kind != "pass") {
      EXPECT_EQ(move.card, live.card) << "move " << at << " " << kind;
    }
    ++at;
    if (live.hand) {
      ++handsCompared;
      const std::vector<int> replayed = record->frameAt(at).seats[me].hand;
      EXPECT_EQ(cardCounts(replayed), *live.hand) << "after move " << at;
      // The replay's fan groups the hand as the server grouped it for the live fan.
      EXPECT_EQ(groupHand(replayed), *live.groups) << "after move " << at;
    }
  }

  EXPECT_GT(client.seen.size(), 10u);
  EXPECT_GT(handsCompared, 2);

  // The end: the verdict and every seat's money as the live table showed them.
  const auto end = record->frameAt(record->moves.size());
  EXPECT_TRUE(end.atEnd);
  ASSERT_TRUE(record->finished);
  EXPECT_EQ(record->verdict.winner, seatOf.at(client.verdict->winnerSfsId));
  EXPECT_EQ(record->verdict.points, client.verdict->points);
  EXPECT_EQ(record->verdict.chickens, client.verdict->ga);
  EXPECT_EQ(std::vector<int>(client.verdict->declared.begin(), client.verdict->declared.end()), record->verdict.declared);
  EXPECT_EQ(std::vector<int>(client.verdict->wrong.begin(), client.verdict->wrong.end()), record->verdict.wrong);
  EXPECT_EQ(record->verdict.note, client.verdict->note);
  ASSERT_EQ(client.money->sfsIds.size(), 4u);
  for (std::size_t i = 0; i < client.money->sfsIds.size(); ++i) {
    const int seat = seatOf.at(client.money->sfsIds[i]);
    const double jackpot = seat == record->verdict.winner ? static_cast<double>(record->money.jackpotWon) : 0.0;
    EXPECT_DOUBLE_EQ(client.money->amounts[i], static_cast<double>(record->money.moved[seat]) + jackpot) << "seat " << seat;
  }
}

}  // namespace
