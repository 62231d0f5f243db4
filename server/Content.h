#pragma once
// What the operator publishes: room groups and their room types, the tournament and its daily
// schedule, shop and store, top-up rates, gift codes, news, mails for new players, events and
// bots. One JSON file (comments allowed) read at start; a bad file is refused with its line.

#include "server/Economy.h"

#include <cstdint>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

// "<file>:<line>: <reason>", so the operator knows where to look.
class ContentError : public std::runtime_error {
 public:
  ContentError(const std::string& source, int line, const std::string& reason)
      : std::runtime_error(source + ":" + std::to_string(line) + ": " + reason), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct RoomTypeContent {
  std::string title;
  int bet = 0;
  int tables = 0;
  int turnSeconds = 20;       // a normal table
  int quickTurnSeconds = 10;  // a table whose owner chose quick play
  bool rule411 = false;       // the win rule its tables start with
  bool gaPot = false;         // the chicken pot its tables start with
};

struct ZoneContent {
  std::string name;   // the game-server zone the client logs into
  int moneyType = 0;  // 0 Xu, 1 Quan
  std::string caption;
  int seats = 4;
  std::vector<RoomTypeContent> roomTypes;
};

struct SessionTime {
  int registrationOpens = 0;  // minutes after local midnight
  int registrationCloses = 0;
  int starts = 0;
  int playEnds = 0;
  int awardsEnd = 0;
};

struct TournamentContent {
  std::string zone = "AutoTourQVX";
  std::string name;
  int fee = 0;
  std::vector<int> prizes;  // first place first; they add up to the fund
  int playersPerTable = 4;
  bool rule411 = false;
  RoomTypeContent room;
  int utcOffsetMinutes = 0;
  std::vector<SessionTime> sessions;  // every day, in order of the day
  std::string rulesText;              // served as the tournament guide
  // A session of its own, server clock seconds (a trial run's tournament opened at start); it
  // goes before the schedule until its awards end.
  struct OneOff {
    std::int64_t regOpen = 0, regClose = 0, starts = 0, playEnds = 0, ends = 0;
  };
  std::optional<OneOff> oneOff;
  // Opens a one-off session at `now`: registration for `registrationSeconds`, play 5 s later
  // for ten minutes, the awards two minutes more.
  void openNow(std::int64_t now, int registrationSeconds);

  int fund() const;
  // The tournament running at `now` or, when none runs, the next one on the schedule.
  Tournament at(std::int64_t now) const;
};

// The client names a store pack by this and the pack's suffix.
inline constexpr const char* kStoreProductPrefix = "com.chan.brisela.goi.";

struct StorePack {
  int quan = 0;      // credited per purchase; also the product id's suffix, which the client shows
  int priceVnd = 0;  // what the store charges
};

struct TopUpContent {
  std::vector<std::string> cardProviders;
  std::vector<int> cardValues;  // VNĐ
  double quanPerVnd = 1;        // a card or a store pack credited in Quan
  double xuPerVnd = 5;          // ... or in Xu
  int testCardsPerValue = 0;    // development cards generated per provider and value
  std::vector<StorePack> store;

  // The Xu a pack is worth when the player buys it as Xu: as much as the same Quan from a card.
  double storeXu(int packQuan) const;
};

struct GiftCodeContent {
  std::string code;
  int silver = 0;
  int gold = 0;
  std::int64_t expires = 0;  // end of the given day, server time
};

struct MailContent {
  std::string sender;
  std::string title;
  std::string body;
};

struct BotContent {
  std::string login;
  std::string name;
  int avatar = 0;
};

struct Content {
  std::vector<ZoneContent> zones;  // in the order of the zone list
  TournamentContent tournament;
  std::vector<ShopItem> shop;
  TopUpContent topUp;
  std::vector<GiftCodeContent> giftCodes;
  std::vector<MailContent> welcomeMails;
  std::vector<NewsItem> news;
  std::vector<EventItem> events;
  std::int64_t jackpotStart = 0;
  std::vector<JackpotWin> jackpotPastWins;
  std::vector<BotContent> bots;
  std::string jackpotGuide;
  int matchKeepDays = 30;  // days a match record is kept; 0 keeps them all

  const ZoneContent* zone(std::string_view name) const;
  // The product suffixes of the store packs, as the remote configuration lists them, and in
  // the same order their prices (VNĐ) and the Xu each is worth bought as Xu.
  std::string storeSuffixes() const;
  std::string storePrices() const;
  std::string storeXu() const;
};

// Parses and checks a content document; throws ContentError naming `source` and the line.
Content parseContent(std::string_view text, const std::string& source);

// The default content shipped with the server (resources/content.json).
std::string_view defaultContentText();
const Content& defaultContent();

// Reads <dataDir>/content.json, first writing the default there when it is missing.
Content loadContent(const std::string& dataDir);

}  // namespace velmora::server
