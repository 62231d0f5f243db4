#pragma once
// Byte layouts of the records a table sends during a match, field by field in the order the
// client reads them. Ids are game-server ids (sfsId) unless a field says otherwise.

#include "platform/sfs2x/codec/ByteArray.h"
#include "server/Payloads.h"
#include "server/rules/Hand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server::match {

using sfs2x::ByteArray;
using rules::HandGroups;

void writeHand(ByteArray& out, const HandGroups& hand);

struct PlayingPlayer {
  std::string userName, displayName;
  std::uint8_t seat = 0;
  std::int32_t sfsId = 0;
  std::int32_t userId = 0;
  double money = 0;
  std::uint8_t avatar = 0;  // sent as extraByte, as in the seat records
  std::vector<std::vector<std::int8_t>> taken;
  std::vector<std::int8_t> row;
};

// The lists of a playing-table snapshot as the client's card-list reader takes them: "[[1,2],[3]]".
std::string cardListsText(const std::vector<std::vector<std::int8_t>>& lists);

ByteArray startGame(std::uint8_t firstCard, std::int32_t chooser, std::int32_t firstTurn, bool resumed,
                    const std::optional<HandGroups>& hand);                                     // "4"
ByteArray byteRecord(std::uint8_t value);                                                        // "71"
ByteArray chooseHost(std::uint8_t stiltPile, std::uint8_t hostPile);                             // "73"
ByteArray bash(std::int32_t who, std::uint8_t card, std::int32_t next, bool canPenet, bool canPenetWin,
               std::uint8_t sound, const std::optional<HandGroups>& hand);                       // "8"
ByteArray bashBack(std::int32_t who, std::uint8_t card, std::int32_t target, bool passAllowed, std::int32_t next,
                   bool canPenet, bool canPenetWin, std::uint8_t sound,
                   const std::optional<HandGroups>& hand);                                       // "18"
ByteArray hold(std::int32_t who, std::uint8_t handCard, std::uint8_t tableCard, std::int32_t next,
               std::uint8_t sound, const std::optional<HandGroups>& hand);                       // "12"
ByteArray pick(std::int32_t who, std::uint8_t card, std::int32_t next, bool canPenet, bool canWin,
               std::uint8_t stiltLeft, std::uint8_t sound);                                      // "10"
ByteArray penet(std::int32_t who, std::uint8_t card, std::uint8_t sound,
                const std::optional<HandGroups>& hand);                                          // "15"
ByteArray forward(std::int32_t who, std::int32_t next, std::uint8_t sound);                      // "6"
ByteArray userWin(std::int32_t who, std::uint8_t sound);                                         // "99"

struct OtherHand {
  std::int32_t sfsId = 0;
  HandGroups hand;
};
// The winner's groups go ThienKhai, Chan, BaDau, Que, sound, Ca: the client reads them so.
// A player back during the declaration also gets the seconds the server still waits for it, after
// the lists; the record of the win itself has none.
ByteArray endMatch(std::int32_t winner, const HandGroups& winnerHand, std::uint8_t sound,
                   const std::vector<OtherHand>& others,
                   std::optional<std::int16_t> secondsLeft = std::nullopt);                      // "20"

struct CrestVerdict {
  std::uint8_t resultByte = 0;  // 1 when the declaration was right
  std::int32_t winner = 0;
  int chickens = 0;
  int points = 0;
  std::vector<std::uint8_t> declared, wrong;
  std::string note, text2;
  std::vector<std::int32_t> ids;  // the players who paid
};
ByteArray crestResult(const CrestVerdict& v);                                                    // "24"
ByteArray tie(const std::vector<std::uint8_t>& cards);                                           // "76"
ByteArray money(const std::vector<std::pair<std::int32_t, double>>& changes);                    // "117"
ByteArray punish(std::string_view message, std::int32_t who);                                    // "13"
ByteArray ga(bool on, double amount);                                                            // "79"
ByteArray playingTable(std::int32_t turn, std::uint8_t stiltLeft, const std::vector<PlayingPlayer>& players,
                       bool withRevisionText);                                                   // "26"
// The moves the server takes from the player right now, after the missed turns: one bit each, so
// a returning player is offered exactly those.
namespace moves {
inline constexpr std::uint8_t kDiscard = 1, kAnswer = 2, kTake = 4, kDraw = 8, kPass = 16;
}
ByteArray myReconnect(bool stiltChosen, const HandGroups& hand, std::int16_t missedTurns,
                      std::uint8_t moves = 0);                                                   // "63"
struct Returned {
  std::int32_t sfsId = 0;
  std::string userName;
  std::int32_t userId = 0;
};
ByteArray userReconnect(const std::vector<Returned>& players);                                   // "68"
// Room data "25" with each player's tournament points (0 outside tournaments).
ByteArray roomData(std::uint8_t countdown, std::uint8_t turnSeconds, const std::vector<payload::SeatPlayer>& players,
                   const std::vector<double>& tourPoints, bool withRevisionText);
// Watchers, in the seated-player layout of the room data, with no header.
ByteArray spectators(const std::vector<payload::SeatPlayer>& watchers, bool withRevisionText);   // "82"

}  // namespace velmora::server::match
