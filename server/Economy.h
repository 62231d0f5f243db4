#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

class Database;
class Accounts;

struct ShopItem {
  int id = 0;
  std::string name;
  int price = 0;
  int secondPrice = 0;
  int itemType = 0;
  std::string imageUrl;
  int itemShort = 0;
};

struct ShopOrder {
  std::int64_t id = 0;
  int item = 0;
  std::string product;
  int price = 0;
  int status = 1;
  std::string exchangeTime;
  std::string deliveryTime;
  std::string detail;
};

struct Mail {
  std::int64_t id = 0;
  std::string sender;
  std::string title;
  std::string body;
  bool read = false;
  std::string date;
};

struct NewsItem {
  int kind = 0;
  std::string title;
  std::string summary;
  std::string body;
  int flag = 0;
  std::string link;  // shown under the text: who signs it
};

struct EventItem {
  int kind = 0;
  std::string text1;
  std::string text2;
};

struct JackpotWin {
  std::int64_t id = 0;
  std::string name;
  std::string crest;
  std::string at;
  double amount = 0;
};

// One occurrence of the scheduled tournament. Matches are played from `starts` to `playEnds`;
// the prizes are given out then and the tournament stays current until `ends`.
struct Tournament {
  std::int64_t id = 0;
  std::string name;
  std::int64_t regOpen = 0, regClose = 0, starts = 0, playEnds = 0, ends = 0;
  int fee = 0;
  int prize = 0;            // the fund: the prizes added up
  std::vector<int> prizes;  // first place first
  int playersPerTable = 4;
  bool rule411 = false;
  int sessionsPerDay = 1;
};

struct Content;
const Content& defaultContent();

// The outcome of a money operation: the text shown to the player and what was credited.
struct Outcome {
  bool ok = false;
  std::string message;
  double silver = 0;
  double gold = 0;
};

// Shop, top-up, gift codes, mail, news, events, jackpot and tournaments. Every operation that moves
// money commits the balance and its record in one transaction.
class Economy {
 public:
  Economy(Database& db, Accounts& accounts, const Content& content = defaultContent())
      : db_(db), accounts_(accounts), content_(content) {}

  std::vector<ShopItem> shopItems();
  Outcome exchange(std::int64_t account, int itemId, std::int64_t now);
  std::vector<ShopOrder> orders(std::int64_t account, int page, int pageSize);
  Outcome cancelOrder(std::int64_t account, std::int64_t orderId, std::int64_t now);

  // moneyType 2 credits gold, anything else silver, at the content's top-up rates.
  Outcome chargeCard(std::int64_t account, std::string_view provider, std::string_view code, std::string_view serial,
                     int moneyType, int value, std::int64_t now);
  // A dev-store purchase: the signature is HMAC-SHA256(key, product + " " + orderId) in hex.
  Outcome redeemReceipt(std::int64_t account, std::string_view product, std::string_view orderId,
                        std::string_view signature, bool toGold, std::string_view key, std::int64_t now);
  Outcome redeemGiftCode(std::int64_t account, std::string_view code, std::int64_t now);

  std::vector<Mail> mails(std::int64_t account, int page, int pageSize);
  std::optional<Mail> openMail(std::int64_t account, std::int64_t mailId);
  int unreadMails(std::int64_t account);

  std::vector<NewsItem> news(int page, int pageSize);
  std::vector<EventItem> events();
  std::int64_t jackpot();
  // Moves `permille` of the jackpot, at most `cap`, to a winner and records the win; run it inside
  // the transaction that credits the amount. Returns what was taken.
  // The winner is paid in `moneyType`, which the jackpot's books take it from.
  std::int64_t takeJackpot(int permille, std::int64_t cap, int moneyType, std::int64_t account,
                           const std::string& name, const std::string& crest, std::int64_t now);
  std::vector<JackpotWin> jackpotWins(int count);
  // The tournament of the schedule running at `now`, else the next one.
  std::optional<Tournament> currentTournament(std::int64_t now);

 private:
  // Orders of the item that are not cancelled.
  std::int64_t ordersHeld(int itemId);
  // The flows of money credited from outside (a card, a pack, a gift), in the caller's transaction.
  void recordCredit(std::string_view kind, std::int64_t account, double silver, double gold, std::string_view ref,
                    std::int64_t now);
  Database& db_;
  Accounts& accounts_;
  const Content& content_;
};

}  // namespace velmora::server
