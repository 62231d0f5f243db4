/*
 * Picks a move for one seat from what its view shows. botDecide switches on the phase, returns
 * nothing when the seat has no move to make, and leaves card choices to chooseDiscard and
 * chooseTake. Both screen cards with the fault checks, and chooseTake also tries out the discard
 * that would have to follow. Nothing is kept between calls except the state of the generator
 * passed in.
 */
#include "server/rules/Bot.h"

#include <algorithm>

namespace velmora::server::rules {

Card chooseDiscard(const Counts& hand, const SeatHistory& history, const FaultSwitches& faults, bool answer,
                   Rng* rng) {
  const HandGroups g = arrangeHand(hand);
  // Lower tier is thrown first.
  std::array<int, kCardSlots> tier;
  // A kind that no group lists stays at 9 and is thrown last.
  tier.fill(9);
  for (auto c : g.que) tier[c] = 0;
  // g.ca is flat, three numbers to a cạ: the rank, then its two suits.
  for (std::size_t i = 0; i + 2 < g.ca.size(); i += 3) {
    tier[cardOf(g.ca[i], g.ca[i + 1])] = std::min(tier[cardOf(g.ca[i], g.ca[i + 1])], 1);
    tier[cardOf(g.ca[i], g.ca[i + 2])] = std::min(tier[cardOf(g.ca[i], g.ca[i + 2])], 1);
  }
  for (auto r : g.baDau)
    for (int s = 1; s <= 3; ++s) tier[cardOf(r, s)] = std::min(tier[cardOf(r, s)], 2);
  // The min matters when a kind sits in two groups: with a chắn and a spare in a cạ it stays at 1,
  // so the spare can go early.
  for (auto c : g.chan) tier[c] = std::min(tier[c], 3);
  for (auto c : g.thienKhai) tier[c] = std::min(tier[c], 4);

  std::vector<Card> best;
  int bestTier = 99;
  for (Card k : kKinds) {
    if (!hand[k] || discardFault(history, k, answer, faults)) continue;
    // A lower tier restarts the list. Tiers 3, 1, 1 for cards 3, 7, 8 leave {7, 8}; without a
    // generator the result is 8, the highest id.
    if (tier[k] < bestTier) bestTier = tier[k], best.clear();
    if (tier[k] == bestTier) best.push_back(k);
  }
  if (!best.empty()) return rng ? best[rng->below(static_cast<std::uint32_t>(best.size()))] : best.back();
  // From here on no fault-free card exists. The final 0, which is no card, is returned only for an
  // empty hand.
  if (!g.que.empty()) return g.que.back();
  for (int i = kCardSlots - 1; i >= 0; --i)
    if (hand[i]) return static_cast<Card>(i);
  return 0;
}

// Applies the same test as chooseDiscard, so true here means that function finds a fault-free card
// too.
bool hasCleanDiscard(const Counts& hand, const SeatHistory& history, const FaultSwitches& faults, bool answer) {
  for (Card k : kKinds)
    if (hand[k] && !discardFault(history, k, answer, faults)) return true;
  return false;
}

std::optional<Card> chooseTake(const Counts& hand, const std::vector<TakenGroup>& taken,
                               const SeatHistory& history, const FaultSwitches& faults, Card t) {
  std::vector<Card> options;
  // One card goes into the take and another must remain to be discarded.
  if (countCards(hand) < 2) return std::nullopt;
  if (hand[t]) options.push_back(t);
  // Rank 1 has no other suits: ids 0 and 2 are no cards. For t = 13 the options are 13, 12, 14 in
  // that order.
  if (t != kChiChi)
    for (int s = 1; s <= 3; ++s)
      if (const Card c = cardOf(rankOf(t), s); c != t && hand[c]) options.push_back(c);
  for (Card h : options) {
    if (takeFaults(hand, taken, history, t, h, faults).any()) continue;
    // A take must be followed by a discard: never take into a hand whose every card is a fault.
    Counts after = hand;
    --after[h];
    SeatHistory next = history;
    // Without this the trial discard would miss the same-rank fault that the take itself brings
    // about.
    next.lastTakenRank = rankOf(t);
    if (hasCleanDiscard(after, next, faults, false)) return h;
  }
  return std::nullopt;
}

namespace {

// A chíu must be answered, so it is made only when a fault-free answer remains.
bool chiuLeavesCleanAnswer(const PlayerView& v) {
  Counts after = *v.hand;
  // A chíu uses up every copy held, so none of them may count as an answer. v.live must be set.
  after[v.live->card] = 0;
  SeatHistory next = *v.history;
  next.lastTakenRank = 0;
  return hasCleanDiscard(after, next, *v.faults, true);
}

// The stilt pile at random, then a host pile at random among the other four.
int choosePile(const PlayerView& v, Rng& rng) {
  if (v.phase == Phase::ChooseStilt || v.stiltPile < 1) return static_cast<int>(rng.below(kPiles)) + 1;
  int pile = static_cast<int>(rng.below(kPiles - 1)) + 1;
  // Skips the stilt pile while keeping the odds even: with stiltPile 3, draws 1 to 4 become 1, 2,
  // 4, 5.
  if (pile >= v.stiltPile) ++pile;
  return pile;
}

}  // namespace

std::optional<Action> botDecide(const PlayerView& v, Rng& rng) {
  const int me = v.seat;
  switch (v.phase) {
    case Phase::ChooseStilt:
    case Phase::ChooseHost:
      if (v.actor != me) return std::nullopt;
      return Action{v.phase == Phase::ChooseStilt ? ActionType::ChooseStilt : ActionType::ChooseHost, me,
                    choosePile(v, rng), {}};
    case Phase::Reaction: {
      if (!v.offerOpen) return std::nullopt;
      if (v.offer.win || v.offer.penetWin) {
        // At a 4-11 table a win below 4 points costs money: only take the paying ones.
        if (!v.rule411) return Action{ActionType::Win, me, 0, {}};
        const CrestOptions opts = v.crests ? *v.crests : CrestOptions{};
        const auto j = judgeDeclaration(v.winContext, honestDeclaration(v.winContext), opts);
        // A lone Xuông is 2 points and is dropped; a lone Bạch thủ is 4 and is taken.
        if (j.points >= 4) return Action{ActionType::Win, me, 0, {}};
        return Action{ActionType::DropWin, me, 0, {}};
      }
      if (v.offer.penet)
        return Action{chiuLeavesCleanAnswer(v) ? ActionType::Penet : ActionType::DropPenet, me, 0, {}};
      return std::nullopt;
    }
    case Phase::AwaitDiscard:
    case Phase::AwaitAnswer:
      if (v.actor != me) return std::nullopt;
      return Action{v.phase == Phase::AwaitDiscard ? ActionType::Discard : ActionType::Answer, me,
                    chooseDiscard(*v.hand, *v.history, *v.faults, v.phase == Phase::AwaitAnswer, &rng), {}};
    case Phase::AwaitTakeOrDraw:
    case Phase::AwaitTakeOrPass: {
      if (v.actor != me) return std::nullopt;
      if (v.live)
        if (auto h = chooseTake(*v.hand, *v.taken, *v.history, *v.faults, v.live->card))
          return Action{ActionType::Take, me, *h, {}};
      return Action{v.phase == Phase::AwaitTakeOrDraw ? ActionType::Draw : ActionType::Pass, me, 0, {}};
    }
    case Phase::Declare:
      if (v.actor != me) return std::nullopt;
      return Action{ActionType::Declare, me, 0, honestDeclaration(v.winContext)};
    case Phase::Settled:
    case Phase::Tie: break;
  }
  return std::nullopt;
}

}  // namespace velmora::server::rules
