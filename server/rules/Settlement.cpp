/*
 * Turns the end of a match into signed changes per seat, leaving the input balances untouched.
 * Payments between seats go through one capped transfer, so they cancel out across the table. Only
 * the jackpot cut and the pot then move money in or out of the seats.
 */
#include "server/rules/Settlement.h"

#include <algorithm>

#include "server/rules/Crest.h"

namespace velmora::server::rules {

SettlementResult settle(const SettlementInput& in) {
  const int n = static_cast<int>(in.balances.size());
  SettlementResult r;
  r.delta.assign(n, 0);
  r.potAfter = in.pot;
  const int w = in.winner;
  if (w < 0 || w >= n || in.outcome == WinOutcome::Tie || in.outcome == WinOutcome::TreoTranh) return r;

  // The cap counts what the seat has already paid here: holding 2500 and owing 1100 three times,
  // it pays 1100, 1100 and 300. Balances must not be negative, or the clamp bounds cross.
  auto pay = [&](int from, int to, Money amount) {
    const Money paid = std::clamp<Money>(amount, 0, in.balances[from] + r.delta[from]);
    r.delta[from] -= paid;
    r.delta[to] += paid;
    return paid;
  };

  if (in.outcome == WinOutcome::WrongDeclaration || in.outcome == WinOutcome::Under4) {
    const Money each =
        in.bet * (in.outcome == WinOutcome::WrongDeclaration ? kWrongDeclarationPoints : kUnder4Penalty);
    for (int k = 1; k < n; ++k) pay(w, (w + k) % n, each);
    return r;
  }

  // A paying win. Punished players pay for the whole village, shared between them.
  const Money each = in.bet * in.points;
  std::vector<int> punished;
  for (int s = 0; s < n; ++s)
    if (s != w && s < static_cast<int>(in.punished.size()) && in.punished[s]) punished.push_back(s);
  Money gross = 0;
  if (punished.empty()) {
    for (int k = 1; k < n; ++k) gross += pay((w + k) % n, w, each);
  } else {
    const Money total = each * (n - 1);
    const Money share = total / static_cast<Money>(punished.size());
    // The first punished seat takes the remainder: 15 split between two is 8 and 7.
    Money rest = total - share * static_cast<Money>(punished.size());
    for (int s : punished) {
      gross += pay(s, w, share + rest);
      rest = 0;
    }
  }
  // Cut from what was really paid, rounded down, and before the pot is added, so the pot is not
  // taxed.
  r.jackpot = gross * in.jackpotPermille / 1000;
  r.delta[w] -= r.jackpot;
  if (in.chickens > 0 && in.pot > 0) {
    r.potTaken = in.pot;
    r.delta[w] += in.pot;
    r.potAfter = 0;
  }
  return r;
}

std::vector<Money> potContributions(const std::vector<Money>& balances, Money bet) {
  std::vector<Money> out;
  // The inner max keeps the clamp bounds in order when a balance is negative.
  for (Money b : balances) out.push_back(std::clamp<Money>(bet, 0, std::max<Money>(b, 0)));
  return out;
}

std::vector<Money> splitPot(Money pot, int players) {
  std::vector<Money> out(std::max(players, 0), 0);
  if (players <= 0) return out;
  for (int i = 0; i < players; ++i) out[i] = pot / players + (i < pot % players ? 1 : 0);
  return out;
}

}  // namespace velmora::server::rules
