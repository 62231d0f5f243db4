/*
 * Answers the clients' commands outside play. The server hands each extension request to handle(),
 * which looks the command up in one table and passes what it does not find to the handler of the
 * room the user is in. A handler reads its fields, asks accounts or economy for the result and
 * replies with a payload or a notice. Password logins and registrations run their slow hash in a
 * queue and come back by user id; a login then binds the account and sends the login burst and, in
 * a game zone, the lobby. Added commands, login steps, configuration fields and cached table lists
 * are the state shared between requests.
 */
#include "server/GameExtension.h"

#include "server/ContentServer.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/Log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <ctime>
#include <type_traits>

namespace velmora::server {

using sfs2x::ByteArray;
using sfs2x::SFSObject;

namespace {

constexpr int kPageSize = 10;
constexpr const char* kWrongCredentials = "Tài khoản hoặc mật khẩu không đúng.";
constexpr const char* kBusy = "Hệ thống đang bận, vui lòng thử lại sau.";
constexpr const char* kNeedLogin = "Bạn cần đăng nhập để dùng chức năng này.";

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Pages the client counts from 1; 0 is taken as the first page too.
int fromOneBased(std::int32_t page) { return page <= 1 ? 0 : page - 1; }

}  // namespace

GameExtension::GameExtension(GameServer& server) : server_(server) {
  // Wraps a member function so that built-in commands and those from addHandler() have the same
  // type in the table. The lambdas capture `this`, so the object must keep its address for as long
  // as handlers_ is used.
  auto bind = [this](void (GameExtension::*method)(User&, const SFSObject&)) {
    return [this, method](User& user, const SFSObject& params) { (this->*method)(user, params); };
  };
  // The key is the command text exactly as received. A reply does not always carry the number of
  // its request: "27" is answered with "28", "44" with "45", and "39" reaches the invited player
  // as "40".
  handlers_ = {
      {"710", bind(&GameExtension::login)},         {"711", bind(&GameExtension::registerAccount)},
      {"712", bind(&GameExtension::socialLogin)},   {"7", bind(&GameExtension::joinRoom)},
      {"92", bind(&GameExtension::userInfo)},       {"119", bind(&GameExtension::displayName)},
      {"27", bind(&GameExtension::lobbyUsers)},     {"39", bind(&GameExtension::invite)},
      {"44", bind(&GameExtension::ranking)},        {"715", bind(&GameExtension::rankWins)},
      {"714", bind(&GameExtension::playHistory)},   {"120", bind(&GameExtension::shopItems)},
      {"121", bind(&GameExtension::exchangeItem)},  {"122", bind(&GameExtension::shopHistory)},
      {"802", bind(&GameExtension::cancelOrder)},   {"80", bind(&GameExtension::chargeCard)},
      {"716", bind(&GameExtension::storePurchase)}, {"81", bind(&GameExtension::giftCode)},
      {"719", bind(&GameExtension::mailList)},      {"720", bind(&GameExtension::mailContent)},
      {"718", bind(&GameExtension::newMail)},       {"124", bind(&GameExtension::news)},
      {"777", bind(&GameExtension::jackpot)},       {"717", bind(&GameExtension::jackpotHistory)},
      {"213", bind(&GameExtension::events)},
      // Keep-alive and the answer to our ping: their arrival already counts as activity.
      {"55", [](User&, const SFSObject&) {}},       {"85", [](User&, const SFSObject&) {}},
  };
}

void GameExtension::addHandler(const std::string& command, Handler handler) {
  handlers_[command] = std::move(handler);
}

void GameExtension::addLoginStep(std::function<void(User&)> step) { loginSteps_.push_back(std::move(step)); }

// Fields are kept as a list, not merged by key: they follow the built-in ones in the JSON in the
// order added, and a key added twice is written twice.
void GameExtension::addConfigField(std::string key, std::string value) {
  configFields_.emplace_back(std::move(key), std::move(value));
}

// The table wins over the room, so a table's game never sees a command that is registered here. A
// command that neither takes gets no answer. A DatabaseError ends in a notice and the link stays;
// other exceptions, such as one for a missing field, go on to GameServer::receiveDecoded(), which
// closes the connection.
void GameExtension::handle(User& user, const std::string& command, const SFSObject& params) {
  auto it = handlers_.find(command);
  try {
    if (it != handlers_.end()) return it->second(user, params);
    Room* room = user.currentRoom();
    if (room && room->handler && room->handler->onRequest(user, command, params)) return;
  } catch (const DatabaseError& e) {
    logLine("extension " + command + " database error: " + e.what());
    notice(user, errcode::kNotice, "Hệ thống đang bận, vui lòng thử lại sau.");
  }
}

// Binary requests carry their fields packed under "d" without names, so the order of the Read
// calls in a handler is the format itself: swapping two of them reads the wrong fields.
ByteArray GameExtension::data(const SFSObject& params) { return ByteArray(params.GetByteArray("d")); }

void GameExtension::notice(User& user, std::uint8_t code, std::string_view message) {
  server_.sendError(user, code, message);
}

bool GameExtension::needAccount(User& user) {
  if (!user.isGuest()) return true;
  notice(user, errcode::kNotice, kNeedLogin);
  return false;
}

// Reads the account afresh, so call it after the change has been stored; a balance changed by the
// economy reaches the client through this. If the account is not found, nothing is sent.
void GameExtension::sendOwnUpdate(User& user) {
  if (auto account = server_.accounts().findById(user.accountId))
    server_.sendPayload(user, "95", payload::ownUserUpdate(*account));
}

std::string GameExtension::dynamicConfigJson() const {
  const auto& s = server_.settings();
  std::string log = "http://" + s.advertisedHost() + ":" + std::to_string(server_.ports().http) + "/qvx/client-log?data=";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  auto member = [&](const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  w.StartObject();
  member("KICH", "1");
  member("POPUP", "0");
  member("CLIENT_LOG", "1");
  member("ADS", "0");
  member("ISACTIVE", "1");
  member("CLIENT_LOG_VALUE", log);
  member("POPUP_VALUE", "http://" + s.advertisedHost() + ":" + std::to_string(server_.ports().http) + "/Resources/" +
                            kEventsPage);
  member("ISSMS", "1");
  member("ISINAPP", "1");
  const auto& topUp = server_.content().topUp;
  // Joins a list with commas: 10000 and 20000 become "10000,20000", an empty list an empty string.
  // `if constexpr` is needed because std::to_string has no overload for std::string, so for a list
  // of strings the other branch must not be compiled.
  auto joined = [](const auto& list) {
    std::string out;
    for (const auto& item : list) {
      if (!out.empty()) out += ",";
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>) out += item;
      else out += std::to_string(item);
    }
    return out;
  };
  member("CASH_VALUE", joined(topUp.cardProviders));
  member("ADS_VALUE", "[]");
  member("ISCARD", joined(topUp.cardValues));
  member("moneyq", "0");
  for (const auto& [key, value] : configFields_) member(key.c_str(), value);
  w.EndObject();
  return buffer.GetString();
}

std::vector<payload::ZoneEntry> GameExtension::zoneEntries() const {
  std::vector<payload::ZoneEntry> out;
  for (const auto& z : server_.zones()) {
    payload::ZoneEntry e;
    e.kind = static_cast<std::uint8_t>(z->moneyType);
    e.name = z->name;
    e.caption = z->caption;
    e.host = server_.settings().advertisedHost();
    e.port = server_.settings().advertisedTcpPort(server_.ports().tcp);
    // extra1 is the number of room types, which is 0 for the login zone; extra2 sets that zone and
    // the tournament's apart from the ordinary ones.
    e.extra1 = static_cast<std::uint8_t>(z->types.size());
    e.extra2 = (z->isLogin || z->name == server_.content().tournament.zone) ? 1 : 0;
    out.push_back(std::move(e));
  }
  return out;
}

void GameExtension::sendLoginBurst(User& user) {
  auto account = server_.accounts().findById(user.accountId);
  if (!account) return;
  // The client opens the main menu on this sequence; keep the first four in this order.
  server_.sendPayload(user, "96", payload::ownUser(*account));
  server_.sendPayload(user, "118", payload::zoneList(zoneEntries()));
  server_.sendPayload(user, "778", payload::paymentSwitch(true));
  server_.sendPayload(user, "801", payload::dynamicConfig(dynamicConfigJson()));
  auto& economy = server_.economy();
  server_.sendPayload(user, "718", payload::newMail(economy.unreadMails(user.accountId)));
  server_.sendPayload(user, "213", payload::events(economy.events()));
  server_.sendPayload(user, "777", payload::jackpot(economy.jackpot()));
  if (auto tour = economy.currentTournament(now()))
    server_.sendPayload(user, "806", payload::tourInfo(*tour, static_cast<double>(now())));
}

// Common end of the zone, password and social logins. bindAccount() must have run, since the burst
// and the seat search go by user.accountId. In the login zone, or one without room types, it stops
// after the added steps, as there is no lobby to enter.
void GameExtension::onAccountLogin(User& user) {
  sendLoginBurst(user);
  for (const auto& step : loginSteps_) step(user);
  Zone& zone = *user.zone;
  if (zone.isLogin || zone.types.empty()) return;
  // A held seat is named before the lobby's table list, so a client coming back knows by the
  // time the list arrives whether its match still exists.
  for (const auto& room : zone.rooms) {
    // The seat is looked up by account rather than by user, because a player who logs in again has
    // a new User object. The first match ends the search, so at most one table is offered.
    if (room->isGame && room->handler && room->handler->holdsSeat(user.accountId)) {
      server_.sendPayload(user, "61", payload::tableReconnect(room->name, "Bạn đang có ván chơi dở, quay lại bàn?"));
      break;
    }
  }
  // A game zone puts the player in its first lobby with room, with the room types and that
  // lobby's tables; when every lobby is full the first room type opens another.
  RoomType* first = zone.types.front().get();
  // Only the main lobby of each type is tested here. If those of types 1 and 2 are full and type 3
  // has a place, the player lands in type 3; if all are full, `first` stays at type 1.
  for (const auto& t : zone.types) {
    if (static_cast<int>(t->lobbyRoom->users.size()) < t->lobbyRoom->maxUsers) {
      first = t.get();
      break;
    }
  }
  // Looks through the extra lobbies of that type before opening one, so with "cho1" full a player
  // may get a place in an existing "cho1_2".
  Room& lobby = server_.lobbyWithRoom(*first);
  // An empty string means the join succeeded. On failure joinRoom() has already sent the refusal,
  // and the lists would describe a lobby the player is not in.
  if (server_.joinRoom(user, lobby, true).empty()) {
    std::vector<payload::RoomTypeEntry> types;
    for (const auto& t : zone.types)
      types.push_back({static_cast<std::uint8_t>(t->code), t->prefix, t->lobby, t->title});
    server_.sendPayload(user, "k", payload::roomTypes(zone.moneyType == 1, types));
    sendTableList(user, *first);
  }
}

// Collects the view of each table and compares the result with what was last sent for this room
// type. The views are rebuilt on every call; what the cache saves is the encoding, as one packet
// is shared by the users of all lobbies of the type.
void GameExtension::sendTableList(User& user, const RoomType& type) {
  std::vector<payload::LobbyTable> tables;
  for (Room* table : type.tables) {
    payload::LobbyTable view;
    if (table->handler) {
      view = table->handler->lobbyView();
    } else {
      view.tableNumber = static_cast<std::uint8_t>(table->tableNumber);
      view.rule411 = table->rule411;
      view.hasGa = table->hasGa ? 1 : 0;
    }
    tables.push_back(std::move(view));
  }
  // The first call for a type creates an empty entry, whose null packet forces an encoding. The
  // same holds after an encoding that failed: sendPacket() ignores the null and the next request
  // tries again.
  TableListPacket& last = tableLists_[&type];
  if (!last.packet || last.bet != type.bet || last.tables != tables) {
    last.packet = server_.payloadPacket(
        "30", payload::tableList(static_cast<std::uint8_t>(type.tables.size()), type.bet, tables));
    last.bet = type.bet;
    last.tables = std::move(tables);
  }
  server_.sendPacket(user, last.packet);
}

void GameExtension::login(User& user, const SFSObject& params) {
  if (!user.zone->isLogin) return notice(user, errcode::kNotice, "Hãy đăng nhập từ màn hình chính.");
  // One hash per user at a time: a repeated request while one is running is dropped without an
  // answer, as the running one will give it.
  if (user.hashing) return;
  const std::string name(params.GetUtfString("1"));
  const std::string digest(params.GetUtfString("2"));
  // Coming back from the tournament after a social login: the token stands for the name.
  if (digest.empty()) {
    for (const auto& token : server_.settings().socialTokens) {
      if (constantTimeEqual(name, token)) {
        auto account = server_.accounts().findOrCreateSocial(sha256Hex(name), now());
        server_.bindAccount(user, account.id);
        return onAccountLogin(user);
      }
    }
    return notice(user, errcode::kLogin, kWrongCredentials);
  }
  if (!Accounts::isValidAccountText(name) || !Accounts::isDigest(digest))
    return notice(user, errcode::kLogin, kWrongCredentials);
  auto account = server_.accounts().findByName(name);
  auto secret = account ? server_.accounts().secretOf(account->id) : std::nullopt;
  if (!secret) return notice(user, errcode::kLogin, kWrongCredentials);

  // The job outlives this call and the user may leave meanwhile, so it gets copies and an id
  // instead of references to the user, the account or the settings.
  const int userId = user.id;
  const std::int64_t accountId = account->id;
  const ScryptCost cost = server_.settings().scrypt;
  const bool queued = server_.hashQueue().submit(server_.clientAddress(user), [this, userId, accountId, digest,
                                                                               stored = *secret, cost] {
    bool ok = false;
    try {
      ok = Accounts::verifySecret(digest, stored, cost);
    } catch (const std::exception& e) {
      logLine(std::string("password check failed: ") + e.what());
    }
    // Back on the server's io context, where users and sessions may be touched again. The id is
    // looked up afresh; if the user has left, the result is dropped.
    server_.hashQueue().deliver(server_.io(), [this, userId, accountId, digest, ok] {
      User* u = server_.userById(userId);
      if (!u) return;
      u->hashing = false;
      if (!ok) return notice(*u, errcode::kLogin, kWrongCredentials);
      // Zone logins are checked against this digest in GameServer::handleLogin(), so it is stored
      // only once verified, and before the client is sent the zone list that leads it there.
      server_.rememberDigest(accountId, digest);
      server_.bindAccount(*u, accountId);
      onAccountLogin(*u);
    });
  });
  if (!queued) return notice(user, errcode::kLogin, kBusy);
  // Set only after the queue took the job. A refused one would otherwise block the user's further
  // tries, since just the delivered callback clears the flag.
  user.hashing = true;
}

// Checks what it can cheaply, hashes the digest in the queue and creates the account in the
// callback. It does not log the user in: the client gets kRegistered and a text asking for a
// login.
void GameExtension::registerAccount(User& user, const SFSObject& params) {
  if (user.hashing) return;
  auto d = data(params);
  const std::string name = d.ReadUTF();
  const std::string digest = d.ReadUTF();
  const std::string retyped = d.ReadUTF();
  const std::string device = d.BytesAvailable() ? d.ReadUTF() : "unknown";
  if (!Accounts::isValidAccountText(name))
    return notice(user, errcode::kNotice, "Tên tài khoản phải có từ 6 đến 16 chữ cái hoặc chữ số.");
  if (!Accounts::isDigest(digest)) return notice(user, errcode::kNotice, "Mật khẩu không hợp lệ.");
  if (digest != retyped) return notice(user, errcode::kNotice, "Mật khẩu nhập lại không khớp.");
  // An early answer to the common case, not a reservation: two users can pass it with the same
  // name while their hashes run. create() decides in the end, and the one left without an id gets
  // the same message.
  if (server_.accounts().findByName(name)) return notice(user, errcode::kNotice, "Tên tài khoản đã được sử dụng.");

  const int userId = user.id;
  const ScryptCost cost = server_.settings().scrypt;
  const bool queued = server_.hashQueue().submit(server_.clientAddress(user), [this, userId, name, digest,
                                                                               device = device.substr(0, 64), cost] {
    std::optional<StoredSecret> secret;
    try {
      secret = Accounts::hashSecret(digest, cost);
    } catch (const std::exception& e) {
      logLine(std::string("password hashing failed: ") + e.what());
    }
    server_.hashQueue().deliver(server_.io(), [this, userId, name, device, secret = std::move(secret)] {
      User* u = server_.userById(userId);
      if (u) u->hashing = false;
      if (!secret) {
        if (u) notice(*u, errcode::kNotice, kBusy);
        return;
      }
      // The account is created even if the asker has left by now; `u` matters only for the
      // answers.
      auto id = server_.accounts().create(name, *secret, device, now());
      if (!u) return;
      if (!id) return notice(*u, errcode::kNotice, "Tên tài khoản đã được sử dụng.");
      logLine("account " + name + " registered");
      notice(*u, errcode::kRegistered, "Đăng ký thành công! Mời bạn đăng nhập.");
    });
  });
  if (!queued) return notice(user, errcode::kNotice, kBusy);
  user.hashing = true;
}

void GameExtension::socialLogin(User& user, const SFSObject& params) {
  auto d = data(params);
  const std::string token = d.ReadUTF();
  bool known = false;
  for (const auto& configured : server_.settings().socialTokens) known = constantTimeEqual(token, configured) || known;
  if (token.empty() || !known) return notice(user, errcode::kLogin, "Đăng nhập Facebook không thành công.");
  // The account is keyed by the hash of the token, so the same token leads to the same account
  // here, in login() and in a zone login.
  auto account = server_.accounts().findOrCreateSocial(sha256Hex(token), now());
  server_.bindAccount(user, account.id);
  onAccountLogin(user);
}

void GameExtension::joinRoom(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  const std::string name(params.GetUtfString("1"));
  const bool fresh = params.TryGetBool("2").value_or(true);
  auto it = user.zone->roomsByName.find(name);
  if (it == user.zone->roomsByName.end()) return server_.refuseJoin(user, 22, "Phòng không tồn tại.");
  Room& room = *it->second;
  if (!room.isGame) {
    // Asking for the lobby one is in again is how the table list is refreshed; a full lobby
    // sends the player to another of its room type.
    Room* here = user.currentRoom();
    // There are three outcomes. A user in this lobby, or in another of the type while this one is
    // full, gets the list alone. A full lobby asked for from elsewhere leads to one with a place.
    // Otherwise the named lobby is joined.
    const bool full = static_cast<int>(room.users.size()) >= room.maxUsers;
    if (here == &room || (full && here && !here->isGame && here->type == room.type))
      return sendTableList(user, *room.type);
    Room& lobby = full ? server_.lobbyWithRoom(*room.type) : room;
    if (user.currentRoom() == &lobby || server_.joinRoom(user, lobby, true).empty()) sendTableList(user, *room.type);
    return;
  }
  server_.joinRoom(user, room, fresh);
}

void GameExtension::userInfo(User& user, const SFSObject& params) {
  auto d = data(params);
  const std::string name = d.ReadUTF();
  // Bots have no account: the table the asker sits at answers for its own bots first, so an
  // account that happens to bear a bot's name is not shown for the bot's seat.
  std::optional<Account> account;
  if (Room* room = user.currentRoom(); room && room->handler) account = room->handler->botInfo(name);
  if (!account) account = server_.accounts().findByName(name);
  if (!account) return notice(user, errcode::kNotice, "Người chơi không tồn tại.");
  server_.sendPayload(user, "92", payload::otherUser(*account));
}

void GameExtension::displayName(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::string name = d.ReadUTF();
  if (!Accounts::isValidAccountText(name))
    return notice(user, errcode::kNotice, "Tên hiển thị phải có từ 6 đến 16 chữ cái hoặc chữ số.");
  server_.accounts().setDisplayName(user.accountId, name);
  notice(user, errcode::kDisplayName, "");
  sendOwnUpdate(user);
}

void GameExtension::lobbyUsers(User& user, const SFSObject&) {
  if (!needAccount(user)) return;
  std::vector<payload::LobbyUser> list;
  for (const auto& room : user.zone->rooms) {
    if (room->isGame) continue;
    for (User* other : room->users) {
      if (other == &user || other->isGuest()) continue;
      if (auto account = server_.accounts().findById(other->accountId)) list.push_back({*account, other->id});
      if (list.size() >= 30) break;
    }
    if (list.size() >= 30) break;
  }
  server_.sendPayload(user, "28", payload::lobbyUsers(list));
}

void GameExtension::invite(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  User* target = server_.userById(d.ReadInt());
  Room* table = user.currentRoom();
  if (!table || !table->isGame) return notice(user, errcode::kNotice, "Bạn cần ngồi vào bàn để mời người chơi.");
  // The list the inviter picked from may be old, so the target is checked again: still online, in
  // the same zone and in a lobby, not at a table.
  if (!target || target->zone != user.zone || !target->currentRoom() || target->currentRoom()->isGame)
    return notice(user, errcode::kNotice, "Người chơi không còn ở sảnh.");
  auto account = server_.accounts().findById(user.accountId);
  payload::Invitation invite;
  invite.zoneName = user.zone->name;
  invite.inviterUserId = static_cast<std::int32_t>(user.accountId);
  invite.bet = table->type ? table->type->bet : 0;
  invite.seatsTaken = static_cast<std::uint8_t>(table->users.size());
  invite.tableTitle = table->type ? table->type->title : "";
  invite.roomName = table->name;
  invite.moneyName = user.zone->moneyType == 1 ? "Quan" : "Xu";
  invite.inviterName = account && !account->displayName.empty() ? account->displayName : user.name;
  server_.sendPayload(*target, "40", payload::invitation(invite));
}

void GameExtension::ranking(User& user, const SFSObject&) {
  server_.sendPayload(user, "45",
                      payload::ranking(server_.accounts().richest(true, 20), server_.accounts().richest(false, 20)));
}

void GameExtension::rankWins(User& user, const SFSObject&) {
  server_.sendPayload(user, "715", payload::rankWins(server_.accounts().mostWins(20)));
}

void GameExtension::playHistory(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const bool goldTab = d.ReadBool();
  const std::int32_t page = d.ReadInt();
  // The page goes to the query as the client sent it, without fromOneBased(), unlike orders, mail
  // and news.
  auto entries = server_.accounts().playLog(user.accountId, goldTab ? 1 : 0, page, kPageSize);
  server_.sendPayload(user, "714", payload::playLog(page, entries));
}

void GameExtension::shopItems(User& user, const SFSObject&) {
  server_.sendPayload(user, "120", payload::shopItems(server_.economy().shopItems()));
}

void GameExtension::exchangeItem(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  auto outcome = server_.economy().exchange(user.accountId, d.ReadByte(), now());
  server_.sendPayload(user, "121", payload::text(outcome.message));
  if (outcome.ok) sendOwnUpdate(user);
}

void GameExtension::shopHistory(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::int32_t page = d.ReadInt();
  // payload::shopHistory() chooses the key of the byte array as well as its bytes, so the reply is
  // put together here instead of through sendPayload(), which uses "d".
  auto history = payload::shopHistory(page, server_.economy().orders(user.accountId, fromOneBased(page), kPageSize));
  auto p = SFSObject::NewInstance();
  p->PutByteArray(history.key, history.bytes);
  server_.sendExtension(user, "122", p);
}

void GameExtension::cancelOrder(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto outcome = server_.economy().cancelOrder(user.accountId, params.GetInt("1"), now());
  notice(user, errcode::kPayment, outcome.message);
  if (outcome.ok) sendOwnUpdate(user);
}

void GameExtension::chargeCard(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::string code = d.ReadUTF();
  const std::string serial = d.ReadUTF();
  const std::string provider = d.ReadUTF();
  const std::int32_t moneyType = d.ReadInt();
  const std::int32_t value = d.ReadInt();
  // The client packs code, serial and provider, while the economy takes the provider first. All
  // three are strings, so the compiler would not notice a mix-up.
  auto outcome = server_.economy().chargeCard(user.accountId, provider, code, serial, moneyType, value, now());
  notice(user, errcode::kPayment, outcome.message);
  if (outcome.ok) sendOwnUpdate(user);
}

void GameExtension::storePurchase(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  // Missing fields become empty text and the verdict is left to the economy, so the client still
  // gets an answer instead of losing its connection over a malformed request.
  auto field = [&](const char* key) { return std::string(params.TryGetUtfString(key).value_or("")); };
  auto outcome = server_.economy().redeemReceipt(user.accountId, field("1"), field("3"), field("4"),
                                                 params.TryGetBool("5").value_or(true), server_.settings().storeKey,
                                                 now());
  notice(user, errcode::kPayment, outcome.message);
  if (outcome.ok) sendOwnUpdate(user);
  // The purchase this verdict was for: the client keeps each one until it hears of its own.
  ByteArray answered;
  answered.WriteUTF(field("3"));
  server_.sendPayload(user, "716", answered);
}

void GameExtension::giftCode(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::string code = d.ReadUTF();
  // The length is bounded before the lookup and counts bytes; an empty or overlong code is
  // answered as one that does not exist.
  if (code.empty() || code.size() > 32) return notice(user, errcode::kNotice, "Mã quà tặng không tồn tại.");
  auto outcome = server_.economy().redeemGiftCode(user.accountId, code, now());
  notice(user, errcode::kNotice, outcome.message);
  if (outcome.ok) sendOwnUpdate(user);
}

void GameExtension::mailList(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::int32_t page = d.ReadInt();
  server_.sendPayload(user, "719",
                      payload::mailList(page, server_.economy().mails(user.accountId, fromOneBased(page), kPageSize)));
}

void GameExtension::mailContent(User& user, const SFSObject& params) {
  if (!needAccount(user)) return;
  auto d = data(params);
  const std::int32_t id = d.ReadInt();
  // A mail that is not found is answered with an empty body under the id asked for. The unread
  // count is read after openMail(), so it reflects the opening.
  auto mail = server_.economy().openMail(user.accountId, id);
  server_.sendPayload(user, "720", payload::mailContent(id, mail ? mail->body : std::string()));
  server_.sendPayload(user, "718", payload::newMail(server_.economy().unreadMails(user.accountId)));
}

void GameExtension::newMail(User& user, const SFSObject&) {
  if (!needAccount(user)) return;
  server_.sendPayload(user, "718", payload::newMail(server_.economy().unreadMails(user.accountId)));
}

void GameExtension::news(User& user, const SFSObject& params) {
  auto d = data(params);
  const std::int32_t page = d.ReadInt();
  // The page is echoed as received, while the query counts from 0: page 3 asks for index 2, and 0
  // or a negative page for index 0.
  server_.sendPayload(user, "124", payload::news(page, server_.economy().news(fromOneBased(page), kPageSize)));
}

void GameExtension::jackpot(User& user, const SFSObject&) {
  server_.sendPayload(user, "777", payload::jackpot(server_.economy().jackpot()));
}

void GameExtension::jackpotHistory(User& user, const SFSObject&) {
  server_.sendPayload(user, "717", payload::jackpotHistory(server_.economy().jackpotWins(20)));
}

void GameExtension::events(User& user, const SFSObject&) {
  server_.sendPayload(user, "213", payload::events(server_.economy().events()));
}

}  // namespace velmora::server
