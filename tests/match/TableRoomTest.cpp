// A table room around the match: coming back to a running match, watching one, and the owner's
// controls between matches.

#include "ClientPlayer.h"
#include "MatchFixture.h"
#include "server/Books.h"

#include "server/Database.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>

using namespace velmora::server;
using namespace velmora::server::testing;
using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSObject;

namespace {

void joinTable(TestClient& c, const std::string& table) {
  requestJoin(c, table);
  ASSERT_TRUE(c.nextSystem(4));
}

// Names and ids of the blocks of a room data "25" or a playing table "26" record.
struct Seated {
  std::string userName;
  std::int32_t sfsId = 0;
};
std::vector<Seated> seatedIn(ByteArray d, bool playing) {
  if (playing) {
    d.ReadBool();
    d.ReadInt();
    d.ReadByte();
  } else {
    d.ReadByte();
    d.ReadByte();
    d.ReadByte();
  }
  std::vector<Seated> out;
  while (d.Position() + (playing ? 0 : 10) < d.Length()) {
    ByteArray b(d.ReadBytes(static_cast<std::size_t>(d.ReadShort())));
    if (!playing) b.ReadBool();
    Seated s;
    s.userName = b.ReadUTF();
    b.ReadUTF();
    b.ReadByte();
    s.sfsId = b.ReadInt();
    out.push_back(s);
  }
  return out;
}

TEST(TableRoom, ReturningPlayerGetsTheTableBackWatchersSeeTheNewId) {
  auto settings = fastMatch();
  // The server plays for the absent player only after this; long enough for a loaded machine to
  // log the player back in before the seat is played for.
  settings.timing->turn = 10000;
  MatchServer ms(settings);
  ms.account("player31");
  auto a = std::make_unique<ClientPlayer>("player31");
  ASSERT_TRUE(a->enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(a->sitAt("g1b1"));
  a->request().RequestGameReady();
  ASSERT_TRUE(a->pumpUntil([&] { return a->decoded["8"] >= 1; }));

  // Someone who comes to a full table during the match watches it from the snapshot.
  auto watcher = ms.inZone("player32", "NhaTranh");
  joinTable(*watcher, "g1b1");
  auto snapshot = watcher->nextExtension("26");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(seatedIn(dataOf(snapshot), true).size(), 4u);

  // The link drops; the seat stays in the match.
  const std::int32_t oldSfs = a->mySfs();
  a.reset();
  const auto account = ms.server.onServer([](GameServer& g) { return g.accounts().findByName("player31")->id; });
  ASSERT_TRUE(ms.atTable("NhaTranh", "g1b1", [&](match::TableRoom& t) { return t.playing(); }))
      << "the match ended before the link dropped";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(ms.atTable("NhaTranh", "g1b1", [&](match::TableRoom& t) { return t.holdsSeat(account); }));

  // Logging in again offers the table; joining it brings the match back.
  ms.login("player31");
  a = std::make_unique<ClientPlayer>("player31");
  ASSERT_TRUE(a->enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(a->pumpUntil([&] { return a->comeBack.has_value(); }));
  EXPECT_EQ(a->comeBack->roomName, "g1b1");
  ASSERT_TRUE(a->sitAt("g1b1", false));
  ASSERT_TRUE(a->pumpUntil([&] { return !a->reconnects.empty(); }));
  EXPECT_NE(a->mySfs(), oldSfs);

  const auto& back = a->snapshots.back();
  ASSERT_EQ(back.players.size(), 4u);
  std::set<int32_t> ids;
  for (const auto& p : back.players) ids.insert(p.sfsId);
  EXPECT_TRUE(ids.count(back.turnSfsId));
  EXPECT_NE(a->reconnects.back().stiltChosen, 0);
  // The moves on offer are named exactly when the turn is this player's.
  EXPECT_EQ(a->reconnects.back().moves > 0, back.turnSfsId == a->mySfs());
  // The returned hand is the seat's hand in the match (the first person is play-order seat 0).
  auto [serverHand, stiltLeft] = ms.atTable("NhaTranh", "g1b1", [](match::TableRoom& t) {
    return std::make_pair(t.currentMatch()->hand(0), t.currentMatch()->stiltLeft());
  });
  EXPECT_EQ(a->hand, serverHand) << "the server may have played for the seat meanwhile";
  EXPECT_EQ(back.tableByte, stiltLeft);

  auto moved = watcher->nextExtension("68");
  ASSERT_TRUE(moved);
  auto d = dataOf(moved);
  EXPECT_EQ(d.ReadInt(), a->mySfs());
  EXPECT_EQ(d.ReadUTF(), "player31");

  // And the returned player plays on to the settlement.
  ASSERT_TRUE(a->pumpUntil([&] { return a->money.has_value(); }, std::chrono::seconds(90)));
  EXPECT_EQ(a->money->sfsIds.size(), 4u);
  EXPECT_NE(std::find(a->money->sfsIds.begin(), a->money->sfsIds.end(), a->mySfs()), a->money->sfsIds.end());

  // A watcher never gets anyone's hand with the moves, and takes a bot's seat for the next round.
  const std::map<std::string, std::size_t> handless = {{"8", 12}, {"18", 17}, {"12", 12}, {"15", 7}};
  bool seatedNow = false;
  while (!seatedNow) {
    auto m = watcher->next();
    ASSERT_TRUE(m);
    if (m->controller != 1) continue;
    const std::string cmd(m->params->GetUtfString("c"));
    const auto d = dataOf(m->params->GetSFSObject("p"));
    if (auto it = handless.find(cmd); it != handless.end()) {
      EXPECT_EQ(d.Length(), it->second) << cmd;
    }
    if (cmd == "25")
      for (const auto& p : seatedIn(d, false)) seatedNow = seatedNow || p.userName == "player32";
  }
}

// Back while the host pile is chosen: the deal's record again, the piles still on the table and the
// stilt already picked, so the chooser goes on to the host pile instead of waiting for the server.
TEST(TableRoom, BackDuringTheHostPileChoiceTheChooserFindsThePilesAndGoesOn) {
  auto settings = fastMatch();
  settings.timing->choose = 20000;
  MatchServer ms(settings);
  ms.account("player33");
  auto a = std::make_unique<ClientPlayer>("player33");
  a->autoPlay = false;
  ASSERT_TRUE(a->enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(a->sitAt("g1b2"));
  a->request().RequestGameReady();
  ASSERT_TRUE(a->pumpUntil([&] { return a->start.has_value(); }));
  ASSERT_EQ(a->start->chooserSfsId, a->mySfs()) << "the first to sit chooses";
  a->request().RequestGameChooseStilt(2);
  ASSERT_TRUE(a->pumpUntil([&] { return a->decoded["71"] >= 1; }));
  a.reset();
  const auto account = ms.server.onServer([](GameServer& g) { return g.accounts().findByName("player33")->id; });
  eventually([&] { return ms.atTable("NhaTranh", "g1b2", [&](match::TableRoom& t) { return t.holdsSeat(account); }); },
             std::chrono::seconds(5));

  ms.login("player33");
  a = std::make_unique<ClientPlayer>("player33");
  a->autoPlay = false;
  ASSERT_TRUE(a->enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(a->pumpUntil([&] { return a->comeBack.has_value(); }));
  ASSERT_TRUE(a->sitAt("g1b2", false));
  ASSERT_TRUE(a->pumpUntil([&] { return !a->reconnects.empty() && a->decoded["71"] >= 1; }));
  ASSERT_TRUE(a->start);
  EXPECT_EQ(a->start->chooserSfsId, a->mySfs());
  EXPECT_EQ(a->reconnects.back().stiltChosen, 0) << "the piles still lie on the table";
  a->request().RequestGameChooseHost(1);
  ASSERT_TRUE(a->pumpUntil([&] { return a->decoded["73"] >= 1; }, std::chrono::seconds(5)))
      << "the chooser's host pile is taken at once";
}

// A player who has gone costs the table one turn's wait, not one per turn: after the first missed
// turn the server plays the seat at once.
TEST(TableRoom, AnAwaySeatIsPlayedAtOnceAfterItsFirstMissedTurn) {
  auto settings = fastMatch();
  settings.startCountdown = std::chrono::milliseconds(100);
  settings.maxBots = 1;  // two seats: the gone player's turn comes every other move
  settings.timing->turn = 8000;
  settings.awayPace = std::chrono::milliseconds(100);
  MatchServer ms(settings);
  auto c = ms.inZone("player37", "NhaTranh");
  joinTable(*c, "g1b4");
  ASSERT_TRUE(c->nextExtension("4"));
  c.reset();  // gone; the seat stays in the match
  // Three of its turns, 8 s each when waited out, are played within one turn's time and a bit
  // (the two pile choices the server makes for it first take 4 s).
  int missed = 0;
  bool over = false;
  eventually(
      [&] {
        std::tie(missed, over) = ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) {
          return std::make_pair(t.currentMatch() ? t.currentMatch()->missedTurns(0) : 0,
                                !t.playing() && t.matchesPlayed() > 0);
        });
        return missed >= 3 || over;
      },
      std::chrono::seconds(18));
  if (over) GTEST_SKIP() << "the bot finished the match before the seat's third turn";
  EXPECT_GE(missed, 3);
}

// Thông is the last winner's: whoever sits down in that seat afterwards starts without it.
TEST(TableRoom, ThongGoesToTheWinnerNotToWhoeverTakesTheSeat) {
  auto settings = fastMatch();
  settings.botWait = std::chrono::milliseconds(1500);
  settings.resultPause = std::chrono::milliseconds(4000);
  settings.startCountdown = std::chrono::milliseconds(2500);
  MatchServer ms(settings);
  ms.account("player34");
  ms.account("player36");
  auto a = std::make_unique<ClientPlayer>("player34");
  ASSERT_TRUE(a->enterZone(ms.server.tcpPort(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(a->sitAt("g1b3"));
  a->request().RequestGameReady();

  std::int32_t winner = 0;
  for (int round = 0; round < 6 && !winner; ++round) {
    a->verdict.reset();
    a->money.reset();
    ASSERT_TRUE(a->pumpUntil([&] { return a->money.has_value(); }, std::chrono::seconds(60)));
    if (a->verdict) winner = a->verdict->winnerSfsId;  // a tie has no verdict: play again
  }
  ASSERT_NE(winner, 0) << "six ties in a row";
  const int played = ms.atTable("NhaTranh", "g1b3", [](match::TableRoom& t) { return t.matchesPlayed(); });
  auto w = std::make_unique<TestClient>(ms.server.tcpPort());
  w->handshake();
  ASSERT_TRUE(w->login("NhaTranh", "player36", kMatchDigest));
  if (winner == a->mySfs()) {
    // The winner leaves while the verdict shows; the newcomer watching takes the freed seat.
    a.reset();
    joinTable(*w, "g1b3");
  } else {
    // A bot won: the owner sends it away between matches and the newcomer sits down in its place.
    ASSERT_TRUE(a->pumpUntil(
        [&] { return ms.atTable("NhaTranh", "g1b3", [](match::TableRoom& t) { return !t.playing(); }); }));
    ASSERT_TRUE(a->pumpUntil([&] {
      return ms.atTable("NhaTranh", "g1b3", [&](match::TableRoom& t) { return t.matchesPlayed() == played; });
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(4200));  // the verdict's pause
    a->request().RequestGameKickPlayer(winner);
    a->pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    joinTable(*w, "g1b3");
  }

  int previousWinner = -2;
  const auto start = std::chrono::steady_clock::now();
  while (previousWinner == -2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (a) a->pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    previousWinner = ms.atTable("NhaTranh", "g1b3", [&](match::TableRoom& t) {
      return t.playing() && t.matchesPlayed() == played ? t.currentMatch()->config().previousWinner : -2;
    });
  }
  ASSERT_NE(previousWinner, -2) << "the next match did not start";
  EXPECT_EQ(previousWinner, -1);
}

// A settlement the database will not take (a full disk, a lock that never clears) is tried again and
// then voided: nobody's money moves, in the database or in the bots' purses, and everyone is told.
TEST(TableRoom, ASettlementThatCannotBeWrittenIsVoidForEveryone) {
  const struct {
    const char* what;
    const char* fault;
  } cases[] = {
      // The last write: every balance, the house and the pot have moved when it fails.
      {"the record", "CREATE TRIGGER fault BEFORE INSERT ON match_records "
                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"},
      {"the play history", "CREATE TRIGGER fault BEFORE INSERT ON play_log "
                           "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto settings = playedByTheServer();  // the raw client never answers
    MatchServer ms(settings);
    auto c = ms.inZone("player38", "NhaTranh");
    joinTable(*c, "g1b4");
    c->setTimeout(std::chrono::milliseconds(60000));
    const auto id = ms.server.onServer([](GameServer& g) { return g.accounts().findByName("player38")->id; });
    auto purses = [&] {
      return ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) {
        double sum = 0;
        for (const auto& p : t.lobbyView().players) sum += p.money;
        return sum;
      });
    };
    ASSERT_TRUE(c->nextExtension("4"));
    const double silver = ms.silver("player38");
    const double before = purses();
    const std::int64_t jackpot = ms.jackpot();
    ms.server.onServer([&](GameServer& g) {
      g.database().exec(k.fault);
      return 0;
    });
    auto money = c->nextExtension("117");
    ASSERT_TRUE(money);
    auto d = dataOf(money);
    const int n = d.ReadByte();
    for (int i = 0; i < n; ++i) {
      d.ReadInt();
      EXPECT_EQ(d.ReadDouble(), 0.0) << "seat " << i;
    }
    auto notice = c->nextError();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->first, 40);
    EXPECT_EQ(ms.silver("player38"), silver);
    EXPECT_EQ(purses(), before) << "the bots' purses are as they were";
    EXPECT_EQ(ms.jackpot(), jackpot);
    ms.server.onServer([&](GameServer& g) {
      Statement played(g.database(), "SELECT COUNT(*) FROM play_log WHERE account = ?");
      played.bind(1, id);
      EXPECT_TRUE(played.step());
      EXPECT_EQ(played.getInt(0), 0) << "no history of a match that did not count";
      const auto audit = books::audit(g.database());
      EXPECT_TRUE(audit.ok) << ::testing::PrintToString(audit.lines);
      return 0;
    });
  }
}

// What a loser cannot pay is not paid out: here his money goes elsewhere while the match holds it
// (a last resort the held stakes should make rare), so the settlement finds less than he owes.
TEST(TableRoom, WhatALoserCannotPayNobodyIsPaid) {
  const struct {
    const char* what;
    double left;  // the player's balance from the middle of the match on
    bool pot;
    int bots;
  } cases[] = {
      {"nothing left to pay with", 0, false, 3},
      {"less left than the loss", 150, false, 3},
      // One bot: the winner's due is smaller than what the player owed, so the pot's growth is cut.
      {"not even the pot's stake", 0, true, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto settings = playedByTheServer();  // the raw client never answers; the bots win
    settings.resultPause = std::chrono::milliseconds(1500);  // the result is read before the next deal
    settings.maxBots = k.bots;
    MatchServer ms(settings);
    auto c = ms.inZone("shortfall", "NhaTranh");
    joinTable(*c, "g1b4");
    c->setTimeout(std::chrono::milliseconds(60000));
    if (k.pot) c->extension("78");
    const auto id = ms.server.onServer([](GameServer& g) { return g.accounts().findByName("shortfall")->id; });
    // The house takes (or gives back) the difference, so the books still add up and anything
    // wrong afterwards is the settlement's.
    auto setBalance = [&](double to) {
      ms.server.onServer([&](GameServer& g) {
        Transaction tx(g.database());
        const double was = g.accounts().findById(id)->silver;
        Statement q(g.database(), "UPDATE accounts SET silver = ? WHERE id = ?");
        q.bind(1, to).bind(2, id).run();
        books::houseAdd(g.database(), kSilver, was - to);
        tx.commit();
        return 0;
      });
    };
    auto everyone = [&] {
      return ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) {
        double sum = 0;
        for (const auto& p : t.lobbyView().players) sum += p.money;
        return std::make_pair(sum, t.pot());
      });
    };
    // Until a match the player loses by more than is left; one he wins or loses by less is put back.
    bool shown = false;
    for (int round = 0; round < 6 && !shown; ++round) {
      ASSERT_TRUE(c->nextExtension("4"));
      if (k.pot) {
        ASSERT_TRUE(ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.lobbyView().hasGa != 0; }));
      }
      const double full = ms.silver("shortfall");
      setBalance(k.left);
      const auto [before, potBefore] = everyone();
      const double jackpotBefore = static_cast<double>(ms.jackpot());
      auto money = c->nextExtension("117");
      ASSERT_TRUE(money);
      // The player sat down first: the match's seat 0.
      const auto r = ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.currentMatch()->result(); });
      std::vector<double> told;
      auto d = dataOf(money);
      for (int i = 0, n = d.ReadByte(); i < n; ++i) {
        d.ReadInt();
        told.push_back(d.ReadDouble());
      }
      ASSERT_EQ(told.size(), r.delta.size());
      const double now = ms.silver("shortfall");
      const auto [after, potAfter] = everyone();
      // Whatever anyone received, the pot grew by and the jackpot was fed came from what was paid.
      const double sumTold = std::accumulate(told.begin(), told.end(), 0.0);
      EXPECT_EQ(sumTold + (potAfter - potBefore) + (static_cast<double>(ms.jackpot()) - jackpotBefore), 0.0) << round;
      EXPECT_EQ(after - before, sumTold) << "the players and bots are told what really moved";
      EXPECT_EQ(told[0], now - k.left);
      ms.server.onServer([&](GameServer& g) {
        Statement last(g.database(), "SELECT change FROM play_log WHERE account = ? ORDER BY id DESC LIMIT 1");
        last.bind(1, id);
        EXPECT_TRUE(last.step());
        EXPECT_EQ(last.getDouble(0), now - k.left) << "the play history says what really moved";
        const auto audit = books::audit(g.database());
        EXPECT_TRUE(audit.ok) << ::testing::PrintToString(audit.lines);
        return 0;
      });
      if (!r.tie && static_cast<double>(r.delta[0]) < -k.left) {
        shown = true;
        EXPECT_EQ(now, 0.0) << "the loser paid all he had";
      } else {
        setBalance(full + now - k.left);
      }
    }
    EXPECT_TRUE(shown) << "six matches and the player never lost more than was left";
  }
}

// A pot belongs to those who fed it: a newcomer who finds it at an empty table and switches it off
// gets nothing of it, and the player who paid in gets that back, though gone from the table.
TEST(TableRoom, APotGoesBackToItsPayersNotToANewcomer) {
  auto settings = playedByTheServer();  // the raw client never answers
  settings.resultPause = std::chrono::milliseconds(100);
  settings.botWait = std::chrono::milliseconds(2000);  // the newcomer's switch comes before the bots
  MatchServer ms(settings);
  auto payer = ms.inZone("player43", "NhaTranh");
  joinTable(*payer, "g1b4");
  payer->setTimeout(std::chrono::milliseconds(60000));
  payer->extension("78");  // the owner switches the pot on
  double pot = 0;
  for (int round = 0; round < 4 && pot <= 0; ++round) {
    ASSERT_TRUE(payer->nextExtension("117"));
    pot = ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.pot(); });
  }
  ASSERT_GT(pot, 0) << "every match so far took the pot";
  // The payer leaves between matches; the table empties of people.
  payer.reset();
  eventually([&] { return !ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.playing(); }); },
             std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pot = ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.pot(); });
  const double payerBefore = ms.silver("player43");

  auto newcomer = ms.inZone("player44", "NhaTranh");
  joinTable(*newcomer, "g1b4");
  const double newcomerBefore = ms.silver("player44");
  newcomer->extension("78");  // now the owner: the pot off
  auto ga = newcomer->nextExtension("79");
  ASSERT_TRUE(ga);
  while (ga && dataOf(ga).ReadBool()) ga = newcomer->nextExtension("79");
  ASSERT_TRUE(ga);
  EXPECT_EQ(ms.silver("player44"), newcomerBefore) << "nothing of a pot it did not feed";
  EXPECT_GT(ms.silver("player43"), payerBefore) << "the payer's stakes come back";
  EXPECT_LE(ms.silver("player43") - payerBefore, pot);
}

// What a match may take is not to be spent elsewhere meanwhile: the shop refuses the stake while the
// match runs, and a player who left a match behind only watches at another table.
TEST(TableRoom, AStakeIsHeldUntilTheSettlementAndOneAccountPlaysAtOneTable) {
  auto settings = fastMatch();
  settings.startCountdown = std::chrono::milliseconds(100);
  settings.timing->turn = 3000;
  MatchServer ms(settings);
  const std::string zone = "NhaTranhQuan";
  const auto tables = ms.server.onServer([&](GameServer& g) {
    std::vector<std::string> names;
    for (const auto& room : g.zone(zone)->rooms)
      if (room->isGame && names.size() < 2) names.push_back(room->name);
    return names;
  });
  ASSERT_EQ(tables.size(), 2u);
  auto c = ms.inZone("player45", zone);
  const auto account = ms.server.onServer([](GameServer& g) {
    const auto id = g.accounts().findByName("player45")->id;
    Transaction tx(g.database());
    g.accounts().addMoney(id, 0, 100000);
    books::houseAdd(g.database(), kGold, -100000);  // the house's gift, so the books still add up
    tx.commit();
    return id;
  });
  joinTable(*c, tables[0]);
  ASSERT_TRUE(c->nextExtension("4"));
  auto buy = [&] {
    return ms.server.onServer([&](GameServer& g) { return g.economy().exchange(account, 1, 0).ok; });
  };
  EXPECT_FALSE(buy()) << "the shop cannot spend what the match holds";

  // Off to another table with the match still running there: watched, not played.
  requestJoin(*c, tables[1]);
  ASSERT_TRUE(c->nextSystem(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(ms.atTable(zone, tables[1], [&](match::TableRoom& t) { return t.seats(account); }));
  EXPECT_TRUE(ms.atTable(zone, tables[0], [&](match::TableRoom& t) { return t.seats(account); }));

  // Once the match has settled, the money is the player's to spend again.
  c->setTimeout(std::chrono::milliseconds(90000));
  eventually([&] { return ms.atTable(zone, tables[0], [](match::TableRoom& t) { return t.matchesPlayed() > 0; }); },
             std::chrono::seconds(90));
  ASSERT_GE(ms.atTable(zone, tables[0], [](match::TableRoom& t) { return t.matchesPlayed(); }), 1);
  const double gold = ms.server.onServer([&](GameServer& g) { return g.accounts().findById(account)->gold; });
  if (gold >= 12000) {
    EXPECT_TRUE(buy());
  }
}

TEST(TableRoom, OnlyTheOwnerChangesSettingsAndPotAndKicks) {
  auto settings = fastMatch();
  settings.maxBots = 0;
  settings.startCountdown = std::chrono::seconds(60);
  MatchServer ms(settings);
  auto owner = ms.inZone("player41", "NhaTranh");
  joinTable(*owner, "g1b2");
  ASSERT_TRUE(owner->nextExtension("32"));
  auto firstGa = owner->nextExtension("79");
  ASSERT_TRUE(firstGa);
  const bool gaAtFirst = dataOf(firstGa).ReadBool();

  auto guest = ms.inZone("player42", "NhaTranh");
  joinTable(*guest, "g1b2");
  auto seatsData = guest->nextExtension("25");
  ASSERT_TRUE(seatsData);
  auto seated = seatedIn(dataOf(seatsData), false);
  ASSERT_EQ(seated.size(), 2u);
  EXPECT_EQ(seated[0].userName, "player41");
  const std::int32_t guestSfs = seated[1].sfsId;

  auto options = [](std::uint8_t quick, std::uint8_t rule411) {
    ByteArray d;
    d.WriteByte(quick);
    d.WriteByte(rule411);
    return d;
  };
  // The guest's requests change nothing: the owner's next records answer the owner's own.
  guest->extensionData("31", options(1, 1));
  guest->extension("78");
  owner->extensionData("31", options(0, 0));
  auto table = dataOf(owner->nextExtension("32"));
  table.ReadInt();
  table.ReadByte();
  table.ReadBool();
  EXPECT_FALSE(table.ReadBool());  // 4-11
  EXPECT_FALSE(table.ReadBool());  // quick
  owner->extensionData("31", options(1, 1));
  table = dataOf(owner->nextExtension("32"));
  table.ReadInt();
  table.ReadByte();
  table.ReadBool();
  EXPECT_TRUE(table.ReadBool());
  EXPECT_TRUE(table.ReadBool());

  owner->extension("78");
  EXPECT_EQ(dataOf(owner->nextExtension("79")).ReadBool(), !gaAtFirst);

  // A kicked player is told why and leaves the table.
  auto kick = SFSObject::NewInstance();
  kick->PutInt("1", guestSfs);
  owner->extension("35", kick);
  auto told = guest->nextError();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->first, 19);
  EXPECT_TRUE(guest->nextSystem(velmora::sfs2x::action::kUserExitRoom));
  std::vector<Seated> left;
  while (auto d = owner->nextExtension("25")) {
    left = seatedIn(dataOf(d), false);
    if (left.size() == 1) break;
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].userName, "player41");
}

TEST(TableRoom, RoundsFollowOneAnotherAndTheWinnerChoosesNext) {
  auto settings = playedByTheServer();  // the raw client never answers
  MatchServer ms(settings);
  auto c = ms.inZone("player71", "NhaTranh");
  joinTable(*c, "g1b4");
  c->setTimeout(std::chrono::milliseconds(60000));

  std::int32_t expectedChooser = 0;
  for (int round = 0; round < 3; ++round) {
    ByteArray start = dataOf(c->nextExtension("4"));
    start.ReadByte();
    const std::int32_t chooser = start.ReadInt();
    if (expectedChooser) {
      EXPECT_EQ(chooser, expectedChooser) << "round " << round;
    }
    // Read to the end of the match: the verdict names the next chooser, a draw keeps the last one.
    while (true) {
      auto m = c->next();
      ASSERT_TRUE(m);
      if (m->controller != 1) continue;
      const std::string cmd(m->params->GetUtfString("c"));
      if (cmd == "24") {
        ByteArray v = dataOf(m->params->GetSFSObject("p"));
        v.ReadByte();
        expectedChooser = v.ReadInt();
      } else if (cmd == "76") {
        expectedChooser = chooser;
      } else if (cmd == "117") {
        break;
      }
    }
  }
  EXPECT_EQ(ms.atTable("NhaTranh", "g1b4", [](match::TableRoom& t) { return t.matchesPlayed(); }), 3);
}

}  // namespace

TEST(TableRoom, CountsDownOnlyWhileSomeoneIsNotReadyAndStartsWhenAllAre) {
  auto settings = fastMatch();
  settings.maxBots = 0;
  settings.startCountdown = std::chrono::seconds(60);
  MatchServer ms(settings);
  auto a = ms.inZone("player81", "NhaTranh");
  auto b = ms.inZone("player82", "NhaTranh");
  joinTable(*a, "g1b5");
  joinTable(*b, "g1b5");
  auto countdownOf = [](TestClient& c) {
    std::uint8_t countdown = 0;
    std::size_t seated = 0;
    while (seated < 2) {
      auto d = c.nextExtension("25");
      if (!d) return -1;
      auto data = dataOf(d);
      seated = seatedIn(data, false).size();
      countdown = data.ReadByte();
    }
    return static_cast<int>(countdown);
  };
  EXPECT_GT(countdownOf(*b), 0);

  // Taking back the only ready leaves the countdown running; the last ready starts the match at
  // once, long before the 60 s countdown would.
  a->extension("16");
  a->extension("16");
  a->extension("16");
  b->extension("16");
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(b->nextExtension("4"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
}
