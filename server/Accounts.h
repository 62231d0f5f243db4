#pragma once

#include "server/Crypto.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::server {

class Database;

struct Account {
  std::int64_t id = 0;
  std::string username;
  std::string displayName;
  double silver = 0;
  double gold = 0;
  int level = 1;
  int wins = 0;
  int totalMatches = 0;
  int preferredMoneyType = 0;
  bool activated = false;
};

struct StoredSecret {
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> hash;
};

struct PlayLogEntry {
  std::string at;
  std::string what;
  int stake = 0;
  double change = 0;
  int balance = 0;
};

struct RankEntry {
  std::string name;
  double money = 0;
  int level = 0;
  std::int64_t id = 0;
};

// Accounts and what belongs to them. Every change to a balance is a transaction of its own or part
// of the caller's.
class Accounts {
 public:
  static constexpr double kStartSilver = 100000;
  static constexpr double kStartGold = 5000;

  explicit Accounts(Database& db);
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // The rules the client applies to names and passwords: 6 to 16 ASCII letters or digits.
  static bool isValidAccountText(std::string_view text);
  // A client-side MD5 digest: 32 lowercase hexadecimal characters.
  static bool isDigest(std::string_view text);

  static StoredSecret hashSecret(std::string_view digest, const ScryptCost& cost);
  static bool verifySecret(std::string_view digest, const StoredSecret& stored, const ScryptCost& cost);

  // Creates an account with its welcome mails; nullopt when the name is taken.
  std::optional<std::int64_t> create(std::string_view username, const StoredSecret& secret, std::string_view deviceId,
                                     std::int64_t now);
  // The account bound to a social identity, created on first use.
  Account findOrCreateSocial(std::string_view socialKey, std::int64_t now);

  // Served from memory once read: every change to an account row (by any statement on this
  // database) or a rollback drops what is kept, and nothing read inside a transaction is kept.
  std::optional<Account> findByName(std::string_view username);
  std::optional<Account> findById(std::int64_t id);
  std::optional<StoredSecret> secretOf(std::int64_t id);

  // The client's password digest, which zone logins are checked against (their challenge needs
  // it as such), kept across restarts sealed under the data folder's key, never in the clear.
  void keepZoneDigest(std::int64_t id, std::string_view digest, std::span<const std::uint8_t> key);
  std::optional<std::string> zoneDigest(std::int64_t id, std::span<const std::uint8_t> key);
  // The 32-byte key in <dataDir>/zone-login.key, made (owner-only) on first use.
  static std::vector<std::uint8_t> zoneLoginKey(const std::string& dataDir);

  // Adds (or with negative amounts takes) money; false, with nothing changed, when a balance would
  // go below zero. Must run inside the caller's transaction.
  // Adds (or takes, when negative) money; false, and nothing changed, when a balance would fall
  // below zero or below what a running match holds of it.
  bool addMoney(std::int64_t id, double silver, double gold);
  // What a running match may still take from the player: not to be spent elsewhere until the
  // match settles. Held in memory, as the matches are.
  void hold(std::int64_t id, double silver, double gold);
  void release(std::int64_t id, double silver, double gold);
  void setDisplayName(std::int64_t id, std::string_view name);

  void addPlayLog(std::int64_t id, int moneyType, std::string_view what, int stake, double change, std::int64_t now);
  std::vector<PlayLogEntry> playLog(std::int64_t id, int moneyType, int page, int pageSize);

  std::vector<RankEntry> richest(bool gold, int count);
  std::vector<RankEntry> mostWins(int count);

 private:
  Account read(class Statement& row);
  std::optional<Account> keep(std::optional<Account> account);
  void forget(std::int64_t id);
  void sendWelcomeMails(std::int64_t account, std::int64_t now);
  void payStartMoney();
  Database& db_;
  // Far more than the players on line; past it the cache starts again rather than grow.
  static constexpr std::size_t kCacheBound = 200000;
  std::unordered_map<std::int64_t, Account> byId_;
  struct Held {
    double silver = 0, gold = 0;
  };
  std::unordered_map<std::int64_t, Held> held_;
  // Looked up by the request's own text, without building a key, and straight to the kept row.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, const Account*, NameHash, std::equal_to<>> accountOfName_;
};

}  // namespace velmora::server
