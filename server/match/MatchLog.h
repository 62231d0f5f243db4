#pragma once
// What a table fed its match: the configuration it started with and every input after it (each
// accepted move, each time-out the server played, each turn played for a player who had gone).
// The rules engine is a pure state machine, so the same inputs give the same match; the record is
// kept with the money it settled, and re-scoring it tells whether that money is what the rules
// give for the moves that were played.
//
// Stored as JSON, one object a match, versioned:
//   {"v":1,"config":{...},"start":T,"inputs":[["s",T,type,seat,card,[crests]],["a",T],["p",T,seat]]}
// Version 2 adds who sat where ("table", "players") and the match as it was seen, worked out from
// the inputs when the record is written ("deal", "moves", "claim", "crests", "verdict", "money"),
// so a reader without the rules engine can show it; the inputs stay the record's truth.

#include "server/rules/Match.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {
class Database;
}

namespace velmora::server::match {

inline constexpr int kMatchLogVersion = 2;

// The money one settled match moved, per play-order seat, next to what its record re-scores to.
struct SettledMoney {
  std::vector<rules::Money> moved;  // what each seat's balance changed by, the jackpot's share aside
  rules::Money potAfter = 0;
  rules::Money jackpotAdded = 0;
  rules::Money jackpotWon = 0;      // paid out of the jackpot to the winner
};

struct MatchLog {
  // Who sat at the match, in play order.
  struct Seated {
    std::int64_t account = 0;  // 0 for a bot
    std::string user, name;
    int seat = 0;              // the table's own seat, 0..3
    int avatar = 0;
    bool bot = false;
  };
  struct About {
    std::string zone, room, roomType;
    std::int64_t ended = 0;    // unix seconds
    std::vector<Seated> players;
  };
  enum class Kind : char { Submit = 's', Advance = 'a', PlayFor = 'p' };
  struct Input {
    Kind kind = Kind::Advance;
    rules::TimeMs at = 0;
    rules::Action action{rules::ActionType::Draw, -1, 0, {}};  // Submit; PlayFor uses action.seat
  };
  rules::MatchConfig config;
  rules::TimeMs start = 0;
  std::vector<Input> inputs;
  About about;  // empty in a version 1 record

  // With the money the table settled, the record also carries it as it moved.
  std::string toJson(const SettledMoney* settled = nullptr) const;
  // Nullopt with the reason for a record that is not one, or of a version this build cannot read.
  static std::optional<MatchLog> fromJson(std::string_view text, std::string* why);
  // Plays the inputs again on a fresh match.
  std::unique_ptr<rules::Match> replay() const;
};

// Empty when the replayed match settles to the same money; otherwise what differs.
std::string rescoreDifference(const MatchLog& log, const SettledMoney& money);

// Every stored match re-scored from its moves: the money the rules give against the money moved.
struct RecordCheck {
  int matches = 0;
  int wrong = 0;       // settled to other money than the rules give
  int unreadable = 0;  // not a record this build reads
  std::vector<std::string> findings;  // one line each, with the record's id
  bool ok() const { return wrong == 0 && unreadable == 0; }
};
RecordCheck checkMatchRecords(server::Database& db);

}  // namespace velmora::server::match
