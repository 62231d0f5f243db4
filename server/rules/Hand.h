#pragma once
// A concealed hand as the client shows it, and the groups a player has taken onto the table.

#include <cstdint>
#include <vector>

#include "server/rules/Card.h"

namespace velmora::server::rules {

// The five groups of a hand block, in wire order. thienKhai/chan/que hold card ids, baDau holds
// ranks, ca holds (rank, suitA, suitB) triples flattened.
struct HandGroups {
  std::vector<std::uint8_t> thienKhai, chan, baDau, ca, que;
  int cardCount() const {
    return static_cast<int>(4 * thienKhai.size() + 2 * chan.size() + 3 * baDau.size() + 2 * (ca.size() / 3) +
                            que.size());
  }
  Counts counts() const;
  bool operator==(const HandGroups&) const = default;
};

// The canonical display arrangement: fours, then one pair per id held twice or thrice, then
// ba đầu among the loose cards, then cạ lowest rank first, then the singles.
HandGroups arrangeHand(const Counts& hand);

enum class GroupKind : std::uint8_t { Chan, Ca, Chiu };

// cards[0] is the table card that was taken; the rest came from the hand.
struct TakenGroup {
  GroupKind kind;
  std::vector<Card> cards;
  int chanCount() const { return kind == GroupKind::Chan ? 1 : kind == GroupKind::Chiu ? 2 : 0; }
};

int fixedChan(const std::vector<TakenGroup>& taken);
int cardCount(const std::vector<TakenGroup>& taken);
void addCards(Counts& into, const std::vector<TakenGroup>& taken);

// Chắn: identical cards. Cạ: same rank, other suit, never Chi chi.
constexpr bool formsChan(Card a, Card b) { return a == b; }
constexpr bool formsCa(Card a, Card b) {
  return a != b && a != kChiChi && b != kChiChi && rankOf(a) == rankOf(b);
}

}  // namespace velmora::server::rules
