#pragma once
// One Chắn match as a pure state machine: actions go in with a seat and the current time,
// events come out. Seats are play-order indices 0..players-1 (next player = seat + 1); the
// table room maps them to its absolute seats and connection ids. Time is never read here.
//
// A table room drives it like this:
//   start(now)           Dealt: "4" to each seat with handGroups(seat), firstCard(), chooser(), host().
//   submit(action, now)  the events of the move; Refused means nothing changed (re-send the state).
//   advance(now)         once deadline() has passed: the engine acts for late seats (events marked
//                        automatic, missedTurns() counts them).
// Events map to records: StiltChosen "71", HostChosen "73", Discarded "8", Answered "18",
// Taken "12", Drawn "10", Passed "6", Penet "15", WinClaimed "99" then "20", Declared "24" and
// "117" (from result()), Tie "76" and "117", Punished "13". Offers in an event are per recipient.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/rules/Crest.h"
#include "server/rules/Faults.h"
#include "server/rules/Hand.h"
#include "server/rules/Settlement.h"

namespace velmora::server::rules {

inline constexpr int kMaxPlayers = 4;
inline constexpr int kPiles = 5;
inline constexpr int kPileSize = 19;

using TimeMs = std::int64_t;

struct MatchTiming {
  TimeMs choose = 15000;      // each pile choice
  TimeMs opening = 6000;      // the deal animation before the host's first turn
  TimeMs turn = 20000;
  TimeMs reaction = 10500;    // the client's offers last 10 s
  TimeMs declare = 45000;
};

struct MatchConfig {
  int players = 4;
  int chooser = 0;              // previous winner, or previous chooser after a draw
  bool rule411 = false;         // 4-11 win rule: wins are offered, weak wins cost 11
  Money bet = 1;
  std::vector<Money> balances;  // per seat; empty means unlimited for everyone
  bool gaPot = false;
  Money pot = 0;
  int jackpotPermille = 0;
  int previousWinner = -1;      // for Thông
  bool previousWinValid = false;
  std::uint64_t seed = 1;
  // A fixed deck order instead of the shuffle (tests, replays): piles are 19-card slices, the
  // last card is the cái card, and the stilt is drawn from its end.
  std::vector<Card> deck;
  FaultSwitches faults;
  CrestOptions crests;
  MatchTiming timing;
};

enum class Phase : std::uint8_t {
  ChooseStilt, ChooseHost, AwaitDiscard, AwaitAnswer, Reaction, AwaitTakeOrDraw, AwaitTakeOrPass, Declare,
  Settled, Tie,
};

enum class ActionType : std::uint8_t {
  ChooseStilt, ChooseHost, Discard, Answer, Take, Draw, Pass, Penet, DropPenet, Win, DropWin, Declare,
};

struct Action {
  ActionType type;
  int seat = -1;
  int card = 0;  // the card from the hand (discard, answer, take) or the pile 1..5
  std::vector<std::uint8_t> crests;  // Declare
};

enum class Origin : std::uint8_t { Discard, Draw, Answer };

// The face-up card that can still be acted on. It always lies last in its owner's row.
struct LiveCard {
  Card card = 0;
  int owner = -1;
  Origin origin = Origin::Discard;
  bool passed = false;
  int taker = -1;          // who may take it now
  bool passAllowed = false; // the taker may pass instead of drawing
};

struct Offer {
  bool penet = false, penetWin = false, win = false;
  bool any() const { return penet || penetWin || win; }
};

enum class EventType : std::uint8_t {
  Dealt,        // hands are dealt; seat = chooser, next = host, card = the cái card
  StiltChosen,  // card = pile 1..5
  HostChosen,   // card = stilt pile, target = host pile
  Discarded,    // seat, card, next, offers
  Answered,     // seat, card, target (whose cửa), passAllowed, next, offers
  Taken,        // seat, handCard, card (table card), next = seat
  Drawn,        // seat, card, next, stiltLeft, offers
  Passed,       // seat, next
  Penet,        // seat, card
  PenetDeclined,
  WinDeclined,
  WinClaimed,   // seat, card (0 for Thiên ù)
  Punished,     // seat, message
  Declared,     // the crest verdict and the money are in result()
  Tie,          // card = the last card drawn from the stilt (0 if none)
};

struct Event {
  EventType type = EventType::Dealt;
  int seat = -1;
  int card = 0;
  int handCard = 0;
  int next = -1;
  int target = -1;
  bool passAllowed = false;
  bool automatic = false;  // the server acted for the seat (time-out or punished)
  int stiltLeft = 0;
  std::array<Offer, kMaxPlayers> offers{};  // per recipient
  std::string message;
};

struct MatchResult {
  bool tie = false;
  int winner = -1;
  WinContext win;
  std::vector<std::uint8_t> declared;
  Judgement judgement;
  WinOutcome outcome = WinOutcome::Tie;
  int points = 0;               // as reported: the score, or -12 / -11 for the penalties
  std::string note;
  bool validWin = false;        // counts for Thông next match
  Card lastStiltCard = 0;
  std::vector<Money> potPaid;   // per seat, at the start
  SettlementResult money;       // settlement alone
  std::vector<Money> delta;     // whole match per seat: pot contribution + settlement
  Money potAfter = 0;
};

// What one seat may know: its own hand and history, and everything that lies face up.
// The pointers refer into the match and hold until its next step.
struct PlayerView {
  int seat = -1;
  int players = 0;
  Phase phase = Phase::ChooseStilt;
  int actor = -1;
  bool rule411 = false;
  bool punished = false;
  const Counts* hand = nullptr;
  const SeatHistory* history = nullptr;
  const std::vector<TakenGroup>* taken = nullptr;
  std::optional<LiveCard> live;
  Offer offer;
  bool offerOpen = false;
  int stiltLeft = 0;
  int stiltPile = -1;      // the pile the chooser made the stilt, once chosen
  const FaultSwitches* faults = nullptr;
  const CrestOptions* crests = nullptr;
  // The win on offer (a win may be claimed now), or the win being declared.
  WinContext winContext;
};

enum class Verdict : std::uint8_t { Accepted, Held, Refused };

struct StepResult {
  Verdict verdict = Verdict::Refused;
  std::vector<Event> events;
  bool accepted() const { return verdict != Verdict::Refused; }
};

class Match {
public:
  explicit Match(MatchConfig cfg);

  std::vector<Event> start(TimeMs now);
  StepResult submit(const Action& a, TimeMs now);
  // Acts for late players once the current deadline has passed.
  std::vector<Event> advance(TimeMs now);
  // Plays the turn that waits on `seat` now, as its time-out would (a player who is away).
  std::vector<Event> playFor(int seat, TimeMs now);

  std::optional<TimeMs> deadline() const;
  Phase phase() const { return phase_; }
  // The seat the current phase waits for; -1 in the reaction window and at the end.
  int actor() const { return actor_; }
  // Whose turn it shows as: the actor, or during a reaction window the live card's taker.
  int turnSeat() const { return actor_ >= 0 ? actor_ : live_ ? live_->taker : -1; }
  bool finished() const { return phase_ == Phase::Settled || phase_ == Phase::Tie; }
  // Seats that have something to answer now (an open offer, a turn, a declaration).
  std::vector<int> seatsToAct() const;
  // The moves `seat` may make now (a take is listed only when some hand card pairs).
  std::vector<ActionType> allowed(int seat) const;

  int players() const { return n_; }
  int chooser() const { return cfg_.chooser; }
  int host() const { return host_; }
  Card firstCard() const { return caiCard_; }
  int stiltPile() const { return stiltPile_; }
  const Counts& hand(int seat) const { return seats_[seat].hand; }
  HandGroups handGroups(int seat) const { return arrangeHand(seats_[seat].hand); }
  const std::vector<TakenGroup>& taken(int seat) const { return seats_[seat].taken; }
  // Discards and draws lying in the seat's cửa, in order; drawn cards are negative.
  const std::vector<int8_t>& row(int seat) const { return seats_[seat].row; }
  const std::vector<Card>& stilt() const { return stilt_; }  // back() is drawn next
  // The deck in the order it was dealt from: five 19-card piles, then the rest of the stilt.
  const std::vector<Card>& dealtDeck() const { return dealt_; }
  int stiltLeft() const { return static_cast<int>(stilt_.size()); }
  const std::optional<LiveCard>& live() const { return live_; }
  const Offer& offer(int seat) const { return offers_[seat]; }
  bool punished(int seat) const { return seats_[seat].punished; }
  bool treoTranh(int seat) const { return seats_[seat].treoTranh; }
  int missedTurns(int seat) const { return seats_[seat].missed; }
  int stiltDraws() const { return draws_; }
  const MatchResult& result() const { return result_; }
  // The winner's 20 cards as ten pairs, taken groups included (a chíu group is two chắn).
  std::vector<std::pair<Card, Card>> winnerPairs() const;
  const MatchConfig& config() const { return cfg_; }
  PlayerView view(int seat) const;

  // Every card of the deck is in exactly one hand, taken group, row or the stilt.
  bool cardsAccounted() const;
  // Each seat owns 19 cards (hand + taken), 20 for the one who must discard now.
  bool holdingsConsistent() const;

private:
  struct Seat {
    Counts hand{};
    std::vector<TakenGroup> taken;
    std::vector<int8_t> row;
    SeatHistory history;
    bool punished = false;
    bool treoTranh = false;
    std::string punishMessage;
    int missed = 0;
  };
  struct Reaction {
    Origin source = Origin::Discard;
    int from = -1;  // the discarder, drawer or answerer
    std::array<bool, kMaxPlayers> open{};
    std::array<int, kMaxPlayers> claim{};  // 0 none, 1 penet, 2 win
    std::optional<Action> held;
  };
  struct PenetMemo {
    int owner = -1, taker = -1;
  };

  using Events = std::vector<Event>;

  int nextSeat(int s) const { return (s + 1) % n_; }
  void enter(Phase p, int actor, TimeMs now, TimeMs wait);
  void computeOffers(Origin source, int from, Event& ev);
  void openReaction(Origin source, int from, TimeMs now, Events& out);
  void maybeCloseReaction(TimeMs now, Events& out);
  void closeReaction(TimeMs now, Events& out);
  void afterLive(TimeMs now, Events& out);
  void autoPlay(TimeMs now, Events& out);

  bool doChooseStilt(int pile, TimeMs now, Events& out);
  bool doChooseHost(int pile, TimeMs now, Events& out);
  bool doDiscard(int seat, int card, bool answer, TimeMs now, Events& out, bool automatic);
  bool doTake(int seat, int card, TimeMs now, Events& out);
  bool doDraw(int seat, TimeMs now, Events& out, bool automatic);
  bool doPass(int seat, TimeMs now, Events& out, bool automatic);
  void doPenet(int seat, TimeMs now, Events& out);
  void doWin(int seat, WinMode mode, TimeMs now, Events& out);
  bool doDeclare(int seat, const std::vector<std::uint8_t>& crests, Events& out, bool automatic);
  void punish(int seat, Fault f, Events& out);
  void checkThienU(TimeMs now, Events& out);
  WinContext contextFor(int seat, WinMode mode) const;
  // A win on the live card: a chíu ù when the seat holds three copies of it.
  WinMode liveWinMode(int seat) const;
  bool wouldWin(int seat, Card c) const;

  MatchConfig cfg_;
  int n_;
  Rng rng_;
  std::array<Seat, kMaxPlayers> seats_{};
  std::vector<Card> stilt_;
  std::vector<Card> dealt_;
  Card caiCard_ = 0;
  int host_ = -1;
  int stiltPile_ = -1;
  int hostPile_ = -1;
  Phase phase_ = Phase::ChooseStilt;
  int actor_ = -1;
  std::optional<TimeMs> deadline_;
  std::optional<LiveCard> live_;
  std::array<Offer, kMaxPlayers> offers_{};
  Reaction reaction_;
  PenetMemo penet_;
  int draws_ = 0;
  Card lastStilt_ = 0;
  std::vector<Money> balances_;
  Money pot_ = 0;
  MatchResult result_;
  bool started_ = false;
};

}  // namespace velmora::server::rules
