#pragma once
// A table room that plays Chắn: seats, readiness, the start countdown, bots in empty seats, the
// match itself (driven through the rules engine on the server's io_context) and its settlement.

#include "server/GameServer.h"
#include "server/match/MatchLog.h"
#include "server/rules/Match.h"

#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::server::match {

class TourDesk;

struct MatchSettings {
  int maxBots = 3;                                  // bots a table may seat; 0 keeps bots away
  std::chrono::milliseconds botWait{4000};          // an empty seat waits this long for a person
  std::chrono::milliseconds botPace{1500};          // a bot's thinking time, varied by a third
  // The client's deal animation: 30 card backs leave 0.2 s apart and fly 0.3 s, so the piles are
  // complete after 6.1 s; a bot chooser waits this long before it thinks.
  std::chrono::milliseconds dealPause{6100};
  // Runs while two or more are seated and someone is not ready; everyone ready starts at once.
  std::chrono::milliseconds startCountdown{15000};
  std::chrono::milliseconds resultPause{8000};      // the verdict stays on screen this long
  std::chrono::milliseconds awayPace{1000};         // a turn played for a player who has gone
  std::optional<rules::MatchTiming> timing;         // unset: the room type's turn time, usual pauses
  int jackpotPermille = 10;
  int jackpotPayoutPermille = 100;  // share of the jackpot a jackpot crest wins,
  int jackpotPayoutStakes = 200;    // at most this many stakes of the table
  double botBankroll = 0;   // 0: a thousand stakes
  std::uint64_t seed = 0;   // 0: a fresh random seed per match; else the table's deals follow it
  TourDesk* tour = nullptr; // the tournament desk, for the tables of the tournament zone
};

TableFactory makeTableFactory(MatchSettings settings);

class TableRoom : public RoomHandler {
 public:
  TableRoom(Room& room, GameServer& server, MatchSettings settings);
  ~TableRoom() override;

  void onJoin(User& user, bool fresh) override;
  void onLeave(User& user) override;
  bool onRequest(User& user, const std::string& command, const sfs2x::SFSObject& params) override;
  bool holdsSeat(std::int64_t account) const override;
  bool seats(std::int64_t account) const override { return account != 0 && seatOfAccount(account) >= 0; }
  payload::LobbyTable lobbyView() const override;
  std::optional<Account> botInfo(std::string_view userName) const override;
  std::string cardsView(const User& user) const override;
  bool arrangeNext(const User& user, std::string_view what) override;

  bool playing() const { return match_ != nullptr && !match_->finished(); }
  const rules::Match* currentMatch() const { return match_.get(); }
  int matchesPlayed() const { return matchesPlayed_; }
  double pot() const { return pot_; }

 private:
  struct Seat {
    bool taken = false;
    bool bot = false;
    User* user = nullptr;      // null for bots and for a player who dropped out of a running match
    std::int64_t account = 0;
    std::int32_t sfsId = 0;
    std::int32_t userId = 0;
    std::string userName, displayName;
    int level = 1;
    bool ready = false;
    bool leaving = false;      // asked to leave the tournament table when the match ends
    double botMoney = 0;
    std::uint8_t avatar = 0;
    double held = 0;           // the stake the running match holds of the player's money
  };

  int seatCount() const;
  int seatedCount() const;
  int humanCount() const;
  bool everyoneReady() const;
  int seatOfUser(const User& user) const;
  int seatOfAccount(std::int64_t account) const;
  int engineSeatOf(int absolute) const;
  std::int32_t sfsOf(int engineSeat) const;
  double moneyOf(const Seat& seat) const;
  bool isOwner(const User& user) const;
  bool isTour() const;

  void sendAll(const std::string& command, const sfs2x::ByteArray& d);
  void sendTo(User& user, const std::string& command, const sfs2x::ByteArray& d);
  // The turn time the table enforces: its room type's, shorter for quick play.
  int turnSeconds() const;
  sfs2x::ByteArray tableSettings() const;  // "32"
  void sendSettings(User& user);
  void broadcastRoomData();
  void broadcastSpectators();
  void sendSnapshot(User& user);
  // "20": the win being declared, with the winner's pairs, the stilt and the others' hands.
  sfs2x::ByteArray winRecord(int winner, std::uint8_t sound, std::optional<std::int16_t> secondsLeft = {}) const;
  std::vector<payload::SeatPlayer> seatPlayers() const;

  void seatHuman(User& user, int seat);
  // Between matches: a free seat (or a bot's) goes to whoever waits watching; false if none.
  bool seatNewcomer(User& user);
  void seatWatchers();
  void fillWithBots();
  void removeBots();
  void refreshWaiting();
  void maybeStartEarly();
  void startMatch();

  // The match's inputs, each kept in its record as it goes in.
  rules::StepResult submit(const rules::Action& a);
  std::vector<rules::Event> advance();
  std::vector<rules::Event> playFor(int engineSeat);
  void handleAction(User& user, const std::string& command, const sfs2x::SFSObject& params);
  void dispatch(const std::vector<rules::Event>& events);
  void emit(const rules::Event& e);
  void settle();
  // The match's record and the money it moved, within the settlement's transaction.
  void storeRecord(const SettledMoney& settled);
  // Each seated account's change in stakes, which a tournament counts as its points.
  std::vector<std::pair<std::int64_t, double>> tourPoints(const rules::MatchResult& r, int bet) const;
  // The stakes of the match's players: held from the deal, let go at the settlement.
  void holdStakes();
  void releaseStakes();
  // The pot as it stands, written within the caller's transaction so it moves with the balances.
  void storePot(double amount);
  // Each match's stakes into the pot, by payer (what each really paid in), within the settlement's
  // transaction.
  void storePotShares(const rules::MatchResult& r, const std::vector<rules::Money>& potPaid);
  // The pot back to its payers; false when the database would not take it.
  bool refundPot();
  static std::string payerOf(const Seat& seat);
  void loadPot();
  void finishMatch();
  void afterStep();
  // The seat's player left the match (the seat stays and is played for).
  bool away(int engineSeat) const;
  void scheduleDeadline();
  void scheduleBot();
  void botMove();

  rules::TimeMs nowMs() const;
  void after(boost::asio::steady_timer& timer, std::chrono::milliseconds delay, void (TableRoom::*step)());

  Room& room_;
  GameServer& server_;
  MatchSettings settings_;
  std::array<Seat, 4> seats_{};
  std::unique_ptr<rules::Match> match_;
  MatchLog log_;
  std::vector<int> order_;  // engine seat → absolute seat
  rules::Rng rng_;      // the bots' choices and pace
  rules::Rng dealRng_;  // one seed per match, apart from the bots so a seeded table deals the same
  // Timers report through this flag so a callback that outlives the room does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  boost::asio::steady_timer countdownTimer_, botFillTimer_, deadlineTimer_, botTimer_, resultTimer_;
  Clock::time_point epoch_;
  std::optional<Clock::time_point> startAt_;
  bool botFillPending_ = false;
  bool resultShowing_ = false;
  bool quick_ = false;
  bool gaOn_ = false;
  double pot_ = 0;
  int chooser_ = -1;          // absolute seat of the next chooser
  int previousWinner_ = -1;   // absolute seat
  std::string previousWinnerName_;  // who sat there when it won
  bool previousWinValid_ = false;
  int matchesPlayed_ = 0;
  int botPause_ = 0;          // extra wait for the next bot move (animations on the clients)
  std::set<int> leavers_;     // connections that gave up their seat and are on their way out
};

}  // namespace velmora::server::match
