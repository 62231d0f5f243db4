#include "server/match/TableRoom.h"

#include "server/Books.h"
#include "server/Database.h"
#include "server/Economy.h"
#include "server/Log.h"
#include "server/match/MatchArchive.h"
#include "server/match/MatchRecords.h"
#include "server/match/Tournament.h"
#include "server/rules/Bot.h"
#include "server/rules/Sound.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <map>
#include <random>

namespace velmora::server::match {

using namespace std::chrono_literals;
using rules::ActionType;
using rules::Event;
using rules::EventType;

namespace {

constexpr std::int32_t kBotSfsBase = 1'000'000'000;
constexpr int kSettlementTries = 3;
constexpr std::int32_t kBotUserBase = 1'500'000'000;
constexpr int kChooseSeconds = 15;
// The client offers the piles 8 s after the start record whatever the animation; the half second
// covers the link, so a person's choice is never cut short by the server's own clock.
constexpr std::chrono::milliseconds kClientChoiceOpens{8500};

std::uint8_t sound(const Event& e) { return static_cast<std::uint8_t>(rules::eventSound(e)); }

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// onRequest tests membership here before it calls handleAction, so a command added to this map
// needs a matching case there if it carries parameters. std::less<> allows lookups without
// building a std::string.
const std::map<std::string, ActionType, std::less<>>& actionCommands() {
  static const std::map<std::string, ActionType, std::less<>> commands = {
      {"70", ActionType::ChooseStilt}, {"72", ActionType::ChooseHost}, {"132", ActionType::Discard},
      {"17", ActionType::Answer},      {"11", ActionType::Take},       {"9", ActionType::Draw},
      {"5", ActionType::Pass},         {"14", ActionType::Penet},      {"113", ActionType::DropPenet},
      {"19", ActionType::Win},         {"74", ActionType::DropWin},    {"23", ActionType::Declare},
  };
  return commands;
}

}  // namespace

// The lambda holds its own copy of the settings and hands each new table another, so changing the
// caller's settings afterwards does not reach tables already made.
TableFactory makeTableFactory(MatchSettings settings) {
  return [settings](Room& room, GameServer& server) { return std::make_unique<TableRoom>(room, server, settings); };
}

// A non-zero seed makes a table repeatable, and adding the room id keeps tables different from
// each other. Deals draw from their own generator, so the bots' use of rng_ for choices and delays
// cannot shift the cards. With seed 7 and room 3, rng_ starts from 10 and dealRng_ from 10 *
// 2654435761 + 1 = 26544357611.
TableRoom::TableRoom(Room& room, GameServer& server, MatchSettings settings)
    : room_(room),
      server_(server),
      settings_(std::move(settings)),
      rng_(settings_.seed ? settings_.seed + static_cast<std::uint64_t>(room.id) : std::random_device{}()),
      dealRng_(settings_.seed ? (settings_.seed + static_cast<std::uint64_t>(room.id)) * 2654435761u + 1
                              : std::random_device{}()),
      countdownTimer_(server.io()),
      botFillTimer_(server.io()),
      deadlineTimer_(server.io()),
      botTimer_(server.io()),
      resultTimer_(server.io()),
      epoch_(Clock::now()),
      gaOn_(room.hasGa) {
  // Runs after gaOn_ has been set from the room, so a stored row overrides that default.
  loadPot();
}

// Handlers hold a copy of the alive_ pointer. One that is already queued when the table goes can
// still run, and it must read this flag before it touches any member.
TableRoom::~TableRoom() { *alive_ = false; }

// ---- seats -------------------------------------------------------------------------------------

int TableRoom::seatCount() const { return room_.zone ? std::clamp(room_.zone->seats, 2, 4) : 4; }

int TableRoom::seatedCount() const {
  return static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.taken; }));
}

// A seat whose person has disconnected keeps taken but has no user, so it does not count here.
int TableRoom::humanCount() const {
  return static_cast<int>(
      std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.taken && !s.bot && s.user; }));
}

// Empty seats count as ready, so an empty table passes too. Callers that start a match test
// seatedCount() first.
bool TableRoom::everyoneReady() const {
  return std::all_of(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.taken || s.ready; });
}

// Matches the connection, not the account: a seat held for someone who dropped out has a null user
// and is not found here. Use seatOfAccount for that.
int TableRoom::seatOfUser(const User& user) const {
  for (int i = 0; i < 4; ++i)
    if (seats_[i].taken && seats_[i].user == &user) return i;
  return -1;
}

// Finds a seat even while its user is null, which is how onJoin gives a returning player the old
// place. Account 0 never matches, so users without an account id cannot claim each other's seat.
int TableRoom::seatOfAccount(std::int64_t account) const {
  if (account == 0) return -1;
  for (int i = 0; i < 4; ++i)
    if (seats_[i].taken && !seats_[i].bot && seats_[i].account == account) return i;
  return -1;
}

// Turns a table seat into the engine's numbering. With table seats 0 and 2 taken, order_ is {0, 2}
// and table seat 2 becomes engine seat 1. It accepts the -1 that seatOfUser returns for a watcher
// and passes it on as -1.
int TableRoom::engineSeatOf(int absolute) const {
  if (!match_ || absolute < 0) return -1;
  auto it = std::find(order_.begin(), order_.end(), absolute);
  return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

// The reverse direction, straight to the id the client knows. An engine seat outside order_, such
// as -1 for nobody, becomes id 0 in the record.
std::int32_t TableRoom::sfsOf(int engineSeat) const {
  if (engineSeat < 0 || engineSeat >= static_cast<int>(order_.size())) return 0;
  return seats_[order_[engineSeat]].sfsId;
}

// A person's balance is looked up on each call and may change during a match, while a bot's exists
// only in its seat. Money type 1 means gold, anything else silver, and a missing account counts as
// 0.
double TableRoom::moneyOf(const Seat& seat) const {
  if (seat.bot) return seat.botMoney;
  auto account = server_.accounts().findById(seat.account);
  if (!account) return 0;
  return room_.zone && room_.zone->moneyType == 1 ? account->gold : account->silver;
}

// Ownership belongs to table seat 0, not to whoever came first. Tournament tables have no owner,
// so the option, pot and kick requests do nothing there.
bool TableRoom::isOwner(const User& user) const {
  return !isTour() && seats_[0].taken && seats_[0].user == &user;
}

bool TableRoom::isTour() const { return settings_.tour && room_.zone && room_.zone->name == kTourZone; }

// Builds a fresh Seat and replaces the old one whole, so nothing of a previous occupant, bot or
// person, carries over. The account row supplies the names, with the connection's name as
// fallback.
void TableRoom::seatHuman(User& user, int seat) {
  Seat s;
  s.taken = true;
  s.user = &user;
  s.account = user.accountId;
  s.sfsId = user.id;
  s.userId = static_cast<std::int32_t>(user.accountId);
  if (auto account = server_.accounts().findById(user.accountId)) {
    s.userName = account->username;
    s.displayName = account->displayName.empty() ? account->username : account->displayName;
    s.level = account->level;
  } else {
    s.userName = s.displayName = user.name;
  }
  seats_[seat] = std::move(s);
}

// Runs from botFillTimer_, so the table may have changed since the wait began and the conditions
// are checked again. The pending flag is cleared first, otherwise a return here would keep
// refreshWaiting from ever arming the timer again.
void TableRoom::fillWithBots() {
  botFillPending_ = false;
  if (playing() || resultShowing_ || humanCount() == 0) return;
  int bots = static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.bot; }));
  const double bet = room_.type ? std::max(1, room_.type->bet) : 1;
  const auto& roster = server_.content().bots;
  // Fills from the lowest free seat until the table is full or maxBots is reached. For room 7 and
  // a roster of 10, seats 0 to 3 would take entries 8, 9, 0 and 1.
  for (int i = 0; i < seatCount() && bots < settings_.maxBots && !roster.empty(); ++i) {
    if (seats_[i].taken) continue;
    // Consecutive seats take consecutive bots, so no two at a table share a name or a face.
    const auto& bot = roster[static_cast<std::size_t>(room_.id * 4 + i) % roster.size()];
    Seat s;
    s.taken = true;
    s.bot = true;
    s.sfsId = kBotSfsBase + room_.id * 4 + i;
    s.userId = kBotUserBase + room_.id * 4 + i;
    s.userName = bot.login;
    s.displayName = bot.name;
    s.avatar = static_cast<std::uint8_t>(bot.avatar);
    // Bots are ready from the start, so only the people at the table hold up an early start.
    s.ready = true;
    // Without a configured bankroll a bot brings 1000 stakes: at a bet of 500 that is 500000.
    s.botMoney = settings_.botBankroll > 0 ? settings_.botBankroll : 1000 * bet;
    seats_[i] = std::move(s);
    ++bots;
  }
  refreshWaiting();
}

// Bots have no account row, so their profile is assembled from the seat. The result is empty when
// no bot at this table has that name.
std::optional<Account> TableRoom::botInfo(std::string_view userName) const {
  for (const Seat& s : seats_) {
    if (!s.taken || !s.bot || s.userName != userName) continue;
    Account a;
    a.id = s.userId;
    a.username = s.userName;
    a.displayName = s.displayName;
    // A bot plays in the money of its zone only.
    (room_.zone && room_.zone->moneyType == 1 ? a.gold : a.silver) = s.botMoney;
    a.level = s.level;
    return a;
  }
  return std::nullopt;
}

void TableRoom::removeBots() {
  for (auto& s : seats_)
    if (s.bot) s = {};
}

// ---- records to the room -----------------------------------------------------------------------

void TableRoom::sendTo(User& user, const std::string& command, const sfs2x::ByteArray& d) {
  server_.sendPayload(user, command, d, &room_);
}

// Reaches watchers as well as players, so a record that shows a private hand must not go through
// here while the match is on.
void TableRoom::sendAll(const std::string& command, const sfs2x::ByteArray& d) {
  for (User* member : room_.users) sendTo(*member, command, d);
}

int TableRoom::turnSeconds() const {
  if (!room_.type) return 20;
  return quick_ ? room_.type->quickTurnSeconds : room_.type->turnSeconds;
}

sfs2x::ByteArray TableRoom::tableSettings() const {
  const int bet = room_.type ? room_.type->bet : 0;
  return payload::tableSettings(bet, static_cast<std::uint8_t>(turnSeconds()), room_.rule411, quick_);
}

void TableRoom::sendSettings(User& user) {
  sendTo(user, "32", tableSettings());
  sendTo(user, "79", ga(gaOn_, pot_));
}

// The list runs in table-seat order and includes bots and seats held for absent players.
// broadcastRoomData builds its points list in step with it.
std::vector<payload::SeatPlayer> TableRoom::seatPlayers() const {
  std::vector<payload::SeatPlayer> players;
  for (int i = 0; i < 4; ++i) {
    const Seat& s = seats_[i];
    if (!s.taken) continue;
    payload::SeatPlayer p;
    p.account.id = s.userId;
    p.account.username = s.userName;
    p.account.displayName = s.displayName;
    p.account.level = s.level;
    p.sfsId = s.sfsId;
    p.seat = static_cast<std::uint8_t>(i);
    p.ready = s.ready;
    p.money = moneyOf(s);
    p.avatar = s.avatar;
    players.push_back(std::move(p));
  }
  return players;
}

void TableRoom::broadcastRoomData() {
  std::uint8_t countdown = 0;
  if (startAt_) {
    // Rounds up to whole seconds, so 4200 ms left is sent as 5. The lower bound of 1 keeps a
    // countdown that is just ending from looking like 0, which means none is running.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*startAt_ - Clock::now()).count();
    countdown = static_cast<std::uint8_t>(std::clamp<std::int64_t>((left + 999) / 1000, 1, 255));
  }
  const auto players = seatPlayers();
  std::vector<double> points;
  for (const auto& p : players) points.push_back(isTour() ? settings_.tour->points(p.account.id) : 0);
  sendAll("25", roomData(countdown, kChooseSeconds, players, points, server_.settings().protocolRevision > 8));
}

void TableRoom::broadcastSpectators() {
  // Anyone in the room without a seat counts as a watcher. If the account cannot be found, the
  // entry still goes out with empty account fields and no money.
  std::vector<payload::SeatPlayer> watchers;
  for (User* member : room_.users) {
    if (seatOfUser(*member) >= 0) continue;
    auto account = server_.accounts().findById(member->accountId);
    payload::SeatPlayer p;
    if (account) p.account = *account;
    p.sfsId = member->id;
    p.seat = 0;
    p.money = account ? (room_.zone->moneyType == 1 ? account->gold : account->silver) : 0;
    watchers.push_back(std::move(p));
  }
  sendAll("82", spectators(watchers, server_.settings().protocolRevision > 8));
}

void TableRoom::sendSnapshot(User& user) {
  if (!match_) return;
  std::vector<PlayingPlayer> players;
  for (int s = 0; s < static_cast<int>(order_.size()); ++s) {
    const Seat& seat = seats_[order_[s]];
    PlayingPlayer p;
    p.userName = seat.userName;
    p.displayName = seat.displayName;
    p.seat = static_cast<std::uint8_t>(order_[s]);
    p.sfsId = seat.sfsId;
    p.userId = seat.userId;
    p.money = moneyOf(seat);
    p.avatar = seat.avatar;
    for (const auto& g : match_->taken(s)) {
      std::vector<std::int8_t> cards;
      for (auto c : g.cards) cards.push_back(static_cast<std::int8_t>(c));
      p.taken.push_back(std::move(cards));
    }
    p.row = match_->row(s);
    players.push_back(std::move(p));
  }
  const int turn = match_->turnSeat();
  sendTo(user, "26", playingTable(sfsOf(turn), static_cast<std::uint8_t>(match_->stiltLeft()), players,
                                  server_.settings().protocolRevision > 8));
  using rules::Phase;
  const Phase phase = match_->phase();
  // The piles lie on the table until the host pile is chosen too.
  const bool piles = phase == Phase::ChooseStilt || phase == Phase::ChooseHost;
  const int es = engineSeatOf(seatOfUser(user));
  if (es >= 0) {
    // The deal's record again, so a returning player knows the chooser, the host card and who opens.
    if (piles)
      sendTo(user, "4", startGame(static_cast<std::uint8_t>(match_->firstCard()), sfsOf(match_->chooser()),
                                  sfsOf(match_->host()), false, match_->handGroups(es)));
    std::uint8_t open = 0;
    if (match_->turnSeat() == es) {
      for (rules::ActionType a : match_->allowed(es)) {
        switch (a) {
          case rules::ActionType::Discard: open |= moves::kDiscard; break;
          case rules::ActionType::Answer: open |= moves::kAnswer; break;
          case rules::ActionType::Take: open |= moves::kTake; break;
          case rules::ActionType::Draw: open |= moves::kDraw; break;
          case rules::ActionType::Pass: open |= moves::kPass; break;
          default: break;
        }
      }
    }
    sendTo(user, "63", myReconnect(!piles, match_->handGroups(es), static_cast<std::int16_t>(match_->missedTurns(es)),
                                   open));
  }
  if (phase == Phase::ChooseHost)
    sendTo(user, "71", byteRecord(static_cast<std::uint8_t>(match_->stiltPile())));
  if (phase == Phase::Declare) {
    // Back during the declaration: the winner to the crests, the others to the wait for the verdict.
    const auto left = match_->deadline() ? std::max<rules::TimeMs>(0, *match_->deadline() - nowMs()) / 1000 : 0;
    sendTo(user, "20", winRecord(match_->actor(), 0, static_cast<std::int16_t>(left)));
  }
}

sfs2x::ByteArray TableRoom::winRecord(int winner, std::uint8_t sound, std::optional<std::int16_t> secondsLeft) const {
  const rules::Match& m = *match_;
  // The winner's pairs are drawn from the Chắn group, the stilt from the Que group.
  rules::HandGroups shown;
  for (auto [a, b] : m.winnerPairs()) {
    shown.chan.push_back(a);
    shown.chan.push_back(b);
  }
  for (auto c : m.stilt()) shown.que.push_back(c);
  std::vector<OtherHand> others;
  for (int s = 0; s < m.players(); ++s)
    if (s != winner) others.push_back({sfsOf(s), m.handGroups(s)});
  return endMatch(sfsOf(winner), shown, sound, others, secondsLeft);
}

// ---- joining and leaving -------------------------------------------------------------------------

void TableRoom::onJoin(User& user, bool) {
  // Settings and pot go out first on each of the paths below, whether the user ends up seated,
  // returning or watching.
  sendSettings(user);
  const int held = seatOfAccount(user.accountId);
  if (held >= 0 && (playing() || resultShowing_)) {
    // Back to a match in progress: the seat takes the new connection id.
    Seat& seat = seats_[held];
    seat.user = &user;
    seat.sfsId = user.id;
    // While the result is showing the seat is only re-attached, without a snapshot. That is enough
    // for finishMatch to see a connected user and keep the seat.
    if (playing()) {
      sendSnapshot(user);
      const std::vector<Returned> back{{seat.sfsId, seat.userName, seat.userId}};
      for (User* member : room_.users)
        if (member != &user) sendTo(*member, "68", userReconnect(back));
    }
    return;
  }
  if (held >= 0) {
    // The same account on a new connection between matches.
    seats_[held].user = &user;
    seats_[held].sfsId = user.id;
    refreshWaiting();
    return;
  }
  // Nobody new is seated during a match or its result. The user watches, and finishMatch offers
  // free places through seatWatchers.
  if (playing() || resultShowing_) {
    if (playing()) sendSnapshot(user);
    broadcastSpectators();
    return;
  }
  if (isTour() && !settings_.tour->registered(user.accountId)) {
    server_.sendError(user, 35, "Bạn chưa đăng ký giải đấu này.");
    broadcastSpectators();
    return;
  }
  // On this path refreshWaiting is not called, so the user who found no seat is sent the room data
  // directly.
  if (!seatNewcomer(user)) {
    sendTo(user, "25", payload::roomData(0, kChooseSeconds, seatPlayers(), server_.settings().protocolRevision > 8));
    broadcastSpectators();
    return;
  }
  refreshWaiting();
}

bool TableRoom::seatNewcomer(User& user) {
  if (isTour() && !settings_.tour->registered(user.accountId)) return false;
  // Seated at another table (a match left behind, or waiting there): this one is only watched.
  if (server_.seatedElsewhere(user.accountId, &room_)) return false;
  if (leavers_.count(user.id)) return false;
  int seat = -1;
  for (int i = 0; i < seatCount() && seat < 0; ++i)
    if (!seats_[i].taken) seat = i;
  for (int i = seatCount() - 1; i >= 0 && seat < 0; --i)
    if (seats_[i].bot) seat = i;  // a person takes a bot's place
  if (seat < 0) return false;
  seatHuman(user, seat);
  return true;
}

// seatNewcomer stands to the left of || so that it runs for each eligible watcher; the other way
// round, the first success would skip the rest. Guests are passed over.
void TableRoom::seatWatchers() {
  bool seated = false;
  for (User* member : room_.users)
    if (seatOfUser(*member) < 0 && !member->isGuest()) seated = seatNewcomer(*member) || seated;
  if (seated) broadcastSpectators();
}

void TableRoom::onLeave(User& user) {
  leavers_.erase(user.id);
  const int seat = seatOfUser(user);
  if (seat < 0) {
    if (!room_.users.empty()) broadcastSpectators();
    return;
  }
  if (playing() || resultShowing_) {
    // The seat stays in the match; the engine plays for it when its time runs out.
    seats_[seat].user = nullptr;
    if (playing()) scheduleDeadline();
    return;
  }
  seats_[seat] = {};
  seatWatchers();
  refreshWaiting();
}

// Builds a text view such as "turn hand:3,3,8 | name row:5 taken:1,2". It holds the user's own
// hand but only the row and taken cards of the others, and is empty for anyone not playing. Card
// lists and names are sorted so that equal tables give equal text.
std::string TableRoom::cardsView(const User& user) const {
  const int me = engineSeatOf(seatOfUser(user));
  if (!playing() || me < 0) return "";
  auto list = [](std::vector<int> cards) {
    std::sort(cards.begin(), cards.end());
    std::string out;
    for (int c : cards) {
      if (!out.empty()) out += ',';
      out += std::to_string(c);
    }
    return out;
  };
  std::vector<int> hand;
  const rules::Counts& counts = match_->hand(me);
  // counts holds the number of copies per card, so a count of 2 for card 3 adds "3,3".
  for (int c = 0; c < rules::kCardSlots; ++c) hand.insert(hand.end(), counts[c], c);
  std::map<std::string, std::string> players;  // sorted by name
  for (int s = 0; s < static_cast<int>(order_.size()); ++s) {
    std::vector<int> row, taken;
    for (std::int8_t c : match_->row(s)) row.push_back(std::abs(c));  // drawn cards are negative
    for (const auto& g : match_->taken(s)) taken.insert(taken.end(), g.cards.begin(), g.cards.end());
    players[seats_[order_[s]].userName] = "row:" + list(row) + " taken:" + list(taken);
  }
  std::string view = "hand:" + list(hand);
  for (const auto& [name, cards] : players) view += " | " + name + " " + cards;
  // Only a turn that waits on this player holds the table still while the client compares.
  using rules::Phase;
  const Phase phase = match_->phase();
  const bool waitsOnMe = match_->actor() == me && (phase == Phase::AwaitDiscard || phase == Phase::AwaitAnswer ||
                                                    phase == Phase::AwaitTakeOrDraw || phase == Phase::AwaitTakeOrPass);
  return (waitsOnMe ? "turn " : "busy ") + view;
}

bool TableRoom::arrangeNext(const User& user, std::string_view what) {
  const int seat = seatOfUser(user);
  if (seat < 0 || playing()) return false;
  if (what == "rule411") {
    room_.rule411 = true;
    sendAll("32", tableSettings());
    return true;
  }
  int next = seat;
  if (what == "chooser-next") {
    do next = (next + 1) % 4;
    while (!seats_[next].taken && next != seat);
    if (next == seat) return false;
  } else if (what != "chooser") {
    return false;
  }
  chooser_ = next;
  return true;
}

// True only for a player who is away while the match still runs; once the result is showing or the
// user is back, it no longer needs to be asked.
bool TableRoom::holdsSeat(std::int64_t account) const {
  const int seat = seatOfAccount(account);
  return seat >= 0 && playing() && seats_[seat].user == nullptr;
}

payload::LobbyTable TableRoom::lobbyView() const {
  payload::LobbyTable view;
  view.tableNumber = static_cast<std::uint8_t>(room_.tableNumber);
  view.rule411 = room_.rule411;
  view.hasGa = gaOn_ ? 1 : 0;
  view.tableByte = static_cast<std::uint8_t>(seatCount());
  view.tableFlag = playing();
  for (const auto& s : seats_) {
    if (!s.taken) continue;
    view.players.push_back({s.userId, moneyOf(s), s.displayName});
  }
  view.tableInt = static_cast<std::int32_t>(view.players.size());
  return view;
}

// ---- between matches ---------------------------------------------------------------------------

void TableRoom::after(boost::asio::steady_timer& timer, std::chrono::milliseconds delay, void (TableRoom::*step)()) {
  // Setting a new expiry cancels the wait already pending on that timer, so arming one again
  // replaces its earlier step. A handler that has already been queued still runs, which is why
  // startMatch, fillWithBots and botMove look at the table state again. Exceptions stop here
  // instead of leaving through the event loop.
  timer.expires_after(std::max(delay, 0ms));
  timer.async_wait([this, alive = alive_, step](const boost::system::error_code& ec) {
    if (ec || !*alive) return;
    try {
      (this->*step)();
    } catch (const std::exception& e) {
      logLine("table " + room_.name + ": " + e.what());
    }
  });
}

// The single place that decides what an idle table does next, called after each change of seats.
// It can be called repeatedly: a running countdown or bot wait is kept, not restarted. It does
// nothing during a match or its result.
void TableRoom::refreshWaiting() {
  if (playing() || resultShowing_) return;
  if (humanCount() == 0) {
    removeBots();
    for (auto& s : seats_)
      if (s.taken && !s.user) s = {};
    // The next owner finds the table as its room type sets it up.
    if (seatedCount() == 0 && room_.type && pot_ <= 0) {
      quick_ = false;
      room_.rule411 = room_.type->rule411;
      gaOn_ = room_.type->gaPot;
    }
    startAt_.reset();
    countdownTimer_.cancel();
    botFillTimer_.cancel();
    botFillPending_ = false;
    if (!room_.users.empty()) broadcastRoomData();
    return;
  }
  const int bots = static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.bot; }));
  // The flag matters because after() would restart the wait: without it, each join or leave would
  // push the bots' arrival back.
  if (seatedCount() < seatCount() && bots < settings_.maxBots && !botFillPending_) {
    botFillPending_ = true;
    after(botFillTimer_, settings_.botWait, &TableRoom::fillWithBots);
  }
  if (isTour() && !settings_.tour->playOpen()) {
    // Tournament tables wait for the play window; the clients show how long.
    startAt_.reset();
    const auto wait = settings_.tour->secondsToStart();
    if (wait > 0) {
      sfs2x::ByteArray d;
      // The wait is capped to fit the record's 32-bit field, while the timer below uses the full
      // value and comes back here when it expires.
      d.WriteInt(static_cast<std::int32_t>(std::min<std::int64_t>(wait, INT32_MAX)));
      sendAll("463", d);
      after(countdownTimer_, std::chrono::seconds(wait), &TableRoom::refreshWaiting);
    } else {
      countdownTimer_.cancel();
    }
  } else if (seatedCount() >= 2 && !everyoneReady()) {
    // The countdown is armed once, so later arrivals do not lengthen it. When it ends startMatch
    // begins with whoever is seated, ready or not.
    if (!startAt_) {
      startAt_ = Clock::now() + settings_.startCountdown;
      after(countdownTimer_, settings_.startCountdown, &TableRoom::startMatch);
    }
  } else {
    // Reached with fewer than two seated, or with everyone ready. In the second case
    // maybeStartEarly, called below, arms the same timer again with no delay.
    startAt_.reset();
    countdownTimer_.cancel();
  }
  broadcastRoomData();
  maybeStartEarly();
}

void TableRoom::maybeStartEarly() {
  if (playing() || resultShowing_ || seatedCount() < 2) return;
  if (isTour() && !settings_.tour->playOpen()) return;
  if (!everyoneReady()) return;
  // Everyone is ready: start now, from the event loop so the ready notices go out first.
  startAt_.reset();
  // Uses the countdown's own timer, so the early start replaces the pending one and the two cannot
  // both fire.
  after(countdownTimer_, 0ms, &TableRoom::startMatch);
}

void TableRoom::startMatch() {
  if (playing() || resultShowing_) return;
  if (isTour() && !settings_.tour->playOpen()) return;
  order_.clear();
  for (int i = 0; i < 4; ++i)
    if (seats_[i].taken) order_.push_back(i);
  if (order_.size() < 2) return;
  startAt_.reset();
  botFillTimer_.cancel();
  botFillPending_ = false;

  rules::MatchConfig cfg;
  cfg.players = static_cast<int>(order_.size());
  auto engineIndex = [&](int absolute) {
    auto it = std::find(order_.begin(), order_.end(), absolute);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
  };
  cfg.chooser = std::max(0, engineIndex(chooser_));
  cfg.rule411 = room_.rule411;
  cfg.bet = room_.type ? std::max(1, room_.type->bet) : 1;
  for (int abs : order_) cfg.balances.push_back(static_cast<rules::Money>(std::floor(moneyOf(seats_[abs]))));
  cfg.gaPot = gaOn_;
  cfg.pot = static_cast<rules::Money>(pot_);
  cfg.jackpotPermille = settings_.jackpotPermille;
  // Thông belongs to the player who won, not to whoever sits in that seat now.
  const bool sameWinner = previousWinner_ >= 0 && seats_[previousWinner_].taken &&
                          seats_[previousWinner_].userName == previousWinnerName_;
  cfg.previousWinner = sameWinner ? engineIndex(previousWinner_) : -1;
  cfg.previousWinValid = previousWinValid_ && cfg.previousWinner >= 0;
  cfg.seed = dealRng_.next();
  if (settings_.timing) {
    cfg.timing = *settings_.timing;
  } else {
    cfg.timing.turn = 1000LL * std::max(5, turnSeconds());
    cfg.timing.choose = std::max(settings_.dealPause, kClientChoiceOpens).count() + 1000LL * kChooseSeconds;
  }
  log_ = MatchLog{cfg, nowMs(), {}, {}};
  holdStakes();
  match_ = std::make_unique<rules::Match>(std::move(cfg));
  dispatch(match_->start(log_.start));
}

rules::StepResult TableRoom::submit(const rules::Action& a) {
  const rules::TimeMs now = nowMs();
  auto result = match_->submit(a, now);
  // A refused move changes nothing, so it has no place among the inputs.
  if (result.accepted()) log_.inputs.push_back({MatchLog::Kind::Submit, now, a});
  return result;
}

std::vector<rules::Event> TableRoom::advance() {
  const rules::TimeMs now = nowMs();
  log_.inputs.push_back({MatchLog::Kind::Advance, now, {}});
  return match_->advance(now);
}

std::vector<rules::Event> TableRoom::playFor(int engineSeat) {
  const rules::TimeMs now = nowMs();
  MatchLog::Input in{MatchLog::Kind::PlayFor, now, {}};
  in.action.seat = engineSeat;
  log_.inputs.push_back(std::move(in));
  return match_->playFor(engineSeat, now);
}

// ---- the match ---------------------------------------------------------------------------------

rules::TimeMs TableRoom::nowMs() const {
  // Milliseconds since this table was created. The engine's start, submit, advance and deadlines
  // must share this one time base; unixNow is for stored rows only.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch_).count();
}

bool TableRoom::onRequest(User& user, const std::string& command, const sfs2x::SFSObject& params) {
  if (actionCommands().count(command)) {
    handleAction(user, command, params);
    return true;
  }
  if (command == "16") {
    const int seat = seatOfUser(user);
    if (seat < 0 || playing() || resultShowing_) return true;
    seats_[seat].ready = !seats_[seat].ready;
    sendAll("16", payload::ready(seats_[seat].userId, seats_[seat].ready));
    // A player who takes back the last ready restarts the countdown the start had replaced.
    if (everyoneReady() || startAt_) maybeStartEarly();
    else refreshWaiting();
    return true;
  }
  if (command == "31") {
    // Table options belong to the owner and change only between matches.
    const auto d = params.TryGetByteArray("d");
    if (!d || d->size() < 2 || !isOwner(user) || playing() || resultShowing_) return true;
    quick_ = (*d)[0] != 0;
    room_.rule411 = (*d)[1] != 0;
    sendAll("32", tableSettings());
    return true;
  }
  if (command == "78") {
    if (!isOwner(user) || playing() || resultShowing_) return true;
    gaOn_ = !gaOn_;
    if (!gaOn_ && pot_ > 0) {
      // Switching the pot off hands it back to those who paid into it, never to whoever sits here.
      if (!refundPot()) gaOn_ = true;
    } else {
      try {
        storePot(pot_);
      } catch (const DatabaseError& e) {
        gaOn_ = !gaOn_;
        logLine("table " + room_.name + ": pot switch not stored: " + e.what());
      }
    }
    sendAll("79", ga(gaOn_, pot_));
    broadcastRoomData();
    return true;
  }
  if (command == "35") {
    auto target = params.TryGetInt("1");
    if (!target || !isOwner(user) || playing() || resultShowing_) return true;
    for (int i = 1; i < 4; ++i) {
      Seat& s = seats_[i];
      if (!s.taken || s.sfsId != *target) continue;
      if (s.bot) {
        s = {};
        refreshWaiting();
      } else if (s.user) {
        User* kicked = s.user;
        server_.sendError(*kicked, 19, "Bạn đã bị chủ bàn mời ra khỏi bàn.");
        // Leaving from inside our own request would re-enter onLeave mid-loop; do it next.
        const int userId = kicked->id;
        boost::asio::post(server_.io(), [this, alive = alive_, userId] {
          if (!*alive) return;
          if (User* u = server_.userById(userId))
            if (std::find(room_.users.begin(), room_.users.end(), u) != room_.users.end()) server_.leaveRoom(*u, room_);
        });
      }
      break;
    }
    return true;
  }
  if (command == "42") {
    // At tournament tables leaving is registered for the end of the match, and can be taken back.
    const int seat = seatOfUser(user);
    if (isTour() && seat >= 0 && (playing() || resultShowing_)) seats_[seat].leaving = !seats_[seat].leaving;
    return true;
  }
  return false;
}

void TableRoom::handleAction(User& user, const std::string& command, const sfs2x::SFSObject& params) {
  if (!playing()) return;
  const int es = engineSeatOf(seatOfUser(user));
  if (es < 0) return;
  rules::Action a;
  a.type = actionCommands().find(command)->second;
  a.seat = es;
  switch (a.type) {
    case ActionType::ChooseStilt:
    case ActionType::ChooseHost: a.card = params.TryGetInt("1").value_or(0); break;
    case ActionType::Discard:
    case ActionType::Answer:
    case ActionType::Take: a.card = params.TryGetByte("1").value_or(0); break;
    case ActionType::Declare:
      if (const auto d = params.TryGetByteArray("d"); d && !d->empty()) {
        const std::size_t n = std::min<std::size_t>((*d)[0], d->size() - 1);
        a.crests.assign(d->begin() + 1, d->begin() + 1 + static_cast<std::ptrdiff_t>(n));
      }
      break;
    default: break;
  }
  auto result = submit(a);
  if (!result.accepted()) {
    // A refused turn move means the client's picture is off: send it the table as it is.
    const bool turnMove = a.type == ActionType::Discard || a.type == ActionType::Answer ||
                          a.type == ActionType::Take || a.type == ActionType::Draw || a.type == ActionType::Pass;
    if (turnMove && match_->actor() == es) sendSnapshot(user);
    return;
  }
  dispatch(result.events);
}

// Timers are set once, after the whole batch, from the state the engine has reached. An event that
// ends the match calls settle inside emit, and afterStep then finds the match finished and arms
// nothing.
void TableRoom::dispatch(const std::vector<Event>& events) {
  for (const auto& e : events) emit(e);
  afterStep();
}

void TableRoom::emit(const Event& e) {
  const rules::Match& m = *match_;
  auto recipientSeat = [&](User& u) { return engineSeatOf(seatOfUser(u)); };
  auto handFor = [&](User& u, int seat) -> std::optional<rules::HandGroups> {
    if (recipientSeat(u) != seat) return std::nullopt;
    return m.handGroups(seat);
  };
  const auto snd = sound(e);
  switch (e.type) {
    case EventType::Dealt:
      for (User* u : room_.users) {
        const int es = recipientSeat(*u);
        sendTo(*u, "4",
               startGame(static_cast<std::uint8_t>(e.card), sfsOf(e.seat), sfsOf(e.next), false,
                         es >= 0 ? std::optional(m.handGroups(es)) : std::nullopt));
      }
      botPause_ = static_cast<int>(settings_.dealPause.count());
      break;
    case EventType::StiltChosen: sendAll("71", byteRecord(static_cast<std::uint8_t>(e.card))); break;
    case EventType::HostChosen:
      sendAll("73", chooseHost(static_cast<std::uint8_t>(e.card), static_cast<std::uint8_t>(e.target)));
      botPause_ = static_cast<int>(m.config().timing.opening);
      break;
    case EventType::Discarded:
      for (User* u : room_.users) {
        const int es = recipientSeat(*u);
        const rules::Offer o = es >= 0 ? e.offers[es] : rules::Offer{};
        sendTo(*u, "8", bash(sfsOf(e.seat), static_cast<std::uint8_t>(e.card), sfsOf(e.next), o.penet, o.penetWin,
                             snd, handFor(*u, e.seat)));
      }
      break;
    case EventType::Answered:
      for (User* u : room_.users) {
        const int es = recipientSeat(*u);
        const rules::Offer o = es >= 0 ? e.offers[es] : rules::Offer{};
        sendTo(*u, "18", bashBack(sfsOf(e.seat), static_cast<std::uint8_t>(e.card), sfsOf(e.target), e.passAllowed,
                                  sfsOf(e.next), o.penet, o.penetWin, snd, handFor(*u, e.seat)));
      }
      break;
    case EventType::Taken:
      for (User* u : room_.users)
        sendTo(*u, "12", hold(sfsOf(e.seat), static_cast<std::uint8_t>(e.handCard), static_cast<std::uint8_t>(e.card),
                              sfsOf(e.next), snd, handFor(*u, e.seat)));
      break;
    case EventType::Drawn:
      for (User* u : room_.users) {
        const int es = recipientSeat(*u);
        const rules::Offer o = es >= 0 ? e.offers[es] : rules::Offer{};
        sendTo(*u, "10", pick(sfsOf(e.seat), static_cast<std::uint8_t>(e.card), sfsOf(e.next), o.penet,
                              o.win || o.penetWin, static_cast<std::uint8_t>(e.stiltLeft), snd));
      }
      break;
    case EventType::Passed: sendAll("6", forward(sfsOf(e.seat), sfsOf(e.next), snd)); break;
    case EventType::Penet:
      for (User* u : room_.users)
        sendTo(*u, "15", penet(sfsOf(e.seat), static_cast<std::uint8_t>(e.card), snd, handFor(*u, e.seat)));
      break;
    case EventType::PenetDeclined:
    case EventType::WinDeclined: break;
    case EventType::WinClaimed: {
      sendAll("99", userWin(sfsOf(e.seat), snd));
      sendAll("20", winRecord(e.seat, snd));
      break;
    }
    case EventType::Punished: sendAll("13", punish(e.message, sfsOf(e.seat))); break;
    case EventType::Declared: {
      const auto& r = m.result();
      CrestVerdict v;
      v.resultByte = r.validWin ? 1 : 0;
      v.winner = sfsOf(r.winner);
      v.chickens = r.judgement.chickens;
      v.points = r.points;
      v.declared = r.declared;
      for (int id : r.judgement.wrong) v.wrong.push_back(static_cast<std::uint8_t>(id));
      v.note = r.note;
      for (int s = 0; s < m.players() && s < static_cast<int>(r.delta.size()); ++s)
        if (r.delta[s] < 0) v.ids.push_back(sfsOf(s));
      sendAll("24", crestResult(v));
      settle();
      break;
    }
    case EventType::Tie: {
      std::vector<std::uint8_t> last;
      if (e.card) last.push_back(static_cast<std::uint8_t>(e.card));
      sendAll("76", match::tie(last));
      settle();
      break;
    }
  }
}

// With no stored row, or when reading fails, the values the constructor set stay in place, so a
// table can open without its pot record.
void TableRoom::loadPot() {
  if (!room_.zone) return;
  try {
    Statement q(server_.database(), "SELECT ga_on, amount FROM table_pots WHERE zone = ? AND room = ?");
    q.bind(1, room_.zone->name).bind(2, room_.name);
    if (q.step()) {
      gaOn_ = q.getInt(0) != 0;
      pot_ = static_cast<double>(q.getInt(1));
    }
  } catch (const DatabaseError& e) {
    logLine("table " + room_.name + ": pot not read: " + e.what());
  }
}

std::string TableRoom::payerOf(const Seat& seat) {
  return seat.bot ? "b" + seat.userName : "a" + std::to_string(seat.account);
}

void TableRoom::storePotShares(const rules::MatchResult& r, const std::vector<rules::Money>& potPaid) {
  if (!room_.zone) return;
  if (r.money.potTaken > 0) {
    // A chicken win took the pot, and with it what everyone had put in.
    Statement clear(server_.database(), "DELETE FROM pot_shares WHERE zone = ? AND room = ?");
    clear.bind(1, room_.zone->name).bind(2, room_.name).run();
    return;
  }
  Statement add(server_.database(),
                "INSERT INTO pot_shares (zone, room, payer, amount) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (zone, room, payer) DO UPDATE SET amount = amount + excluded.amount");
  for (int s = 0; s < static_cast<int>(order_.size()) && s < static_cast<int>(potPaid.size()); ++s) {
    if (potPaid[s] <= 0) continue;
    add.bind(1, room_.zone->name).bind(2, room_.name).bind(3, payerOf(seats_[order_[s]])).bind(4, potPaid[s]).run();
    add.reset();
  }
}

bool TableRoom::refundPot() {
  // The pot goes back to those who fed it, each what it put in, wherever they are now; what no
  // share accounts for (a bot that has left) stays in the table's pot.
  std::vector<std::pair<std::string, std::int64_t>> shares;
  try {
    Statement q(server_.database(), "SELECT payer, amount FROM pot_shares WHERE zone = ? AND room = ?");
    q.bind(1, room_.zone->name).bind(2, room_.name);
    while (q.step()) shares.emplace_back(q.getText(0), q.getInt(1));
  } catch (const DatabaseError& e) {
    logLine("table " + room_.name + ": pot shares not read: " + e.what());
    return false;
  }
  const int moneyType = room_.zone->moneyType;
  double left = pot_;
  std::vector<std::pair<int, double>> botRefunds;
  try {
    Transaction tx(server_.database());
    Statement drop(server_.database(), "DELETE FROM pot_shares WHERE zone = ? AND room = ? AND payer = ?");
    for (const auto& [payer, amount] : shares) {
      const double back = std::min(static_cast<double>(amount), left);
      if (back <= 0) break;
      if (payer[0] == 'a') {
        const std::int64_t account = std::atoll(payer.c_str() + 1);
        server_.accounts().addMoney(account, moneyType == 1 ? 0 : back, moneyType == 1 ? back : 0);
      } else {
        // A bot's share is the house's, whether the bot is still seated or not.
        books::houseAdd(server_.database(), moneyType, back);
        for (int i = 0; i < 4; ++i)
          if (seats_[i].taken && seats_[i].bot && payerOf(seats_[i]) == payer) botRefunds.emplace_back(i, back);
      }
      left -= back;
      drop.bind(1, room_.zone->name).bind(2, room_.name).bind(3, payer).run();
      drop.reset();
    }
    storePot(left);
    tx.commit();
  } catch (const DatabaseError& e) {
    logLine("table " + room_.name + ": pot refund failed: " + e.what());
    return false;
  }
  for (const auto& [seat, back] : botRefunds) seats_[seat].botMoney += back;
  pot_ = left;
  return true;
}

void TableRoom::storePot(double amount) {
  if (!room_.zone) return;
  Statement q(server_.database(),
              "INSERT INTO table_pots (zone, room, ga_on, amount, money_type) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT (zone, room) DO UPDATE SET ga_on = excluded.ga_on, amount = excluded.amount, "
              "money_type = excluded.money_type");
  q.bind(1, room_.zone->name).bind(2, room_.name).bind(3, gaOn_ ? 1 : 0).bind(4, static_cast<std::int64_t>(amount));
  q.bind(5, room_.zone->moneyType).run();
}

namespace {

// "1.234.567", as amounts read on the client.
std::string amountText(std::int64_t amount) {
  std::string digits = std::to_string(amount < 0 ? -amount : amount), out;
  // A dot goes in wherever the digits left are a multiple of three. For 1234567 that is before the
  // second digit (6 left) and the fifth (3 left); the i > 0 test stops 123456 from starting with a
  // dot.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return amount < 0 ? "-" + out : out;
}

}  // namespace

void TableRoom::settle() {
  const rules::MatchResult& r = match_->result();
  const int moneyType = room_.zone ? room_.zone->moneyType : 0;
  const int bet = room_.type ? room_.type->bet : 0;
  std::vector<std::pair<std::int32_t, double>> changes;
  const int jackpotCrest =
      !r.tie && r.outcome == rules::WinOutcome::Paying ? rules::jackpotCrest(r.judgement.scored) : -1;
  std::int64_t jackpotWon = 0;
  double potSettled = 0;
  bool committed = false;
  // Bots' money lives in memory: it changes only once the settlement's transaction has landed.
  std::vector<double> botMoneyAfter(order_.size(), 0.0);
  // The match is over: what it held is its to take now, and free afterwards whatever happens.
  releaseStakes();
  // A write that fails (a locked or full database) is tried again; each try starts afresh.
  for (int attempt = 1; attempt <= kSettlementTries && !committed; ++attempt) {
    changes.clear();
    jackpotWon = 0;
    try {
      Transaction tx(server_.database());
      if (jackpotCrest >= 0) {
        const Seat& w = seats_[order_[r.winner]];
        jackpotWon = server_.economy().takeJackpot(settings_.jackpotPayoutPermille,
                                                   std::int64_t{settings_.jackpotPayoutStakes} * std::max(1, bet),
                                                   moneyType, w.bot ? 0 : w.account,
                                                   w.displayName, rules::jackpotCrestName(jackpotCrest), unixNow());
      }
      SettledMoney settled;
      settled.potAfter = gaOn_ ? r.potAfter : 0;
      settled.jackpotAdded = r.money.jackpot;
      settled.jackpotWon = jackpotWon;
      const int n = static_cast<int>(order_.size());
      std::vector<double> due(n, 0.0), moved(n, 0.0), unpaid(n, 0.0);
      for (int s = 0; s < n; ++s) {
        due[s] = s < static_cast<int>(r.delta.size()) ? static_cast<double>(r.delta[s]) : 0.0;
        if (!r.tie && s == r.winner) due[s] += static_cast<double>(jackpotWon);
      }
      // Losers pay first; what cannot be collected from them is not paid out either, the
      // winner's due cut first and then the others' in seat order.
      double uncollected = 0;
      std::vector<int> receivers;
      if (!r.tie && r.winner >= 0 && r.winner < n) receivers.push_back(r.winner);
      for (int s = 0; s < n; ++s)
        if (r.tie || s != r.winner) receivers.push_back(s);
      for (const bool paying : {true, false}) {
        for (int s : receivers) {
          if ((due[s] < 0) != paying) continue;
          Seat& seat = seats_[order_[s]];
          double d = due[s];
          if (!paying) {
            const double cut = std::min(std::max(0.0, d), uncollected);
            d -= cut;
            uncollected -= cut;
          }
          moved[s] = d;
          if (seat.bot) {
            botMoneyAfter[s] = std::max(0.0, seat.botMoney + d);
            moved[s] = botMoneyAfter[s] - seat.botMoney;
            // The bots play the house's money.
            books::houseAdd(server_.database(), moneyType, moved[s]);
          } else if (d != 0 && !server_.accounts().addMoney(seat.account, moneyType == 1 ? 0 : d, moneyType == 1 ? d : 0)) {
            // Less than the stake left (the match held it, so this is a last resort): take what is there.
            const double held = moneyOf(seat);
            server_.accounts().addMoney(seat.account, moneyType == 1 ? 0 : -held, moneyType == 1 ? -held : 0);
            moved[s] = -held;
          }
          if (paying) {
            unpaid[s] = moved[s] - d;
            uncollected += unpaid[s];
          }
        }
      }
      // Still short (what was owed to the pot or the jackpot): they get only what came in.
      double potAfter = gaOn_ ? static_cast<double>(r.potAfter) : 0;
      const double potCut = std::min(uncollected, std::max(0.0, potAfter - pot_));
      potAfter -= potCut;
      // The pot's shares say who paid in: what did not come in is no one's share, the short
      // payers' stakes cut first.
      std::vector<rules::Money> potPaid = r.potPaid;
      potPaid.resize(n, 0);
      double shareCut = potCut;
      for (const bool shortFirst : {true, false})
        for (int s = 0; s < n && shareCut > 0; ++s) {
          if ((unpaid[s] > 0) != shortFirst || potPaid[s] <= 0) continue;
          const auto cut = static_cast<rules::Money>(std::min(shareCut, static_cast<double>(potPaid[s])));
          potPaid[s] -= cut;
          shareCut -= static_cast<double>(cut);
        }
      const double jackpotFed = std::max(0.0, static_cast<double>(r.money.jackpot) - (uncollected - potCut));
      if (jackpotFed > 0) books::jackpotAdd(server_.database(), moneyType, jackpotFed);
      settled.potAfter = static_cast<rules::Money>(potAfter);
      settled.jackpotAdded = static_cast<rules::Money>(jackpotFed);
      for (int s = 0; s < n; ++s) {
        Seat& seat = seats_[order_[s]];
        changes.emplace_back(seat.sfsId, moved[s]);
        // The record's money: what the balance really changed by, the jackpot's share aside.
        const double ownMoney = !r.tie && s == r.winner ? moved[s] - static_cast<double>(jackpotWon) : moved[s];
        settled.moved.push_back(static_cast<rules::Money>(std::llround(ownMoney)));
        if (seat.bot) continue;
        Accounts& accounts = server_.accounts();
        const bool won = !r.tie && r.winner == s;
        accounts.addPlayLog(seat.account, moneyType, r.tie ? "Hòa" : won ? "Thắng" : "Thua", bet, moved[s], unixNow());
        Statement count(server_.database(), "UPDATE accounts SET total = total + 1, wins = wins + ? WHERE id = ?");
        count.bind(1, won ? 1 : 0).bind(2, seat.account).run();
      }
      if (gaOn_) {
        storePot(potAfter);
        storePotShares(r, potPaid);
      }
      if (isTour()) settings_.tour->addPoints(tourPoints(r, bet));
      potSettled = potAfter;
      storeRecord(settled);
      tx.commit();
      committed = true;
    } catch (const DatabaseError& e) {
      logLine("table " + room_.name + ": settlement failed (try " + std::to_string(attempt) + "): " + e.what());
    }
  }
  if (committed) {
    for (int s = 0; s < static_cast<int>(order_.size()); ++s)
      if (seats_[order_[s]].bot) seats_[order_[s]].botMoney = botMoneyAfter[s];
  } else {
    // Nothing landed: the match is void for everyone, and nobody is told of money that did not move.
    jackpotWon = 0;
    changes.clear();
    for (int s : order_) changes.emplace_back(seats_[s].sfsId, 0.0);
    for (User* u : room_.users)
      server_.sendError(*u, 40, "Ván đấu không được ghi nhận do lỗi máy chủ: không ai được hay mất tiền.");
  }
  sendAll("117", money(changes));
  if (jackpotWon > 0) {
    // The clients show the coffer effect with this amount, named after the winner of the verdict.
    for (User* u : room_.users) server_.sendError(*u, 52, amountText(jackpotWon));
    const auto amount = payload::jackpot(server_.economy().jackpot());
    for (User* u : room_.users) sendTo(*u, "777", amount);
  }
  if (isTour() && committed) {
    sfs2x::ByteArray number;
    number.WriteInt(matchesPlayed_ + 1);
    sendAll("197", number);
  }
  for (int s = 0; s < static_cast<int>(order_.size()); ++s)
    if (User* u = seats_[order_[s]].user)
      if (auto account = server_.accounts().findById(u->accountId)) sendTo(*u, "95", payload::ownUserUpdate(*account));

  if (gaOn_ && committed) {
    pot_ = potSettled;
    sendAll("79", ga(gaOn_, pot_));
  }
  if (!r.tie) {
    chooser_ = order_[r.winner];
    previousWinner_ = order_[r.winner];
    previousWinnerName_ = seats_[previousWinner_].userName;
    previousWinValid_ = r.validWin;
  } else {
    chooser_ = order_[match_->chooser()];
    previousWinner_ = -1;
    previousWinValid_ = false;
  }
  ++matchesPlayed_;
  resultShowing_ = true;
  deadlineTimer_.cancel();
  botTimer_.cancel();
  after(resultTimer_, settings_.resultPause, &TableRoom::finishMatch);
}

std::vector<std::pair<std::int64_t, double>> TableRoom::tourPoints(const rules::MatchResult& r, int bet) const {
  std::vector<std::pair<std::int64_t, double>> points;
  for (int s = 0; s < static_cast<int>(order_.size()); ++s)
    if (!seats_[order_[s]].bot && s < static_cast<int>(r.delta.size()))
      points.emplace_back(seats_[order_[s]].account, static_cast<double>(r.delta[s]) / std::max(1, bet));
  return points;
}

void TableRoom::holdStakes() {
  // All a match can take is the balance it started with: none of it is spendable elsewhere
  // (the shop, another table) until the match has settled.
  const bool gold = room_.zone && room_.zone->moneyType == 1;
  for (int abs : order_) {
    Seat& seat = seats_[abs];
    if (seat.bot || seat.held > 0) continue;
    seat.held = std::floor(moneyOf(seat));
    server_.accounts().hold(seat.account, gold ? 0 : seat.held, gold ? seat.held : 0);
  }
}

void TableRoom::releaseStakes() {
  const bool gold = room_.zone && room_.zone->moneyType == 1;
  for (Seat& seat : seats_) {
    if (seat.held <= 0) continue;
    server_.accounts().release(seat.account, gold ? 0 : seat.held, gold ? seat.held : 0);
    seat.held = 0;
  }
}

void TableRoom::storeRecord(const SettledMoney& settled) {
  MatchLog::About& about = log_.about;
  about = {};
  about.zone = room_.zone ? room_.zone->name : std::string();
  about.room = room_.name;
  about.roomType = room_.type ? room_.type->title : std::string();
  about.ended = unixNow();
  for (int abs : order_) {
    const Seat& seat = seats_[abs];
    about.players.push_back({seat.bot ? 0 : seat.account, seat.userName, seat.displayName, abs, seat.avatar, seat.bot});
  }
  storeMatch(server_.database(), log_, settled);
  pruneMatches(server_.database(), server_.content().matchKeepDays, about.ended);
}

// Resets the match state first, because refreshWaiting returns early while a match or result
// stands. Seats are then sorted out before watchers are offered the free ones.
void TableRoom::finishMatch() {
  resultShowing_ = false;
  match_.reset();
  order_.clear();
  const double bet = room_.type ? std::max(1, room_.type->bet) : 1;
  for (auto& s : seats_) {
    if (!s.taken) continue;
    if (s.bot) {
      if (s.botMoney < bet) s = {};  // a broke bot makes room for a fresh one
      continue;
    }
    if (!s.user) {
      s = {};  // left during the match
    } else if (s.leaving) {
      // Must happen before the seat is cleared, since the id is read through it, and before
      // seatWatchers, which would otherwise put the user straight back.
      leavers_.insert(s.user->id);
      s = {};
    } else {
      // People have to confirm again for each match, while bots stay ready.
      s.ready = false;
    }
  }
  seatWatchers();
  // Sent whether or not seatWatchers placed anyone, since players who gave up their seats may now
  // be watching.
  if (!room_.users.empty()) broadcastSpectators();
  refreshWaiting();
}

void TableRoom::afterStep() {
  if (!match_ || match_->finished()) return;
  scheduleDeadline();
  scheduleBot();
}

bool TableRoom::away(int engineSeat) const {
  if (engineSeat < 0 || engineSeat >= static_cast<int>(order_.size())) return false;
  const Seat& seat = seats_[order_[engineSeat]];
  return seat.taken && !seat.bot && seat.user == nullptr;
}

void TableRoom::scheduleDeadline() {
  auto deadline = match_->deadline();
  if (!deadline) {
    deadlineTimer_.cancel();
    return;
  }
  // A seat whose player has gone and already let one turn run out is played at once: the others
  // should not wait out its every turn. Whoever comes back takes over from the next one.
  const int actor = match_->actor();
  const bool playForAway = away(actor) && match_->missedTurns(actor) >= 1;
  auto wait = std::chrono::milliseconds(std::max<rules::TimeMs>(*deadline - nowMs(), 0) + 2);
  if (playForAway) wait = std::min(wait, settings_.awayPace);
  deadlineTimer_.expires_after(wait);
  deadlineTimer_.async_wait([this, alive = alive_, actor, playForAway](const boost::system::error_code& ec) {
    if (ec || !*alive || !playing()) return;
    try {
      auto events = playForAway && away(actor) ? playFor(actor) : advance();
      dispatch(events);
    } catch (const std::exception& e) {
      logLine("table " + room_.name + ": " + e.what());
    }
  });
}

void TableRoom::scheduleBot() {
  bool botToAct = false;
  for (int s : match_->seatsToAct())
    if (seats_[order_[s]].bot) botToAct = true;
  // Returns without touching botPause_, so a pause set by the deal or opening is kept for the
  // first bot move that is scheduled.
  if (!botToAct) {
    botTimer_.cancel();
    return;
  }
  const auto pace = settings_.botPace.count();
  // Two thirds of the pace are fixed and up to as much again is random. A pace of 900 gives 600 ms
  // plus a jitter drawn with below(601). A pace of 0 leaves only botPause_.
  const auto jitter = pace > 0 ? static_cast<std::int64_t>(rng_.below(static_cast<std::uint32_t>(pace * 2 / 3 + 1))) : 0;
  const auto delay = std::chrono::milliseconds(pace * 2 / 3 + jitter + botPause_);
  botPause_ = 0;
  after(botTimer_, delay, &TableRoom::botMove);
}

void TableRoom::botMove() {
  if (!playing()) return;
  for (int s : match_->seatsToAct()) {
    if (!seats_[order_[s]].bot) continue;
    // The bot sees only what its own seat may see.
    auto decision = rules::botDecide(match_->view(s), rng_);
    if (!decision) continue;
    auto result = submit(*decision);
    if (!result.accepted()) {
      logLine("table " + room_.name + ": a bot move was refused");
      continue;
    }
    dispatch(result.events);
    return;
  }
  afterStep();
}

}  // namespace velmora::server::match
