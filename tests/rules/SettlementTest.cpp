/*
 * Checks how the money of one hand moves between four seats, the pot and the jackpot. Each row of
 * a table builds its input through one helper, runs it through settle and compares the changes per
 * seat, the pot left over and the jackpot share with worked figures. The loop then checks that the
 * row neither creates nor loses money. A second test covers the stakes paid into a pot and its
 * division.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Fixtures.h"

using namespace rules_test;

TEST(Settlement, MoneyIsConservedAndPaidAsTheRulesSay) {
  struct Case {
    const char* name;
    SettlementInput in;
    std::vector<Money> delta;
    Money potAfter, jackpot;
  };
  // The winner is seat 1 and the bet 10 in each row, so 8 points cost a loser 80.
  auto input = [](WinOutcome o, int points, std::vector<bool> punished = {}, Money pot = 0, int chickens = 0,
                  std::vector<Money> balances = {1000, 1000, 1000, 1000}, int jackpot = 0) {
    SettlementInput in;
    in.bet = 10;
    in.balances = std::move(balances);
    in.punished = std::move(punished);
    in.winner = 1;
    in.outcome = o;
    in.points = points;
    in.chickens = chickens;
    in.pot = pot;
    in.jackpotPermille = jackpot;
    return in;
  };
  const Case cases[] = {
      {"each loser pays points × stake", input(WinOutcome::Paying, 8), {-80, 240, -80, -80}, 0, 0},
      {"chickens take the whole pot", input(WinOutcome::Paying, 8, {}, 40, 1), {-80, 280, -80, -80}, 0, 0},
      {"no chicken, the pot stays", input(WinOutcome::Paying, 8, {}, 40, 0), {-80, 240, -80, -80}, 40, 0},
      {"a punished player pays for the village", input(WinOutcome::Paying, 8, {false, false, true, false}),
       {0, 240, -240, 0}, 0, 0},
      {"two punished players share it", input(WinOutcome::Paying, 5, {true, false, true, false}),
       {-75, 150, -75, 0}, 0, 0},
      {"a wrong declaration pays 12 to each other player", input(WinOutcome::WrongDeclaration, -12),
       {120, -360, 120, 120}, 0, 0},
      {"under 4 at a 4-11 table pays 11 each", input(WinOutcome::Under4, 3), {110, -330, 110, 110}, 0, 0},
      {"treo tranh collects nothing", input(WinOutcome::TreoTranh, 8, {}, 40, 2), {0, 0, 0, 0}, 40, 0},
      {"nobody pays more than they hold", input(WinOutcome::Paying, 8, {}, 0, 0, {1000, 1000, 30, 1000}),
       {-80, 190, -30, -80}, 0, 0},
      {"the jackpot takes its share of a paying win", input(WinOutcome::Paying, 10, {}, 0, 0, {1000, 1000, 1000, 1000}, 100),
       {-100, 270, -100, -100}, 0, 30},
      {"a tie moves nothing", input(WinOutcome::Tie, 0, {}, 40), {0, 0, 0, 0}, 40, 0},
  };
  for (const auto& c : cases) {
    const SettlementResult r = settle(c.in);
    EXPECT_EQ(r.delta, c.delta) << c.name;
    EXPECT_EQ(r.potAfter, c.potAfter) << c.name;
    EXPECT_EQ(r.jackpot, c.jackpot) << c.name;
    const Money sum = std::accumulate(r.delta.begin(), r.delta.end(), Money{0});
    // When chickens take the pot of 40, the deltas add up to 280 - 240 = 40 and the pot changes by
    // -40, which gives 0.
    EXPECT_EQ(sum + (r.potAfter - c.in.pot) + r.jackpot, 0) << c.name;
  }
}

TEST(Settlement, PotContributionsAndSplit) {
  // A seat pays no more than it holds: 5 against a stake of 10 gives 5.
  EXPECT_EQ(potContributions({500, 5, 0, 100}, 10), (std::vector<Money>{10, 5, 0, 10}));
  // 10 over 4 leaves 2, handed out one each from the front.
  EXPECT_EQ(splitPot(10, 4), (std::vector<Money>{3, 3, 2, 2}));
}
