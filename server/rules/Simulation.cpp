/*
 * Plays bot matches one after another on a fake clock and counts every broken rule as a violation.
 * Each step checks the card invariants, then tries an illegal move, submits one seat's move or
 * jumps to the deadline. Balances carry over from match to match by seat, while the pot, chooser
 * and previous winner pass only between full tables. After a finished match the winning hand,
 * faults and money are checked before the next one starts. The choices made here and the match
 * seeds come from one generator, so adding or removing a draw changes everything after it.
 */
#include "server/rules/Simulation.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <sstream>

#include "server/rules/Bot.h"
#include "server/rules/Match.h"
#include "server/rules/Win.h"

namespace velmora::server::rules {
namespace {

// Bounds a match that never ends: after this many steps it is reported as unfinished instead of
// hanging the run. Refused probes use up steps too.
constexpr int kStepLimit = 5000;
constexpr Money kStartBalance = 1'000'000'000;

// Holds the generator and the report by reference, so the helpers count straight into the report
// that runSimulation returns.
struct Sim {
  SimulationReport& rep;
  Rng rng;

  // Every violation is counted, but only the first ten keep their text, so a badly broken run does
  // not grow the report without limit.
  void violation(int match, const std::string& what) {
    ++rep.violations;
    if (rep.firstViolations.size() < 10) rep.firstViolations.push_back("match " + std::to_string(match) + ": " + what);
  }

  // An action no seat may make now; the engine must refuse it.
  std::optional<Action> illegalMove(const Match& m) {
    const auto toAct = m.seatsToAct();
    const int n = m.players();
    const int pick = static_cast<int>(rng.below(4));
    if (pick == 0) {
      // A seat with nothing to do, trying a turn action.
      for (int k = 0; k < n; ++k) {
        // Seats are drawn with replacement, so n tries may hit the same seat twice and miss an
        // idle one; the probe is then given up.
        const int s = static_cast<int>(rng.below(static_cast<std::uint32_t>(n)));
        // The taker of the live card and everyone in the declare phase count as busy, since a move
        // of theirs might be legal and its acceptance would be reported wrongly.
        const bool busy = std::find(toAct.begin(), toAct.end(), s) != toAct.end() ||
                          (m.live() && m.live()->taker == s) || m.phase() == Phase::Declare;
        if (busy) continue;
        static constexpr ActionType kTypes[] = {ActionType::Discard, ActionType::Take, ActionType::Draw,
                                                ActionType::Pass, ActionType::Penet, ActionType::Win};
        const ActionType t = kTypes[rng.below(6)];
        int card = 0;
        // Ends on the last kind the seat holds, so a refusal cannot be put down to a missing card;
        // an empty hand leaves 0.
        for (Card c : kKinds)
          if (m.hand(s)[c]) card = c;
        return Action{t, s, card, {}};
      }
      return std::nullopt;
    }
    if (m.actor() < 0) return std::nullopt;
    const int a = m.actor();
    if (pick == 1) {
      // A card that is no card, or one the actor does not hold.
      static constexpr int kBad[] = {0, 2, 27, 29, 200};
      int card = kBad[rng.below(5)];
      // On a draw of 1 the bad number gives way to the last kind the actor lacks, a real card that
      // is missing from the hand.
      if (rng.below(2))
        for (Card c : kKinds)
          if (!m.hand(a)[c]) card = c;
      // The type follows the phase, so that in the answer and discard phases the card is what is
      // wrong with the move.
      const ActionType t = m.phase() == Phase::AwaitAnswer ? ActionType::Answer
                           : m.phase() == Phase::AwaitDiscard ? ActionType::Discard
                                                              : ActionType::Take;
      return Action{t, a, card, {}};
    }
    // When there is no live card or the phase is another one, a pick of 2 falls through to the
    // wrong-kind moves below, as 3 does.
    if (pick == 2 && m.live() && (m.phase() == Phase::AwaitTakeOrDraw || m.phase() == Phase::AwaitTakeOrPass)) {
      // A take with a card that pairs with nothing.
      for (Card c : kKinds)
        if (m.hand(a)[c] && !formsChan(c, m.live()->card) && !formsCa(c, m.live()->card)) return Action{ActionType::Take, a, c, {}};
      return std::nullopt;
    }
    // The wrong kind of move for the phase.
    switch (m.phase()) {
      case Phase::AwaitTakeOrDraw: return Action{ActionType::Pass, a, 0, {}};
      case Phase::AwaitTakeOrPass: return Action{ActionType::Draw, a, 0, {}};
      case Phase::AwaitDiscard: return Action{ActionType::Draw, a, 0, {}};
      case Phase::AwaitAnswer: return Action{ActionType::Discard, a, 0, {}};
      default: return std::nullopt;
    }
  }

  // Now and then a player errs: a legal move that may be a fault, or a declaration with a crest
  // the hand may not have. The engine must accept it and settle it.
  std::optional<Action> sloppyMove(const Match& m, int seat) {
    const PlayerView v = m.view(seat);
    // The actor test comes first, so a seat that is not to act uses up no random number.
    if (v.actor != seat || rng.below(10) != 0) return std::nullopt;
    const Counts& hand = *v.hand;
    switch (v.phase) {
      case Phase::AwaitDiscard: {
        std::vector<Card> held;
        for (Card k : kKinds)
          if (hand[k]) held.push_back(k);
        // Needs at least one card in hand, as the index is drawn below the number of held kinds.
        return Action{ActionType::Discard, seat, held[rng.below(static_cast<std::uint32_t>(held.size()))], {}};
      }
      case Phase::AwaitTakeOrDraw:
      case Phase::AwaitTakeOrPass:
        if (v.live && !v.punished && countCards(hand) >= 2)
          for (Card k : kKinds)
            if (hand[k] && (formsChan(k, v.live->card) || formsCa(k, v.live->card)))
              return Action{ActionType::Take, seat, k, {}};
        return std::nullopt;
      case Phase::Declare: {
        auto crests = honestDeclaration(v.winContext);
        // The extra crest is drawn from all ids, so it may be wrong, right or a repeat of one
        // already listed.
        crests.push_back(static_cast<std::uint8_t>(rng.below(kCrestCount)));
        return Action{ActionType::Declare, seat, 0, crests};
      }
      default: return std::nullopt;
    }
  }

  // Rebuilds the final hand from the result. The winning card is kept apart from the concealed
  // ones except in Thien mode, so it is added back first: 4 taken, 15 concealed and 1 winning make
  // 20. Wrong declarations come through here too, so they also need a winning hand.
  void checkWin(int i, const Match& m) {
    const auto& r = m.result();
    const WinContext& w = r.win;
    Counts f = w.concealed;
    if (w.mode != WinMode::Thien) ++f[w.winning];
    if (countCards(f) + cardCount(w.taken) != 20 || !isWinning(f, fixedChan(w.taken)))
      violation(i, "a win without a winning hand");
    if (m.punished(r.winner)) violation(i, "a punished player won");
  }
};

}  // namespace

SimulationReport runSimulation(int matches, std::uint64_t seed) {
  SimulationReport rep;
  Sim sim{rep, Rng(seed)};
  std::vector<Money> balances(kMaxPlayers, kStartBalance);
  Money pot = 0, jackpot = 0;
  Money potsAside = 0;  // the pots of the smaller tables, which start clean each match
  const Money startTotal = kStartBalance * kMaxPlayers;
  int chooser = 0, prevWinner = -1;
  bool prevValid = false;
  const auto t0 = std::chrono::steady_clock::now();

  for (int i = 0; i < matches; ++i) {
    MatchConfig cfg;
    // In every ten matches, number 7 has three players and number 9 has two. Both are odd, so
    // smaller tables always play with rule411 on.
    cfg.players = i % 10 == 7 ? 3 : i % 10 == 9 ? 2 : 4;
    cfg.rule411 = i % 2 == 1;
    cfg.bet = 100;
    cfg.gaPot = true;
    cfg.jackpotPermille = 10;
    cfg.seed = sim.rng.next();
    const int n = cfg.players;
    // Pot and Thông belong to a table of four; smaller tables are separate and start clean.
    const bool full = n == kMaxPlayers;
    cfg.balances.assign(balances.begin(), balances.begin() + n);
    cfg.pot = full ? pot : 0;
    cfg.chooser = full ? chooser : 0;
    cfg.previousWinner = full ? prevWinner : -1;
    cfg.previousWinValid = full && prevValid;
    // Summed before the match starts, so the later comparison also covers whatever the seats pay
    // into the pot.
    const Money before = std::accumulate(cfg.balances.begin(), cfg.balances.end(), Money{0}) + cfg.pot;
    const int sloppy = static_cast<int>(sim.rng.below(static_cast<std::uint32_t>(n)));

    Match m(cfg);
    TimeMs now = 0;
    m.start(now);
    int steps = 0;
    for (; steps < kStepLimit && !m.finished(); ++steps) {
      if (!m.cardsAccounted()) sim.violation(i, "cards not accounted for");
      if (!m.holdingsConsistent()) sim.violation(i, "a seat holds the wrong number of cards");
      // A refused probe skips the rest of the step, and the next pass checks the cards again,
      // which catches a refusal that still moved some.
      if (sim.rng.below(6) == 0)
        if (auto bad = sim.illegalMove(m)) {
          ++rep.illegalProbes;
          if (m.submit(*bad, now).accepted()) sim.violation(i, "an illegal move was accepted");
          continue;
        }
      ++now;
      bool acted = false;
      // One step in forty no seat moves, so that the timeout path is exercised as well.
      if (sim.rng.below(40) != 0) {
        for (int s : m.seatsToAct()) {
          std::optional<Action> d;
          if (s == sloppy) d = sim.sloppyMove(m, s);
          if (!d) d = botDecide(m.view(s), sim.rng);
          if (!d) continue;
          // Read before submitting, because the submitted move may change what is allowed.
          const auto may = m.allowed(s);
          if (std::find(may.begin(), may.end(), d->type) == may.end()) sim.violation(i, "a move outside allowed()");
          if (!m.submit(*d, now).accepted()) sim.violation(i, "a bot move was refused");
          else ++rep.actions;
          acted = true;
          // One move per step: the seats to act may differ after it, so they are asked for afresh.
          break;
        }
      }
      // Also reached when every seat declined to decide. Jumping to the deadline spares thousands
      // of idle steps.
      if (!acted && m.deadline()) {
        now = *m.deadline();
        m.advance(now);
        ++rep.timeouts;
      }
    }
    if (!m.cardsAccounted()) sim.violation(i, "cards not accounted for at the end");
    ++rep.matches;
    if (!m.finished()) {
      ++rep.unfinished;
      sim.violation(i, "the match ended in neither a win nor a draw");
      // Balances and pot stay as they were before this match, so the run's total still holds.
      continue;
    }
    for (int s = 0; s < n; ++s) {
      rep.punishments += m.punished(s);
      if (s != sloppy && (m.punished(s) || m.treoTranh(s))) {
        ++rep.botFaults;
        sim.violation(i, "a bot committed a fault");
      }
    }
    const MatchResult& r = m.result();
    // These are counted among the wins as well, since only a tie takes the other branch.
    if (!r.tie && !r.validWin) ++rep.wrongDeclarations;
    if (r.tie) {
      ++rep.draws;
    } else {
      ++rep.wins;
      sim.checkWin(i, m);
      if (cfg.rule411) {
        ++rep.wins411;
        // Scores the honest declaration, not the one made, so a sloppy extra crest cannot cause or
        // hide a low claim.
        if (judgeDeclaration(r.win, honestDeclaration(r.win), cfg.crests).points < 4) {
          ++rep.under4Claims411;
          sim.violation(i, "a win below 4 points was claimed at a 4-11 table");
        }
      }
      for (int id : r.judgement.scored) rep.crestsSeen[id] += 1;
    }
    // If four seats each put 100 into an empty pot and tie, the deltas sum to -400 and potAfter is
    // 400, so the total is unchanged.
    Money after = r.potAfter + r.money.jackpot;
    for (int s = 0; s < n; ++s) {
      balances[s] += r.delta[s];
      after += balances[s];
      if (balances[s] < 0) sim.violation(i, "a balance went negative");
    }
    if (after != before) sim.violation(i, "money not conserved");
    jackpot += r.money.jackpot;
    if (full) {
      pot = r.potAfter;
      // A tie keeps the chooser but clears the previous winner; prevValid may stay stale, as the
      // next win sets both.
      if (!r.tie) chooser = r.winner, prevWinner = r.winner, prevValid = r.validWin;
      else prevWinner = -1;
    } else {
      potsAside += r.potAfter;
    }
    // The run's books after every match: all the balances, the pots and the jackpot are the
    // money the run started with.
    const Money held = std::accumulate(balances.begin(), balances.end(), Money{0}) + pot + potsAside + jackpot;
    if (held != startTotal) sim.violation(i, "the run's money does not add up");
  }
  rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // A run too short for the clock to measure reports 0 instead of dividing by zero.
  rep.matchesPerSecond = rep.seconds > 0 ? rep.matches / rep.seconds : 0;
  return rep;
}

// The share of low claims is a percentage, 1 of 8 giving 12.5, and 0 when there were no such wins.
// Crests never seen are left out.
std::string formatReport(const SimulationReport& r) {
  std::ostringstream o;
  o << "matches " << r.matches << "\nwins " << r.wins << "\ndraws " << r.draws << "\nunfinished " << r.unfinished
    << "\nmoves " << r.actions << "\nillegal moves tried " << r.illegalProbes << " (all must be refused)"
    << "\ntimeouts " << r.timeouts << "\npunished players " << r.punishments << "\nwrong declarations "
    << r.wrongDeclarations << "\nbot faults " << r.botFaults << "\nwins at 4-11 tables " << r.wins411
    << "\nof them claimed below 4 points " << r.under4Claims411 << " ("
    << (r.wins411 ? 100.0 * r.under4Claims411 / r.wins411 : 0.0) << "%)\ncrests seen";
  for (int id = 0; id < kCrestCount; ++id)
    if (r.crestsSeen[id]) o << ' ' << id << ':' << r.crestsSeen[id];
  o << "\nseconds " << r.seconds << "\nmatches per second " << r.matchesPerSecond << "\ninvariant violations "
    << r.violations << '\n';
  for (const auto& v : r.firstViolations) o << "  " << v << '\n';
  return o.str();
}

}  // namespace velmora::server::rules
