// A client on the real link sits at a table, three bots join it, and the match is played to
// its settlement with the client answering its own turns.

#include "ClientPlayer.h"
#include "MatchFixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

using namespace velmora::server;
using namespace velmora::server::testing;

namespace {

const char* const kMatchRecords[] = {"4", "71", "73", "8", "18", "12", "10", "15", "6", "99", "20", "24", "76", "117", "13"};

TEST(ClientSession, PlaysAMatchWithThreeBotsToItsSettlement) {
  MatchServer ms;
  ms.account("player21");
  const double before = ms.silver("player21");
  const std::int64_t jackpotBefore = ms.jackpot();

  ClientPlayer client("player21");
  ASSERT_TRUE(client.enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(client.sitAt("g1b1"));
  client.request().RequestGameReady();

  // Bots take the three empty seats after the wait; everyone ready, the match starts.
  ASSERT_TRUE(client.pumpUntil([&] { return client.start.has_value(); }));
  const RoomData& full = client.roomData.back();
  ASSERT_EQ(full.players.size(), 4u);
  std::set<int32_t> ids;
  std::set<int> seats;
  for (const auto& p : full.players) {
    ids.insert(p.sfsId);
    seats.insert(p.seat);
  }
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(seats, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(full.players.front().userName, "player21");  // the first person owns the table
  const int dealt = rules::countCards(countsOf(client.start->hand));
  EXPECT_TRUE(dealt == 19 || dealt == 20) << dealt;
  EXPECT_EQ(dealt == 20, client.start->firstTurnSfsId == client.mySfs());

  ASSERT_TRUE(client.pumpUntil([&] { return client.money.has_value(); }, std::chrono::seconds(60)));
  EXPECT_GT(client.myMoves, 0);

  // Settlement: one amount per player, and the client's own is what its balance moved by.
  const auto& money = *client.money;
  ASSERT_EQ(money.sfsIds.size(), 4u);
  EXPECT_EQ(std::set<int32_t>(money.sfsIds.begin(), money.sfsIds.end()), ids);
  double mine = 0;
  for (std::size_t i = 0; i < money.sfsIds.size(); ++i)
    if (money.sfsIds[i] == client.mySfs()) mine = money.amounts[i];
  EXPECT_DOUBLE_EQ(ms.silver("player21"), before + mine);
  // Apart from the pot, what losers pay the winner gets, less what fed the jackpot or plus what it paid.
  const double jackpotChange = static_cast<double>(ms.jackpot() - jackpotBefore);
  EXPECT_LE(std::accumulate(money.amounts.begin(), money.amounts.end(), 0.0) + jackpotChange, 0.0);

  ASSERT_TRUE(client.verdict || client.tie);
  if (client.verdict) {
    ASSERT_TRUE(client.end);
    EXPECT_TRUE(ids.count(client.verdict->winnerSfsId));
    EXPECT_EQ(client.end->winnerSfsId, client.verdict->winnerSfsId);
    // The winner's ten pairs are shown; the stilt's remaining cards ride in the Que group.
    EXPECT_EQ(client.end->winnerHand.chan.size(), 20u);
    EXPECT_EQ(client.end->others.size(), 3u);
    if (!client.stiltCounts.empty()) {
      EXPECT_EQ(client.end->winnerHand.que.size(), client.stiltCounts.back());
    }
  }
  // Every draw takes one card off the stilt of 23.
  for (std::size_t i = 0; i < client.stiltCounts.size(); ++i) EXPECT_EQ(client.stiltCounts[i], 22 - i);

  // The next round is offered with the new balance.
  const std::size_t seen = client.roomData.size();
  ASSERT_TRUE(client.pumpUntil([&] { return client.roomData.size() > seen; }));
  for (const auto& p : client.roomData.back().players)
    if (p.userName == "player21") {
      EXPECT_DOUBLE_EQ(p.money, before + mine);
    }

  // Nothing the table sent was dropped by the client's decoders.
  const auto raw = client.rawCounts();
  for (const char* cmd : kMatchRecords) {
    const int got = raw.count(cmd) ? raw.at(cmd) : 0;
    const int read = client.decoded.count(cmd) ? client.decoded.at(cmd) : 0;
    EXPECT_EQ(got, read) << "record " << cmd;
  }
  // A move can cross a quicker bot's on the wire: a bot penets and answers before the client's
  // draw for the old card arrives, so the draw applies to the new card and the client's next move
  // is refused. The server then sends the table as it is, with the client to play; that resync is
  // the only snapshot a sound picture can need.
  for (const auto& snapshot : client.snapshots)
    EXPECT_EQ(snapshot.turnSfsId, client.mySfs()) << "me " << client.mySfs() << "\n" << client.trace;
}

}  // namespace
