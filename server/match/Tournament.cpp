#include "server/match/Tournament.h"

#include "server/Database.h"
#include "server/GameExtension.h"
#include "server/Log.h"
#include "server/Payloads.h"

#include <algorithm>
#include <ctime>

namespace velmora::server::match {

using sfs2x::ByteArray;

namespace {

std::string moneyText(std::int64_t amount) {
  std::string text = std::to_string(amount);
  const std::size_t first = amount < 0 ? 1 : 0;
  for (std::size_t i = text.size(); i > first + 3; i -= 3) text.insert(i - 3, 1, '.');
  return text;
}

void writeBlock16(ByteArray& out, const ByteArray& block) {
  out.WriteShort(static_cast<std::int16_t>(block.Length()));
  out.WriteBytes(block);
}

void writeBlock8(ByteArray& out, const ByteArray& block) {
  out.WriteByte(static_cast<std::uint8_t>(std::min<std::size_t>(block.Length(), 255)));
  out.WriteBytes(std::span<const std::uint8_t>(block.Bytes().data(), std::min<std::size_t>(block.Length(), 255)));
}

// "HH:MM dd/MM" in the schedule's own time.
std::string localTime(std::int64_t t, int utcOffsetMinutes) {
  const std::time_t local = static_cast<std::time_t>(t + utcOffsetMinutes * 60LL);
  std::tm tm{};
  gmtime_r(&local, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M %d/%m", &tm);
  return text;
}

// Lobby rooms hand their requests and arrivals to the desk.
class LobbyDesk : public RoomHandler {
 public:
  LobbyDesk(TourDesk& desk, Room& room) : desk_(desk), room_(room) {}
  void onJoin(User& user, bool) override { desk_.onLobbyJoin(user, room_); }
  void onLeave(User&) override {}
  bool onRequest(User& user, const std::string& command, const sfs2x::SFSObject& params) override {
    return desk_.onLobbyRequest(user, command, params);
  }
  bool holdsSeat(std::int64_t) const override { return false; }
  payload::LobbyTable lobbyView() const override { return {}; }

 private:
  TourDesk& desk_;
  Room& room_;
};

}  // namespace

TourDesk::TourDesk(GameServer& server, Now now)
    : server_(server), now_(now ? std::move(now) : [] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

void TourDesk::install() {
  for (const auto& zone : server_.zones())
    for (const auto& room : zone->rooms)
      if (!room->isGame && !room->handler) room->handler = std::make_unique<LobbyDesk>(*this, *room);
  tick();
  server_.addHousekeeping([this] { tick(); });
  // Registration and the winners are asked from the main menu too, which sits in no room.
  auto& extension = server_.extension();
  extension.addHandler("88", [this](User& user, const sfs2x::SFSObject&) {
    payFinished();
    registerPlayer(user);
    tellRegistration(user);
  });
  extension.addHandler("462", [this](User& user, const sfs2x::SFSObject&) {
    payFinished();
    server_.sendPayload(user, "462", winners());
  });
  extension.addLoginStep([this](User& user) { tellRegistration(user); });
}

void TourDesk::tellRegistration(User& user) {
  if (user.isGuest()) return;
  ByteArray d;
  d.WriteBool(registered(user.accountId));
  server_.sendPayload(user, "88", d);
}

void TourDesk::tick() {
  payFinished();
  auto tour = current();
  if (!tour || tour->id == announced_) return;
  const bool followsOne = announced_ != 0;
  announced_ = tour->id;
  seen_[tour->id] = *tour;
  if (!followsOne) return;
  // The last one is over: the lobbies get the new timetable and a line on the ticker, and
  // everyone is prompted again for the new registration.
  prompted_.clear();
  const int offset = server_.content().tournament.utcOffsetMinutes;
  std::vector<EventItem> events{{2,
                                 "Giải \"" + tour->name + "\" tiếp theo: đăng ký từ " + localTime(tour->regOpen, offset) +
                                     ", thi đấu lúc " + localTime(tour->starts, offset) + ".",
                                 ""}};
  for (const auto& e : server_.content().events) events.push_back(e);
  const auto schedule = info();
  const auto ticker = payload::events(events);
  for (const auto& zone : server_.zones())
    for (const auto& room : zone->rooms) {
      if (room->isGame) continue;
      for (User* user : room->users) {
        if (user->isGuest()) continue;
        server_.sendPayload(*user, "806", schedule);
        server_.sendPayload(*user, "213", ticker);
      }
    }
}

std::optional<Tournament> TourDesk::current() const {
  try {
    return server_.economy().currentTournament(now_());
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament lookup failed: ") + e.what());
    return std::nullopt;
  }
}

bool TourDesk::registered(std::int64_t account) const {
  auto tour = current();
  if (!tour) return false;
  auto it = entries_.find(tour->id);
  return it != entries_.end() && it->second.count(account);
}

bool TourDesk::playOpen() const {
  auto tour = current();
  const auto t = now_();
  return tour && t >= tour->starts && t < tour->playEnds;
}

std::int64_t TourDesk::secondsToStart() const {
  auto tour = current();
  return tour ? std::max<std::int64_t>(0, tour->starts - now_()) : 0;
}

double TourDesk::points(std::int64_t account) const {
  auto tour = current();
  if (!tour) return 0;
  auto it = entries_.find(tour->id);
  if (it == entries_.end()) return 0;
  auto entry = it->second.find(account);
  return entry == it->second.end() ? 0 : entry->second.points;
}

ByteArray TourDesk::info() const {
  auto tour = current();
  if (!tour) return {};  // an empty payload leaves the client's picture as it was
  const auto entrants = entries_.count(tour->id) ? entries_.at(tour->id).size() : 0;
  return payload::tourInfo(*tour, static_cast<double>(now_()), static_cast<std::int32_t>(entrants));
}

void TourDesk::onLobbyJoin(User& user, Room& lobby) {
  if (user.isGuest()) return;
  payFinished();
  auto tour = current();
  if (!tour) return;
  seen_[tour->id] = *tour;
  const auto t = now_();
  if (lobby.zone && lobby.zone->name == kTourZone) {
    server_.sendPayload(user, "806", info());
    if (registered(user.accountId) && t < tour->playEnds) {
      const std::string table = tableToJoin();
      if (!table.empty()) {
        ByteArray d;
        d.WriteUTF(table);
        server_.sendPayload(user, "kk", d);
      }
    }
    return;
  }
  if (lobby.zone && lobby.zone->isLogin) return;
  // One prompt per account and tournament: registration while it is open, joining once play
  // has begun. A reconnection is a new session, so the session cannot be the key.
  auto firstTime = [&](int code) { return prompted_.insert({user.accountId, tour->id, code}).second; };
  if (t >= tour->regOpen && t < tour->regClose && !registered(user.accountId)) {
    if (!firstTime(34)) return;
    server_.sendError(user, 34,
                      "Giải đấu \"" + tour->name + "\" đang mở đăng ký, phí " + moneyText(tour->fee) +
                          " Quan. Đăng ký ngay?");
  } else if (t >= tour->starts && t < tour->playEnds && registered(user.accountId)) {
    if (!firstTime(37)) return;
    server_.sendError(user, 37, "Giải đấu \"" + tour->name + "\" đã bắt đầu. Vào thi đấu ngay?");
  }
}

void TourDesk::payFinished() {
  const auto t = now_();
  for (const auto& [id, tour] : seen_) {
    if (tour.playEnds > t || paid_.count(id) || !entries_.count(id)) continue;
    std::vector<std::pair<std::int64_t, Entry>> list(entries_.at(id).begin(), entries_.at(id).end());
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second.points > b.second.points; });
    try {
      Transaction tx(server_.database());
      for (std::size_t i = 0; i < list.size() && i < tour.prizes.size(); ++i) {
        const double prize = tour.prizes[i];
        server_.accounts().addMoney(list[i].first, 0, prize);
        server_.accounts().addPlayLog(list[i].first, 1, "Giải " + std::to_string(i + 1) + " " + tour.name, 0, prize, t);
      }
      tx.commit();
      paid_.insert(id);
    } catch (const DatabaseError& e) {
      logLine(std::string("tournament prizes failed: ") + e.what());
    }
  }
}

bool TourDesk::onLobbyRequest(User& user, const std::string& command, const sfs2x::SFSObject&) {
  payFinished();
  if (command == "461") {
    server_.sendPayload(user, "461", standings());
    return true;
  }
  if (command == "46") {
    server_.sendPayload(user, "46", rooms());
    return true;
  }
  return false;
}

void TourDesk::registerPlayer(User& user) {
  if (user.isGuest()) return server_.sendError(user, 1, "Hãy đăng nhập để đăng ký giải đấu.");
  auto tour = current();
  const auto t = now_();
  if (!tour || t < tour->regOpen || t >= tour->regClose)
    return server_.sendError(user, 1, "Giải đấu chưa mở đăng ký.");
  if (registered(user.accountId)) return server_.sendError(user, 1, "Bạn đã đăng ký giải đấu này rồi.");
  auto account = server_.accounts().findById(user.accountId);
  if (!account) return;
  try {
    Transaction tx(server_.database());
    if (!server_.accounts().addMoney(user.accountId, 0, -static_cast<double>(tour->fee)))
      return server_.sendError(user, 1, "Bạn không đủ Quan để đóng phí " + moneyText(tour->fee) + " Quan.");
    server_.accounts().addPlayLog(user.accountId, 1, "Phí giải đấu " + tour->name, 0, -tour->fee, t);
    tx.commit();
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament registration failed: ") + e.what());
    return server_.sendError(user, 1, "Hệ thống đang bận, vui lòng thử lại sau.");
  }
  seen_[tour->id] = *tour;
  entries_[tour->id][user.accountId] =
      Entry{account->displayName.empty() ? account->username : account->displayName, 0, 0};
  if (auto updated = server_.accounts().findById(user.accountId))
    server_.sendPayload(user, "95", payload::ownUserUpdate(*updated));
  server_.sendError(user, 1, "Đăng ký giải đấu \"" + tour->name + "\" thành công.");
}

void TourDesk::onMatchSettled(const std::vector<std::pair<std::int64_t, double>>& points) {
  auto tour = current();
  if (!tour) return;
  auto it = entries_.find(tour->id);
  if (it == entries_.end()) return;
  for (const auto& [account, change] : points) {
    auto entry = it->second.find(account);
    if (entry == it->second.end()) continue;
    entry->second.points += change;
    ++entry->second.matches;
  }
}

ByteArray TourDesk::standings() const {
  ByteArray out;
  auto tour = current();
  if (!tour || !entries_.count(tour->id)) return out;
  std::vector<std::pair<std::int64_t, Entry>> list(entries_.at(tour->id).begin(), entries_.at(tour->id).end());
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second.points > b.second.points; });
  for (const auto& [account, e] : list) {
    ByteArray b;
    b.WriteInt(static_cast<std::int32_t>(account));
    b.WriteUTF(e.name);
    b.WriteInt(static_cast<std::int32_t>(e.points));
    b.WriteInt(e.matches);
    b.WriteUTF("");
    writeBlock8(out, b);
  }
  return out;
}

ByteArray TourDesk::rooms() const {
  ByteArray out;
  Zone* zone = server_.zone(kTourZone);
  if (!zone) return out;
  for (const auto& room : zone->rooms) {
    if (!room->isGame || !room->handler) continue;
    const auto view = room->handler->lobbyView();
    if (view.players.empty()) continue;
    ByteArray block;
    block.WriteUTF(room->name);
    for (const auto& p : view.players) {
      ByteArray b;
      b.WriteInt(p.userId);
      b.WriteUTF(p.displayName);
      b.WriteInt(static_cast<std::int32_t>(points(p.userId)));  // int2 comes first here
      b.WriteInt(0);
      writeBlock8(block, b);
    }
    writeBlock16(out, block);
  }
  return out;
}

ByteArray TourDesk::winners() const {
  ByteArray out;
  const auto t = now_();
  for (const auto& [id, tour] : seen_) {
    if (tour.playEnds > t || !entries_.count(id)) continue;
    std::vector<std::pair<std::int64_t, Entry>> list(entries_.at(id).begin(), entries_.at(id).end());
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second.points > b.second.points; });
    ByteArray block;
    block.WriteInt(static_cast<std::int32_t>(id));
    block.WriteUTF(tour.name);
    for (std::size_t i = 0; i < list.size() && i < tour.prizes.size(); ++i) {
      ByteArray b;
      b.WriteInt(static_cast<std::int32_t>(i + 1));
      b.WriteInt(static_cast<std::int32_t>(list[i].first));
      b.WriteInt(static_cast<std::int32_t>(list[i].second.points));
      b.WriteUTF(list[i].second.name);
      b.WriteUTF("");
      b.WriteUTF("");
      b.WriteInt(list[i].second.matches);
      b.WriteInt(0);
      b.WriteInt(0);
      b.WriteInt(0);
      b.WriteDouble(tour.prizes[i]);
      b.WriteUTF("");
      writeBlock8(block, b);
    }
    writeBlock16(out, block);
  }
  return out;
}

std::string TourDesk::tableToJoin() const {
  Zone* zone = server_.zone(kTourZone);
  if (!zone) return {};
  std::string fallback;
  for (const auto& type : zone->types)
    for (Room* table : type->tables) {
      if (!table->handler) continue;
      const auto view = table->handler->lobbyView();
      if (view.tableFlag) continue;
      // A table with people waiting first, else the first free one.
      const bool people = std::any_of(view.players.begin(), view.players.end(), [](const auto& p) { return p.userId < 1'500'000'000; });
      if (view.players.size() < 4 && people) return table->name;
      if (view.players.size() < 4 && fallback.empty()) fallback = table->name;
    }
  return fallback;
}

}  // namespace velmora::server::match
