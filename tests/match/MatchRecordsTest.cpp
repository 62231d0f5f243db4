// The table's records read back through the client's own dispatcher.

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSResponse.h"
#include "server/match/MatchRecords.h"

#include <gtest/gtest.h>

using namespace velmora::server;
using namespace velmora::server::match;

namespace {

// A test sets a callback on the hub, builds a record with the server's writer and passes it to
// deliver, which runs the client's decoding before it returns. A field written and read in
// different order or width therefore shows up as a wrong value.
struct ClientDecoders : ::testing::Test {
  MemoryLinkState state;
  EventHandler hub;
  SFSResponse response;
  ClientDecoders() {
    state.gameConfig.versionIOS = 9;  // player records carry the revision text
    LinkState::install(&state);
  }
  // The installed pointer refers to a member of this fixture, so it is cleared before that member
  // is destroyed.
  ~ClientDecoders() override { LinkState::install(nullptr); }
  // Wraps the bytes under "d", the key the client takes a record's payload from.
  void deliver(const std::string& command, const ByteArray& d) {
    auto p = velmora::sfs2x::SFSObject::NewInstance();
    p->PutByteArray("d", d);
    response.onExtensionResponse(command, p);
  }
};

TEST_F(ClientDecoders, PlayingTableCarriesRowsWithDrawnCardsAndTakenGroups) {
  PlayingPlayer a;
  a.userName = "player61";
  a.displayName = "Sáu Một";
  a.seat = 2;
  a.sfsId = 7;
  a.userId = 61;
  a.money = 1234.5;
  a.avatar = 9;  // a bot's portrait, as in its seat record
  // The negative card must come back as -9, so the row has to travel as signed bytes.
  a.row = {3, -9, 26};
  // Groups of two and of four cards check that each group's own size is carried.
  a.taken = {{5, 5}, {7, 8}, {20, 20, 20, 20}};
  PlayingPlayer b;  // nothing played or taken yet
  b.userName = "player62";
  b.sfsId = 8;
  std::optional<PlayingTableData> got;
  hub.onGamePlayingDataResponse = [&](PlayingTableData d) { got = std::move(d); };
  // The turn goes to id 8, the second player, and 17 must come back as the table byte.
  deliver("26", playingTable(8, 17, {a, b}, true));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->turnSfsId, 8);
  EXPECT_EQ(got->tableByte, 17);
  ASSERT_EQ(got->players.size(), 2u);
  const auto& p = got->players[0];
  EXPECT_EQ(p.displayName, "Sáu Một");
  EXPECT_EQ(p.seat, 2);
  EXPECT_EQ(p.userId, 61);
  EXPECT_DOUBLE_EQ(p.money, 1234.5);
  EXPECT_EQ(p.extraByte, 9);
  EXPECT_EQ(p.playedCards, (std::vector<int8_t>{3, -9, 26}));
  EXPECT_EQ(p.takenGroups, (std::vector<std::vector<int8_t>>{{5, 5}, {7, 8}, {20, 20, 20, 20}}));
  // The empty player stands second on purpose: its lists come out empty only if the first player's
  // row and groups were read to their exact end.
  EXPECT_TRUE(got->players[1].playedCards.empty());
  EXPECT_TRUE(got->players[1].takenGroups.empty());
}

TEST_F(ClientDecoders, ReturnWatchersTieAndPunishmentRecords) {
  rules::HandGroups hand;
  hand.chan = {4, 9};
  hand.ca = {5, 1, 3};
  hand.que = {1, 26};
  std::optional<GameReconnectData> mine;
  std::vector<UserReconnectData> others;
  std::vector<PlayerData> watchers;
  // Stays unset until the callback runs, so an undelivered record differs from an empty list.
  std::optional<std::vector<uint8_t>> tied;
  std::pair<int32_t, std::string> punished;
  hub.onGameMyReconnectDataResponse = [&](GameReconnectData d) { mine = std::move(d); };
  hub.onGameUserReconnectDataResponse = [&](std::vector<UserReconnectData> d) { others = std::move(d); };
  hub.onGameSpectatorDataResponse = [&](std::vector<PlayerData> d) { watchers = std::move(d); };
  hub.onEndMatchTie = [&](std::vector<uint8_t> d) { tied = std::move(d); };
  hub.onPunishResponse = [&](int32_t id, std::string m) { punished = {id, std::move(m)}; };

  // The flag arrives as the number 1 and the last argument as reconnectShort.
  deliver("63", myReconnect(true, hand, 2));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->stiltChosen, 1);
  EXPECT_EQ(mine->hand.ca, hand.ca);
  EXPECT_EQ(mine->hand.que, hand.que);
  EXPECT_EQ(mine->reconnectShort, 2);

  deliver("68", userReconnect({{41, "player63", 63}, {42, "player64", 64}}));
  // Checking the second entry also proves that the first one's name was read to its end.
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[1].sfsId, 42);
  EXPECT_EQ(others[1].userName, "player64");

  payload::SeatPlayer w;
  w.account.username = "player65";
  w.account.id = 65;
  w.sfsId = 43;
  // The same watcher is sent twice, and both blocks must arrive, since the record does not merge
  // equal ids.
  deliver("82", spectators({w, w}, true));
  ASSERT_EQ(watchers.size(), 2u);
  EXPECT_EQ(watchers[0].userName, "player65");
  EXPECT_EQ(watchers[0].sfsId, 43);

  deliver("76", tie({14}));
  EXPECT_EQ(tied, (std::vector<uint8_t>{14}));
  // The writer takes the text first and the id second, while the callback receives them the other
  // way round.
  deliver("13", punish("Ăn cạ bỏ chắn", 43));
  EXPECT_EQ(punished, (std::pair<int32_t, std::string>{43, "Ăn cạ bỏ chắn"}));
}

}  // namespace
