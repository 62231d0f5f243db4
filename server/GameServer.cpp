/*
 * Owns the zones, rooms, users and sessions and carries traffic between them and the links. Bytes
 * arrive through receive(), are decoded and dispatched by handle(): system requests are served
 * here, extension ones by GameExtension, and answers go back through encode() and deliver(). A
 * session must shake hands first, then log into a zone to get a User. It may outlive its link,
 * frozen until a new link resumes it or housekeeping() drops it. Sessions and users point at each
 * other, so both ends are changed together. A session is erased only in closed() and resume().
 */
#include "server/GameServer.h"

#include "server/Crypto.h"
#include "server/Database.h"
#include "server/GameExtension.h"
#include "server/Log.h"
#include "server/SeatKeeper.h"
#include "platform/sfs2x/codec/CodecError.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace velmora::server {

namespace sfs = velmora::sfs2x;
using sfs::SFSArray;
using sfs::SFSObject;
using sfs::SFSObjectPtr;

namespace {

// The zone every client logs into first; it has no rooms.
constexpr const char* kLoginZone = "Authen";

// Counted in bytes of UTF-8: 512 plain letters fit, but only 170 that take three bytes each, as
// many accented Vietnamese ones do. Longer messages are dropped whole, not cut.
constexpr std::size_t kMaxChatBytes = 512;

}  // namespace

// An empty base for the session pointer of a User, which need not know GameServer::Session.
// sessionOf() casts back without a check, so only a GameServer::Session may be stored there.
struct UserSession {};

// One client's state from open() on, through handshake, login and perhaps a wait for a resume.
// `link` is null while the session is frozen, so code that uses it must rule that out first.
class GameServer::Session : public UserSession {
 public:
  int id = 0;
  std::shared_ptr<Link> link;
  sfs::PacketReader reader;
  bool handshaken = false;
  bool closing = false;
  bool loginPending = false;
  bool encrypted = false;  // the key exchange gave this session its key
  std::optional<sfs::PacketCipher> cipher;  // that key, for a link that resumes the session
  // The link dropped and the session waits for a resume until `frozenUntil`; what is sent to it
  // meanwhile waits in `queued`.
  bool frozen = false;
  Clock::time_point frozenUntil;
  std::vector<GameServer::Packet> queued;
  std::size_t queuedBytes = 0;
  // Random text from the handshake. It salts the login proofs, finds the session for a resume or a
  // key, and passes to the new session on a resume.
  std::string token;
  std::string remote;
  std::string kind;               // of its link, which a frozen session no longer holds
  std::string who = "-";          // the last user name logged in on this link
  std::string reason = "closed by the client";
  Clock::time_point opened;
  Clock::time_point loginBy;  // a session logged in nowhere goes then
  Clock::time_point lastActivity;
  double tokens = 0;
  Clock::time_point refilled;
  User* user = nullptr;
};

// The extension is handed a server still under construction; that works because its constructor
// just keeps the reference and fills its command table. A negative thread count is raised to 0
// before the cast, which would otherwise turn -1 into an enormous size_t.
GameServer::GameServer(boost::asio::io_context& io, const ServerSettings& settings, Database& db,
                       const Content& content)
    : io_(io),
      settings_(settings),
      db_(db),
      content_(content),
      accounts_(db),
      economy_(db, accounts_, content),
      extension_(std::make_unique<GameExtension>(*this)),
      timer_(io),
      hashQueue_(static_cast<std::size_t>(std::max(0, settings.hashThreads)), settings.hashQueue,
                 settings.hashPerAddress) {
  tableFactory_ = [](Room& room, GameServer& server) { return std::make_unique<SeatKeeper>(room, server); };
  // Without a data folder to keep the key in, zone logins are checked from memory only and a
  // restart asks the players to log in again.
  if (!settings.dataDir.empty() && std::filesystem::is_directory(settings.dataDir)) {
    try {
      // If this throws, zoneLoginKey_ stays empty, and that emptiness is what rememberDigest() and
      // handleLogin() test before they touch stored digests.
      zoneLoginKey_ = Accounts::zoneLoginKey(settings.dataDir);
    } catch (const std::exception& e) {
      logLine(std::string("zone logins kept in memory only: ") + e.what());
    }
  }
}

// Jobs in the hash queue capture the extension and use this server, so the queue is stopped in the
// body, while the members still exist.
GameServer::~GameServer() {
  // Queued password checks belong to clients that are gone; only the running ones finish.
  hashQueue_.stop();
}

// The extension submits hash jobs under this text. Cutting at the last colon drops just the port:
// "host:40112" gives "host", and an IPv6 address keeps its own colons. An empty string means the
// session is gone.
std::string GameServer::clientAddress(const User& user) const {
  auto it = sessions_.find(user.sessionId);
  if (it == sessions_.end()) return "";
  const std::string& remote = it->second->remote;
  const auto colon = remote.rfind(':');
  return colon == std::string::npos ? remote : remote.substr(0, colon);
}

// Tables with players keep the handler they have, as replacing it would throw away their game.
// Called before start(), this only sets the factory: there are no zones yet, and buildZones() will
// use it for every table.
void GameServer::setTableFactory(TableFactory factory) {
  tableFactory_ = std::move(factory);
  for (auto& z : zones_)
    for (auto& r : z->rooms)
      if (r->isGame && r->users.empty()) r->handler = tableFactory_(*r, *this);
}

void GameServer::addHousekeeping(std::function<void()> step) { housekeepingSteps_.push_back(std::move(step)); }

// `running_` must be true before housekeeping() is called, or the first round returns at once and
// the timer is never set.
void GameServer::start(Ports ports) {
  ports_ = ports;
  buildZones();
  running_ = true;
  lastServerPing_ = Clock::now();
  housekeeping();
}

// `running_` goes first: it keeps a late timer callback from starting another round and closed()
// from holding sessions for a resume.
void GameServer::stop() {
  running_ = false;
  timer_.cancel();
  for (auto& [id, session] : sessions_) {
    if (session->user) sendSystem(*session, sfs::action::kClientDisconnection, [] {
        auto p = SFSObject::NewInstance();
        p->PutByte("dr", static_cast<std::uint8_t>(DisconnectReason::Unknown));
        return p;
      }());
    closeSession(*session, "server stopping");
  }
}

// Rooms are owned by their zone; roomsById_, roomsByName and the lists in the room types hold
// plain pointers to them. That is why roomsById_ is cleared along with the zones.
void GameServer::buildZones() {
  zones_.clear();
  roomsById_.clear();
  auto addZone = [&](const std::string& name, const std::string& caption, int moneyType, int seats) -> Zone& {
    auto zone = std::make_unique<Zone>();
    zone->name = name;
    zone->caption = caption;
    zone->moneyType = moneyType;
    zone->isLogin = name == kLoginZone;
    zone->isSolo = seats == 2;
    zone->seats = seats;
    zones_.push_back(std::move(zone));
    return *zones_.back();
  };
  // Names follow from the type's number: the second type of a zone gets code 2, the lobby "cho2"
  // and the tables "g2b1", "g2b2" and so on. They are unique within a zone only, while room ids
  // are unique across zones.
  auto addType = [&](Zone& zone, const RoomTypeContent& content) {
    auto type = std::make_unique<RoomType>();
    type->code = static_cast<int>(zone.types.size()) + 1;
    const std::string kind = std::to_string(type->code);
    type->prefix = std::string("g").append(kind).append("b");
    type->lobby = std::string("cho").append(kind);
    type->title = content.title;
    type->bet = content.bet;
    type->turnSeconds = content.turnSeconds;
    type->quickTurnSeconds = content.quickTurnSeconds;
    type->rule411 = content.rule411;
    type->gaPot = content.gaPot;

    addLobby(zone, *type);

    for (int n = 1; n <= content.tables; ++n) {
      auto table = std::make_unique<Room>();
      table->id = nextRoomId_++;
      table->tableNumber = n;
      table->name = type->prefix + std::to_string(n);
      table->rule411 = type->rule411;
      table->hasGa = type->gaPot;
      table->zone = &zone;
      table->isGame = true;
      table->maxUsers = zone.seats;
      table->maxSpectators = 0;
      table->type = type.get();
      type->tables.push_back(table.get());
      zone.roomsByName[table->name] = table.get();
      roomsById_[table->id] = table.get();
      table->handler = tableFactory_(*table, *this);
      zone.rooms.push_back(std::move(table));
    }
    zone.types.push_back(std::move(type));
  };

  addZone(kLoginZone, "Đăng nhập", 0, 4);
  for (const auto& z : content_.zones) {
    Zone& zone = addZone(z.name, z.caption, z.moneyType, z.seats);
    for (const auto& t : z.roomTypes) addType(zone, t);
  }
  const auto& tour = content_.tournament;
  Zone& tourZone = addZone(tour.zone, tour.name, 1, tour.playersPerTable);
  addType(tourZone, tour.room);
}

// The first lobby bears the plain name of its type and becomes lobbyRoom; later ones are numbered
// from 2, so after "cho1" comes "cho1_2". The zone owns the room, the type and the two lookup maps
// only point to it.
Room& GameServer::addLobby(Zone& zone, RoomType& type) {
  auto lobby = std::make_unique<Room>();
  lobby->id = nextRoomId_++;
  // The client tells lobbies from tables by the "cho" at the front of the name.
  lobby->name = type.lobbies.empty() ? type.lobby : type.lobby + "_" + std::to_string(type.lobbies.size() + 1);
  lobby->zone = &zone;
  lobby->maxUsers = settings_.lobbyCapacity;
  lobby->type = &type;
  if (!type.lobbyRoom) type.lobbyRoom = lobby.get();
  type.lobbies.push_back(lobby.get());
  zone.roomsByName[lobby->name] = lobby.get();
  roomsById_[lobby->id] = lobby.get();
  zone.rooms.push_back(std::move(lobby));
  return *zone.rooms.back();
}

// Takes the first lobby with a place, so earlier ones fill up again before later ones. The type
// must already have its main lobby, from which the zone is taken.
Room& GameServer::lobbyWithRoom(RoomType& type) {
  for (Room* lobby : type.lobbies)
    if (static_cast<int>(lobby->users.size()) < lobby->maxUsers) return *lobby;
  Room& opened = addLobby(*type.lobbyRoom->zone, type);
  logLine("zone " + opened.zone->name + ": every " + type.lobby + " lobby full, opened " + opened.name);
  return opened;
}

// The one timer: handshake deadlines, idle users, and the extension's own ping.
void GameServer::housekeeping() {
  if (!running_) return;
  auto now = Clock::now();
  // Ids are gathered first because dropFrozen() erases from sessions_, which would break the
  // iterator of a loop running over it.
  std::vector<int> expired;
  for (auto& [id, session] : sessions_)
    if (session->frozen && now >= session->frozenUntil) expired.push_back(id);
  for (int id : expired) dropFrozen(id);
  for (auto& [id, session] : sessions_) {
    Session& s = *session;
    if (s.closing || s.frozen) continue;
    if (!s.handshaken && now - s.opened > settings_.handshakeTimeout) {
      closeSession(s, "no handshake in time");
    } else if (!s.user && now > s.loginBy) {
      // Idle links that never log in would hold their places for the whole idle time.
      closeSession(s, "no login in time");
    } else if (now - s.lastActivity > settings_.idleTimeout) {
      if (s.user) {
        auto p = SFSObject::NewInstance();
        p->PutByte("dr", static_cast<std::uint8_t>(DisconnectReason::Idle));
        sendSystem(s, sfs::action::kClientDisconnection, p);
      }
      closeSession(s, "idle");
    }
  }
  if (now - lastServerPing_ >= settings_.serverPingInterval) {
    lastServerPing_ = now;
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // One packet for everyone: at ten thousand players, encoding each would hold the thread.
    auto p = SFSObject::NewInstance();
    p->PutLong("s", stamp);
    auto ping = encode(sfs::controller::kExtension, sfs::action::kCallExtension, extensionParams("86", p, nullptr), 0);
    for (auto& [id, user] : users_)
      if (!user->isGuest()) sendPacket(*user, ping);
  }
  for (const auto& step : housekeepingSteps_) step();
  // A quarter of the shortest deadline, kept between 10 ms and 1 s, so an expiry is noticed soon
  // after it. With deadlines of 2 s, 60 s and 20 s a round runs every 500 ms; with 10 s as the
  // shortest, 2.5 s is cut to 1 s.
  auto shortest = std::min({settings_.handshakeTimeout, settings_.idleTimeout,
                            std::chrono::duration_cast<std::chrono::milliseconds>(settings_.loginTimeout)});
  auto interval = std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
  timer_.expires_after(interval);
  timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec) housekeeping();
  });
}

// The returned id names the session in receive() and closed(). Kind and remote address are copied
// out of the link, as a freeze lets go of it while the log still needs them.
int GameServer::open(std::shared_ptr<Link> link) {
  auto session = std::make_unique<Session>();
  session->id = nextSessionId_++;
  session->link = std::move(link);
  session->remote = session->link->remote();
  session->kind = session->link->kind();
  // A link that is secure by itself counts as encrypted from the start: it may enter zones that
  // require encryption, and issueSessionKey() gives it no key.
  session->encrypted = session->link->secure();
  session->opened = session->lastActivity = session->refilled = Clock::now();
  session->loginBy = session->opened + settings_.loginTimeout;
  session->tokens = settings_.requestBurst;
  session->reader.SetLimits(packetLimits());
  int id = session->id;
  sessions_[id] = std::move(session);
  return id;
}

// A compressed packet may grow to eight times the message limit, or to 64 KiB if that is more: a
// limit of 4096 gives 65536 rather than 32768, one of 16384 gives 131072.
sfs::PacketReader::Limits GameServer::packetLimits() const {
  sfs::PacketReader::Limits limits;
  limits.maxPayloadSize = settings_.maxMessageSize;
  limits.maxInflatedSize = std::max<std::size_t>(settings_.maxMessageSize * 8, 65536);
  return limits;
}

// Reports a bad stream through `failure` instead of throwing, so the requests decoded before the
// bad part are kept. receiveDecoded() serves those first and closes the session afterwards.
void GameServer::readPackets(sfs::PacketReader& reader, std::span<const std::uint8_t> bytes,
                             std::vector<SFSObjectPtr>& requests, std::string& failure) {
  try {
    reader.Feed(bytes, [&](SFSObjectPtr root) { requests.push_back(std::move(root)); });
  } catch (const sfs::MessageTooLargeError& e) {
    failure = std::string("message too large: ") + e.what();
  } catch (const std::exception& e) {
    failure = std::string("malformed packet: ") + e.what();
  }
}

void GameServer::receive(int sessionId, std::span<const std::uint8_t> bytes) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end() || it->second->closing) return;
  std::vector<SFSObjectPtr> requests;
  std::string failure;
  readPackets(it->second->reader, bytes, requests, failure);
  receiveDecoded(sessionId, requests, failure);
}

void GameServer::receiveDecoded(int sessionId, const std::vector<SFSObjectPtr>& requests, const std::string& failure) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  for (const auto& root : requests) {
    // An earlier request of the same batch may have closed the session; what follows it is then
    // not served.
    if (s.closing) return;
    try {
      handle(s, root);
    } catch (const DatabaseError& e) {
      // The rest of what came with it is dropped, the link kept.
      logLine("#" + std::to_string(s.id) + " database error: " + e.what());
      return;
    } catch (const std::exception& e) {
      // A request missing its fields: only this connection goes.
      return closeSession(s, std::string("malformed packet: ") + e.what());
    }
  }
  if (!failure.empty()) closeSession(s, failure);
}

// Ends or suspends a session. The first call for a lost link with a logged-in user freezes it; a
// second one, made through dropFrozen(), finds `frozen` set and removes it for good. A session the
// server closed itself, or one without a user, goes at once.
void GameServer::closed(int sessionId) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  // A link the client lost, not one the server closed: the player may come back to it.
  if (s.user && !s.closing && !s.frozen && running_ && settings_.reconnectionSeconds > 0) {
    s.frozen = true;
    s.frozenUntil = Clock::now() + std::chrono::seconds(settings_.reconnectionSeconds);
    s.link.reset();  // its place under the connection cap goes with it
    logLine(s.kind + " #" + std::to_string(sessionId) + " " + s.who + " dropped; held " +
            std::to_string(settings_.reconnectionSeconds) + " s for a resume");
    return;
  }
  if (s.frozen && !s.closing) s.reason = "not resumed in time";
  if (s.user) removeUser(*s.user, true);
  if (!s.token.empty()) sessionsByToken_.erase(s.token);
  // The one line per connection: who it was, how long it lasted and why it ended.
  auto seconds = std::chrono::duration<double>(Clock::now() - s.opened).count();
  char lasted[32];
  std::snprintf(lasted, sizeof lasted, "%.1f s", seconds);
  logLine(s.kind + " #" + std::to_string(sessionId) + " " + s.remote + " " + s.who + ", " + lasted +
          ": " + s.reason);
  sessions_.erase(it);
}

// Marks the session and asks the link to close, but erases nothing itself: that is left to
// closed(). Only the first reason counts, so a later close cannot overwrite what the log will say.
void GameServer::closeSession(Session& session, std::string_view why) {
  if (session.closing) return;
  session.closing = true;
  session.reason = std::string(why);
  // A frozen session has no link left to close: it goes with the next housekeeping round.
  if (session.frozen) {
    session.frozenUntil = Clock::now();
    return;
  }
  session.link->close();
}

void GameServer::dropFrozen(int sessionId) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end() || !it->second->frozen) return;
  closed(sessionId);
}

void GameServer::handle(Session& s, SFSObjectPtr root) {
  auto message = sfs::Message::FromEnvelope(*root);
  const bool handshake = message.controller == sfs::controller::kSystem && message.action == sfs::action::kHandshake;
  if (!s.handshaken && !handshake) return closeSession(s, "request before the handshake");

  // Token bucket: a sustained rate with a burst allowance.
  auto now = Clock::now();
  // With a burst of 20 and a rate of 10 per second, 5 tokens left half a second ago have become
  // 10, and this request leaves 9. However long the pause, the sum stops at 20. Below one whole
  // token the session is closed, not slowed down.
  double elapsed = std::chrono::duration<double>(now - s.refilled).count();
  s.refilled = now;
  s.tokens = std::min(settings_.requestBurst, s.tokens + elapsed * settings_.requestRate);
  if (s.tokens < 1) return closeSession(s, "request rate limit");
  s.tokens -= 1;
  s.lastActivity = now;

  const SFSObject& p = *message.params;
  if (message.controller == sfs::controller::kSystem) {
    switch (message.action) {
      case sfs::action::kHandshake: return handleHandshake(s, p);
      case sfs::action::kLogin: return handleLogin(s, p);
      case sfs::action::kLogout: return handleLogout(s);
      case sfs::action::kJoinRoom: return handleJoinRoom(s, p);
      case sfs::action::kGenericMessage: return handlePublicMessage(s, p);
      case sfs::action::kLeaveRoom: {
        if (!s.user) return;
        Room* room = s.user->currentRoom();
        if (auto r = p.TryGetInt("r")) room = roomById(*r);
        if (room && std::find(s.user->rooms.begin(), s.user->rooms.end(), room) != s.user->rooms.end())
          leaveRoom(*s.user, *room);
        return;
      }
      case sfs::action::kPingPong:
        if (s.user) sendSystem(s, sfs::action::kPingPong, SFSObject::NewInstance());
        return;
      default:
        return;  // requests this server does not offer are ignored, as unknown ones are by SFS2X
    }
  }
  if (message.controller == sfs::controller::kExtension && message.action == sfs::action::kCallExtension) {
    if (!s.user) return;
    const std::string command(p.GetUtfString("c"));
    auto params = p.TryGetSFSObject("p");
    if (!params) params = SFSObject::NewInstance();
    extension_->handle(*s.user, command, *params);
  }
}

// A second handshake is ignored, so a token once given stays the session's. Reading "api" is only
// a check: it throws if the field is missing, and receiveDecoded() then closes the connection.
void GameServer::handleHandshake(Session& s, const SFSObject& p) {
  if (s.handshaken) return;
  p.GetUtfString("api");  // required; a handshake without it is malformed
  if (const auto rt = p.TryGetUtfString("rt")) return resume(s, std::string(*rt));
  s.handshaken = true;
  // 16 random bytes become 32 hex digits. The client needs the token before it logs in with a
  // password, because the login proof is a hash over it.
  s.token = toHex(randomBytes(16));
  sessionsByToken_[s.token] = s.id;
  auto reply = SFSObject::NewInstance();
  reply->PutUtfString("tk", s.token);
  reply->PutInt("ct", static_cast<std::int32_t>(settings_.compressionThreshold));
  reply->PutInt("ms", static_cast<std::int32_t>(settings_.maxMessageSize));
  sendSystem(s, sfs::action::kHandshake, reply);
}

// Moves a frozen session's player to the link that just connected. A refusal closes the new link
// and leaves the frozen session as it was, so a later try with the right token can still succeed
// before its deadline.
void GameServer::resume(Session& s, const std::string& token) {
  s.handshaken = true;
  auto found = sessionsByToken_.find(token);
  auto it = found == sessionsByToken_.end() ? sessions_.end() : sessions_.find(found->second);
  // Only a session that lost its link resumes: a live one, or the token of one that has gone,
  // is not anyone's to take.
  if (it == sessions_.end() || &*it->second == &s || !it->second->frozen || it->second->closing ||
      !it->second->user || !constantTimeEqual(it->second->token, token)) {
    sendSystem(s, sfs::action::kReconnectionFailure, SFSObject::NewInstance());
    return closeSession(s, "resume refused");
  }
  Session& old = *it->second;
  // The new link takes the old session's place: its user, token, key and what waited for it.
  s.user = old.user;
  // Both ways to the session are renewed: sending follows the pointer, while clientAddress(),
  // disconnect() and removeUser() look the session up by id.
  s.user->sessionId = s.id;
  s.user->session = &s;
  s.token = old.token;
  s.who = old.who;
  s.encrypted = old.encrypted;
  s.cipher = old.cipher;
  sessionsByToken_[s.token] = s.id;
  auto queued = std::move(old.queued);
  // The old entry is erased directly, not through closed(), which would remove the user just
  // handed over. `old` is gone after the erase, hence the queue is moved out before it.
  old.user = nullptr;
  old.token.clear();
  sessions_.erase(it);

  auto reply = SFSObject::NewInstance();
  reply->PutUtfString("tk", s.token);
  reply->PutInt("ct", static_cast<std::int32_t>(settings_.compressionThreshold));
  reply->PutInt("ms", static_cast<std::int32_t>(settings_.maxMessageSize));
  sendSystem(s, sfs::action::kHandshake, reply);
  // The answer goes in the clear, as any handshake's; the rest under the session's key.
  if (s.cipher) s.link->encrypt(*s.cipher);
  for (auto& packet : queued) s.link->send(std::move(packet));
  logLine(std::string(s.link->kind()) + " #" + std::to_string(s.id) + " " + s.who + " resumed, " +
          std::to_string(queued.size()) + " packets waited");
}

void GameServer::loginFailed(Session& s, std::int16_t code, std::vector<std::string> params) {
  auto reply = SFSObject::NewInstance();
  reply->PutShort("ec", code);
  reply->PutUtfStringArray("ep", std::move(params));
  sendSystem(s, sfs::action::kLogin, reply);
}

// What is sent picks the path: no name is a guest, a name without a password is a social token,
// both together are an account. A password is compared with the md5 of the session token followed
// by the secret, so a value made for one token does not fit another session.
void GameServer::handleLogin(Session& s, const SFSObject& p) {
  const std::string zoneName(p.GetUtfString("zn"));
  const std::string name(p.TryGetUtfString("un").value_or(""));
  const std::string password(p.TryGetUtfString("pw").value_or(""));
  if (s.user) return loginFailed(s, 6, {s.user->name, s.user->zone->name});
  Zone* z = zone(zoneName);
  if (!z) return loginFailed(s, 1, {zoneName});
  // Before anything is checked: the digest must not be judged, nor the name, on a clear link.
  if (!s.encrypted && requiresEncryption(*z))
    return loginFailed(s, 28, {"Khu vực này chỉ nhận kết nối mã hoá."});

  if (name.empty()) {
    // The login zone takes guests that know the build's guest password.
    if (!z->isLogin) return loginFailed(s, 28, {"Khu vực này cần đăng nhập tài khoản."});
    if (!constantTimeEqual(password, md5Hex(s.token + settings_.guestPassword)))
      return loginFailed(s, 3, {""});
    return completeLogin(s, *z, "", 0);
  }
  if (password.empty()) {
    // After a social login the client logs into zones with the token as its name.
    bool known = false;
    // The call stands left of `||` so that it runs for every token even after a match; the number
    // of comparisons is then the same whichever token fits.
    for (const auto& token : settings_.socialTokens) known = constantTimeEqual(name, token) || known;
    if (!known) return loginFailed(s, 28, {"Phiên đăng nhập không hợp lệ, vui lòng đăng nhập lại."});
    auto account = accounts_.findOrCreateSocial(sha256Hex(name), std::time(nullptr));
    return completeLogin(s, *z, account.username, account.id);
  }
  // An account needs a digest that rememberDigest() stored at an earlier password login. Memory is
  // asked first, then the database if there is a key; what comes from there is kept in memory for
  // the next login.
  auto account = accounts_.findByName(name);
  auto digest = account ? digests_.find(account->id) : digests_.end();
  // After a restart the digest comes back from the database.
  if (account && digest == digests_.end() && !zoneLoginKey_.empty())
    if (auto kept = accounts_.zoneDigest(account->id, zoneLoginKey_)) digest = digests_.emplace(account->id, *kept).first;
  if (!account || digest == digests_.end())
    return loginFailed(s, 28, {"Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."});
  if (!constantTimeEqual(password, md5Hex(s.token + digest->second)))
    return loginFailed(s, 28, {"Tài khoản hoặc mật khẩu không đúng."});
  completeLogin(s, *z, account->username, account->id);
}

// Creates the User, ties it to session and zone and answers before anything else is sent, so the
// client knows its own id and the zone's lobbies when account data starts to arrive. An accountId
// of 0 makes a guest, for whom it ends there.
void GameServer::completeLogin(Session& s, Zone& z, std::string name, std::int64_t accountId) {
  auto user = std::make_unique<User>();
  user->id = nextUserId_++;
  user->name = name.empty() ? "guest" + std::to_string(user->id) : std::move(name);
  user->sessionId = s.id;
  user->session = &s;
  user->zone = &z;
  user->privilege = accountId ? 1 : 0;
  User& u = *user;
  users_[u.id] = std::move(user);
  s.user = &u;
  ++z.userCount;

  auto reply = SFSObject::NewInstance();
  reply->PutInt("id", u.id);
  reply->PutUtfString("zn", z.name);
  reply->PutUtfString("un", u.name);
  // The field is a 16-bit short, hence the clamp: 40000 seconds would otherwise wrap to -25536.
  reply->PutShort("rs", static_cast<std::int16_t>(std::clamp(settings_.reconnectionSeconds, 0, 32767)));
  reply->PutShort("pi", static_cast<std::int16_t>(u.privilege));
  auto list = SFSArray::NewInstance();
  for (const auto& room : z.rooms)
    if (!room->isGame) list->AddSFSArray(roomArray(*room));
  reply->PutSFSArray("rl", list);
  sendSystem(s, sfs::action::kLogin, reply);
  s.who = u.name + "@" + z.name;

  if (accountId) {
    bindAccount(u, accountId);
    extension_->onAccountLogin(u);
  }
}

void GameServer::handleLogout(Session& s) {
  if (!s.user) return;
  std::string zoneName = s.user->zone->name;
  removeUser(*s.user, false);
  s.user = nullptr;
  auto reply = SFSObject::NewInstance();
  reply->PutUtfString("zn", zoneName);
  sendSystem(s, sfs::action::kLogout, reply);
}

// Keeps an account with one user at a time: the newest login wins, and the earlier one is told and
// disconnected.
void GameServer::bindAccount(User& user, std::int64_t accountId) {
  if (User* other = userByAccount(accountId); other && other != &user) {
    sendError(*other, 38, "Tài khoản của bạn vừa đăng nhập ở nơi khác.");
    // disconnect() destroys `other` at once if its session is frozen, so it is not used
    // afterwards. A live one goes later, and removeUser() then finds the account pointing to the
    // new user and leaves that entry alone.
    accountUsers_.erase(accountId);
    disconnect(*other, DisconnectReason::Kick);
  }
  if (user.accountId && user.accountId != accountId) {
    auto old = accountUsers_.find(user.accountId);
    if (old != accountUsers_.end() && old->second == &user) accountUsers_.erase(old);
  }
  user.accountId = accountId;
  user.privilege = 1;
  accountUsers_[accountId] = &user;
  if (auto it = sessions_.find(user.sessionId); it != sessions_.end())
    if (auto account = accounts_.findById(accountId)) it->second->who = account->username + "@" + user.zone->name;
}

void GameServer::rememberDigest(std::int64_t accountId, std::string digest) {
  // Stored before the move below empties `digest`. Without a key the digest lives in memory alone.
  if (!zoneLoginKey_.empty()) accounts_.keepZoneDigest(accountId, digest, zoneLoginKey_);
  digests_[accountId] = std::move(digest);
}

void GameServer::disconnect(User& user, DisconnectReason reason) {
  auto it = sessions_.find(user.sessionId);
  if (it == sessions_.end()) return;
  // Nobody to tell: the player goes at once, so a new login of the account finds the seat free.
  if (it->second->frozen) {
    it->second->reason = reason == DisconnectReason::Kick ? "kicked while away" : "disconnected while away";
    // `closing` is set by hand so that closed() keeps the reason given here instead of writing
    // that the session was not resumed in time.
    it->second->closing = true;
    return dropFrozen(it->first);
  }
  auto p = SFSObject::NewInstance();
  p->PutByte("dr", static_cast<std::uint8_t>(reason));
  sendSystem(*it->second, sfs::action::kClientDisconnection, p);
  closeSession(*it->second, reason == DisconnectReason::Kick ? "kicked" : "disconnected by the server");
}

// `lost` tells a dropped connection from a logout: table mates get a single kUserLost for the user
// in the first case, a kUserExitRoom per table in the second. The User is deleted by the last
// line, so callers must not touch the reference afterwards.
void GameServer::removeUser(User& user, bool lost) {
  std::set<User*> neighbours;
  auto rooms = user.rooms;
  user.rooms.clear();
  for (Room* room : rooms) {
    room->users.erase(std::remove(room->users.begin(), room->users.end(), &user), room->users.end());
    for (User* other : room->users) {
      if (lost) {
        if (room->isGame) neighbours.insert(other);
      } else if (room->isGame) {
        auto p = SFSObject::NewInstance();
        p->PutInt("u", user.id);
        p->PutInt("r", room->id);
        sendSystem(*other, sfs::action::kUserExitRoom, p);
      }
    }
    if (room->handler) room->handler->onLeave(user);
    sendCountChange(*room);
  }
  for (User* other : neighbours) {
    auto p = SFSObject::NewInstance();
    p->PutInt("u", user.id);
    sendSystem(*other, sfs::action::kUserLost, p);
  }
  --user.zone->userCount;
  if (auto it = accountUsers_.find(user.accountId); it != accountUsers_.end() && it->second == &user)
    accountUsers_.erase(it);
  auto sessionIt = sessions_.find(user.sessionId);
  if (sessionIt != sessions_.end() && sessionIt->second->user == &user) {
    sessionIt->second->user = nullptr;
    sessionIt->second->loginBy = Clock::now() + settings_.loginTimeout;
  }
  users_.erase(user.id);
}

void GameServer::handleJoinRoom(Session& s, const SFSObject& p) {
  if (!s.user) return;
  Room* room = nullptr;
  // An id wins over a name. Ids are looked up across all zones, so the zone is compared
  // afterwards; names are looked up in the user's own zone to begin with.
  if (auto id = p.TryGetInt("i")) {
    room = roomById(*id);
  } else if (auto name = p.TryGetUtfString("n")) {
    auto it = s.user->zone->roomsByName.find(std::string(*name));
    if (it != s.user->zone->roomsByName.end()) room = it->second;
  }
  if (!room || room->zone != s.user->zone) {
    auto reply = SFSObject::NewInstance();
    reply->PutShort("ec", 22);
    reply->PutUtfStringArray("ep", {});
    return sendSystem(s, sfs::action::kJoinRoom, reply);
  }
  joinRoom(*s.user, *room, true);
}

void GameServer::refuseJoin(User& user, std::int16_t code, const std::string& message) {
  auto reply = SFSObject::NewInstance();
  reply->PutShort("ec", code);
  reply->PutUtfStringArray("ep", {message});
  sendSystem(user, sfs::action::kJoinRoom, reply);
}

// Returns the refusal text, which has then already been sent, or an empty string on success. The
// checks come before any change, so a refused user stays where they were. An accepted one enters
// the new room before leaving the old, and is never without a room in between.
std::string GameServer::joinRoom(User& user, Room& room, bool fresh) {
  auto fail = [&](std::int16_t code, std::string message) {
    refuseJoin(user, code, message);
    return message;
  };
  if (room.zone != user.zone) return fail(22, "Phòng không tồn tại.");
  if (std::find(user.rooms.begin(), user.rooms.end(), &room) != user.rooms.end())
    return fail(19, "Bạn đã ở trong phòng này.");
  if (static_cast<int>(room.users.size()) >= room.maxUsers) return fail(20, "Bàn đã đủ người.");

  Room* previous = user.currentRoom();
  room.users.push_back(&user);
  user.rooms.push_back(&room);

  auto reply = SFSObject::NewInstance();
  reply->PutSFSArray("r", roomArray(room));
  auto list = SFSArray::NewInstance();
  // Lobbies hold everyone; their members are listed on request ("27"), not on every join.
  if (room.isGame) {
    for (User* member : room.users) list->AddSFSArray(userArray(*member, room));
  } else {
    list->AddSFSArray(userArray(user, room));
  }
  reply->PutSFSArray("ul", list);
  sendSystem(user, sfs::action::kJoinRoom, reply);
  if (room.isGame) {
    for (User* other : room.users) {
      if (other == &user) continue;
      auto p = SFSObject::NewInstance();
      p->PutInt("r", room.id);
      p->PutSFSArray("u", userArray(user, room));
      sendSystem(*other, sfs::action::kUserEnterRoom, p);
    }
  }
  sendCountChange(room);
  if (previous) leaveRoom(user, *previous);
  // Runs last, when the client has been sent the room, its members and the exit from the old one.
  if (room.handler) room.handler->onJoin(user, fresh);
  return {};
}

// The user is out of both lists before anyone is told, so the loop reaches those who remain and
// the handler sees the room without the player. At a lobby only the user who leaves is told.
void GameServer::leaveRoom(User& user, Room& room) {
  room.users.erase(std::remove(room.users.begin(), room.users.end(), &user), room.users.end());
  user.rooms.erase(std::remove(user.rooms.begin(), user.rooms.end(), &room), user.rooms.end());
  auto p = SFSObject::NewInstance();
  p->PutInt("u", user.id);
  p->PutInt("r", room.id);
  sendSystem(user, sfs::action::kUserExitRoom, p);
  if (room.isGame)
    for (User* other : room.users) sendSystem(*other, sfs::action::kUserExitRoom, p);
  if (room.handler) room.handler->onLeave(user);
  sendCountChange(room);
}

void GameServer::handlePublicMessage(Session& s, const SFSObject& p) {
  if (!s.user) return;
  if (p.GetByte("t") != 0) return;  // only public messages are offered
  Room* room = roomById(p.GetInt("r"));
  if (!room || std::find(s.user->rooms.begin(), s.user->rooms.end(), room) == s.user->rooms.end()) return;
  std::string text(p.TryGetUtfString("m").value_or(""));
  if (text.empty()) return;
  if (text.size() > kMaxChatBytes) return;
  auto out = SFSObject::NewInstance();
  out->PutByte("t", 0);
  out->PutInt("r", room->id);
  out->PutInt("u", s.user->id);
  out->PutUtfString("m", text);
  if (auto extra = p.TryGetSFSObject("p")) out->PutSFSObject("p", extra);
  // Lobbies are large: chat is for the table.
  if (!room->isGame) return sendSystem(*s.user, sfs::action::kGenericMessage, out);
  for (User* member : room->users) sendSystem(*member, sfs::action::kGenericMessage, out);
}

void GameServer::sendCountChange(Room& room) {
  if (!room.isGame) return;
  auto p = SFSObject::NewInstance();
  p->PutInt("r", room.id);
  p->PutShort("uc", static_cast<std::int16_t>(room.users.size()));
  p->PutShort("sc", 0);
  for (User* member : room.users) sendSystem(*member, sfs::action::kUserCountChange, p);
}

// The client reads this array by position, so the order and the types are the format. Sizes are
// capped at 32767, the most a short holds. Game rooms end with two more shorts that lobbies lack.
sfs::SFSArrayPtr GameServer::roomArray(const Room& room) const {
  auto a = SFSArray::NewInstance();
  a->AddInt(room.id);
  a->AddUtfString(room.name);
  a->AddUtfString("default");
  a->AddBool(room.isGame);
  a->AddBool(false);
  a->AddBool(false);
  a->AddShort(static_cast<std::int16_t>(std::min<std::size_t>(room.users.size(), 32767)));
  a->AddShort(static_cast<std::int16_t>(std::min(room.maxUsers, 32767)));
  a->AddSFSArray(SFSArray::NewInstance());
  if (room.isGame) {
    a->AddShort(0);
    a->AddShort(static_cast<std::int16_t>(room.maxSpectators));
  }
  return a;
}

sfs::SFSArrayPtr GameServer::userArray(const User& user, const Room& room) const {
  auto a = SFSArray::NewInstance();
  a->AddInt(user.id);
  a->AddUtfString(user.name);
  a->AddShort(static_cast<std::int16_t>(user.privilege));
  std::int16_t playerId = 0;
  if (room.isGame) {
    auto it = std::find(room.users.begin(), room.users.end(), &user);
    // A player's number is the place in the room's list counted from 1: the third to join gets 3
    // while the first two stay. Lobbies give 0. The user must already be in the list, or the
    // result would be one more than its size.
    playerId = static_cast<std::int16_t>(it - room.users.begin() + 1);
  }
  a->AddShort(playerId);
  a->AddSFSArray(SFSArray::NewInstance());
  return a;
}

// Gives a shared, read-only packet, so a broadcast can send the same bytes to many. If encoding
// fails it logs and returns null; a sessionId of 0 leaves the session out of that line. The 16 MiB
// limit is for outgoing packets, apart from the setting for incoming ones.
GameServer::Packet GameServer::encode(std::uint8_t controller, std::int16_t action, SFSObjectPtr params,
                                       int sessionId) const {
  sfs::Message message;
  message.controller = controller;
  message.action = action;
  message.params = std::move(params);
  sfs::PacketSettings packet;
  packet.compressionThreshold = settings_.compressionThreshold;
  packet.maxMessageSize = 16 * 1024 * 1024;
  try {
    return std::make_shared<const std::vector<std::uint8_t>>(sfs::EncodePacket(message, packet));
  } catch (const std::exception& e) {
    std::string line;
    if (sessionId) {
      line += '#';
      line += std::to_string(sessionId);
      line += ' ';
    }
    line += "cannot encode action ";
    line += std::to_string(action);
    line += ": ";
    line += e.what();
    logLine(line);
    return nullptr;
  }
}

void GameServer::sendPacket(Session& s, std::uint8_t controller, std::int16_t action, SFSObjectPtr params) {
  if (s.closing) return;
  if (auto packet = encode(controller, action, std::move(params), s.id)) deliver(s, std::move(packet));
}

// `packet` must not be null, as its size is read for a frozen session; both sendPacket() overloads
// see to that.
void GameServer::deliver(Session& s, Packet packet) {
  if (!s.frozen) return s.link->send(std::move(packet));
  // Kept for a resume, within what a link's own send queue would hold.
  s.queuedBytes += packet->size();
  // At exactly 4194304 bytes in all the packet still waits; one byte more closes the session, and
  // the next housekeeping round drops it. A resume starts a new session whose count is 0.
  if (s.queuedBytes > 4 * 1024 * 1024) return closeSession(s, "too much waited for a resume");
  s.queued.push_back(std::move(packet));
}

GameServer::Session* GameServer::sessionOf(const User& user) { return static_cast<Session*>(user.session); }

void GameServer::sendPacket(User& user, Packet packet) {
  Session* s = sessionOf(user);
  if (!s || s->closing || !packet) return;
  deliver(*s, std::move(packet));
}

void GameServer::sendSystem(Session& s, std::int16_t action, SFSObjectPtr params) {
  sendPacket(s, sfs::controller::kSystem, action, std::move(params));
}

void GameServer::sendSystem(User& user, std::int16_t action, SFSObjectPtr params) {
  if (Session* s = sessionOf(user)) sendSystem(*s, action, std::move(params));
}

// The command goes under "c" and its fields under "p", which is there even when empty; "r" is
// added only if a room is given.
SFSObjectPtr GameServer::extensionParams(const std::string& command, SFSObjectPtr params, const Room* room) {
  auto p = SFSObject::NewInstance();
  p->PutUtfString("c", command);
  p->PutSFSObject("p", params ? std::move(params) : SFSObject::NewInstance());
  if (room) p->PutInt("r", room->id);
  return p;
}

void GameServer::sendExtension(User& user, const std::string& command, SFSObjectPtr params, const Room* room) {
  Session* s = sessionOf(user);
  if (!s) return;
  sendPacket(*s, sfs::controller::kExtension, sfs::action::kCallExtension,
             extensionParams(command, std::move(params), room));
}

SFSObjectPtr GameServer::payloadParams(const sfs::ByteArray& d) {
  auto p = SFSObject::NewInstance();
  p->PutByteArray("d", d);
  return p;
}

void GameServer::sendPayload(User& user, const std::string& command, const sfs::ByteArray& d, const Room* room) {
  sendExtension(user, command, payloadParams(d), room);
}

GameServer::Packet GameServer::payloadPacket(const std::string& command, const sfs::ByteArray& d, const Room* room) const {
  return encode(sfs::controller::kExtension, sfs::action::kCallExtension,
                extensionParams(command, payloadParams(d), room), 0);
}

void GameServer::sendError(User& user, std::uint8_t code, std::string_view message) {
  sendPayload(user, "err", payload::error(code, message));
}

// Goes from name to account to online user to room, and gives false if one is missing or the room
// is a lobby. The messages go to the named user alone, numbered from "burst 1"; a count of 0 sends
// nothing and still gives true.
bool GameServer::sendChatBurst(const std::string& userName, int count) {
  auto account = accounts_.findByName(userName);
  User* user = account ? userByAccount(account->id) : nullptr;
  Room* room = user ? user->currentRoom() : nullptr;
  if (!room || !room->isGame) return false;
  for (int i = 0; i < count; ++i) {
    auto out = SFSObject::NewInstance();
    out->PutByte("t", 0);
    out->PutInt("r", room->id);
    out->PutInt("u", user->id);
    out->PutUtfString("m", "burst " + std::to_string(i + 1));
    sendSystem(*user, sfs::action::kGenericMessage, out);
  }
  return true;
}

std::optional<std::string> GameServer::cardsView(const std::string& userName) {
  auto account = accounts_.findByName(userName);
  User* user = account ? userByAccount(account->id) : nullptr;
  Room* room = user ? user->currentRoom() : nullptr;
  if (!room || !room->isGame || !room->handler) return std::nullopt;
  std::string view = room->handler->cardsView(*user);
  if (view.empty()) return std::nullopt;
  return view;
}

// Walks the tables of all zones, since only a table's handler knows who has a seat there. `except`
// is the one table not counted; null counts them all.
bool GameServer::seatedElsewhere(std::int64_t account, const Room* except) const {
  for (const auto& zone : zones_)
    for (const auto& room : zone->rooms)
      if (room.get() != except && room->isGame && room->handler && room->handler->seats(account)) return true;
  return false;
}

bool GameServer::arrangeNext(const std::string& userName, std::string_view what) {
  auto account = accounts_.findByName(userName);
  User* user = account ? userByAccount(account->id) : nullptr;
  Room* room = user ? user->currentRoom() : nullptr;
  return room && room->isGame && room->handler && room->handler->arrangeNext(*user, what);
}

// Gives a session its key once: an unknown token, or a session that is closing, frozen or already
// encrypted, gets nothing. The key is also kept in the session, for the link that may resume it.
std::optional<std::string> GameServer::issueSessionKey(std::string_view token) {
  auto found = sessionsByToken_.find(std::string(token));
  if (found == sessionsByToken_.end()) return std::nullopt;
  auto it = sessions_.find(found->second);
  if (it == sessions_.end()) return std::nullopt;
  Session& s = *it->second;
  if (s.closing || s.frozen || s.encrypted || !constantTimeEqual(s.token, token)) return std::nullopt;
  const auto cipher = sfs::PacketCipher::FromBytes(randomBytes(32));
  s.encrypted = true;
  s.cipher = cipher;
  // From here on the link encrypts, so the caller must get the returned key to the client, which
  // cannot read later packets without it.
  s.link->encrypt(*cipher);
  logLine(std::string(s.link->kind()) + " #" + std::to_string(s.id) + " encrypted");
  return cipher->ToBase64();
}

bool GameServer::awaitingResume(int userId) const {
  auto user = users_.find(userId);
  if (user == users_.end()) return false;
  auto session = sessions_.find(user->second->sessionId);
  return session != sessions_.end() && session->second->frozen;
}

// "*" in the setting stands for every zone, the login zone included.
bool GameServer::requiresEncryption(const Zone& zone) const {
  for (const auto& name : settings_.encryptedZones)
    if (name == "*" || name == zone.name) return true;
  return false;
}

// Null once the user has left. Ids only count up, so a late callback from the hash queue does not
// hit a newcomer under an old id.
User* GameServer::userById(int id) {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : it->second.get();
}

User* GameServer::userByAccount(std::int64_t accountId) {
  auto it = accountUsers_.find(accountId);
  return it == accountUsers_.end() ? nullptr : it->second;
}

Zone* GameServer::zone(std::string_view name) {
  for (auto& z : zones_)
    if (z->name == name) return z.get();
  return nullptr;
}

// Finds rooms of all zones. A caller that takes the id from a client has to check the zone or the
// membership itself, as handleJoinRoom() and handlePublicMessage() do.
Room* GameServer::roomById(int id) {
  auto it = roomsById_.find(id);
  return it == roomsById_.end() ? nullptr : it->second;
}

}  // namespace velmora::server
