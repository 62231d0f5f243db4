#pragma once
// Money at the end of a match. Amounts are integral money units; everything is a multiple of
// the stake, except where a balance runs out (nobody pays more than they hold).

#include <cstdint>
#include <vector>

namespace velmora::server::rules {

using Money = std::int64_t;

// Fewer than 4 points at a 4-11 table: the winner pays this many points to each other player.
inline constexpr int kUnder4Penalty = 11;

enum class WinOutcome : std::uint8_t {
  Paying,             // each loser pays points × stake
  WrongDeclaration,   // the winner pays the village 12 × stake each
  Under4,             // 4-11 table, correct but below 4 points: 11 × stake each
  TreoTranh,          // the winner collects nothing
  Tie,                // nothing moves
};

struct SettlementInput {
  Money bet = 1;
  std::vector<Money> balances;   // per seat, after the pot contributions of this match
  std::vector<bool> punished;    // per seat
  int winner = -1;
  WinOutcome outcome = WinOutcome::Tie;
  int points = 0;
  int chickens = 0;
  Money pot = 0;                 // the chicken pot before settlement
  int jackpotPermille = 0;       // share of a paying win that feeds the server-wide jackpot
};

struct SettlementResult {
  std::vector<Money> delta;   // signed change per seat
  Money potTaken = 0;         // part of `delta[winner]` that came from the pot
  Money potAfter = 0;
  Money jackpot = 0;          // taken from the winner's gains for the jackpot
};

// sum(delta) + (potAfter - pot) + jackpot == 0 always.
SettlementResult settle(const SettlementInput& in);

// Each seated player feeds the pot one stake (or what is left of their balance).
// Returns what each paid; the caller adds the sum to the pot.
std::vector<Money> potContributions(const std::vector<Money>& balances, Money bet);

// Switching the pot off returns it in equal shares; the remainder goes to the first seats.
std::vector<Money> splitPot(Money pot, int players);

}  // namespace velmora::server::rules
