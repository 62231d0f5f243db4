/*
 * Checks what the server stores and how that state changes: credentials, accounts, balances,
 * mails, gift codes, scratch cards, orders and the jackpot. Most tests run on a fixture with a new
 * in-memory database, given its schema and seed data before the test body; one works on a file so
 * that it can close and reopen it. Accounts and Economy share one Database, so a change made
 * through one is read back through the other or through a plain Statement. Money added directly
 * with addMoney sits inside a Transaction and lasts only if that is committed.
 */
#include "server/Accounts.h"
#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/Economy.h"
#include "server/Schema.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace velmora::server;

namespace {

// A scrypt hash can only be checked at the cost it was made with, so hashing and verifying here
// share this one value.
constexpr ScryptCost kFastCost{1024, 8, 1};
constexpr std::int64_t kNow = 1'800'000'000;

// Members are built in the order they are declared, so db has to come before accounts, and both
// before economy. googletest makes a new fixture for each test, so no rows carry over from one to
// the next.
struct Store : ::testing::Test {
  Database db{":memory:"};
  Accounts accounts{db};
  Economy economy{db, accounts};

  void SetUp() override {
    // The tables must exist before seeding fills them. The tests count on the seeded mails, codes,
    // cards and shop items.
    createSchema(db);
    seedData(db);
  }

  std::int64_t makeAccount(const std::string& name) {
    auto id = accounts.create(name, Accounts::hashSecret(md5Hex("secret1"), kFastCost), "device", kNow);
    // ASSERT_TRUE cannot be used in a function that returns a value. A refused name is therefore
    // recorded as a failure and the test goes on with id 0.
    EXPECT_TRUE(id);
    return id.value_or(0);
  }
};

TEST_F(Store, SecretIsSaltedSlowHashOfTheDigest) {
  const std::string digest = md5Hex("password1");
  auto a = Accounts::hashSecret(digest, kFastCost);
  auto b = Accounts::hashSecret(digest, kFastCost);
  // The digest and the cost are the same in both calls, so only a new salt per call can make the
  // results differ.
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.hash, b.hash);
  EXPECT_EQ(a.hash.size(), 32u);
  EXPECT_TRUE(Accounts::verifySecret(digest, a, kFastCost));
  EXPECT_FALSE(Accounts::verifySecret(md5Hex("password2"), a, kFastCost));
  EXPECT_FALSE(Accounts::verifySecret(digest, StoredSecret{}, kFastCost));

  // The stored row must not contain the digest as it came.
  auto id = accounts.create("player01", a, "dev", kNow);
  ASSERT_TRUE(id);
  Statement row(db, "SELECT salt, pw_hash FROM accounts WHERE id = ?");
  row.bind(1, *id);
  ASSERT_TRUE(row.step());
  auto hash = row.getBlob(1);
  std::string asText(hash.begin(), hash.end());
  // The digest could leak in two forms: as its 32 hex characters copied into the column, or as the
  // 16 bytes they decode to, whose hex would equal the digest again. Each check covers one of
  // them.
  EXPECT_EQ(asText.find(digest), std::string::npos);
  EXPECT_NE(toHex(hash), digest);
}

// What zone logins are checked against outlives a restart, sealed: the row holds no digest, a
// changed row or another data folder's key opens nothing, and the key file is the owner's only.
TEST_F(Store, ZoneLoginDigestIsKeptSealedUnderTheDataFoldersKey) {
  // The process id keeps runs side by side apart, and the folder is emptied first so that a key
  // left by an earlier run cannot be picked up.
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-zone-key-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto key = Accounts::zoneLoginKey(dir.string());
  EXPECT_EQ(Accounts::zoneLoginKey(dir.string()), key) << "the same key after a restart";
  // The mask keeps just the nine read, write and execute bits, so one extra bit for the group or
  // others breaks the equality.
  EXPECT_EQ(std::filesystem::status(dir / "zone-login.key").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto id = makeAccount("player01");
  const std::string digest = md5Hex("secret1");
  EXPECT_FALSE(accounts.zoneDigest(id, key)) << "none kept yet";
  accounts.keepZoneDigest(id, digest, key);
  EXPECT_EQ(accounts.zoneDigest(id, key), digest);

  Statement row(db, "SELECT sealed FROM zone_logins WHERE account = ?");
  row.bind(1, id);
  ASSERT_TRUE(row.step());
  const auto sealed = row.getBlob(0);
  EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find(digest), std::string::npos);
  auto other = key;
  // XOR with 1 changes the byte whatever its value, so the key is sure to differ, and by a single
  // bit.
  other[0] ^= 1;
  EXPECT_FALSE(accounts.zoneDigest(id, other));
  auto changed = sealed;
  // One flipped bit in the sealed bytes has to make unsealing fail as a whole, not give back a
  // slightly different digest.
  changed.back() ^= 1;
  EXPECT_FALSE(unseal(key, changed));
  std::filesystem::remove_all(dir);
}

TEST_F(Store, NamesAreUniqueRegardlessOfCaseAndLookupsAreParameterised) {
  makeAccount("player01");
  EXPECT_FALSE(accounts.create("PLAYER01", Accounts::hashSecret(md5Hex("x"), kFastCost), "d", kNow));
  EXPECT_TRUE(accounts.findByName("Player01"));
  // Pasted into the SQL text, the first string would make the condition true for all rows, and the
  // second would comment out the rest and match player01. Taken as plain values, they are names
  // that nobody has.
  EXPECT_FALSE(accounts.findByName("x' OR '1'='1"));
  EXPECT_FALSE(accounts.findByName("player01' --"));
}

TEST_F(Store, SocialAccountsAreStableAndNeverTakeARegisteredName) {
  const std::string key = sha256Hex("token-1");
  // Takes the name made of "fb" and the key's first ten hex digits beforehand, so the social
  // account has to be created while that name is already in use.
  makeAccount("fb" + key.substr(0, 10));
  auto social = accounts.findOrCreateSocial(key, kNow);
  EXPECT_TRUE(Accounts::isValidAccountText(social.username)) << social.username;
  EXPECT_EQ(accounts.findOrCreateSocial(key, kNow).id, social.id);
  EXPECT_NE(accounts.findOrCreateSocial(sha256Hex("token-2"), kNow).id, social.id);
}

TEST_F(Store, NewAccountGetsWelcomeMailUnread) {
  auto id = makeAccount("player02");
  auto mails = economy.mails(id, 0, 10);
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(economy.unreadMails(id), 3);
  ASSERT_TRUE(economy.openMail(id, mails[0].id));
  EXPECT_EQ(economy.unreadMails(id), 2);
  // Another account cannot read someone else's mail by id.
  auto other = makeAccount("player03");
  // mails[1] exists and is still unread, but belongs to the first account; knowing its id must not
  // be enough.
  EXPECT_FALSE(economy.openMail(other, mails[1].id));
}

TEST_F(Store, BalancesNeverGoNegative) {
  auto id = makeAccount("player04");
  Transaction tx(db);
  // One silver more than the account holds is refused, while taking exactly all of it is allowed
  // and leaves 0. The refusal does not spoil the transaction: the second change is still
  // committed.
  EXPECT_FALSE(accounts.addMoney(id, -Accounts::kStartSilver - 1, 0));
  EXPECT_TRUE(accounts.addMoney(id, -Accounts::kStartSilver, 10));
  tx.commit();
  auto a = accounts.findById(id);
  EXPECT_EQ(a->silver, 0);
  EXPECT_EQ(a->gold, Accounts::kStartGold + 10);
}

TEST_F(Store, GiftCodeOncePerAccount) {
  auto first = makeAccount("player05");
  auto second = makeAccount("player06");
  // The cases share state and depend on their order. The first account redeems TANTHU, so its
  // lower-case repeat is refused as the same code, while the second account can still use it.
  struct Case {
    std::int64_t account;
    const char* code;
    bool ok;
  } cases[] = {
      {first, "TANTHU", true}, {first, "tanthu", false}, {second, "TANTHU", true},
      {first, "HETHAN", false}, {first, "NOPE", false},
  };
  for (const auto& c : cases) {
    auto before = accounts.findById(c.account)->silver;
    auto outcome = economy.redeemGiftCode(c.account, c.code, kNow);
    EXPECT_EQ(outcome.ok, c.ok) << c.code;
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(accounts.findById(c.account)->silver - before, c.ok ? 50000 : 0) << c.code;
  }
}

TEST_F(Store, ScratchCardsWorkOnceAndCheckTheirValue) {
  auto id = makeAccount("player07");
  // The first seeded card: VIETTEL, value 10000.
  const std::string code = "1000100000000", serial = "5000100000000";
  // The two refusals, for a wrong value and then a wrong provider, come first to show that a
  // failed try does not use up the card: the same code and serial are accepted right after.
  EXPECT_FALSE(economy.chargeCard(id, "VIETTEL", code, serial, 2, 20000, kNow).ok);
  EXPECT_FALSE(economy.chargeCard(id, "MOBIFONE", code, serial, 2, 10000, kNow).ok);
  auto ok = economy.chargeCard(id, "VIETTEL", code, serial, 2, 10000, kNow);
  EXPECT_TRUE(ok.ok);
  EXPECT_NE(ok.message.find("Quan"), std::string::npos);
  EXPECT_EQ(accounts.findById(id)->gold, Accounts::kStartGold + 10000);
  EXPECT_FALSE(economy.chargeCard(id, "VIETTEL", code, serial, 2, 10000, kNow).ok);
  // Silver pays five times the value; a value of 0 trusts the card.
  auto silver = economy.chargeCard(id, "VIETTEL", "1000100000001", "5000100000001", 1, 0, kNow);
  EXPECT_TRUE(silver.ok);
  EXPECT_EQ(silver.silver, 50000);
}

TEST_F(Store, StoreReceiptsNeedTheSignatureAndCountOnce) {
  auto id = makeAccount("player08");
  const std::string key = "velmora-dev-store-key", product = "com.chan.brisela.goi.20000", order = "dev.x.1.ab";
  // The signature covers the product and the order joined by one space, so neither can be changed
  // without the key.
  const std::string good = hmacSha256Hex(key, product + " " + order);
  EXPECT_FALSE(economy.redeemReceipt(id, product, order, good, true, "other-key", kNow).ok);
  EXPECT_FALSE(economy.redeemReceipt(id, product, order, std::string(64, '0'), true, key, kNow).ok);
  // The two refused tries above must not mark the order as used. The repeat below has a good
  // signature and fails only because the order has been counted; in the end 20000 gold is added
  // once.
  EXPECT_TRUE(economy.redeemReceipt(id, product, order, good, true, key, kNow).ok);
  EXPECT_FALSE(economy.redeemReceipt(id, product, order, good, true, key, kNow).ok);
  EXPECT_EQ(accounts.findById(id)->gold, Accounts::kStartGold + 20000);
}

TEST_F(Store, ShopExchangeAndCancelRefundOnce) {
  auto id = makeAccount("player09");
  {
    // Without the commit, the gold would be rolled back when tx goes out of scope.
    Transaction tx(db);
    accounts.addMoney(id, 0, 100000);
    tx.commit();
  }
  double gold = accounts.findById(id)->gold;
  EXPECT_FALSE(economy.exchange(id, 6, kNow).ok);  // costs more than the balance
  EXPECT_EQ(accounts.findById(id)->gold, gold);
  ASSERT_TRUE(economy.exchange(id, 1, kNow).ok);
  EXPECT_EQ(accounts.findById(id)->gold, gold - 12000);
  auto orders = economy.orders(id, 0, 10);
  // Exactly one order also shows that the refused exchange of item 6 left none behind.
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].status, 1);
  EXPECT_FALSE(economy.cancelOrder(makeAccount("player10"), orders[0].id, kNow).ok);
  // The first cancel gives back the 12000, and the second must not, or the account would end up
  // with 12000 more than it began with. The status goes from 1 to 4.
  EXPECT_TRUE(economy.cancelOrder(id, orders[0].id, kNow).ok);
  EXPECT_FALSE(economy.cancelOrder(id, orders[0].id, kNow).ok);
  EXPECT_EQ(accounts.findById(id)->gold, gold);
  EXPECT_EQ(economy.orders(id, 0, 10)[0].status, 4);
}

// Item 6 is one of a kind (stock 1): it is sold once, shown as gone, and sold again once cancelled.
TEST_F(Store, AnItemInStockIsSoldNoMoreTimesThanThereAre) {
  const auto a = makeAccount("player11"), b = makeAccount("player12");
  {
    Transaction tx(db);
    accounts.addMoney(a, 0, 1'000'000);
    accounts.addMoney(b, 0, 1'000'000);
    tx.commit();
  }
  auto stockOf = [&](int id) {
    for (const auto& i : economy.shopItems())
      if (i.id == id) return i.itemShort;
    // An item that is not listed gives -1, which cannot be mistaken for one that is listed with 0
    // left.
    return -1;
  };
  ASSERT_EQ(stockOf(6), 1);
  const double goldB = accounts.findById(b)->gold;
  ASSERT_TRUE(economy.exchange(a, 6, kNow).ok);
  EXPECT_EQ(stockOf(6), 0);
  const auto second = economy.exchange(b, 6, kNow);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.message, "Vật phẩm này đã hết hàng.");
  EXPECT_EQ(accounts.findById(b)->gold, goldB) << "nothing is taken for an order refused";
  EXPECT_TRUE(economy.exchange(b, 1, kNow).ok) << "items without a stock stay unlimited";
  ASSERT_TRUE(economy.cancelOrder(a, economy.orders(a, 0, 10)[0].id, kNow).ok);
  EXPECT_TRUE(economy.exchange(b, 6, kNow).ok);
}

TEST_F(Store, AJackpotWinTakesItsShareAndIsListedFirst) {
  const std::int64_t before = economy.jackpot();
  const auto id = makeAccount("lucky1");
  EXPECT_EQ(economy.takeJackpot(100, 1'000'000'000, 0, id, "Lucky", "Thập thành", kNow), before / 10);
  // Integer division drops the remainder, which has to stay in the pot. A pot of 1005 pays 100 and
  // keeps 905, whereas 1005 * 9 / 10 would give 904.
  EXPECT_EQ(economy.jackpot(), before - before / 10);
  const auto wins = economy.jackpotWins(1);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0].name, "Lucky");
  EXPECT_EQ(wins[0].crest, "Thập thành");
  EXPECT_EQ(wins[0].amount, static_cast<double>(before / 10));
  EXPECT_EQ(economy.takeJackpot(100, 0, 0, id, "Lucky", "Thập thành", kNow), 0);  // nothing, and nothing listed
  EXPECT_EQ(economy.jackpotWins(1)[0].id, wins[0].id);
}

TEST(StoreFile, EditedContentReplacesWhatIsPublishedAndKeepsWhatPlayersDid) {
  auto dir = std::filesystem::temp_directory_path() / ("velmora-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "velmora.db").string();
  std::int64_t id = 0;
  {
    // The inner scope closes the database before the same file is opened again, so the second
    // start sees only what was stored in it.
    Database db(path);
    createSchema(db);
    seedData(db);
    Accounts accounts(db);
    Economy economy(db, accounts);
    id = *accounts.create("keeper01", Accounts::hashSecret(md5Hex("p"), kFastCost), "d", kNow);
    ASSERT_TRUE(economy.chargeCard(id, "VIETTEL", "1000100000000", "5000100000000", 2, 0, kNow).ok);
    ASSERT_TRUE(economy.redeemGiftCode(id, "TANTHU", kNow).ok);
  }
  // The operator drops every shop item but one, renames the news and starts again.
  Content edited = defaultContent();
  edited.shop.resize(1);
  edited.news.resize(1);
  edited.news[0].title = "Tin mới";
  {
    Database db(path);
    createSchema(db);
    seedData(db, edited);
    Accounts accounts(db);
    Economy economy(db, accounts, edited);
    EXPECT_EQ(accounts.findByName("keeper01")->id, id);
    EXPECT_EQ(economy.shopItems().size(), 1u);
    ASSERT_EQ(economy.news(0, 10).size(), 1u);
    EXPECT_EQ(economy.news(0, 10)[0].title, "Tin mới");
    EXPECT_FALSE(economy.chargeCard(id, "VIETTEL", "1000100000000", "5000100000000", 2, 0, kNow).ok);
    EXPECT_FALSE(economy.redeemGiftCode(id, "TANTHU", kNow).ok);
    // Nothing was won in between, so the pot must still be at its starting amount: seeding a
    // second time adds nothing to it.
    EXPECT_EQ(economy.jackpot(), defaultContent().jackpotStart);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

// Accounts are kept in memory once read; whatever changes the row, or rolls a change back, is
// seen by the next look-up, by name or by id.
TEST_F(Store, AccountLookupsNeverServeAStaleRow) {
  const auto id = makeAccount("player77");
  // Reading by name and then by id before any change gives both look-ups a chance to keep the row,
  // so a stale copy would show in the checks below.
  const double start = accounts.findByName("player77")->silver;
  ASSERT_EQ(accounts.findById(id)->silver, start);

  {
    Transaction tx(db);
    ASSERT_TRUE(accounts.addMoney(id, 500, 0));
    EXPECT_EQ(accounts.findByName("player77")->silver, start + 500);  // read inside: not kept
  }  // rolled back
  EXPECT_EQ(accounts.findByName("player77")->silver, start);
  EXPECT_EQ(accounts.findById(id)->silver, start);

  // A statement elsewhere in the server, not through Accounts.
  Statement wins(db, "UPDATE accounts SET wins = wins + 3, display_name = ? WHERE id = ?");
  wins.bind(1, "Ba Sáu").bind(2, id);
  wins.run();
  EXPECT_EQ(accounts.findByName("player77")->wins, 3);
  EXPECT_EQ(accounts.findById(id)->displayName, "Ba Sáu");

  {
    Transaction tx(db);
    ASSERT_TRUE(accounts.addMoney(id, -100, 0));
    tx.commit();
  }
  // The expected value is start - 100, not start + 400, because the 500 added earlier was rolled
  // back.
  EXPECT_EQ(accounts.findById(id)->silver, start - 100);
  EXPECT_EQ(accounts.findByName("player77")->silver, start - 100);
}
