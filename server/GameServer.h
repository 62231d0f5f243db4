#pragma once

#include "server/Accounts.h"
#include "server/Content.h"
#include "server/Economy.h"
#include "server/Payloads.h"
#include "server/HashQueue.h"
#include "server/Settings.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::server {

using Clock = std::chrono::steady_clock;
class Database;
class GameExtension;
class GameServer;
struct Room;
struct User;
struct Zone;

// One client connection as a transport (TCP or WebSocket) carries it. The game server calls it
// on its own io_context's thread, and hears from it (open, receive, closed) on that thread only;
// close() never reports back synchronously.
class Link {
 public:
  virtual ~Link() = default;
  virtual void send(std::shared_ptr<const std::vector<std::uint8_t>> packet) = 0;
  // Closes once the queued packets are written.
  virtual void close() = 0;
  virtual std::string remote() const = 0;
  virtual const char* kind() const = 0;
  // Packets sent from now on are encrypted under `cipher`, and only encrypted ones are read.
  virtual void encrypt(const sfs2x::PacketCipher& cipher) = 0;
  // True when the transport itself encrypts (wss): such a link needs no packet key.
  virtual bool secure() const { return false; }
};

// What a table room does with its members. The match plugs in here; until it does, tables
// keep seats and send the seat snapshots.
class RoomHandler {
 public:
  virtual ~RoomHandler() = default;
  // `fresh` is false when the player comes back to a table it still holds.
  virtual void onJoin(User& user, bool fresh) = 0;
  virtual void onLeave(User& user) = 0;
  // A request the zone extension left to the room; true when handled.
  virtual bool onRequest(User& user, const std::string& command, const sfs2x::SFSObject& params) = 0;
  // The player left a running match and may come back to it.
  virtual bool holdsSeat(std::int64_t account) const = 0;
  // The account has a seat here, in a match or between matches.
  virtual bool seats(std::int64_t) const { return false; }
  // The table's line in the lobby's table list.
  virtual payload::LobbyTable lobbyView() const = 0;
  // A bot seated here, as the information record a seat tap asks for; none by default.
  virtual std::optional<Account> botInfo(std::string_view) const { return std::nullopt; }
  // The cards of the player's match as the table lies (see GameServer::cardsView); "" outside one.
  virtual std::string cardsView(const User&) const { return ""; }
  // Test hook for the next match at the player's table: "chooser" makes the player choose the
  // stilt, "chooser-next" the seat after it, "rule411" plays it by the 4-11 rule; false when no
  // match is due at the player's seat.
  virtual bool arrangeNext(const User&, std::string_view) { return false; }
};

using TableFactory = std::function<std::unique_ptr<RoomHandler>(Room& room, GameServer& server)>;

struct RoomType {
  int code = 0;
  std::string prefix;
  std::string lobby;
  std::string title;
  int bet = 0;
  int turnSeconds = 20;
  int quickTurnSeconds = 10;
  bool rule411 = false;  // what its tables start with, and go back to when they empty
  bool gaPot = false;
  Room* lobbyRoom = nullptr;  // the first of `lobbies`, the one the room type list names
  std::vector<Room*> lobbies;
  std::vector<Room*> tables;
};

struct Room {
  int id = 0;
  std::string name;
  Zone* zone = nullptr;
  bool isGame = false;
  int maxUsers = 0;
  int maxSpectators = 0;
  RoomType* type = nullptr;
  int tableNumber = 0;
  bool rule411 = false;
  bool hasGa = false;
  std::vector<User*> users;
  std::unique_ptr<RoomHandler> handler;
};

struct Zone {
  std::string name;
  std::string caption;
  int moneyType = 0;  // 0 silver, 1 gold
  bool isLogin = false;
  bool isSolo = false;
  int seats = 4;
  std::vector<std::unique_ptr<RoomType>> types;
  std::vector<std::unique_ptr<Room>> rooms;
  std::unordered_map<std::string, Room*> roomsByName;
  int userCount = 0;
};

// The game server's session of a link, opaque outside it.
struct UserSession;

struct User {
  int id = 0;  // the game-server id, "sfsId"
  std::string name;
  int sessionId = 0;
  // That session itself, set with sessionId: a send to the user finds it without a lookup.
  UserSession* session = nullptr;
  Zone* zone = nullptr;
  std::vector<Room*> rooms;  // in join order; the last is the current room
  std::int64_t accountId = 0;
  int privilege = 0;
  bool hashing = false;  // a password check runs for this user; further ones wait

  Room* currentRoom() const { return rooms.empty() ? nullptr : rooms.back(); }
  bool isGuest() const { return accountId == 0; }
};

// Reasons of a server-initiated disconnection, as the client indexes them.
enum class DisconnectReason : std::uint8_t { Idle = 0, Kick = 1, Ban = 2, Unknown = 3 };

// The SmartFoxServer 2X side: sessions, handshake, zone login, rooms, users, public messages,
// the lag monitor and the extension's requests, all on the io_context's one thread.
class GameServer {
 public:
  struct Ports {
    std::uint16_t tcp = 0;
    std::uint16_t ws = 0;
    std::uint16_t http = 0;
  };

  GameServer(boost::asio::io_context& io, const ServerSettings& settings, Database& db,
             const Content& content = defaultContent());
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Builds zones and rooms from the content and starts the housekeeping timer.
  void start(Ports ports);
  // Disconnects everyone and stops the timers.
  void stop();
  // Replaces how table rooms are run (the match side); applies to tables created afterwards and
  // to idle existing tables.
  void setTableFactory(TableFactory factory);
  // Runs `step` on every round of the housekeeping timer (at least once a second).
  void addHousekeeping(std::function<void()> step);
  GameExtension& extension() { return *extension_; }

  // Transport side.
  int open(std::shared_ptr<Link> link);
  void receive(int sessionId, std::span<const std::uint8_t> bytes);
  // Requests a link read and decoded on its own thread, in order; `failure`, when not empty, is
  // why the bytes after them could not be read, and closes the session once they are handled. The
  // requests stay the caller's: a network thread frees them on its own thread.
  void receiveDecoded(int sessionId, const std::vector<sfs2x::SFSObjectPtr>& requests, const std::string& failure);
  void closed(int sessionId);
  // The limits a reader of client packets keeps to; any thread.
  sfs2x::PacketReader::Limits packetLimits() const;
  // Decodes what `bytes` complete into `requests`; a packet that cannot be read stops it with the
  // reason in `failure`.
  static void readPackets(sfs2x::PacketReader& reader, std::span<const std::uint8_t> bytes,
                          std::vector<sfs2x::SFSObjectPtr>& requests, std::string& failure);

  // Services for the extension and the room handlers.
  void sendExtension(User& user, const std::string& command, sfs2x::SFSObjectPtr params, const Room* room = nullptr);
  void sendPayload(User& user, const std::string& command, const sfs2x::ByteArray& d, const Room* room = nullptr);
  void sendError(User& user, std::uint8_t code, std::string_view message);
  // One encoding of a payload response for many users (a lobby's table list): the packet is
  // built once and the same bytes go to each link; null when it cannot be encoded.
  using Packet = std::shared_ptr<const std::vector<std::uint8_t>>;
  Packet payloadPacket(const std::string& command, const sfs2x::ByteArray& d, const Room* room = nullptr) const;
  void sendPacket(User& user, Packet packet);
  // A lobby of the type with room for one more, opening another when every one is full: a room
  // type holds as many players as come, a lobby's capacity only spreads them out.
  Room& lobbyWithRoom(RoomType& type);
  // Joins (leaving the current room); returns an empty text or the reason it failed.
  std::string joinRoom(User& user, Room& room, bool fresh);
  void refuseJoin(User& user, std::int16_t code, const std::string& message);
  void leaveRoom(User& user, Room& room);
  void disconnect(User& user, DisconnectReason reason);
  // Binds an account to a logged-in user, pushing out any other session of that account (code 38).
  void bindAccount(User& user, std::int64_t accountId);
  // Remembers the client's password digest for the zone logins that follow, also across a
  // restart (sealed in the database).
  void rememberDigest(std::int64_t accountId, std::string digest);

  // Test hook: count table chat lines at once to the named player in its table room; false when
  // the player is not at a table.
  bool sendChatBurst(const std::string& userName, int count);
  // Test hook: the named player's match as "turn VIEW" while it waits on that player (nothing
  // can move then), "busy VIEW" otherwise; VIEW is "hand:1,3,3 | NAME row:4,7 taken:5,5 | ..."
  // with every list sorted and the players sorted by name. nullopt when the player is in no match.
  std::optional<std::string> cardsView(const std::string& userName);
  // Test hook: arranges the named player's next match (RoomHandler::arrangeNext).
  bool arrangeNext(const std::string& userName, std::string_view what);
  // The account has a seat at a table other than `except`: one account plays at one table at a time.
  bool seatedElsewhere(std::int64_t account, const Room* except) const;
  User* userById(int id);
  User* userByAccount(std::int64_t accountId);
  Zone* zone(std::string_view name);
  const std::vector<std::unique_ptr<Zone>>& zones() const { return zones_; }
  Room* roomById(int id);

  const ServerSettings& settings() const { return settings_; }
  const Content& content() const { return content_; }
  Ports ports() const { return ports_; }
  Accounts& accounts() { return accounts_; }
  Economy& economy() { return economy_; }
  Database& database() { return db_; }
  boost::asio::io_context& io() { return io_; }
  // scrypt runs here, off the network thread, within a bounded queue and a share per address.
  HashQueue& hashQueue() { return hashQueue_; }
  // The client address (no port) of the user's connection, or "" when it has none.
  std::string clientAddress(const User& user) const;
  bool hasSession(int sessionId) const { return sessions_.count(sessionId) != 0; }
  // The key exchange: a fresh packet key for the live session that holds this handshake token,
  // as the base64 the HTTPS answer carries; nullopt for a token no session holds, or one whose
  // key was already given. The link encrypts from then on.
  std::optional<std::string> issueSessionKey(std::string_view token);
  // Whether this user's link dropped and its session waits for a resume.
  bool awaitingResume(int userId) const;
  // Whether a zone refuses logins over a link that is not encrypted.
  bool requiresEncryption(const Zone& zone) const;
  std::size_t sessionCount() const { return sessions_.size(); }

 private:
  class Session;

  void buildZones();
  Room& addLobby(Zone& zone, RoomType& type);
  void housekeeping();
  void handle(Session& session, sfs2x::SFSObjectPtr root);
  void handleHandshake(Session& session, const sfs2x::SFSObject& params);
  // A handshake with a resume token: the frozen session it names carries on over this link.
  void resume(Session& session, const std::string& token);
  void dropFrozen(int sessionId);
  void deliver(Session& session, Packet packet);
  static Session* sessionOf(const User& user);
  void handleLogin(Session& session, const sfs2x::SFSObject& params);
  void completeLogin(Session& session, Zone& zone, std::string name, std::int64_t accountId);
  void loginFailed(Session& session, std::int16_t code, std::vector<std::string> params);
  void handleLogout(Session& session);
  void handleJoinRoom(Session& session, const sfs2x::SFSObject& params);
  void handlePublicMessage(Session& session, const sfs2x::SFSObject& params);
  void removeUser(User& user, bool lost);
  void sendSystem(Session& session, std::int16_t action, sfs2x::SFSObjectPtr params);
  void sendSystem(User& user, std::int16_t action, sfs2x::SFSObjectPtr params);
  void sendPacket(Session& session, std::uint8_t controller, std::int16_t action, sfs2x::SFSObjectPtr params);
  // `sessionId` only names the link in the log when it cannot be encoded (0: many links).
  Packet encode(std::uint8_t controller, std::int16_t action, sfs2x::SFSObjectPtr params, int sessionId) const;
  static sfs2x::SFSObjectPtr extensionParams(const std::string& command, sfs2x::SFSObjectPtr params, const Room* room);
  static sfs2x::SFSObjectPtr payloadParams(const sfs2x::ByteArray& d);  // {"d": bytes}
  void closeSession(Session& session, std::string_view why);
  void sendCountChange(Room& room);
  sfs2x::SFSArrayPtr roomArray(const Room& room) const;
  sfs2x::SFSArrayPtr userArray(const User& user, const Room& room) const;

  boost::asio::io_context& io_;
  const ServerSettings& settings_;
  Database& db_;
  const Content& content_;
  Accounts accounts_;
  Economy economy_;
  std::unique_ptr<GameExtension> extension_;
  TableFactory tableFactory_;
  std::vector<std::function<void()>> housekeepingSteps_;
  Ports ports_;
  boost::asio::steady_timer timer_;
  HashQueue hashQueue_;
  bool running_ = false;

  std::unordered_map<int, std::unique_ptr<Session>> sessions_;
  std::unordered_map<std::string, int> sessionsByToken_;
  std::unordered_map<int, std::unique_ptr<User>> users_;
  std::unordered_map<std::int64_t, User*> accountUsers_;
  std::unordered_map<std::int64_t, std::string> digests_;
  std::vector<std::uint8_t> zoneLoginKey_;
  std::vector<std::unique_ptr<Zone>> zones_;
  std::unordered_map<int, Room*> roomsById_;
  int nextSessionId_ = 1;
  int nextUserId_ = 1;
  int nextRoomId_ = 1;
  Clock::time_point lastServerPing_;
};

}  // namespace velmora::server
