#pragma once

#include "server/Accounts.h"
#include "server/Economy.h"
#include "platform/sfs2x/codec/ByteArray.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte layouts of the extension responses (the "d" byte array). Each builder writes the fields in
// the order the client reads them; names follow the client's records.
namespace velmora::server::payload {

using sfs2x::ByteArray;

ByteArray error(std::uint8_t code, std::string_view message);      // "err"
ByteArray ownUser(const Account& account);                          // "96"
ByteArray ownUserUpdate(const Account& account);                    // "95"
ByteArray otherUser(const Account& account);                        // "92"

struct ZoneEntry {
  std::uint8_t kind = 0;  // money type of the zone (the login zone is 0)
  std::string name;
  std::string caption;
  std::string host;
  std::int32_t port = 0;
  std::uint8_t extra1 = 0;  // room types offered
  std::uint8_t extra2 = 0;  // 1 for the login and tournament zones
};
ByteArray zoneList(const std::vector<ZoneEntry>& zones);            // "118"
ByteArray paymentSwitch(bool enabled);                              // "778"
ByteArray dynamicConfig(std::string_view json);                     // "801"

struct RoomTypeEntry {
  std::uint8_t code = 0;
  std::string prefix;
  std::string roomTypeName;
  std::string title;
};
ByteArray roomTypes(bool gold, const std::vector<RoomTypeEntry>& types);  // "k"

struct LobbyPlayer {
  std::int32_t userId = 0;
  double money = 0;
  std::string displayName;
  bool operator==(const LobbyPlayer&) const = default;
};
struct LobbyTable {
  std::int32_t tableInt = 0;  // seated players
  bool tableFlag = false;     // a match is running
  bool rule411 = false;
  std::uint8_t hasGa = 0;
  std::uint8_t tableByte = 0;  // seats at the table
  std::uint8_t tableNumber = 0;
  std::vector<LobbyPlayer> players;
  bool operator==(const LobbyTable&) const = default;
};
ByteArray tableList(std::uint8_t tableCount, std::int32_t bet, const std::vector<LobbyTable>& tables);  // "30"

struct LobbyUser {
  Account account;
  std::int32_t sfsId = 0;
};
ByteArray lobbyUsers(const std::vector<LobbyUser>& users);          // "28"

struct Invitation {
  std::string zoneName;
  std::int32_t inviterUserId = 0;
  double bet = 0;
  std::uint8_t seatsTaken = 0;
  std::string tableTitle;
  std::string roomName;
  std::string moneyName;
  std::string inviterName;
};
ByteArray invitation(const Invitation& invite);                     // "40"
ByteArray tableReconnect(std::string_view roomName, std::string_view text);  // "61"

ByteArray ranking(const std::vector<RankEntry>& gold, const std::vector<RankEntry>& silver);  // "45"
ByteArray rankWins(const std::vector<RankEntry>& winners);          // "715"
ByteArray playLog(std::int32_t page, const std::vector<PlayLogEntry>& entries);  // "714"

ByteArray shopItems(const std::vector<ShopItem>& items);            // "120"
ByteArray text(std::string_view message);                           // "121" and other one-text answers
// "122": the compact form under "d" when every number fits in a byte, else the wide form under "dd".
struct ShopHistoryPayload {
  std::string key;
  ByteArray bytes;
};
ShopHistoryPayload shopHistory(std::int32_t page, const std::vector<ShopOrder>& orders);

ByteArray newMail(int unread);                                      // "718"
ByteArray mailList(std::int32_t page, const std::vector<Mail>& mails);  // "719"
ByteArray mailContent(std::int32_t mailId, std::string_view content);   // "720"
ByteArray news(std::int32_t page, const std::vector<NewsItem>& items);  // "124"
ByteArray events(const std::vector<EventItem>& events);             // "213"
ByteArray jackpot(std::int64_t amount);                             // "777"
ByteArray jackpotHistory(const std::vector<JackpotWin>& wins);      // "717"
ByteArray tourInfo(const Tournament& tour, double serverNow, std::int32_t entrants = 0);  // "806"

// Table snapshots sent by the plain seat keeper until a match handler takes the room.
struct SeatPlayer {
  Account account;
  std::int32_t sfsId = 0;
  std::uint8_t seat = 0;
  bool ready = false;
  double money = 0;
  std::uint8_t avatar = 0;  // the picture number, sent as the record's extraByte; 0 for people
};
ByteArray roomData(std::uint8_t countdown, std::uint8_t turnSeconds, const std::vector<SeatPlayer>& players,
                   bool withRevisionText);                          // "25"
ByteArray tableSettings(std::int32_t bet, std::uint8_t turnSeconds, bool rule411, bool quickPlay);  // "32"
ByteArray ready(std::int32_t userId, bool isReady);                 // "16"

}  // namespace velmora::server::payload
