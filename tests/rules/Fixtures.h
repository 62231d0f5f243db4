#pragma once
// Small builders for rules tests: hands from card lists, wins from their pairs, rigged decks.

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "server/rules/Crest.h"
#include "server/rules/Match.h"

namespace rules_test {

using namespace velmora::server::rules;

// Suits by name, for readable cards: C(9, Van) is Cửu Vạn.
inline constexpr int Van = 1, Vn = 2, Sach = 3;  // Văn, Vạn, Sách
constexpr Card C(int rank, int suit) { return cardOf(rank, suit); }

inline Counts counts(std::initializer_list<Card> cards) {
  Counts c{};
  for (Card k : cards) ++c[k];
  return c;
}
inline Counts counts(const std::vector<Card>& cards) {
  Counts c{};
  for (Card k : cards) ++c[k];
  return c;
}

using Pairs = std::vector<std::pair<Card, Card>>;

// A win whose 20 cards are `pairs` (+ `taken`); `w` is one of the pair cards and is the winning card.
inline WinContext winOf(const Pairs& pairs, Card w, std::vector<TakenGroup> taken = {}, bool ownDoor = false,
                        WinMode mode = WinMode::Drawn, int draws = 5) {
  WinContext ctx;
  for (auto [a, b] : pairs) ++ctx.concealed[a], ++ctx.concealed[b];
  if (mode != WinMode::Thien) --ctx.concealed[w];
  ctx.taken = std::move(taken);
  ctx.winning = mode == WinMode::Thien ? 0 : w;
  ctx.mode = mode;
  ctx.inOwnDoor = ownDoor;
  ctx.stiltDraws = draws;
  return ctx;
}

// A deck that deals the given cards with chooser 0. The host (seat 0) gets hands[0] and the cái
// card `cai`, whose rank must be 1, 5 or 9 so that seat 0 is the host; draws are the stilt cards
// in drawing order.
// Hands may be given short: every free place is filled from the rest, shuffled with a fixed seed.
inline std::vector<Card> rigDeck(std::array<std::vector<Card>, 4> hands, Card cai, std::vector<Card> draws,
                                 std::uint64_t fillSeed = 3) {
  std::vector<int> left(kCardSlots, 0);
  for (Card k : kKinds) left[k] = 4;
  auto take = [&](Card c) { --left[c]; };
  take(cai);
  for (auto& h : hands)
    for (Card c : h) take(c);
  for (Card c : draws) take(c);
  std::vector<Card> pool;
  for (Card k : kKinds)
    for (int i = 0; i < left[k]; ++i) pool.push_back(k);
  Rng rng(fillSeed);
  rng.shuffle(pool);
  auto fill = [&](std::vector<Card>& v, std::size_t n) {
    while (v.size() < n) v.push_back(pool.back()), pool.pop_back();
  };
  fill(hands[0], 19);
  for (int s = 1; s < 4; ++s) fill(hands[s], 19);
  std::vector<Card> deck(kDeckSize);
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 19; ++i) deck[19 * (1 + s) + i] = hands[s][i];
  // Stilt drawing order: 98, 97, 96, 95, then 18 down to 0.
  std::vector<int> order = {98, 97, 96, 95};
  for (int i = 18; i >= 0; --i) order.push_back(i);
  fill(draws, order.size());
  for (std::size_t i = 0; i < order.size(); ++i) deck[order[i]] = draws[i];
  deck[99] = cai;
  return deck;
}

}  // namespace rules_test
