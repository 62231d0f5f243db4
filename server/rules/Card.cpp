/*
 * Builds the 100-card deck, 25 kinds times four copies, and adds per-id counts up into a card
 * total.
 */
#include "server/rules/Card.h"

namespace velmora::server::rules {

std::vector<Card> makeDeck() {
  std::vector<Card> deck;
  deck.reserve(kDeckSize);
  for (Card k : kKinds)
    for (int i = 0; i < 4; ++i) deck.push_back(k);
  return deck;
}

int countCards(const Counts& c) {
  int n = 0;
  for (auto v : c) n += v;
  return n;
}

}  // namespace velmora::server::rules
