/*
 * Stores player accounts in the database and answers for their login secrets, balances, match log
 * and rankings. Look-ups of one account by name or id share an in-memory cache, which is filled
 * only outside a transaction. Writes here don't touch that cache themselves: the database's change
 * listener, set in the constructor, drops the changed row. Both ways of creating an account take
 * the start money from the house and send the welcome mails in one transaction. Amounts held for
 * running matches live in memory only and act as a floor when money is taken.
 */
#include "server/Accounts.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "server/Books.h"
#include "server/Database.h"


namespace velmora::server {

namespace {
// read() fetches these by position, so a column added or moved here needs the same change there.
constexpr const char* kAccountColumns =
    "id, username, display_name, silver, gold, level, wins, total, preferred_money, activated";
}  // namespace

// Accepts 6 to 16 ASCII letters and digits. The explicit ranges don't depend on the locale, and a
// byte of a multi-byte UTF-8 character fails them.
bool Accounts::isValidAccountText(std::string_view text) {
  if (text.size() < 6 || text.size() > 16) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Upper-case hex is refused: hashSecret works on the text itself, so "AB" and "ab" would give
// different hashes for the same value.
bool Accounts::isDigest(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A fresh salt for each call makes equal digests hash differently. The cost is not put into the
// result, so verifySecret must be given the same one.
StoredSecret Accounts::hashSecret(std::string_view digest, const ScryptCost& cost) {
  StoredSecret secret;
  secret.salt = randomBytes(16);
  secret.hash = scryptHash(digest, secret.salt, cost);
  return secret;
}

bool Accounts::verifySecret(std::string_view digest, const StoredSecret& stored, const ScryptCost& cost) {
  // Without a stored salt and hash there is nothing to compare with, so no digest matches.
  // findOrCreateSocial sets neither column.
  if (stored.salt.empty() || stored.hash.empty()) return false;
  return constantTimeEqual(scryptHash(digest, stored.salt, cost), stored.hash);
}

// The row must already be stepped to, and its query must select kAccountColumns.
Account Accounts::read(Statement& row) {
  Account a;
  a.id = row.getInt(0);
  a.username = row.getText(1);
  a.displayName = row.getText(2);
  a.silver = row.getDouble(3);
  a.gold = row.getDouble(4);
  a.level = static_cast<int>(row.getInt(5));
  a.wins = static_cast<int>(row.getInt(6));
  a.totalMatches = static_cast<int>(row.getInt(7));
  a.preferredMoneyType = static_cast<int>(row.getInt(8));
  a.activated = row.getInt(9) != 0;
  return a;
}

// A new account's money is the house's, so that no money appears from nowhere.
void Accounts::payStartMoney() {
  // Call this inside the creating transaction, so that the house's loss and the new balance are
  // committed together.
  books::houseAdd(db_, kSilver, -kStartSilver);
  books::houseAdd(db_, kGold, -kStartGold);
}

// Every new account gets the welcome mails of the seed data, inside the creating transaction.
void Accounts::sendWelcomeMails(std::int64_t account, std::int64_t now) {
  // A single INSERT ... SELECT copies all templates for the account, in id order; with an empty
  // template table it adds nothing.
  Statement mails(db_,
                  "INSERT INTO mails (account, sender, title, body, created) "
                  "SELECT ?, sender, title, body, ? FROM mail_templates ORDER BY id");
  mails.bind(1, account).bind(2, now);
  mails.run();
}

// Returns nullopt, with nothing written, when the name is taken. The check and the insert share
// one transaction, as do the money and mails that follow.
std::optional<std::int64_t> Accounts::create(std::string_view username, const StoredSecret& secret,
                                             std::string_view deviceId, std::int64_t now) {
  Transaction tx(db_);
  {
    Statement exists(db_, "SELECT 1 FROM accounts WHERE username = ?");
    exists.bind(1, username);
    if (exists.step()) return std::nullopt;
  }
  Statement insert(db_,
                   "INSERT INTO accounts (username, salt, pw_hash, silver, gold, device_id, created) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, username).bindBlob(2, secret.salt).bindBlob(3, secret.hash).bind(4, kStartSilver).bind(5, kStartGold)
      .bind(6, deviceId).bind(7, now);
  insert.run();
  // Must be read before sendWelcomeMails, whose own inserts would replace the last id.
  auto id = db_.lastInsertId();
  payStartMoney();
  sendWelcomeMails(id, now);
  tx.commit();
  return id;
}

// Returns the account already tied to the key, or creates one that is activated from the start.
// With key "12345678901234567" the name is "fb1234567890", or "fb12345678901234" if that is taken;
// the longer form is 16 characters, the most isValidAccountText allows.
Account Accounts::findOrCreateSocial(std::string_view socialKey, std::int64_t now) {
  {
    Statement find(db_, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE social_key = ?");
    find.bind(1, socialKey);
    if (find.step()) return read(find);
  }
  Transaction tx(db_);
  // Social accounts get a generated name that passes the client's name rule; a longer one when a
  // registered player already holds the short form.
  std::string name = "fb" + std::string(socialKey.substr(0, 10));
  {
    Statement taken(db_, "SELECT 1 FROM accounts WHERE username = ?");
    taken.bind(1, name);
    if (taken.step()) name = "fb" + std::string(socialKey.substr(0, 14));
  }
  Statement insert(db_,
                   "INSERT INTO accounts (username, social_key, silver, gold, activated, created) VALUES (?, ?, ?, ?, 1, ?)");
  insert.bind(1, name).bind(2, socialKey).bind(3, kStartSilver).bind(4, kStartGold).bind(5, now);
  insert.run();
  auto id = db_.lastInsertId();
  payStartMoney();
  sendWelcomeMails(id, now);
  tx.commit();
  // Reading the row back picks up the table's defaults for columns the insert left out.
  return *findById(id);
}

Accounts::Accounts(Database& db) : db_(db) {
  // The reported rowid is used directly as the account id. The second callback gets no row to go
  // by, so it empties both maps.
  db_.setChangeListener(
      [this](std::string_view table, std::int64_t rowid) {
        if (table == "accounts") forget(rowid);
      },
      [this] {
        accountOfName_.clear();
        byId_.clear();
      });
}

// The callbacks capture this, so they must be detached before the object goes away.
Accounts::~Accounts() { db_.setChangeListener(nullptr, nullptr); }

void Accounts::forget(std::int64_t id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  // The name goes first, because it is read from the entry that the next line destroys.
  accountOfName_.erase(it->second.username);
  byId_.erase(it);
}

// Passes the account through unchanged, so callers can return its result whether or not it was
// cached.
std::optional<Account> Accounts::keep(std::optional<Account> account) {
  // A row read inside a transaction may yet be rolled back.
  if (!account || db_.inTransaction()) return account;
  // At the bound the whole cache is dropped, not single entries; later look-ups fill it again.
  if (byId_.size() >= kCacheBound) {
    accountOfName_.clear();
    byId_.clear();
  }
  // The name map points into byId_, whose entries stay put until erased.
  Account& kept = byId_[account->id];
  // After a name change the old key would otherwise still lead to this entry.
  if (kept.username != account->username) accountOfName_.erase(kept.username);
  kept = *account;
  accountOfName_[kept.username] = &kept;
  return account;
}

// Only accounts that were found are cached, so an unknown name queries the database each time.
std::optional<Account> Accounts::findByName(std::string_view username) {
  if (auto it = accountOfName_.find(username); it != accountOfName_.end()) return *it->second;
  auto find = Statement::cached(db_, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE username = ?");
  find.bind(1, username);
  if (!find.step()) return std::nullopt;
  return keep(read(find));
}

// A cached account is returned even during a transaction, which relies on the listener having
// dropped any row changed so far.
std::optional<Account> Accounts::findById(std::int64_t id) {
  if (auto it = byId_.find(id); it != byId_.end()) return it->second;
  auto find = Statement::cached(db_, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?");
  find.bind(1, id);
  if (!find.step()) return std::nullopt;
  return keep(read(find));
}

// Secrets bypass the cache, as Account doesn't carry them. nullopt means there is no such account.
std::optional<StoredSecret> Accounts::secretOf(std::int64_t id) {
  Statement find(db_, "SELECT salt, pw_hash FROM accounts WHERE id = ?");
  find.bind(1, id);
  if (!find.step()) return std::nullopt;
  return StoredSecret{find.getBlob(0), find.getBlob(1)};
}

// Keeps one sealed digest per account, a later one replacing the earlier. zoneDigest needs the
// same key to open it.
void Accounts::keepZoneDigest(std::int64_t id, std::string_view digest, std::span<const std::uint8_t> key) {
  Statement keep(db_, "INSERT INTO zone_logins (account, sealed) VALUES (?, ?) "
                      "ON CONFLICT(account) DO UPDATE SET sealed = excluded.sealed");
  const auto sealed = seal(key, digest);
  keep.bind(1, id).bindBlob(2, sealed);
  keep.run();
}

std::optional<std::string> Accounts::zoneDigest(std::int64_t id, std::span<const std::uint8_t> key) {
  Statement find(db_, "SELECT sealed FROM zone_logins WHERE account = ?");
  find.bind(1, id);
  if (!find.step()) return std::nullopt;
  return unseal(key, find.getBlob(0));
}

// Reads the 32-byte key from the data directory, or makes and stores a new one when the file can't
// be opened or is too short. Throws if the new key can't be stored, so a key that would be lost at
// restart is not handed out.
std::vector<std::uint8_t> Accounts::zoneLoginKey(const std::string& dataDir) {
  const std::string path = dataDir + "/zone-login.key";
  std::vector<std::uint8_t> key(32);
  if (const int fd = ::open(path.c_str(), O_RDONLY); fd >= 0) {
    const ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got == static_cast<ssize_t>(key.size())) return key;
  }
  key = randomBytes(32);
  // Written under another name and renamed only after fsync, so the real path doesn't show a
  // half-written key.
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + fresh);
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
  return key;
}

// Applies both changes or neither, in one conditional UPDATE. With 100 silver and 30 held, taking
// 70 leaves 30 and succeeds; taking 71 changes no row and returns false. An unknown id also
// returns false.
bool Accounts::addMoney(std::int64_t id, double silver, double gold) {
  // Taking money leaves what a running match holds; adding money always lands.
  Held floor;
  if (auto it = held_.find(id); it != held_.end()) floor = it->second;
  Statement update(db_,
                   "UPDATE accounts SET silver = silver + ?, gold = gold + ? "
                   "WHERE id = ? AND silver + ? >= ? AND gold + ? >= ?");
  // The floor applies per currency and only when that currency is being taken, so held silver
  // doesn't block a payment in gold.
  update.bind(1, silver).bind(2, gold).bind(3, id).bind(4, silver).bind(5, silver < 0 ? floor.silver : 0.0);
  update.bind(6, gold).bind(7, gold < 0 ? floor.gold : 0.0);
  update.run();
  return db_.changes() == 1;
}

// Holds add up over several calls. The balance is neither checked nor changed here, and negative
// amounts count as zero.
void Accounts::hold(std::int64_t id, double silver, double gold) {
  Held& h = held_[id];
  h.silver += std::max(0.0, silver);
  h.gold += std::max(0.0, gold);
}

// Releasing more than is held stops at zero: 80 released from 50 leaves 0, not -30. Once both
// currencies reach zero the entry is removed.
void Accounts::release(std::int64_t id, double silver, double gold) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  it->second.silver = std::max(0.0, it->second.silver - std::max(0.0, silver));
  it->second.gold = std::max(0.0, it->second.gold - std::max(0.0, gold));
  if (it->second.silver <= 0 && it->second.gold <= 0) held_.erase(it);
}

void Accounts::setDisplayName(std::int64_t id, std::string_view name) {
  Statement update(db_, "UPDATE accounts SET display_name = ? WHERE id = ?");
  update.bind(1, name).bind(2, id);
  update.run();
}

void Accounts::addPlayLog(std::int64_t id, int moneyType, std::string_view what, int stake, double change,
                          std::int64_t now) {
  auto account = findById(id);
  int balance = account ? static_cast<int>(moneyType == 1 ? account->gold : account->silver) : 0;
  Statement insert(db_,
                   "INSERT INTO play_log (account, money_type, at, what, stake, change, balance) VALUES (?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, id).bind(2, moneyType).bind(3, timeText(now)).bind(4, what).bind(5, stake).bind(6, change).bind(7, balance);
  insert.run();
}

// Pages count from 0, newest entry first: page 2 of size 20 skips 40 rows. Widening page before
// multiplying keeps a large page number from overflowing int.
std::vector<PlayLogEntry> Accounts::playLog(std::int64_t id, int moneyType, int page, int pageSize) {
  if (page < 0) page = 0;
  Statement query(db_,
                  "SELECT at, what, stake, change, balance FROM play_log WHERE account = ? AND money_type = ? "
                  "ORDER BY id DESC LIMIT ? OFFSET ?");
  query.bind(1, id).bind(2, moneyType).bind(3, pageSize).bind(4, static_cast<std::int64_t>(page) * pageSize);
  std::vector<PlayLogEntry> out;
  while (query.step())
    out.push_back({query.getText(0), query.getText(1), static_cast<int>(query.getInt(2)), query.getDouble(3),
                   static_cast<int>(query.getInt(4))});
  return out;
}

// A column name can't be a bound parameter, hence two query texts. Ordering by id after the
// balance gives ties a fixed order.
std::vector<RankEntry> Accounts::richest(bool gold, int count) {
  Statement query(db_, gold ? "SELECT username, display_name, gold, level, id FROM accounts ORDER BY gold DESC, id LIMIT ?"
                            : "SELECT username, display_name, silver, level, id FROM accounts ORDER BY silver DESC, id LIMIT ?");
  query.bind(1, count);
  std::vector<RankEntry> out;
  while (query.step()) {
    // Players without a display name are listed by username.
    std::string name = query.getText(1).empty() ? query.getText(0) : query.getText(1);
    out.push_back({name, query.getDouble(2), static_cast<int>(query.getInt(3)), query.getInt(4)});
  }
  return out;
}

// Fills the same entry type as richest, with the win count where the balance would be.
std::vector<RankEntry> Accounts::mostWins(int count) {
  Statement query(db_, "SELECT username, display_name, wins, level, id FROM accounts ORDER BY wins DESC, id LIMIT ?");
  query.bind(1, count);
  std::vector<RankEntry> out;
  while (query.step()) {
    std::string name = query.getText(1).empty() ? query.getText(0) : query.getText(1);
    out.push_back({name, query.getDouble(2), static_cast<int>(query.getInt(3)), query.getInt(4)});
  }
  return out;
}

}  // namespace velmora::server
