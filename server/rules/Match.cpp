/*
 * Carries one match from the deal to the payout by moving between phases, each entered with an
 * actor and a deadline. start() comes first; then submit() applies a player's action and advance()
 * acts for seats whose time ran out, and both run the same do... functions and finish with
 * autoPlay() for punished seats. A discard, answer or draw puts a card into live_, computeOffers()
 * works out who could claim it, and the reaction window settles wins, then penets, before the
 * normal taker moves. live_ describes a card that already lies last in its owner's row, so taking
 * that card also pops the row. Play ends in doDeclare(), or in a tie when a draw finds the stilt
 * empty.
 */
#include "server/rules/Match.h"

#include <algorithm>
#include <cstdlib>

#include "server/rules/Bot.h"
#include "server/rules/Win.h"

namespace velmora::server::rules {
namespace {

// Balance for every seat when the config lists none; 2^50 is far below the limit of a 64-bit
// integer, so sums on top of it have headroom.
constexpr Money kUnlimited = Money{1} << 50;

Event makeEvent(EventType t) {
  Event e;
  e.type = t;
  return e;
}

// The phases in which one seat owes a card move. Pile choices, the reaction window and the
// declaration are left out, so autoPlay() and playFor() do not touch them.
bool awaiting(Phase p) {
  return p == Phase::AwaitDiscard || p == Phase::AwaitAnswer || p == Phase::AwaitTakeOrDraw ||
         p == Phase::AwaitTakeOrPass;
}

}  // namespace

// cfg_ is declared before n_ and rng_ in the class and is therefore initialised first, which lets
// both read it after the move.
Match::Match(MatchConfig cfg) : cfg_(std::move(cfg)), n_(std::clamp(cfg_.players, 2, kMaxPlayers)), rng_(cfg_.seed) {
  cfg_.players = n_;
  // The double modulo also brings a negative chooser into range: with four players, -1 becomes 3
  // and 5 becomes 1.
  cfg_.chooser = ((cfg_.chooser % n_) + n_) % n_;
  balances_ = cfg_.balances;
  // A list that is too short is filled with zero balances, one that is too long is cut; only an
  // empty list means unlimited.
  balances_.resize(n_, cfg_.balances.empty() ? kUnlimited : 0);
  pot_ = cfg_.pot;
}

// The wait is counted from the time passed in, which for advance() is the expired deadline and not
// the current time.
void Match::enter(Phase p, int actor, TimeMs now, TimeMs wait) {
  phase_ = p;
  actor_ = actor;
  deadline_ = now + wait;
}

std::vector<Event> Match::start(TimeMs now) {
  Events out;
  if (started_) return out;
  started_ = true;

  // Stays all zeros without a pot, so the later subtractions of potPaid work unchanged.
  result_.potPaid.assign(n_, 0);
  if (cfg_.gaPot) {
    result_.potPaid = potContributions(balances_, cfg_.bet);
    for (int s = 0; s < n_; ++s) {
      balances_[s] -= result_.potPaid[s];
      pot_ += result_.potPaid[s];
    }
  }

  std::vector<Card> deck = makeDeck();
  // The fixed deck is used only if it holds exactly the cards of makeDeck(). Only the configured
  // copy is sorted, so the comparison relies on makeDeck() returning its cards in ascending order;
  // on a mismatch the deck is shuffled instead.
  const bool fixed = cfg_.deck.size() == deck.size() && [&] {
    auto a = cfg_.deck, b = deck;
    std::sort(a.begin(), a.end());
    return a == b;
  }();
  if (fixed) deck = cfg_.deck;
  else rng_.shuffle(deck);
  dealt_ = deck;
  // The piles are face down and shuffled, so which one the chooser points at changes nothing:
  // the roles are settled now and the hands go out with the start record.
  auto pile = [&](int i) { return std::vector<Card>(deck.begin() + kPileSize * i, deck.begin() + kPileSize * (i + 1)); };
  // The stilt starts as the first pile plus whatever follows the five piles. With a 100-card deck
  // that is 19 + 5 = 24 cards, from which the cái card is then removed.
  stilt_ = pile(0);
  stilt_.insert(stilt_.end(), deck.begin() + kPiles * kPileSize, deck.end());
  const std::size_t cai = fixed ? stilt_.size() - 1 : rng_.below(static_cast<std::uint32_t>(stilt_.size()));
  caiCard_ = stilt_[cai];
  stilt_.erase(stilt_.begin() + static_cast<std::ptrdiff_t>(cai));
  // Counts seats from the chooser, who is number 1. With four players, chooser 2 and a card of
  // rank 5 this gives (2 + 5 - 1) % 4 = 2, the chooser again.
  host_ = (cfg_.chooser + rankOf(caiCard_) - 1) % n_;

  auto give = [&](int seat, const std::vector<Card>& cards) {
    for (Card c : cards) ++seats_[seat].hand[c];
  };
  // The host gets pile 1 and the cái card, 20 cards in all, because the host discards first; the
  // other seats get 19 each in play order.
  give(host_, pile(1));
  ++seats_[host_].hand[caiCard_];
  for (int k = 1; k < n_; ++k) give((host_ + k) % n_, pile(1 + k));
  // Piles without a player go to the front of the stilt. Draws come from the back, so these cards
  // are drawn last. With three players this adds pile 4, with two players piles 3 and 4, with four
  // none.
  for (int i = n_ + 1; i < kPiles; ++i) {
    const auto extra = pile(i);
    stilt_.insert(stilt_.begin(), extra.begin(), extra.end());
  }

  enter(Phase::ChooseStilt, cfg_.chooser, now, cfg_.timing.choose);
  Event ev = makeEvent(EventType::Dealt);
  ev.seat = cfg_.chooser;
  ev.next = host_;
  ev.card = caiCard_;
  ev.stiltLeft = stiltLeft();
  out.push_back(ev);
  return out;
}

std::optional<TimeMs> Match::deadline() const { return finished() ? std::nullopt : deadline_; }

// In a reaction window only seats with an unanswered offer are listed. The live card's taker may
// already move then, as allowed() shows, but is not waited for on that account.
std::vector<int> Match::seatsToAct() const {
  std::vector<int> out;
  if (!started_ || finished()) return out;
  if (phase_ == Phase::Reaction) {
    for (int s = 0; s < n_; ++s)
      if (reaction_.open[s]) out.push_back(s);
  } else if (actor_ >= 0) {
    out.push_back(actor_);
  }
  return out;
}

std::vector<ActionType> Match::allowed(int seat) const {
  std::vector<ActionType> out;
  if (!started_ || finished() || seat < 0 || seat >= n_) return out;
  const Seat& st = seats_[seat];
  // Applies the conditions of doTake() to every kind in the hand, so Take is listed only if at
  // least one card would be accepted.
  auto canTake = [&] {
    if (!live_ || live_->taker != seat || st.punished || countCards(st.hand) < 2) return false;
    for (Card k : kKinds)
      if (st.hand[k] && (formsChan(k, live_->card) || formsCa(k, live_->card))) return true;
    return false;
  };
  switch (phase_) {
    case Phase::ChooseStilt:
    case Phase::ChooseHost:
      if (seat == actor_) out.push_back(phase_ == Phase::ChooseStilt ? ActionType::ChooseStilt : ActionType::ChooseHost);
      break;
    case Phase::AwaitDiscard:
    case Phase::AwaitAnswer:
      if (seat == actor_) out.push_back(phase_ == Phase::AwaitDiscard ? ActionType::Discard : ActionType::Answer);
      break;
    case Phase::AwaitTakeOrDraw:
    case Phase::AwaitTakeOrPass:
    case Phase::Reaction:
      if (phase_ == Phase::Reaction && reaction_.open[seat]) {
        const Offer& o = offers_[seat];
        if (o.penet) out.push_back(ActionType::Penet);
        if (o.win || o.penetWin) out.push_back(ActionType::Win);
        // A chíu ù appears under both drop actions: dropping the penet gives up the win as well,
        // while dropping the win can leave the plain penet open.
        if (o.penet || o.penetWin) out.push_back(ActionType::DropPenet);
        if (o.win || o.penetWin) out.push_back(ActionType::DropWin);
      }
      // During a reaction window actor_ is -1, so the taker is recognised by the live card and may
      // answer early; submit() then holds the move.
      if (live_ && live_->taker == seat && !st.punished && (phase_ == Phase::Reaction || seat == actor_)) {
        if (canTake()) out.push_back(ActionType::Take);
        out.push_back(live_->passAllowed ? ActionType::Pass : ActionType::Draw);
      } else if (phase_ == Phase::AwaitTakeOrDraw && seat == actor_) {
        out.push_back(ActionType::Draw);
      }
      break;
    case Phase::Declare:
      if (seat == actor_) out.push_back(ActionType::Declare);
      break;
    case Phase::Settled:
    case Phase::Tie: break;
  }
  return out;
}

// Works once doWin() has put the winning card into the hand, since winPairs() is given the hand as
// it stands. A chíu group has four cards and yields two pairs.
std::vector<std::pair<Card, Card>> Match::winnerPairs() const {
  std::vector<std::pair<Card, Card>> out;
  if (result_.winner < 0) return out;
  const Seat& w = seats_[result_.winner];
  for (const auto& g : w.taken) {
    out.emplace_back(g.cards[0], g.cards[1]);
    if (g.kind == GroupKind::Chiu) out.emplace_back(g.cards[2], g.cards[3]);
  }
  const auto free = winPairs(w.hand);
  out.insert(out.end(), free.begin(), free.end());
  return out;
}

// The seat must be a valid index. The hand, history and taken groups are passed as pointers, not
// copies.
PlayerView Match::view(int seat) const {
  PlayerView v;
  v.seat = seat;
  v.players = n_;
  v.phase = phase_;
  v.actor = actor_;
  v.rule411 = cfg_.rule411;
  v.punished = seats_[seat].punished;
  v.hand = &seats_[seat].hand;
  v.history = &seats_[seat].history;
  v.taken = &seats_[seat].taken;
  v.live = live_;
  v.offer = offers_[seat];
  v.offerOpen = phase_ == Phase::Reaction && reaction_.open[seat];
  v.stiltLeft = stiltLeft();
  v.stiltPile = stiltPile_;
  v.faults = &cfg_.faults;
  v.crests = &cfg_.crests;
  // While declaring, the context saved by doWin() has to be used: live_ is already empty and the
  // winning card is in the hand, so contextFor() would build a different one.
  if (phase_ == Phase::Declare && seat == actor_) v.winContext = result_.win;
  else if (v.offerOpen && (v.offer.win || v.offer.penetWin)) v.winContext = contextFor(seat, liveWinMode(seat));
  return v;
}

WinMode Match::liveWinMode(int seat) const {
  return live_ && seats_[seat].hand[live_->card] == 3 ? WinMode::Chiu : WinMode::Drawn;
}

// Tries the card on a copy of the hand. Four copies are all there are, so a full slot cannot take
// another.
bool Match::wouldWin(int seat, Card c) const {
  Counts f = seats_[seat].hand;
  if (f[c] >= 4) return false;
  ++f[c];
  return isWinning(f, fixedChan(seats_[seat].taken));
}

// Must run before the winning card is added to the hand, because concealed and winning are kept
// apart. For a Thiên win there is no such card, and both winning and inOwnDoor keep their
// defaults.
WinContext Match::contextFor(int seat, WinMode mode) const {
  WinContext ctx;
  ctx.concealed = seats_[seat].hand;
  ctx.taken = seats_[seat].taken;
  ctx.mode = mode;
  if (mode != WinMode::Thien && live_) {
    ctx.winning = live_->card;
    ctx.inOwnDoor = live_->owner == seat;
  }
  ctx.stiltDraws = draws_;
  ctx.thong = cfg_.previousWinner == seat && cfg_.previousWinValid;
  return ctx;
}

// ---- actions ------------------------------------------------------------------------------

StepResult Match::submit(const Action& a, TimeMs now) {
  // The verdict starts as Refused, so an early return or a false ok reports a refusal. The do...
  // functions make their checks before their first change, which is why a refused action leaves
  // the match as it was.
  StepResult r;
  if (!started_ || finished() || a.seat < 0 || a.seat >= n_) return r;
  const int s = a.seat;
  bool ok = false;
  switch (phase_) {
    case Phase::ChooseStilt:
      ok = a.type == ActionType::ChooseStilt && s == actor_ && doChooseStilt(a.card, now, r.events);
      break;
    case Phase::ChooseHost:
      ok = a.type == ActionType::ChooseHost && s == actor_ && doChooseHost(a.card, now, r.events);
      break;
    case Phase::AwaitDiscard:
      ok = a.type == ActionType::Discard && doDiscard(s, a.card, false, now, r.events, false);
      break;
    case Phase::AwaitAnswer:
      ok = a.type == ActionType::Answer && doDiscard(s, a.card, true, now, r.events, false);
      break;
    case Phase::AwaitTakeOrDraw:
    case Phase::AwaitTakeOrPass:
      if (a.type == ActionType::Take) ok = doTake(s, a.card, now, r.events);
      else if (a.type == ActionType::Draw) ok = doDraw(s, now, r.events, false);
      else if (a.type == ActionType::Pass) ok = doPass(s, now, r.events, false);
      break;
    case Phase::Reaction: {
      // Claims are only recorded here and carried out when the window closes, so a slower seat's
      // win still beats a penet that was claimed first.
      Offer& o = offers_[s];
      const bool open = reaction_.open[s];
      switch (a.type) {
        case ActionType::Penet:
          if (open && o.penet) reaction_.claim[s] = 1, reaction_.open[s] = false, ok = true;
          break;
        case ActionType::Win:
          if (open && (o.win || o.penetWin)) reaction_.claim[s] = 2, reaction_.open[s] = false, ok = true;
          break;
        case ActionType::DropPenet:
          if (open && (o.penet || o.penetWin)) {
            o.penet = o.penetWin = false;
            // computeOffers() offers a plain win only without three copies and a penet only with
            // them, so a seat that drops a penet has nothing left to answer.
            reaction_.open[s] = o.win;
            Event ev = makeEvent(EventType::PenetDeclined);
            ev.seat = s;
            r.events.push_back(ev);
            ok = true;
          }
          break;
        case ActionType::DropWin:
          if (open && (o.win || o.penetWin)) {
            o.win = o.penetWin = false;
            // A seat with three copies can refuse the chíu ù and keep the penet; it then stays
            // open until it answers that too.
            reaction_.open[s] = o.penet;
            Event ev = makeEvent(EventType::WinDeclined);
            ev.seat = s;
            r.events.push_back(ev);
            ok = true;
          }
          break;
        case ActionType::Take:
        case ActionType::Draw:
        case ActionType::Pass:
          // The rightful taker may answer before the window closes; it runs afterwards.
          if (live_ && s == live_->taker && !seats_[s].punished &&
              (a.type != ActionType::Pass || live_->passAllowed) &&
              (a.type != ActionType::Draw || !live_->passAllowed) &&
              (a.type != ActionType::Take ||
               (isCard(a.card) && seats_[s].hand[a.card] && countCards(seats_[s].hand) >= 2 &&
                (formsChan(live_->card, static_cast<Card>(a.card)) ||
                 formsCa(live_->card, static_cast<Card>(a.card)))))) {
            // The move is checked in full above because closeReaction() ignores the result when it
            // finally runs it. Answering gives up the taker's own offers, and a later answer
            // replaces an earlier held one.
            reaction_.open[s] = false;
            o = Offer{};
            reaction_.held = a;
            r.verdict = Verdict::Held;
          }
          break;
        default: break;
      }
      if (ok || r.verdict == Verdict::Held) maybeCloseReaction(now, r.events);
      // The verdict stays Held even if this answer closed the window and the move has already run;
      // its events are then in r.events.
      if (r.verdict == Verdict::Held) {
        autoPlay(now, r.events);
        return r;
      }
      break;
    }
    case Phase::Declare:
      ok = a.type == ActionType::Declare && s == actor_ && doDeclare(s, a.crests, r.events, false);
      break;
    case Phase::Settled:
    case Phase::Tie: break;
  }
  if (ok) {
    r.verdict = Verdict::Accepted;
    // The move may have passed the turn to a punished seat, which has to be played on until
    // someone with a choice is due.
    autoPlay(now, r.events);
  }
  return r;
}

// Works through several expired deadlines in one call, each step dated at its own deadline. With
// 20 s turns and no offers, a discard due at 20000 and a call at 45000 give the discard at 20000
// and the next seat's draw at 40000; the loop then stops at the deadline of 60000.
std::vector<Event> Match::advance(TimeMs now) {
  Events out;
  while (started_ && !finished() && deadline_ && now >= *deadline_) {
    const TimeMs at = *deadline_;
    switch (phase_) {
      case Phase::ChooseStilt: doChooseStilt(static_cast<int>(rng_.below(kPiles)) + 1, at, out); break;
      // Pile 0 is invalid on purpose: doChooseHost() replaces it with a random one.
      case Phase::ChooseHost: doChooseHost(0, at, out); break;
      case Phase::AwaitDiscard:
      case Phase::AwaitAnswer: {
        Seat& st = seats_[actor_];
        // Missed turns are counted here and not in autoPlay(), so the forced moves of a punished
        // seat do not add to them.
        ++st.missed;
        const bool answer = phase_ == Phase::AwaitAnswer;
        doDiscard(actor_, chooseDiscard(st.hand, st.history, cfg_.faults, answer), answer, at, out, true);
        break;
      }
      case Phase::AwaitTakeOrDraw:
        ++seats_[actor_].missed;
        doDraw(actor_, at, out, true);
        break;
      case Phase::AwaitTakeOrPass:
        ++seats_[actor_].missed;
        doPass(actor_, at, out, true);
        break;
      case Phase::Reaction:
        // Only unanswered offers lapse. Claims already recorded and a held move survive and are
        // handled by closeReaction().
        for (int s = 0; s < n_; ++s)
          if (reaction_.open[s]) reaction_.open[s] = false, offers_[s] = Offer{};
        closeReaction(at, out);
        break;
      // A late winner declares no crests, and that empty declaration is judged like any other.
      case Phase::Declare: doDeclare(actor_, {}, out, true); break;
      case Phase::Settled:
      case Phase::Tie: break;
    }
    autoPlay(at, out);
    if (deadline_ && *deadline_ <= at) break;  // never spin on a deadline that did not move
  }
  return out;
}

// Moves the deadline to now so that advance() sees the turn as expired; the move is therefore
// marked automatic and counted as missed.
std::vector<Event> Match::playFor(int seat, TimeMs now) {
  if (!started_ || finished() || seat != actor_ || !awaiting(phase_)) return {};
  deadline_ = now;
  return advance(now);
}

// A punished player plays on without choices: draw, pass, and discard after nothing else.
void Match::autoPlay(TimeMs now, Events& out) {
  // Each pass makes one move. awaiting() must be tested before seats_[actor_], since actor_ is -1
  // in a reaction window; such a window also ends the loop until its offers are answered.
  for (int guard = 0; guard < 1000 && !finished() && awaiting(phase_) && seats_[actor_].punished; ++guard) {
    Seat& st = seats_[actor_];
    switch (phase_) {
      case Phase::AwaitDiscard:
      case Phase::AwaitAnswer: {
        const bool answer = phase_ == Phase::AwaitAnswer;
        doDiscard(actor_, chooseDiscard(st.hand, st.history, cfg_.faults, answer), answer, now, out, true);
        break;
      }
      case Phase::AwaitTakeOrDraw: doDraw(actor_, now, out, true); break;
      case Phase::AwaitTakeOrPass: doPass(actor_, now, out, true); break;
      default: break;
    }
  }
}

bool Match::doChooseStilt(int pile, TimeMs now, Events& out) {
  if (pile < 1 || pile > kPiles) return false;
  stiltPile_ = pile;
  Event ev = makeEvent(EventType::StiltChosen);
  ev.seat = cfg_.chooser;
  ev.card = pile;
  out.push_back(ev);
  enter(Phase::ChooseHost, cfg_.chooser, now, cfg_.timing.choose);
  return true;
}

bool Match::doChooseHost(int pile, TimeMs now, Events& out) {
  // An invalid pile is replaced by a random one rather than refused: the deal goes on.
  if (pile < 1 || pile > kPiles || pile == stiltPile_) {
    // Picks evenly among the four piles that are not the stilt. With stilt pile 3, the values 1,
    // 2, 3, 4 become 1, 2, 4, 5.
    pile = static_cast<int>(rng_.below(kPiles - 1)) + 1;
    if (pile >= stiltPile_) ++pile;
  }
  hostPile_ = pile;
  Event ev = makeEvent(EventType::HostChosen);
  ev.seat = cfg_.chooser;
  ev.card = stiltPile_;
  ev.target = hostPile_;
  ev.next = host_;
  out.push_back(ev);
  checkThienU(now, out);
  return true;
}

// The host already holds 20 cards and has taken nothing, hence 0 fixed chắn. Under the 4-11 rule
// the win is claimed only if an honest declaration scores at least 4 points; otherwise the host
// simply plays on.
void Match::checkThienU(TimeMs now, Events& out) {
  const Seat& h = seats_[host_];
  if (isWinning(h.hand, 0)) {
    const WinContext ctx = contextFor(host_, WinMode::Thien);
    if (!cfg_.rule411 || judgeDeclaration(ctx, honestDeclaration(ctx), cfg_.crests).points >= 4) {
      doWin(host_, WinMode::Thien, now, out);
      return;
    }
  }
  enter(Phase::AwaitDiscard, host_, now, cfg_.timing.opening + cfg_.timing.turn);
}

bool Match::doDiscard(int seat, int card, bool answer, TimeMs now, Events& out, bool automatic) {
  if (seat != actor_ || !isCard(card)) return false;
  Seat& st = seats_[seat];
  const Card c = static_cast<Card>(card);
  if (!st.hand[c]) return false;
  std::optional<Fault> fault;
  // The fault is judged before the history changes below, because the check needs the earlier
  // discards and the rank of a card just taken.
  if (!st.punished) fault = discardFault(st.history, c, answer, cfg_.faults);
  --st.hand[c];
  st.history.discarded.set(c);
  st.history.lastTakenRank = 0;

  LiveCard lc;
  lc.card = c;
  lc.origin = answer ? Origin::Answer : Origin::Discard;
  if (!answer) {
    lc.owner = seat;
    lc.taker = nextSeat(seat);
  } else if (seat != penet_.taker) {
    // The answer goes to the row the claimed card came from, and the seat that could have taken
    // that card gets the right to this one. If seat 0 discards and seat 2 makes the penet, the
    // answer lies in row 0 and seat 1 may take it; had seat 0 drawn the card, seat 0 could take or
    // pass.
    lc.owner = penet_.owner;
    lc.taker = penet_.taker;
    lc.passAllowed = penet_.taker == penet_.owner;
  } else {
    // The answering seat was itself the taker, so the turn goes on as after its ordinary discard.
    lc.owner = seat;
    lc.taker = nextSeat(seat);
  }
  seats_[lc.owner].row.push_back(static_cast<int8_t>(c));
  live_ = lc;

  Event ev = makeEvent(answer ? EventType::Answered : EventType::Discarded);
  ev.seat = seat;
  ev.card = c;
  ev.next = lc.taker;
  ev.target = lc.owner;
  ev.passAllowed = lc.passAllowed;
  ev.automatic = automatic;
  // Needs live_ to be set, and must come before the event is stored, since it fills in the event's
  // offers.
  computeOffers(lc.origin, seat, ev);
  out.push_back(ev);
  // Comes before the reaction opens so that the Punished event precedes a win claimed
  // automatically in it.
  if (fault) punish(seat, *fault, out);
  openReaction(lc.origin, seat, now, out);
  return true;
}

bool Match::doTake(int seat, int card, TimeMs now, Events& out) {
  if (!live_ || seat != actor_ || seat != live_->taker || !isCard(card)) return false;
  Seat& st = seats_[seat];
  const Card t = live_->card, h = static_cast<Card>(card);
  // Taking with the last concealed card would leave nothing to discard.
  if (st.punished || !st.hand[h] || !(formsChan(t, h) || formsCa(t, h)) || countCards(st.hand) < 2) return false;
  // Faults are judged on the hand and groups as they were before the take.
  const FaultReport faults = takeFaults(st.hand, st.taken, st.history, t, h, cfg_.faults);
  seats_[live_->owner].row.pop_back();
  --st.hand[h];
  st.taken.push_back({formsChan(t, h) ? GroupKind::Chan : GroupKind::Ca, {t, h}});
  // Remembered for the discard that must follow, which clears it again.
  st.history.lastTakenRank = rankOf(t);
  live_.reset();
  // This fault does not stop the seat from playing on; it counts in doDeclare(), where it can
  // change the outcome. A bao fault punishes at once, below.
  if (!faults.treoTranh.empty()) st.treoTranh = true;

  Event ev = makeEvent(EventType::Taken);
  ev.seat = seat;
  ev.card = t;
  ev.handCard = h;
  ev.next = seat;
  out.push_back(ev);
  if (faults.bao) punish(seat, *faults.bao, out);
  enter(Phase::AwaitDiscard, seat, now, cfg_.timing.turn);
  return true;
}

bool Match::doDraw(int seat, TimeMs now, Events& out, bool automatic) {
  if (phase_ != Phase::AwaitTakeOrDraw || seat != actor_) return false;
  Seat& st = seats_[seat];
  if (live_) {
    // Drawing while entitled to the live card means refusing it, and the history records that
    // before the card is dropped. It stays in its owner's row.
    if (live_->taker == seat) noteDeclined(st.history, st.hand, live_->card);
    live_.reset();  // nobody may take it any more
  }
  // The tie comes on the attempt to draw, not with the last card, so that card can still be
  // claimed, taken or passed on. Each seat loses only what it paid into the pot, and the pot is
  // carried over.
  if (stilt_.empty()) {
    result_.tie = true;
    result_.lastStiltCard = lastStilt_;
    result_.delta.assign(n_, 0);
    for (int s = 0; s < n_; ++s) result_.delta[s] = -result_.potPaid[s];
    result_.money.delta.assign(n_, 0);
    result_.money.potAfter = pot_;
    result_.potAfter = pot_;
    result_.outcome = WinOutcome::Tie;
    phase_ = Phase::Tie;
    actor_ = -1;
    deadline_.reset();
    Event ev = makeEvent(EventType::Tie);
    ev.card = lastStilt_;
    out.push_back(ev);
    return true;
  }
  const Card c = stilt_.back();
  stilt_.pop_back();
  st.row.push_back(signedDrawn(c));
  ++draws_;
  lastStilt_ = c;
  LiveCard lc;
  lc.card = c;
  lc.owner = seat;
  lc.origin = Origin::Draw;
  lc.taker = seat;
  // The drawer is both owner and taker and may leave the card to the next seat.
  lc.passAllowed = true;
  live_ = lc;

  Event ev = makeEvent(EventType::Drawn);
  ev.seat = seat;
  ev.card = c;
  ev.next = seat;
  ev.stiltLeft = stiltLeft();
  ev.automatic = automatic;
  computeOffers(Origin::Draw, seat, ev);
  out.push_back(ev);
  openReaction(Origin::Draw, seat, now, out);
  return true;
}

// The card stays live in the same row and only the right to take it moves on. No new window opens,
// because the other seats had their chance when it was drawn.
bool Match::doPass(int seat, TimeMs now, Events& out, bool automatic) {
  if (phase_ != Phase::AwaitTakeOrPass || seat != actor_ || !live_) return false;
  Seat& st = seats_[seat];
  noteDeclined(st.history, st.hand, live_->card);
  live_->passed = true;
  live_->passAllowed = false;
  live_->taker = nextSeat(seat);
  Event ev = makeEvent(EventType::Passed);
  ev.seat = seat;
  ev.next = live_->taker;
  ev.automatic = automatic;
  out.push_back(ev);
  enter(Phase::AwaitTakeOrDraw, live_->taker, now, cfg_.timing.turn);
  return true;
}

void Match::computeOffers(Origin source, int from, Event& ev) {
  const Card c = live_->card;
  for (int s = 0; s < kMaxPlayers; ++s) offers_[s] = Offer{};
  for (int s = 0; s < n_; ++s) {
    // A discarder or answerer cannot claim its own card, but the drawer may win on the card it
    // draws.
    if (seats_[s].punished || (source != Origin::Draw && s == from)) continue;
    Offer& o = offers_[s];
    const bool three = seats_[s].hand[c] == 3;
    // A chíu must be answered, so it needs a fourth concealed card; a chíu ù needs none.
    o.penet = three && countCards(seats_[s].hand) > 3;
    o.penetWin = three && wouldWin(s, c);
    // A plain win needs a drawn card. On a discard or an answer, only a seat with three copies can
    // win, through penetWin.
    o.win = source == Origin::Draw && !three && wouldWin(s, c);
    ev.offers[s] = o;
  }
  // At free tables wins are claimed for the player, never offered.
  if (!cfg_.rule411) {
    bool claimed = false;
    // The first seat in play order from the source gets the win. With four players, source 2 and
    // winners at 1 and 3, the order 2, 3, 0, 1 gives it to seat 3.
    for (int k = 0; k < n_; ++k) {
      const int s = (from + k) % n_;
      if (!claimed && (offers_[s].win || offers_[s].penetWin)) {
        claimed = true;
        reaction_.claim = {};
        reaction_.claim[s] = 2;
      }
      ev.offers[s].win = ev.offers[s].penetWin = false;
    }
    // Claims persist in reaction_ from card to card, so old ones must be wiped here.
    if (!claimed) reaction_.claim = {};
  } else {
    reaction_.claim = {};
  }
}

// computeOffers() must have run for this card, as it sets both the offers and the automatic claims
// read here. Without offers no window opens and the taker's turn starts at once.
void Match::openReaction(Origin source, int from, TimeMs now, Events& out) {
  reaction_.source = source;
  reaction_.from = from;
  reaction_.held.reset();
  for (int s = 0; s < kMaxPlayers; ++s) reaction_.open[s] = false;
  for (int s = 0; s < n_; ++s)
    if (reaction_.claim[s] == 2) {  // claimed automatically at a free table
      closeReaction(now, out);
      return;
    }
  bool any = false;
  for (int s = 0; s < n_; ++s) any |= reaction_.open[s] = offers_[s].any();
  if (!any) {
    afterLive(now, out);
    return;
  }
  enter(Phase::Reaction, -1, now, cfg_.timing.reaction);
}

void Match::maybeCloseReaction(TimeMs now, Events& out) {
  if (phase_ != Phase::Reaction) return;
  for (int s = 0; s < n_; ++s)
    if (reaction_.open[s]) return;
  closeReaction(now, out);
}

void Match::closeReaction(TimeMs now, Events& out) {
  // Wins come first; among several, the seat nearest in play order from the source is served, the
  // source itself included.
  for (int k = 0; k < n_; ++k) {
    const int s = (reaction_.from + k) % n_;
    if (reaction_.claim[s] == 2) {
      doWin(s, liveWinMode(s), now, out);
      return;
    }
  }
  // There are four copies of a card and one is live, so at most one seat can hold the other three
  // and the order of this loop does not matter.
  for (int s = 0; s < n_; ++s)
    if (reaction_.claim[s] == 1) {
      doPenet(s, now, out);
      return;
    }
  offers_ = {};
  // The turn phase must be entered before the held move runs, because doTake(), doDraw() and
  // doPass() check the phase or the actor. A win or a penet returns earlier and the held move is
  // not played.
  afterLive(now, out);
  if (auto held = reaction_.held) {
    reaction_.held.reset();
    if (held->type == ActionType::Take) doTake(held->seat, held->card, now, out);
    else if (held->type == ActionType::Draw) doDraw(held->seat, now, out, false);
    else doPass(held->seat, now, out, false);
  }
}

void Match::afterLive(TimeMs now, Events&) {
  enter(live_->passAllowed ? Phase::AwaitTakeOrPass : Phase::AwaitTakeOrDraw, live_->taker, now, cfg_.timing.turn);
}

// Three cards leave the hand and four join the groups, so the seat goes from 19 to 20 cards and
// owes an answer.
void Match::doPenet(int seat, TimeMs now, Events& out) {
  const Card t = live_->card;
  seats_[live_->owner].row.pop_back();
  Seat& st = seats_[seat];
  st.hand[t] = static_cast<std::uint8_t>(st.hand[t] - 3);
  st.taken.push_back({GroupKind::Chiu, {t, t, t, t}});
  st.history.lastTakenRank = 0;
  // Must be saved before live_ is cleared; doDiscard() uses it to place the answer.
  penet_ = {live_->owner, live_->taker};
  live_.reset();
  offers_ = {};
  Event ev = makeEvent(EventType::Penet);
  ev.seat = seat;
  ev.card = t;
  out.push_back(ev);
  enter(Phase::AwaitAnswer, seat, now, cfg_.timing.turn);
}

void Match::doWin(int seat, WinMode mode, TimeMs now, Events& out) {
  result_.winner = seat;
  // Taken before the live card enters the hand, as contextFor() requires. Money is not touched
  // until the declaration.
  result_.win = contextFor(seat, mode);
  Card w = 0;
  if (mode != WinMode::Thien) {
    w = live_->card;
    seats_[live_->owner].row.pop_back();
    ++seats_[seat].hand[w];
    live_.reset();
  }
  offers_ = {};
  Event ev = makeEvent(EventType::WinClaimed);
  ev.seat = seat;
  ev.card = w;
  out.push_back(ev);
  enter(Phase::Declare, seat, now, cfg_.timing.declare);
}

// The checks are ordered: a wrong declaration outranks a score under 4, which outranks treo tranh.
// Under the 4-11 rule a valid declaration of 3 points is therefore Under4 even for a seat with
// treo tranh.
bool Match::doDeclare(int seat, const std::vector<std::uint8_t>& crests, Events& out, bool automatic) {
  if (seat != result_.winner) return false;
  result_.declared = crests;
  result_.judgement = judgeDeclaration(result_.win, crests, cfg_.crests);
  const Judgement& j = result_.judgement;
  result_.validWin = j.valid();
  std::string note;
  auto addNote = [&](const std::string& s) { note += note.empty() ? s : "; " + s; };
  int points = j.points;
  if (!j.valid()) {
    result_.outcome = WinOutcome::WrongDeclaration;
    addNote("xướng sai – đền làng");
  } else if (cfg_.rule411 && j.points < 4) {
    result_.outcome = WinOutcome::Under4;
    points = -kUnder4Penalty;
    addNote("ù dưới 4 điểm – đền 11");
  } else if (seats_[seat].treoTranh) {
    result_.outcome = WinOutcome::TreoTranh;
    addNote("treo tranh");
  } else {
    result_.outcome = WinOutcome::Paying;
  }
  result_.points = points;
  for (int s = 0; s < n_; ++s)
    if (seats_[s].punished) addNote(std::string("bị báo: ") + seats_[s].punishMessage);
  result_.note = note;

  SettlementInput in;
  in.bet = cfg_.bet;
  in.balances = balances_;
  in.punished.resize(n_);
  for (int s = 0; s < n_; ++s) in.punished[s] = seats_[s].punished;
  in.winner = seat;
  in.outcome = result_.outcome;
  // Settlement gets the judged score, not the penalty value reported in result_.points. Chickens
  // count only at tables with a pot.
  in.points = j.points;
  in.chickens = cfg_.gaPot ? j.chickens : 0;
  in.pot = pot_;
  in.jackpotPermille = cfg_.jackpotPermille;
  result_.money = settle(in);
  result_.delta.assign(n_, 0);
  // A seat that paid 5 into the pot and gains 40 in the settlement ends at +35.
  for (int s = 0; s < n_; ++s) result_.delta[s] = result_.money.delta[s] - result_.potPaid[s];
  result_.potAfter = result_.money.potAfter;

  phase_ = Phase::Settled;
  actor_ = -1;
  deadline_.reset();
  Event ev = makeEvent(EventType::Declared);
  ev.seat = seat;
  ev.automatic = automatic;
  out.push_back(ev);
  return true;
}

// Only the first fault counts: a second one neither replaces the message nor emits another event.
// From then on computeOffers() skips the seat and autoPlay() moves for it.
void Match::punish(int seat, Fault f, Events& out) {
  Seat& st = seats_[seat];
  if (st.punished) return;
  st.punished = true;
  st.punishMessage = faultMessage(f);
  Event ev = makeEvent(EventType::Punished);
  ev.seat = seat;
  ev.message = st.punishMessage;
  out.push_back(ev);
}

// ---- invariants ---------------------------------------------------------------------------

bool Match::cardsAccounted() const {
  // The live card is counted through its row, not separately. Drawn cards are stored as negatives
  // there, so the sign is removed first. Before start() there are no cards and the result is
  // false.
  Counts all{};
  for (int s = 0; s < n_; ++s) {
    for (int i = 0; i < kCardSlots; ++i) all[i] = static_cast<std::uint8_t>(all[i] + seats_[s].hand[i]);
    addCards(all, seats_[s].taken);
    for (int8_t v : seats_[s].row) {
      const int m = v < 0 ? -v : v;
      if (m >= kCardSlots) return false;
      ++all[m];
    }
  }
  for (Card c : stilt_) ++all[c];
  for (int i = 0; i < kCardSlots; ++i)
    if (all[i] != (isCard(i) ? 4 : 0)) return false;
  if (live_) {
    const auto& row = seats_[live_->owner].row;
    if (row.empty() || std::abs(row.back()) != live_->card) return false;
  }
  return true;
}

// The extra card belongs to the host until play begins, then to the seat that owes a discard or
// answer, and finally to the winner, whose hand includes the winning card. In other phases all
// seats have 19.
bool Match::holdingsConsistent() const {
  for (int s = 0; s < n_; ++s) {
    const int have = countCards(seats_[s].hand) + cardCount(seats_[s].taken);
    bool twenty = false;
    if (phase_ == Phase::ChooseStilt || phase_ == Phase::ChooseHost) twenty = s == host_;
    else if (phase_ == Phase::AwaitDiscard || phase_ == Phase::AwaitAnswer) twenty = s == actor_;
    else if (phase_ == Phase::Declare || phase_ == Phase::Settled) twenty = s == result_.winner;
    if (have != (twenty ? 20 : 19)) return false;
  }
  return true;
}

}  // namespace velmora::server::rules
