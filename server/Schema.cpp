#include "server/Schema.h"

#include "server/Database.h"

#include <string>

namespace velmora::server {

void createSchema(Database& db) {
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
  amount INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS table_pots (
  zone TEXT NOT NULL,
  room TEXT NOT NULL,
  ga_on INTEGER NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0),
  PRIMARY KEY (zone, room)
);
CREATE TABLE IF NOT EXISTS jackpot_wins (
  id INTEGER PRIMARY KEY,
  account INTEGER,
  name TEXT NOT NULL,
  crest TEXT NOT NULL,
  at TEXT NOT NULL,
  amount REAL NOT NULL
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
)sql");
}

namespace {

bool isEmpty(Database& db, const char* table) {
  Statement count(db, std::string("SELECT COUNT(*) FROM ") + table);
  count.step();
  return count.getInt(0) == 0;
}

struct ZoneSeed {
  const char* zone;
  int baseBet;
};

void seedRoomTypes(Database& db) {
  // Every game zone gets three room types; bets grow with the zone's rank and gold pays ten times less.
  static constexpr ZoneSeed zones[] = {
      {"NhaTranh", 100},      {"SanDinh", 1000},      {"VuongPhu", 10000},  {"SoLoXu", 500},
      {"NhaTranhQuan", 10},   {"SanDinhQuan", 100},   {"VuongPhuQuan", 1000}, {"SoLoQuan", 50},
      {"AutoTourQVX", 100},
  };
  static constexpr const char* titles[] = {"Phòng thường", "Phòng cao", "Phòng VIP"};
  Statement type(db,
                 "INSERT INTO room_types (zone, code, prefix, lobby, title, bet, table_count, turn_seconds) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  Statement table(db, "INSERT INTO game_tables (room_type, number, rule411, has_ga) VALUES (?, ?, ?, ?)");
  for (const auto& z : zones) {
    int kinds = std::string(z.zone) == "AutoTourQVX" ? 1 : 3;
    for (int k = 0; k < kinds; ++k) {
      std::string prefix = "g" + std::to_string(k + 1) + "b";
      std::string lobby = "cho" + std::to_string(k + 1);
      int bet = z.baseBet;
      for (int i = 0; i < k; ++i) bet *= 5;
      int tables = std::string(z.zone) == "AutoTourQVX" ? 9 : 12;
      type.bind(1, z.zone).bind(2, k + 1).bind(3, prefix).bind(4, lobby).bind(5, titles[k]).bind(6, bet).bind(7, tables)
          .bind(8, 20);
      type.run();
      auto id = db.lastInsertId();
      for (int n = 1; n <= tables; ++n) {
        table.bind(1, id).bind(2, n).bind(3, n % 3 == 0 ? 1 : 0).bind(4, n % 4 == 1 ? 1 : 0);
        table.run();
      }
    }
  }
}

void seedShop(Database& db) {
  db.exec(R"sql(
INSERT INTO shop_items (id, name, price, second_price, item_type, image_url, item_short) VALUES
 (1, 'Thẻ Viettel 10.000', 12000, 10000, 1, 'item_the10.png', 0),
 (2, 'Thẻ Viettel 50.000', 60000, 50000, 1, 'item_the50.png', 0),
 (3, 'Thẻ Mobifone 20.000', 24000, 20000, 3, 'item_mobi20.png', 0),
 (4, 'Thẻ Vinaphone 100.000', 118000, 100000, 4, 'item_vina100.png', 0),
 (5, 'Thẻ Vietnamobile 20.000', 24000, 20000, 5, 'item_vnm20.png', 0),
 (6, 'Áo phông Velmora', 150000, 0, 2, 'item_ao.png', 1),
 (7, 'Mũ lưỡi trai Velmora', 90000, 0, 2, 'item_mu.png', 1);
INSERT INTO store_products (product, amount) VALUES
 ('com.chan.brisela.goi.1', 10000),
 ('com.chan.brisela.goi.2', 50000),
 ('com.chan.brisela.goi.3', 100000);
)sql");
}

void seedCards(Database& db) {
  // Development scratch cards: each works once. Their codes are listed in the operator's notes.
  Statement card(db, "INSERT INTO scratch_cards (provider, code, serial, value) VALUES (?, ?, ?, ?)");
  static constexpr const char* providers[] = {"VIETTEL", "MOBIFONE", "VINAPHONE"};
  static constexpr int values[] = {10000, 20000, 50000, 100000, 200000, 500000};
  int n = 0;
  for (const char* provider : providers) {
    for (int value : values) {
      for (int copy = 0; copy < 5; ++copy, ++n) {
        std::string code = "1000" + std::to_string(100000000 + n);
        std::string serial = "5000" + std::to_string(100000000 + n);
        card.bind(1, provider).bind(2, code).bind(3, serial).bind(4, value);
        card.run();
      }
    }
  }
}

void seedTexts(Database& db, std::int64_t now) {
  db.exec(R"sql(
INSERT INTO mail_templates (sender, title, body) VALUES
 ('Ban quản trị', 'Chào mừng đến Velmora', 'Chào mừng bạn đến với Chắn Velmora! Chúc bạn chơi vui và may mắn.'),
 ('Ban quản trị', 'Quà tặng tân thủ', 'Bạn được tặng mã quà TANTHU. Hãy nhập mã ở mục Giftcode để nhận thưởng.'),
 ('Ban quản trị', 'Luật chơi', 'Xem mục Hướng dẫn để biết luật Chắn, các cước và cách tính điểm.');
INSERT INTO news (kind, title, summary, body, flag, link) VALUES
 (1, 'Khai trương Velmora', 'Máy chủ mới đã mở', 'Máy chủ Velmora chính thức mở cửa. Mời bạn vào chơi!', 1, ''),
 (1, 'Giải đấu hàng tuần', 'Loi dai chien', 'Giải đấu tự động diễn ra mỗi ngày, đăng ký tại sảnh chính.', 0, ''),
 (2, 'Sự kiện nạp thẻ', 'Khuyến mại', 'Nạp thẻ trong tuần này được cộng thêm 10% Quan.', 0, ''),
 (1, 'Bảo trì định kỳ', 'Thông báo', 'Máy chủ bảo trì vào 2 giờ sáng thứ Hai hằng tuần.', 0, '');
INSERT INTO events (kind, text1, text2) VALUES
 (1, 'Chào mừng đến với Chắn Velmora!', ''),
 (1, 'Nhập mã TANTHU để nhận quà tân thủ.', ''),
 (2, 'Giải đấu Lôi đài chiến mở đăng ký mỗi ngày.', '');
INSERT INTO jackpot (id, amount) VALUES (1, 5000000);
INSERT INTO jackpot_wins (account, name, crest, at, amount) VALUES
 (NULL, 'chanthu99', 'Thập thành', '2026-12-01 20:15', 2500000),
 (NULL, 'baloc88', 'Bạch thủ chi', '2026-12-10 21:40', 1200000);
)sql");
  Statement gift(db, "INSERT INTO gift_codes (code, silver, gold, expires) VALUES (?, ?, ?, ?)");
  gift.bind(1, "TANTHU").bind(2, 50000).bind(3, 0).bind(4, static_cast<std::int64_t>(now + 10LL * 365 * 86400));
  gift.run();
  gift.bind(1, "VELMORA").bind(2, 20000).bind(3, 2000).bind(4, static_cast<std::int64_t>(now + 10LL * 365 * 86400));
  gift.run();
  gift.bind(1, "HETHAN").bind(2, 1000).bind(3, 0).bind(4, static_cast<std::int64_t>(now - 86400));
  gift.run();
}

void scheduleTournament(Database& db, std::int64_t now) {
  Statement upcoming(db, "SELECT COUNT(*) FROM tournaments WHERE ends > ?");
  upcoming.bind(1, now);
  upcoming.step();
  if (upcoming.getInt(0) > 0) return;
  // Registration is open now and the rounds start in an hour, so the client always finds one.
  Statement add(db,
                "INSERT INTO tournaments (name, reg_open, reg_close, starts, ends, fee, prize) VALUES (?, ?, ?, ?, ?, ?, ?)");
  add.bind(1, "Lôi đài chiến").bind(2, now - 600).bind(3, now + 3600).bind(4, now + 3600).bind(5, now + 3 * 3600)
      .bind(6, 1000).bind(7, 1000000);
  add.run();
}

}  // namespace

void seedData(Database& db, std::int64_t now) {
  Transaction tx(db);
  if (isEmpty(db, "room_types")) seedRoomTypes(db);
  if (isEmpty(db, "shop_items")) seedShop(db);
  if (isEmpty(db, "scratch_cards")) seedCards(db);
  if (isEmpty(db, "mail_templates")) seedTexts(db, now);
  scheduleTournament(db, now);
  tx.commit();
}

}  // namespace velmora::server
