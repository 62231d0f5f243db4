/*
 * Runs tournaments on top of the lobby rooms: registration with a fee, prompts, points, standings
 * and prize payment. Login, lobby joins, lobby commands and a housekeeping tick all lead into one
 * TourDesk, which asks the economy for the current tournament each time and keeps entries and past
 * runs in the database. In memory it holds just the prompts already shown and the last tournament
 * announced. A tournament must have been stored by remember() before payFinished() can find and
 * pay it, and payment runs ahead of the answers that show results. Replies are built as nested,
 * length-prefixed blocks.
 */
#include "server/match/Tournament.h"

#include "server/Books.h"
#include "server/Database.h"
#include "server/GameExtension.h"
#include "server/Log.h"
#include "server/Payloads.h"

#include <algorithm>
#include <ctime>

namespace velmora::server::match {

using sfs2x::ByteArray;

namespace {

// Groups digits in threes from the right with dots. For 1234567 the dots go in at 4 and then at 1,
// giving "1.234.567". The sign is left out of the count, so -123 stays as it is and never becomes
// "-.123".
std::string moneyText(std::int64_t amount) {
  std::string text = std::to_string(amount);
  const std::size_t first = amount < 0 ? 1 : 0;
  for (std::size_t i = text.size(); i > first + 3; i -= 3) text.insert(i - 3, 1, '.');
  return text;
}

// The length goes out as two bytes and is not clamped as in writeBlock8, so the block has to fit
// in 16 bits.
void writeBlock16(ByteArray& out, const ByteArray& block) {
  out.WriteShort(static_cast<std::int16_t>(block.Length()));
  out.WriteBytes(block);
}

// One byte holds the length, so a longer block is cut to match it: 300 bytes go out as length 255
// and the first 255 bytes. A reader can then still find the next block.
void writeBlock8(ByteArray& out, const ByteArray& block) {
  out.WriteByte(static_cast<std::uint8_t>(std::min<std::size_t>(block.Length(), 255)));
  out.WriteBytes(std::span<const std::uint8_t>(block.Bytes().data(), std::min<std::size_t>(block.Length(), 255)));
}

// "HH:MM dd/MM" in the schedule's own time.
std::string localTime(std::int64_t t, int utcOffsetMinutes) {
  // The offset is added by hand and the result read as UTC, which keeps the host's time zone out
  // of it. With an offset of 420 minutes, t = 0 gives "07:00 01/01".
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
  // Both references are kept for the handler's whole life, so the desk and the room must outlive
  // it.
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

// Every time check in the desk goes through now_, so a clock passed in controls all of them;
// without one, system time is used.
TourDesk::TourDesk(GameServer& server, Now now)
    : server_(server), now_(now ? std::move(now) : [] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

void TourDesk::install() {
  // Rooms that already have a handler keep it, and game rooms are left to their own.
  for (const auto& zone : server_.zones())
    for (const auto& room : zone->rooms)
      if (!room->isGame && !room->handler) room->handler = std::make_unique<LobbyDesk>(*this, *room);
  // This first tick takes the running tournament as already known, so a server start does not
  // broadcast it as new.
  tick();
  server_.addHousekeeping([this] { tick(); });
  // Registration and the winners are asked from the main menu too, which sits in no room.
  auto& extension = server_.extension();
  // The registration state is sent whatever registerPlayer decided, so the client's picture is
  // right after a refusal too.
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
  // Read afresh from the database on each call; a failed read is sent as not registered.
  d.WriteBool(registered(user.accountId));
  server_.sendPayload(user, "88", d);
}

void TourDesk::tick() {
  payFinished();
  auto tour = current();
  // A failed lookup looks like no tournament and leaves announced_ alone, so the change is picked
  // up by a later tick.
  if (!tour || tour->id == announced_) return;
  // Zero means nothing was announced since the start; the first tournament met is then stored
  // without a broadcast.
  const bool followsOne = announced_ != 0;
  announced_ = tour->id;
  remember(*tour);
  if (!followsOne) return;
  // The last one is over: the lobbies get the new timetable and a line on the ticker, and
  // everyone is prompted again for the new registration.
  prompted_.clear();
  const int offset = server_.content().tournament.utcOffsetMinutes;
  std::vector<EventItem> events{{2,
                                 "Giải \"" + tour->name + "\" tiếp theo: đăng ký từ " + localTime(tour->regOpen, offset) +
                                     ", thi đấu lúc " + localTime(tour->starts, offset) + ".",
                                 ""}};
  // The configured events follow the new line, which therefore heads the ticker.
  for (const auto& e : server_.content().events) events.push_back(e);
  // Both payloads are the same for everyone, so they are built once, before the loop over users.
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

// Callers get nothing both when no tournament exists and when the lookup fails, and must handle
// that.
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
  try {
    Statement q(server_.database(), "SELECT 1 FROM tour_entries WHERE tournament = ? AND account = ?");
    q.bind(1, tour->id).bind(2, account);
    return q.step();
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament registration not read: ") + e.what());
    return false;
  }
}

void TourDesk::remember(const Tournament& tour) {
  // The tournaments met are kept for their winners and prizes, across restarts.
  std::string prizes;
  // Stored as a comma list in order of place, such as "300,200,100", which runsEnded() splits
  // again.
  for (int p : tour.prizes) {
    if (!prizes.empty()) prizes += ',';
    prizes += std::to_string(p);
  }
  try {
    // IGNORE makes repeated calls harmless, but the first stored row wins: a later change to the
    // name, end or prizes of the same id is not taken over.
    Statement q(server_.database(), "INSERT OR IGNORE INTO tour_runs (id, name, play_ends, prizes) VALUES (?, ?, ?, ?)");
    q.bind(1, tour.id).bind(2, tour.name).bind(3, tour.playEnds).bind(4, prizes).run();
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament not kept: ") + e.what());
  }
}

// Equal points are ordered by rowid, so places do not shift between calls. Payment, standings and
// winners all rely on this one order.
std::vector<TourDesk::Entry> TourDesk::ranking(std::int64_t tournament) const {
  std::vector<Entry> list;
  try {
    Statement q(server_.database(),
                "SELECT account, name, points, matches FROM tour_entries WHERE tournament = ? "
                "ORDER BY points DESC, rowid");
    q.bind(1, tournament);
    while (q.step()) list.push_back({q.getInt(0), q.getText(1), q.getDouble(2), static_cast<int>(q.getInt(3))});
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament standings not read: ") + e.what());
  }
  return list;
}

std::vector<TourDesk::Run> TourDesk::runsEnded(bool unpaidOnly) const {
  std::vector<Run> runs;
  try {
    // The end is inclusive here and exclusive in playOpen(), so a run counts as ended from the
    // very second play closes.
    Statement q(server_.database(),
                std::string("SELECT id, name, prizes FROM tour_runs WHERE play_ends <= ?") +
                    (unpaidOnly ? " AND paid = 0" : "") + " ORDER BY id");
    q.bind(1, now_());
    while (q.step()) {
      Run run{q.getInt(0), q.getText(1), {}};
      const std::string prizes = q.getText(2);
      for (std::size_t at = 0; at < prizes.size();) {
        // With "300,200" the first comma is at 3 and the next search finds none, so min() gives
        // the length, 7. That reads 300, then 200, and at = 8 ends the loop. An empty text gives
        // no prizes.
        const std::size_t comma = std::min(prizes.find(',', at), prizes.size());
        run.prizes.push_back(std::atoi(prizes.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
      runs.push_back(std::move(run));
    }
  } catch (const DatabaseError& e) {
    logLine(std::string("tournaments not read: ") + e.what());
  }
  return runs;
}

bool TourDesk::playOpen() const {
  auto tour = current();
  const auto t = now_();
  // The start is included and the end is not: with 1000 and 2000, play is open from 1000 to 1999.
  return tour && t >= tour->starts && t < tour->playEnds;
}

// Zero means either that play has begun or that there is no tournament; playOpen() tells the two
// apart.
std::int64_t TourDesk::secondsToStart() const {
  auto tour = current();
  return tour ? std::max<std::int64_t>(0, tour->starts - now_()) : 0;
}

// Searches the whole ranking, and gives 0 for an account without an entry as well as for one with
// no points yet.
double TourDesk::points(std::int64_t account) const {
  auto tour = current();
  if (!tour) return 0;
  for (const Entry& e : ranking(tour->id))
    if (e.account == account) return e.points;
  return 0;
}

ByteArray TourDesk::info() const {
  auto tour = current();
  if (!tour) return {};  // an empty payload leaves the client's picture as it was
  const auto entrants = ranking(tour->id).size();
  return payload::tourInfo(*tour, static_cast<double>(now_()), static_cast<std::int32_t>(entrants));
}

// Arrivals in the tournament zone get the timetable and perhaps a table; arrivals in other lobbies
// get at most one prompt.
void TourDesk::onLobbyJoin(User& user, Room& lobby) {
  if (user.isGuest()) return;
  payFinished();
  auto tour = current();
  if (!tour) return;
  remember(*tour);
  const auto t = now_();
  if (lobby.zone && lobby.zone->name == kTourZone) {
    server_.sendPayload(user, "806", info());
    // The start time is not checked, so an entrant who arrives early is sent to a table as well.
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

// Each run has its own transaction, so a database error in one is logged, leaves it unpaid for the
// next call and does not stop the others.
void TourDesk::payFinished() {
  const auto t = now_();
  for (const Run& run : runsEnded(true)) {
    const auto list = ranking(run.id);
    try {
      // The prizes are the house's, and the tournament is marked paid with them.
      Transaction tx(server_.database());
      // Pays the places that have both an entrant and a prize: two entrants and three prizes make
      // two payments.
      for (std::size_t i = 0; i < list.size() && i < run.prizes.size(); ++i) {
        const double prize = run.prizes[i];
        server_.accounts().addMoney(list[i].account, 0, prize);
        // The house is booked with the opposite sign of the player's gain, so the two entries
        // cancel out.
        books::houseAdd(server_.database(), kGold, -prize);
        server_.accounts().addPlayLog(list[i].account, 1, "Giải " + std::to_string(i + 1) + " " + run.name, 0, prize, t);
      }
      Statement paid(server_.database(), "UPDATE tour_runs SET paid = 1 WHERE id = ?");
      paid.bind(1, run.id).run();
      tx.commit();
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
  // False tells the room that the command is not one of the desk's.
  return false;
}

// Checks run from cheap to costly, and money moves only after all have passed. The window includes
// regOpen and excludes regClose.
void TourDesk::registerPlayer(User& user) {
  if (user.isGuest()) return server_.sendError(user, 1, "Hãy đăng nhập để đăng ký giải đấu.");
  auto tour = current();
  const auto t = now_();
  if (!tour || t < tour->regOpen || t >= tour->regClose)
    return server_.sendError(user, 1, "Giải đấu chưa mở đăng ký.");
  if (registered(user.accountId)) return server_.sendError(user, 1, "Bạn đã đăng ký giải đấu này rồi.");
  auto account = server_.accounts().findById(user.accountId);
  if (!account) return;
  // Stored before the fee is taken, because payFinished() finds runs to pay through this record.
  remember(*tour);
  try {
    // The fee, its record and the registration land together: a restart neither forgets a paid
    // registration nor lets it be paid twice (the entry's key refuses a second one).
    Transaction tx(server_.database());
    // A false result is taken as too little money; returning here skips the commit, so no entry is
    // made.
    if (!server_.accounts().addMoney(user.accountId, 0, -static_cast<double>(tour->fee)))
      return server_.sendError(user, 1, "Bạn không đủ Quan để đóng phí " + moneyText(tour->fee) + " Quan.");
    books::houseAdd(server_.database(), kGold, tour->fee);
    server_.accounts().addPlayLog(user.accountId, 1, "Phí giải đấu " + tour->name, 0, -tour->fee, t);
    Statement entry(server_.database(), "INSERT INTO tour_entries (tournament, account, name) VALUES (?, ?, ?)");
    // The name is copied into the entry, so standings and winners show it as it was at
    // registration.
    entry.bind(1, tour->id).bind(2, user.accountId)
        .bind(3, account->displayName.empty() ? account->username : account->displayName).run();
    tx.commit();
  } catch (const DatabaseError& e) {
    logLine(std::string("tournament registration failed: ") + e.what());
    return server_.sendError(user, 1, "Hệ thống đang bận, vui lòng thử lại sau.");
  }
  // The account is read again after the commit so that the client sees the balance with the fee
  // taken off.
  if (auto updated = server_.accounts().findById(user.accountId))
    server_.sendPayload(user, "95", payload::ownUserUpdate(*updated));
  server_.sendError(user, 1, "Đăng ký giải đấu \"" + tour->name + "\" thành công.");
}

// Opens no transaction and catches no database error, so a failure reaches the caller, whose
// settlement it belongs to. Accounts without an entry match no row and are passed over.
void TourDesk::addPoints(const std::vector<std::pair<std::int64_t, double>>& points) {
  auto tour = current();
  if (!tour) return;
  Statement q(server_.database(),
              "UPDATE tour_entries SET points = points + ?, matches = matches + 1 WHERE tournament = ? AND account = ?");
  for (const auto& [account, change] : points) {
    q.bind(1, change).bind(2, tour->id).bind(3, account).run();
    // The statement is prepared once and must be reset before it can be bound for the next
    // account.
    q.reset();
  }
}

ByteArray TourDesk::standings() const {
  ByteArray out;
  auto tour = current();
  if (!tour) return out;
  for (const Entry& e : ranking(tour->id)) {
    ByteArray b;
    b.WriteInt(static_cast<std::int32_t>(e.account));
    b.WriteUTF(e.name);
    // The fraction is dropped for display, 12.75 becoming 12, while the order comes from the full
    // value; neighbours can therefore show equal points.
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
  // Each table with players becomes a 16-bit block holding its name and then one 8-bit block per
  // player. Empty tables are left out.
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
      // Each call reads the full ranking again, so the cost grows with players times entrants.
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
  // Takes paid and unpaid runs alike, ordered by id; those without entrants are skipped.
  for (const Run& run : runsEnded(false)) {
    const auto list = ranking(run.id);
    if (list.empty()) continue;
    ByteArray block;
    block.WriteInt(static_cast<std::int32_t>(run.id));
    block.WriteUTF(run.name);
    // The same bounds as in payFinished(), so the places listed are the places that earn a prize.
    for (std::size_t i = 0; i < list.size() && i < run.prizes.size(); ++i) {
      ByteArray b;
      b.WriteInt(static_cast<std::int32_t>(i + 1));
      b.WriteInt(static_cast<std::int32_t>(list[i].account));
      b.WriteInt(static_cast<std::int32_t>(list[i].points));
      b.WriteUTF(list[i].name);
      b.WriteUTF("");
      b.WriteUTF("");
      b.WriteInt(list[i].matches);
      b.WriteInt(0);
      b.WriteInt(0);
      b.WriteInt(0);
      b.WriteDouble(run.prizes[i]);
      b.WriteUTF("");
      writeBlock8(block, b);
    }
    writeBlock16(out, block);
  }
  return out;
}

// Returns an empty name when no table fits, and onLobbyJoin() then sends no "kk".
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
      // Three players still leave a seat, four do not. The search ends at the first match here,
      // while the fallback only remembers the first open table and lets the search go on.
      if (view.players.size() < 4 && people) return table->name;
      if (view.players.size() < 4 && fallback.empty()) fallback = table->name;
    }
  return fallback;
}

}  // namespace velmora::server::match
