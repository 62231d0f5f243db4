/*
 * Keeps the ledger of money entering and leaving the game and proves it against the money held.
 * The small add and record calls run inside a caller's transaction, so a balance and its flow
 * change together. At start-up, open() brings the tables up to date and, when the house has no row
 * yet, writes one opening flow per money type so that both sides begin equal. From then on audit()
 * compares accounts, pots, jackpot and house with the sum of the flows, and auditFolder() turns
 * its result into text and an exit code.
 */
#include "server/Books.h"

#include "server/Content.h"
#include "server/Database.h"

#include <cmath>
#include <filesystem>
#include <iostream>

namespace velmora::server::books {

namespace {

const char* moneyName(int moneyType) { return moneyType == kGold ? "Quan" : "Xu"; }
const char* moneyColumn(int moneyType) { return moneyType == kGold ? "gold" : "silver"; }

// Rounds to whole units and puts a dot before each group of three digits counted from the right:
// 1234567 becomes 1.234.567. The sign is added last, so it never counts as a digit: -1500 becomes
// -1.500.
std::string amountText(double amount) {
  const auto whole = static_cast<std::int64_t>(std::llround(amount));
  std::string digits = std::to_string(whole < 0 ? -whole : whole), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return whole < 0 ? "-" + out : out;
}

// SUM over no rows yields NULL, which is read as 0 so that empty tables add nothing. A moneyType
// of -1 binds nothing, for statements without a parameter.
double sumOf(Database& db, const std::string& sql, int moneyType = -1) {
  Statement q(db, sql);
  if (moneyType >= 0) q.bind(1, moneyType);
  return q.step() && !q.isNull(0) ? q.getDouble(0) : 0;
}

// The table name is joined into the SQL text, so callers pass literals; the column name is bound.
bool hasColumn(Database& db, const char* table, const char* column) {
  Statement q(db, std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?");
  q.bind(1, column);
  return q.step();
}

// Money is whole units; REAL columns add up exactly for any sum the game reaches.
bool same(double a, double b) { return std::fabs(a - b) < 0.5; }

}  // namespace

void recordFlow(Database& db, std::string_view kind, std::int64_t account, int moneyType, double amount,
                std::string_view ref, std::int64_t now) {
  Statement q(db, "INSERT INTO money_flows (at, kind, account, money_type, amount, ref) VALUES (?, ?, ?, ?, ?, ?)");
  q.bind(1, now).bind(2, kind);
  // An account of 0 or below is stored as NULL: the flow belongs to no player, as with the opening
  // flows.
  if (account > 0) q.bind(3, account);
  else q.bindNull(3);
  q.bind(4, moneyType).bind(5, amount).bind(6, ref).run();
}

void houseAdd(Database& db, int moneyType, double amount) {
  if (amount == 0) return;
  // A column name cannot be a bound parameter, so it comes from moneyColumn(), which yields one of
  // two fixed words; the amount itself is bound.
  Statement q(db, std::string("UPDATE house SET ") + moneyColumn(moneyType) + " = " + moneyColumn(moneyType) +
                      " + ? WHERE id = 1");
  q.bind(1, amount).run();
  // Without the row the update would change nothing and the money would vanish from the sums.
  // Throwing lets the caller's transaction fail as a whole.
  if (db.changes() != 1) throw DatabaseError("the house has no account");
}

void jackpotAdd(Database& db, int moneyType, double amount) {
  if (amount == 0) return;
  // The total and the column of this money type move in one statement, because audit() expects the
  // total to equal silver plus gold.
  Statement q(db, std::string("UPDATE jackpot SET amount = amount + ?, ") + moneyColumn(moneyType) + " = " +
                      moneyColumn(moneyType) + " + ? WHERE id = 1");
  q.bind(1, static_cast<std::int64_t>(std::llround(amount))).bind(2, amount).run();
}

void open(Database& db, const Content& content) {
  // Column changes, opening rows and backfilled flows commit together; a failure on the way leaves
  // the house unopened, so the next start does the work again.
  Transaction tx(db);
  // Databases from before the books: the columns they lack, filled from what is known.
  if (!hasColumn(db, "table_pots", "money_type"))
    db.exec("ALTER TABLE table_pots ADD COLUMN money_type INTEGER NOT NULL DEFAULT 0");
  // The old jackpot had one total with no money type. It is all booked as Xu, which keeps the
  // total equal to silver plus gold.
  if (!hasColumn(db, "jackpot", "silver")) {
    db.exec("ALTER TABLE jackpot ADD COLUMN silver REAL NOT NULL DEFAULT 0");
    db.exec("ALTER TABLE jackpot ADD COLUMN gold REAL NOT NULL DEFAULT 0");
    db.exec("UPDATE jackpot SET silver = amount");
  }
  // Runs on each start, so pots follow the money type their zone has in the content now. It needs
  // the money_type column added above.
  Statement zoneType(db, "UPDATE table_pots SET money_type = ? WHERE zone = ?");
  for (const auto& z : content.zones) {
    zoneType.bind(1, z.moneyType).bind(2, z.name).run();
    zoneType.reset();
  }
  // The tournament's zone is not taken from the zone list, so its pots are marked as Quan
  // separately. The last reset in the loop left the statement ready for new values.
  zoneType.bind(1, kGold).bind(2, content.tournament.zone).run();

  // The house row doubles as the mark that the books are open: once it exists, the backfill below
  // is skipped and no flow is written twice.
  Statement opened(db, "SELECT 1 FROM house WHERE id = 1");
  if (!opened.step()) {
    db.exec("INSERT INTO house (id, silver, gold) VALUES (1, 0, 0)");
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The records of earlier flows get flows of no amount, so each record still has its own;
    // the shop's Quan is counted as it stood, which the opening amount makes up for.
    db.exec(R"sql(
INSERT INTO money_flows (at, kind, account, money_type, amount, ref)
  SELECT COALESCE(used_at, 0), 'card', used_by, 0, 0, provider || '/' || code || '/' || serial
  FROM scratch_cards WHERE used_by IS NOT NULL;
INSERT INTO money_flows (at, kind, account, money_type, amount, ref)
  SELECT created, 'store', account, 1, 0, order_id FROM store_receipts;
INSERT INTO money_flows (at, kind, account, money_type, amount, ref)
  SELECT at, 'gift', account, 0, 0, code || '/' || account FROM gift_redemptions;
INSERT INTO money_flows (at, kind, account, money_type, amount, ref)
  SELECT created, 'shop', account, 1, -price, id FROM shop_orders;
INSERT INTO money_flows (at, kind, account, money_type, amount, ref)
  SELECT created, 'shop-cancel', account, 1, price, id FROM shop_orders WHERE status = 4;
)sql");
    // What the pots held beyond their payers' shares (a bot's share kept after it left) is the
    // house's, so every pot is paid back by its shares from now on.
    db.exec(R"sql(
INSERT INTO pot_shares (zone, room, payer, amount)
  SELECT zone, room, 'house', amount - (SELECT COALESCE(SUM(s.amount), 0) FROM pot_shares s
                                        WHERE s.zone = p.zone AND s.room = p.room)
  FROM table_pots p
  WHERE amount > (SELECT COALESCE(SUM(s.amount), 0) FROM pot_shares s WHERE s.zone = p.zone AND s.room = p.room)
ON CONFLICT (zone, room, payer) DO UPDATE SET amount = amount + excluded.amount;
)sql");
    // The house has just been created with nothing, so it is left out of this sum. The opening
    // flow is what is there minus the flows already written. With 1000 Quan held and one old order
    // of 300, earlier is -300, the opening is 1300, and the flows then add up to 1000.
    for (int type : {kSilver, kGold}) {
      const std::string column = moneyColumn(type);
      const double there = sumOf(db, "SELECT SUM(" + column + ") FROM accounts") +
                           sumOf(db, "SELECT SUM(amount) FROM table_pots WHERE money_type = ?", type) +
                           sumOf(db, "SELECT SUM(" + column + ") FROM jackpot");
      const double earlier = sumOf(db, "SELECT SUM(amount) FROM money_flows WHERE money_type = ?", type);
      if (there != earlier)
        recordFlow(db, "opening", 0, type, there - earlier, "money held before the books were kept", now);
    }
  }
  tx.commit();
}

Audit audit(Database& db) {
  Audit a;
  // Each disagreement goes through here, so a FAIL line and ok being false always come together,
  // and the checks carry on after the first failure.
  auto fail = [&](std::string line) {
    a.ok = false;
    a.lines.push_back("FAIL " + line);
  };
  // One read snapshot (a savepoint is a transaction of its own outside one): a server writing
  // meanwhile is seen before or after each of its transactions, never inside.
  db.exec("SAVEPOINT audit");
  // The statements are declared inside the try block, so they are destroyed before RELEASE runs. A
  // read error is turned into a failing line here, which lets the savepoint still be released.
  try {
    Statement house(db, "SELECT silver, gold FROM house WHERE id = 1");
    const bool hasHouse = house.step();
    if (!hasHouse) fail("the house has no account");
    // Columns 1 and 2 fill jackpotBy[0] and jackpotBy[1], the same indices as kSilver and kGold.
    // The house query relies on this as well, reading its column by type, so changing either
    // column order would swap the currencies.
    Statement jackpot(db, "SELECT amount, silver, gold FROM jackpot WHERE id = 1");
    double jackpotAmount = 0, jackpotBy[2] = {0, 0};
    if (jackpot.step()) {
      jackpotAmount = jackpot.getDouble(0);
      jackpotBy[0] = jackpot.getDouble(1);
      jackpotBy[1] = jackpot.getDouble(2);
    }
    for (int type : {kSilver, kGold}) {
      const std::string column = moneyColumn(type);
      const double accounts = sumOf(db, "SELECT SUM(" + column + ") FROM accounts");
      const double pots = sumOf(db, "SELECT SUM(amount) FROM table_pots WHERE money_type = ?", type);
      const double houseMoney = hasHouse ? house.getDouble(type) : 0;
      // Money moved between players, pots, jackpot and house leaves this sum as it was; a flow
      // changes it by the flow's amount. A difference therefore means a balance changed without
      // its flow or its counterpart.
      const double held = accounts + pots + jackpotBy[type] + houseMoney;
      const double flows = sumOf(db, "SELECT SUM(amount) FROM money_flows WHERE money_type = ?", type);
      std::string line = std::string(moneyName(type)) + ": accounts " + amountText(accounts) + " + pots " +
                         amountText(pots) + " + jackpot " + amountText(jackpotBy[type]) + " + house " +
                         amountText(houseMoney) + " = " + amountText(held) + "; flows in and out " +
                         amountText(flows);
      if (same(held, flows)) a.lines.push_back("ok   " + line);
      else fail(line + " (" + amountText(held - flows) + " unaccounted for)");
    }
    const std::string jackpotLine = "jackpot " + amountText(jackpotAmount) + " = Xu " + amountText(jackpotBy[0]) +
                                    " + Quan " + amountText(jackpotBy[1]);
    if (same(jackpotAmount, jackpotBy[0] + jackpotBy[1]) && jackpotAmount >= 0) a.lines.push_back("ok   " + jackpotLine);
    else fail(jackpotLine);
    if (sumOf(db, "SELECT COUNT(*) FROM accounts WHERE silver < 0 OR gold < 0") > 0) fail("a balance is below zero");
    if (sumOf(db, "SELECT COUNT(*) FROM table_pots WHERE amount < 0") > 0) fail("a pot is below zero");
    // A pot is paid back by its shares: shares short of the pot strand money in it, shares over it
    // promise its payers money that is not there.
    {
      // Pots and shares are stacked as rows and summed per room, so a pot without shares and
      // shares without a pot both show up. A pot of 500 with shares of 300 and 200 gives 500 on
      // both sides.
      Statement pots(db, R"sql(
SELECT zone, room, SUM(pot), SUM(shares) FROM (
  SELECT zone, room, amount AS pot, 0 AS shares FROM table_pots
  UNION ALL SELECT zone, room, 0, amount FROM pot_shares)
GROUP BY zone, room)sql");
      int count = 0, wrong = 0;
      while (pots.step()) {
        ++count;
        if (pots.getInt(2) == pots.getInt(3)) continue;
        ++wrong;
        fail("pot " + pots.getText(0) + "/" + pots.getText(1) + ": " + amountText(pots.getDouble(2)) +
             " in the pot, " + amountText(pots.getDouble(3)) + " in its payers' shares");
      }
      if (wrong == 0) a.lines.push_back("ok   pot shares: " + std::to_string(count) + " pots, each equal to its payers' shares");
    }

    // Each flow stands for a record of its own, and each record has its flow.
    struct Pair {
      const char* what;
      const char* records;
      const char* flows;
    };
    // Counting distinct refs lets several flows with one ref stand for a single record. The last
    // two pairs compare sums of Quan instead: an order of 300 is a flow of -300, hence the minus
    // sign. A cancelled order keeps its shop flow and has a shop-cancel flow beside it.
    const Pair pairs[] = {
        {"top-up cards", "SELECT COUNT(*) FROM scratch_cards WHERE used_by IS NOT NULL",
         "SELECT COUNT(DISTINCT ref) FROM money_flows WHERE kind = 'card'"},
        {"store packs", "SELECT COUNT(*) FROM store_receipts", "SELECT COUNT(DISTINCT ref) FROM money_flows WHERE kind = 'store'"},
        {"gift codes", "SELECT COUNT(*) FROM gift_redemptions",
         "SELECT COUNT(DISTINCT ref) FROM money_flows WHERE kind = 'gift'"},
        {"shop orders", "SELECT COUNT(*) FROM shop_orders", "SELECT COUNT(DISTINCT ref) FROM money_flows WHERE kind = 'shop'"},
        {"cancelled orders", "SELECT COUNT(*) FROM shop_orders WHERE status = 4",
         "SELECT COUNT(DISTINCT ref) FROM money_flows WHERE kind = 'shop-cancel'"},
        {"shop orders (Quan paid)", "SELECT SUM(price) FROM shop_orders",
         "SELECT -SUM(amount) FROM money_flows WHERE kind = 'shop'"},
        {"cancelled orders (Quan back)", "SELECT SUM(price) FROM shop_orders WHERE status = 4",
         "SELECT SUM(amount) FROM money_flows WHERE kind = 'shop-cancel'"},
    };
    for (const auto& p : pairs) {
      const double records = sumOf(db, p.records), flows = sumOf(db, p.flows);
      const std::string line = std::string(p.what) + ": " + amountText(records) + " in their records, " +
                               amountText(flows) + " in the flows";
      if (same(records, flows)) a.lines.push_back("ok   " + line);
      else fail(line);
    }
  } catch (const DatabaseError& e) {
    fail(std::string("the database could not be read: ") + e.what());
  }
  db.exec("RELEASE audit");
  return a;
}

int auditFolder(const std::string& dataDir, std::string* out) {
  const std::string path = dataDir + "/velmora.db";
  std::string text;
  // 2 stands until an audit has returned; only then does it become 0 or 1.
  int code = 2;
  if (!std::filesystem::exists(path)) {
    text = path + ": no database\n";
  } else {
    try {
      Database db(path);
      const Audit a = audit(db);
      for (const auto& line : a.lines) text += line + "\n";
      text += a.ok ? "audit: the money adds up\n" : "audit: the money does NOT add up\n";
      code = a.ok ? 0 : 1;
    } catch (const std::exception& e) {
      // Assigns rather than appends, so the error replaces whatever was gathered before it.
      text = path + ": " + e.what() + "\n";
    }
  }
  // Without a string to fill, a good result goes to standard output and anything else to standard
  // error.
  if (out) *out = text;
  else (code == 0 ? std::cout : std::cerr) << text;
  return code;
}

}  // namespace velmora::server::books
