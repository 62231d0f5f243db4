/*
 * Converts per-card counts into display groups and back, and tallies the groups taken onto the
 * table. arrangeHand works in passes, each seeing only what the earlier ones left loose, so for up
 * to four copies per id each card lands in exactly one group. counts() reverses this and rebuilds
 * the same numbers.
 */
#include "server/rules/Hand.h"

namespace velmora::server::rules {

Counts HandGroups::counts() const {
  Counts c{};
  auto add = [&](int id, int n) {
    if (id >= 0 && id < kCardSlots) c[id] = static_cast<std::uint8_t>(c[id] + n);
  };
  for (auto id : thienKhai) add(id, 4);
  for (auto id : chan) add(id, 2);
  for (auto r : baDau)
    for (int s = 1; s <= 3; ++s) add(cardOf(r, s), 1);
  for (std::size_t i = 0; i + 2 < ca.size(); i += 3) {
    add(cardOf(ca[i], ca[i + 1]), 1);
    add(cardOf(ca[i], ca[i + 2]), 1);
  }
  for (auto id : que) add(id, 1);
  return c;
}

HandGroups arrangeHand(const Counts& hand) {
  HandGroups g;
  Counts loose{};
  for (Card k : kKinds) {
    const int n = hand[k];
    if (n >= 4) g.thienKhai.push_back(k);
    else if (n >= 2) g.chan.push_back(k);
    // Three copies give one pair and one loose card; two or four leave nothing for the later
    // passes.
    loose[k] = static_cast<std::uint8_t>(n == 1 || n == 3 ? 1 : 0);
  }
  for (int r = 2; r <= 9; ++r) {
    if (loose[cardOf(r, 1)] && loose[cardOf(r, 2)] && loose[cardOf(r, 3)]) {
      g.baDau.push_back(static_cast<std::uint8_t>(r));
      for (int s = 1; s <= 3; ++s) loose[cardOf(r, s)] = 0;
    }
  }
  // After the ba đầu pass a rank has at most two loose suits, so one cạ per rank is enough. Suits
  // start at 1, which lets 0 mean none found yet.
  for (int r = 2; r <= 9; ++r) {
    int first = 0;
    for (int s = 1; s <= 3; ++s) {
      if (!loose[cardOf(r, s)]) continue;
      if (!first) {
        first = s;
        continue;
      }
      g.ca.insert(g.ca.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(first),
                               static_cast<std::uint8_t>(s)});
      loose[cardOf(r, first)] = loose[cardOf(r, s)] = 0;
      break;
    }
  }
  for (Card k : kKinds)
    if (loose[k]) g.que.push_back(k);
  return g;
}

int fixedChan(const std::vector<TakenGroup>& taken) {
  int n = 0;
  for (const auto& t : taken) n += t.chanCount();
  return n;
}

int cardCount(const std::vector<TakenGroup>& taken) {
  int n = 0;
  for (const auto& t : taken) n += static_cast<int>(t.cards.size());
  return n;
}

void addCards(Counts& into, const std::vector<TakenGroup>& taken) {
  for (const auto& t : taken)
    for (Card c : t.cards) ++into[c];
}

}  // namespace velmora::server::rules
