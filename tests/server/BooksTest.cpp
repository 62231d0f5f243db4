// The money's books: every flow in and out recorded, the audit that checks them, and the
// opening of a database kept before the books.

#include "server/Accounts.h"
#include "server/Books.h"
#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/Economy.h"
#include "server/Schema.h"

#include <gtest/gtest.h>

using namespace velmora::server;

namespace {

constexpr ScryptCost kFastCost{1024, 8, 1};
constexpr std::int64_t kNow = 1'800'000'000;

struct Books : ::testing::Test {
  Database db{":memory:"};
  Accounts accounts{db};
  Economy economy{db, accounts};
  std::int64_t id = 0;

  void SetUp() override {
    createSchema(db);
    seedData(db);
    id = *accounts.create("books001", Accounts::hashSecret(md5Hex("p"), kFastCost), "d", kNow);
    // Every way money comes in or goes out, and refusals that must move nothing.
    ASSERT_TRUE(economy.chargeCard(id, "VIETTEL", "1000100000000", "5000100000000", 2, 0, kNow).ok);
    ASSERT_FALSE(economy.chargeCard(id, "VIETTEL", "1000100000000", "5000100000000", 2, 0, kNow).ok);
    ASSERT_TRUE(economy.redeemGiftCode(id, "VELMORA", kNow).ok);
    const std::string pack = kStoreProductPrefix + std::to_string(defaultContent().topUp.store[0].quan);
    ASSERT_TRUE(economy.redeemReceipt(id, pack, "o-1", hmacSha256Hex("k", pack + " o-1"), false, "k", kNow).ok);
    ASSERT_FALSE(economy.redeemReceipt(id, pack, "o-1", hmacSha256Hex("k", pack + " o-1"), false, "k", kNow).ok);
    ASSERT_TRUE(economy.exchange(id, 1, kNow).ok);
    ASSERT_TRUE(economy.cancelOrder(id, economy.orders(id, 0, 10)[0].id, kNow).ok);
    ASSERT_TRUE(economy.exchange(id, 1, kNow).ok);
  }
};

TEST_F(Books, EveryFlowIsRecordedAndTheAuditFindsWhatWasMadeOrLost) {
  const auto clean = books::audit(db);
  ASSERT_TRUE(clean.ok) << ::testing::PrintToString(clean.lines);

  // Each of these makes or loses money, or a record without its flow: the audit must say so.
  const struct {
    const char* what;
    const char* sql;
  } faults[] = {
      {"a balance changed alone", "UPDATE accounts SET gold = gold + 1"},
      {"a pot out of nowhere", "INSERT INTO table_pots (zone, room, ga_on, amount, money_type) VALUES ('NhaTranh', 'g3b1', 1, 500, 0)"},
      {"the jackpot alone", "UPDATE jackpot SET amount = amount + 10, silver = silver + 10"},
      {"the jackpot apart from its shares", "UPDATE jackpot SET amount = amount + 10"},
      {"the house alone", "UPDATE house SET silver = silver - 7"},
      {"a flow lost", "DELETE FROM money_flows WHERE kind = 'gift'"},
      {"a card used without its flow", "UPDATE scratch_cards SET used_by = 1 WHERE rowid = (SELECT MAX(rowid) FROM scratch_cards)"},
      {"an order without its flow", "INSERT INTO shop_orders (account, item, product, price, created) VALUES (1, 1, 'x', 0, 0)"},
      // A pot is paid back by its shares; the house's money in the pot is booked in each of these.
      {"a share without its pot", "INSERT INTO pot_shares VALUES ('NhaTranh', 'g3b1', 'a1', 100)"},
      {"a pot's shares short of it",
       "INSERT INTO table_pots (zone, room, ga_on, amount, money_type) VALUES ('NhaTranh', 'g3b1', 1, 500, 0);"
       "UPDATE house SET silver = silver - 500; INSERT INTO pot_shares VALUES ('NhaTranh', 'g3b1', 'a1', 400)"},
      {"a pot's shares over it",
       "INSERT INTO table_pots (zone, room, ga_on, amount, money_type) VALUES ('NhaTranh', 'g3b1', 1, 500, 0);"
       "UPDATE house SET silver = silver - 500; INSERT INTO pot_shares VALUES ('NhaTranh', 'g3b1', 'a1', 400),"
       "('NhaTranh', 'g3b1', 'bMinh', 101)"},
  };
  for (const auto& f : faults) {
    db.exec("SAVEPOINT fault");
    db.exec(f.sql);
    const auto a = books::audit(db);
    EXPECT_FALSE(a.ok) << f.what;
    db.exec("ROLLBACK TO fault; RELEASE fault");
  }
  // The same pot with its shares right adds up.
  db.exec("INSERT INTO table_pots (zone, room, ga_on, amount, money_type) VALUES ('NhaTranh', 'g3b1', 1, 500, 0);"
          "UPDATE house SET silver = silver - 500; INSERT INTO pot_shares VALUES ('NhaTranh', 'g3b1', 'a1', 400),"
          "('NhaTranh', 'g3b1', 'bMinh', 100)");
  const auto shared = books::audit(db);
  EXPECT_TRUE(shared.ok) << ::testing::PrintToString(shared.lines);
}

TEST(BooksOpening, ADatabaseFromBeforeTheBooksIsOpenedWithWhatItHeld) {
  Database db(":memory:");
  createSchema(db);
  // As an older server left it: no house, no flows, pots and jackpot without their money's columns.
  db.exec(R"sql(
DROP TABLE house; DROP TABLE money_flows; DROP TABLE table_pots; DROP TABLE jackpot;
CREATE TABLE table_pots (zone TEXT NOT NULL, room TEXT NOT NULL, ga_on INTEGER NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0), PRIMARY KEY (zone, room));
CREATE TABLE jackpot (id INTEGER PRIMARY KEY CHECK (id = 1), amount INTEGER NOT NULL);
CREATE TABLE house (id INTEGER PRIMARY KEY CHECK (id = 1), silver REAL NOT NULL, gold REAL NOT NULL);
CREATE TABLE money_flows (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, kind TEXT NOT NULL, account INTEGER,
  money_type INTEGER NOT NULL, amount REAL NOT NULL, ref TEXT NOT NULL);
INSERT INTO accounts (username, silver, gold, created) VALUES ('old00001', 1000, 70, 0);
INSERT INTO table_pots VALUES ('NhaTranhQuan', 'g3b1', 1, 30);
INSERT INTO jackpot VALUES (1, 400);
INSERT INTO shop_orders (account, item, product, price, status, created) VALUES (1, 1, 'x', 50, 4, 0);
INSERT INTO gift_redemptions VALUES ('TANTHU', 1, 0);
)sql");
  seedData(db);
  const auto a = books::audit(db);
  EXPECT_TRUE(a.ok) << ::testing::PrintToString(a.lines);
  Statement pot(db, "SELECT money_type FROM table_pots");
  ASSERT_TRUE(pot.step());
  EXPECT_EQ(pot.getInt(0), kGold);  // the Quan zone's pot
  // What no payer's share accounted for is the house's, so the pot is still paid back whole.
  Statement share(db, "SELECT payer, amount FROM pot_shares");
  ASSERT_TRUE(share.step());
  EXPECT_EQ(share.getText(0), "house");
  EXPECT_EQ(share.getInt(1), 30);
  Statement jackpot(db, "SELECT amount, silver FROM jackpot");
  ASSERT_TRUE(jackpot.step());
  EXPECT_EQ(jackpot.getInt(0), 400);  // kept, not seeded again
  Statement opening(db, "SELECT money_type, amount FROM money_flows WHERE kind = 'opening' ORDER BY money_type");
  ASSERT_TRUE(opening.step());
  EXPECT_DOUBLE_EQ(opening.getDouble(1), 1000 + 400);
  ASSERT_TRUE(opening.step());
  EXPECT_DOUBLE_EQ(opening.getDouble(1), 70 + 30);
  // Opened once: a second start adds nothing.
  seedData(db);
  Statement count(db, "SELECT COUNT(*) FROM money_flows WHERE kind = 'opening'");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.getInt(0), 2);
  EXPECT_TRUE(books::audit(db).ok);
}

}  // namespace
