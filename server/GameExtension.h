#pragma once

#include "server/GameServer.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace velmora::server {

// Error codes of the "err" response that the client acts on.
namespace errcode {
inline constexpr std::uint8_t kNotice = 1;        // shown as it is
inline constexpr std::uint8_t kLogin = 2;         // login refused; the link stays usable
inline constexpr std::uint8_t kPayment = 32;      // top-up and shop answers
inline constexpr std::uint8_t kOverlap = 38;      // the account logged in elsewhere
inline constexpr std::uint8_t kRegistered = 48;   // registration accepted
inline constexpr std::uint8_t kDisplayName = 51;  // display name changed
}  // namespace errcode

// The game extension outside the match: accounts, lobby, ranking, history, economy, mail, news.
// Table rooms get what it does not take.
class GameExtension {
 public:
  explicit GameExtension(GameServer& server);

  // After a zone login with an account: own data, zone list, switches, then the lobby.
  void onAccountLogin(User& user);
  void handle(User& user, const std::string& command, const sfs2x::SFSObject& params);

  using Handler = std::function<void(User&, const sfs2x::SFSObject&)>;
  // A request answered in every zone, outside any room too (the main menu sits in none).
  void addHandler(const std::string& command, Handler handler);
  // Runs after the login burst of every account login, before the zone's lobby is joined.
  void addLoginStep(std::function<void(User&)> step);
  // A field of the remote configuration that tells the clients of a command the server offers
  // beyond the usual ones; clients that do not know it read past it.
  void addConfigField(std::string key, std::string value);

  // The server's dynamic configuration ("801") as JSON.
  std::string dynamicConfigJson() const;
  std::vector<payload::ZoneEntry> zoneEntries() const;

 private:

  static sfs2x::ByteArray data(const sfs2x::SFSObject& params);
  void notice(User& user, std::uint8_t code, std::string_view message);
  void sendOwnUpdate(User& user);
  bool needAccount(User& user);
  void sendTableList(User& user, const RoomType& type);
  void sendLoginBurst(User& user);

  void login(User& user, const sfs2x::SFSObject& params);
  void registerAccount(User& user, const sfs2x::SFSObject& params);
  void socialLogin(User& user, const sfs2x::SFSObject& params);
  void joinRoom(User& user, const sfs2x::SFSObject& params);
  void userInfo(User& user, const sfs2x::SFSObject& params);
  void displayName(User& user, const sfs2x::SFSObject& params);
  void lobbyUsers(User& user, const sfs2x::SFSObject& params);
  void invite(User& user, const sfs2x::SFSObject& params);
  void ranking(User& user, const sfs2x::SFSObject& params);
  void rankWins(User& user, const sfs2x::SFSObject& params);
  void playHistory(User& user, const sfs2x::SFSObject& params);
  void shopItems(User& user, const sfs2x::SFSObject& params);
  void exchangeItem(User& user, const sfs2x::SFSObject& params);
  void shopHistory(User& user, const sfs2x::SFSObject& params);
  void cancelOrder(User& user, const sfs2x::SFSObject& params);
  void chargeCard(User& user, const sfs2x::SFSObject& params);
  void storePurchase(User& user, const sfs2x::SFSObject& params);
  void giftCode(User& user, const sfs2x::SFSObject& params);
  void mailList(User& user, const sfs2x::SFSObject& params);
  void mailContent(User& user, const sfs2x::SFSObject& params);
  void newMail(User& user, const sfs2x::SFSObject& params);
  void news(User& user, const sfs2x::SFSObject& params);
  void jackpot(User& user, const sfs2x::SFSObject& params);
  void jackpotHistory(User& user, const sfs2x::SFSObject& params);
  void events(User& user, const sfs2x::SFSObject& params);

  // The last table list sent for each room type: while its tables look the same, the same
  // encoded packet goes out again (lobbies ask for it all the time).
  struct TableListPacket {
    std::int32_t bet = 0;
    std::vector<payload::LobbyTable> tables;
    GameServer::Packet packet;
  };

  GameServer& server_;
  std::unordered_map<std::string, Handler> handlers_;
  std::vector<std::function<void(User&)>> loginSteps_;
  std::vector<std::pair<std::string, std::string>> configFields_;
  std::unordered_map<const RoomType*, TableListPacket> tableLists_;
};

}  // namespace velmora::server
