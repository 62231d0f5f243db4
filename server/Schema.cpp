/*
 * Defines the server's SQL tables and fills the ones whose rows come from Content. createSchema
 * has to run before seedData, because the seeding statements name its tables. Some tables are
 * emptied and written anew on each seeding, so a row edited there by hand lasts only until the
 * next one; others only gain rows they lack, because play changes them. The seed helpers open no
 * transaction of their own and rely on the one seedData holds around them.
 */
#include "server/Schema.h"

#include "server/Books.h"
#include "server/Database.h"

#include <string>

namespace velmora::server {

// The whole layout goes to the database as one text of many statements. IF NOT EXISTS looks only
// at a table's name, so a column or CHECK added here reaches new databases, while a table that
// already exists keeps its old shape.
void createSchema(Database& db) {
  // The constraints hold rules that the code's callers can lean on. An account's silver and gold
  // cannot be stored below 0, whereas house has no such check, since the seeding itself takes
  // money from it. The CHECK (id = 1) on jackpot and house limits each to a single row. NOCASE
  // makes "Anna" and "anna" the same username, and gift codes match the same way. The key (code,
  // account) in gift_redemptions lets an account redeem a code once. The play_log index leads with
  // account and money_type, so one account's entries in one money come in id order without a sort.
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL DEFAULT '',
  salt BLOB,
  pw_hash BLOB,
  social_key TEXT UNIQUE,
  silver REAL NOT NULL DEFAULT 0 CHECK (silver >= 0),
  gold REAL NOT NULL DEFAULT 0 CHECK (gold >= 0),
  level INTEGER NOT NULL DEFAULT 1,
  wins INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  preferred_money INTEGER NOT NULL DEFAULT 0,
  activated INTEGER NOT NULL DEFAULT 0,
  device_id TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS zone_logins (
  account INTEGER PRIMARY KEY REFERENCES accounts(id),
  sealed BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS room_types (
  id INTEGER PRIMARY KEY,
  zone TEXT NOT NULL,
  code INTEGER NOT NULL,
  prefix TEXT NOT NULL,
  lobby TEXT NOT NULL,
  title TEXT NOT NULL,
  bet INTEGER NOT NULL,
  table_count INTEGER NOT NULL,
  turn_seconds INTEGER NOT NULL,
  UNIQUE (zone, lobby),
  UNIQUE (zone, prefix)
);
CREATE TABLE IF NOT EXISTS game_tables (
  id INTEGER PRIMARY KEY,
  room_type INTEGER NOT NULL REFERENCES room_types(id),
  number INTEGER NOT NULL,
  rule411 INTEGER NOT NULL DEFAULT 0,
  has_ga INTEGER NOT NULL DEFAULT 0,
  UNIQUE (room_type, number)
);
CREATE TABLE IF NOT EXISTS shop_items (
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 0 AND 255),
  name TEXT NOT NULL,
  price INTEGER NOT NULL,
  second_price INTEGER NOT NULL,
  item_type INTEGER NOT NULL,
  image_url TEXT NOT NULL,
  item_short INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS shop_orders (
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id),
  item INTEGER NOT NULL,
  product TEXT NOT NULL,
  price INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  created INTEGER NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0,
  detail TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS scratch_cards (
  provider TEXT NOT NULL,
  code TEXT NOT NULL,
  serial TEXT NOT NULL,
  value INTEGER NOT NULL,
  used_by INTEGER,
  used_at INTEGER,
  PRIMARY KEY (provider, code, serial)
);
CREATE TABLE IF NOT EXISTS store_receipts (
  order_id TEXT PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id),
  product TEXT NOT NULL,
  amount INTEGER NOT NULL,
  created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS store_products (
  product TEXT PRIMARY KEY,
  amount INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS gift_codes (
  code TEXT PRIMARY KEY COLLATE NOCASE,
  silver INTEGER NOT NULL DEFAULT 0,
  gold INTEGER NOT NULL DEFAULT 0,
  expires INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS gift_redemptions (
  code TEXT NOT NULL COLLATE NOCASE,
  account INTEGER NOT NULL REFERENCES accounts(id),
  at INTEGER NOT NULL,
  PRIMARY KEY (code, account)
);
CREATE TABLE IF NOT EXISTS mail_templates (
  id INTEGER PRIMARY KEY,
  sender TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mails (
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id),
  sender TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mails_by_account ON mails(account, id);
CREATE TABLE IF NOT EXISTS news (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  title TEXT NOT NULL,
  summary TEXT NOT NULL,
  body TEXT NOT NULL,
  flag INTEGER NOT NULL DEFAULT 0,
  link TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  text1 TEXT NOT NULL,
  text2 TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tournaments (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  reg_open INTEGER NOT NULL,
  reg_close INTEGER NOT NULL,
  starts INTEGER NOT NULL,
  ends INTEGER NOT NULL,
  fee INTEGER NOT NULL,
  prize INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS jackpot (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  amount INTEGER NOT NULL,
  silver REAL NOT NULL DEFAULT 0,
  gold REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS table_pots (
  zone TEXT NOT NULL,
  room TEXT NOT NULL,
  ga_on INTEGER NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0),
  money_type INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (zone, room)
);
CREATE TABLE IF NOT EXISTS pot_shares (
  zone TEXT NOT NULL,
  room TEXT NOT NULL,
  payer TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (zone, room, payer)
);
CREATE TABLE IF NOT EXISTS jackpot_wins (
  id INTEGER PRIMARY KEY,
  account INTEGER,
  name TEXT NOT NULL,
  crest TEXT NOT NULL,
  at TEXT NOT NULL,
  amount REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS match_records (
  id INTEGER PRIMARY KEY,
  zone TEXT NOT NULL,
  room TEXT NOT NULL,
  ended INTEGER NOT NULL,
  version INTEGER NOT NULL,
  record TEXT NOT NULL,
  settled TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS match_records_by_end ON match_records(ended);
CREATE TABLE IF NOT EXISTS match_seats (
  account INTEGER NOT NULL,
  record INTEGER NOT NULL,
  moved INTEGER NOT NULL,
  play_log INTEGER,
  PRIMARY KEY (account, record)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS match_seats_by_play_log ON match_seats(play_log);
CREATE TABLE IF NOT EXISTS match_shares (
  record INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS play_log (
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id),
  money_type INTEGER NOT NULL,
  at TEXT NOT NULL,
  what TEXT NOT NULL,
  stake INTEGER NOT NULL,
  change REAL NOT NULL,
  balance INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS play_log_by_account ON play_log(account, money_type, id);
CREATE TABLE IF NOT EXISTS house (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  silver REAL NOT NULL,
  gold REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS money_flows (
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL,
  account INTEGER,
  money_type INTEGER NOT NULL,
  amount REAL NOT NULL,
  ref TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tour_runs (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  play_ends INTEGER NOT NULL,
  prizes TEXT NOT NULL,
  paid INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tour_entries (
  tournament INTEGER NOT NULL REFERENCES tour_runs(id),
  account INTEGER NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  points REAL NOT NULL DEFAULT 0,
  matches INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (tournament, account)
);
)sql");
}

namespace {

void seedShop(Database& db, const Content& content) {
  // Emptying both tables first means an item dropped from the content also leaves the shop. Past
  // orders survive this: shop_orders keeps its own product and price and has no foreign key to
  // shop_items.
  db.exec("DELETE FROM shop_items; DELETE FROM store_products;");
  Statement item(db,
                 "INSERT INTO shop_items (id, name, price, second_price, item_type, image_url, item_short) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
  for (const auto& i : content.shop) {
    // The content's ids are stored as they are, so they must be distinct and lie between 0 and
    // 255, or the table's constraints reject the row.
    item.bind(1, i.id).bind(2, i.name).bind(3, i.price).bind(4, i.secondPrice).bind(5, i.itemType).bind(6, i.imageUrl)
        .bind(7, i.itemShort);
    item.run();
  }
  Statement pack(db, "INSERT INTO store_products (product, amount) VALUES (?, ?)");
  for (const auto& p : content.topUp.store) {
    // The product name is built from the amount: a quan of 50 gives the prefix followed by "50",
    // stored with amount 50. The name is the primary key, so no two packs may share a quan.
    pack.bind(1, kStoreProductPrefix + std::to_string(p.quan)).bind(2, p.quan);
    pack.run();
  }
}

void seedCards(Database& db, const TopUpContent& topUp) {
  // Development scratch cards: each works once, so the ones already there keep their use.
  Statement card(db, "INSERT OR IGNORE INTO scratch_cards (provider, code, serial, value) VALUES (?, ?, ?, ?)");
  // Counts on across providers, values and copies, so each card gets its own number. With 3 values
  // and 2 copies, the second provider's first card is n = 6: code "1000100000006", serial
  // "5000100000006". Adding n to 100000000 keeps the numbers the same length without padding.
  int n = 0;
  for (const auto& provider : topUp.cardProviders) {
    for (int value : topUp.cardValues) {
      for (int copy = 0; copy < topUp.testCardsPerValue; ++copy, ++n) {
        std::string code = "1000" + std::to_string(100000000 + n);
        std::string serial = "5000" + std::to_string(100000000 + n);
        card.bind(1, provider).bind(2, code).bind(3, serial).bind(4, value);
        // An existing card is recognised by provider, code and serial, not by value. If a change
        // to the content's lists shifts the numbering, a stored card keeps the value it was first
        // given.
        card.run();
      }
    }
  }
}

void seedTexts(Database& db, const Content& content) {
  // Redemptions and the mails players have received are in other tables, so they outlast this. A
  // gift code written again under the same name stays used for the accounts that redeemed it.
  db.exec("DELETE FROM gift_codes; DELETE FROM mail_templates; DELETE FROM news; DELETE FROM events;");
  Statement gift(db, "INSERT INTO gift_codes (code, silver, gold, expires) VALUES (?, ?, ?, ?)");
  for (const auto& g : content.giftCodes) {
    gift.bind(1, g.code).bind(2, g.silver).bind(3, g.gold).bind(4, g.expires);
    gift.run();
  }
  Statement mail(db, "INSERT INTO mail_templates (sender, title, body) VALUES (?, ?, ?)");
  for (const auto& m : content.welcomeMails) {
    mail.bind(1, m.sender).bind(2, m.title).bind(3, m.body);
    mail.run();
  }
  Statement news(db, "INSERT INTO news (kind, title, summary, body, flag, link) VALUES (?, ?, ?, ?, ?, ?)");
  for (const auto& n : content.news) {
    news.bind(1, n.kind).bind(2, n.title).bind(3, n.summary).bind(4, n.body).bind(5, n.flag).bind(6, n.link);
    news.run();
  }
  Statement event(db, "INSERT INTO events (kind, text1, text2) VALUES (?, ?, ?)");
  for (const auto& e : content.events) {
    event.bind(1, e.kind).bind(2, e.text1).bind(3, e.text2);
    event.run();
  }
  // A new jackpot's first amount is the house's.
  Statement jackpot(db, "INSERT OR IGNORE INTO jackpot (id, amount) VALUES (1, 0)");
  jackpot.run();
  // An ignored insert changes no row, so this is 1 only when the jackpot was created just now. It
  // must be read before another statement runs, as that would replace the count.
  if (db.changes() == 1) {
    books::jackpotAdd(db, kSilver, content.jackpotStart);
    // The same sum leaves the house as enters the jackpot: a start of 5000 adds 5000 there and
    // takes 5000 here, so the two together stay level.
    books::houseAdd(db, kSilver, -static_cast<double>(content.jackpotStart));
  }
  Statement wins(db, "SELECT COUNT(*) FROM jackpot_wins");
  wins.step();
  // COUNT(*) yields a row even for an empty table, so the step above needs no check. Past wins go
  // in only while the table is empty; a single stored win keeps them from being added again. Their
  // account is NULL, as they belong to no player.
  if (wins.getInt(0) == 0) {
    Statement win(db, "INSERT INTO jackpot_wins (account, name, crest, at, amount) VALUES (NULL, ?, ?, ?, ?)");
    for (const auto& w : content.jackpotPastWins) {
      win.bind(1, w.name).bind(2, w.crest).bind(3, w.at).bind(4, w.amount);
      win.run();
    }
  }
}

}  // namespace

void seedData(Database& db, const Content& content) {
  books::open(db, content);
  // One transaction spans the deletes and the inserts that refill the tables, so they are
  // committed together, along with both sides of the jackpot's first amount. The commit is reached
  // only if all three helpers return normally.
  Transaction tx(db);
  seedShop(db, content);
  seedCards(db, content.topUp);
  seedTexts(db, content);
  tx.commit();
}

}  // namespace velmora::server
