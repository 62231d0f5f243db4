#include <gtest/gtest.h>

#include "Fixtures.h"
#include "server/rules/Win.h"

using namespace rules_test;

namespace {

// Five chắn, four cạ and a single Ngũ Văn: waits on Ngũ Văn only (a Ngũ Vạn or Sách would make a
// fifth cạ, and 5 chắn do not win).
std::vector<Card> waitingHand() {
  return {kChiChi, kChiChi, C(2, Van), C(2, Van), C(3, Vn), C(3, Vn), C(5, Sach), C(5, Sach), C(7, Van), C(7, Van),
          C(6, Van), C(6, Vn), C(8, Van), C(8, Sach), C(9, Van), C(9, Vn), C(4, Vn), C(4, Sach), C(5, Van)};
}

}  // namespace

TEST(Win, TwentyCardsInTenPairsWithAtLeastSixChan) {
  struct Case {
    const char* name;
    std::vector<Card> free;
    int fixed;
    int best;  // -1: cannot be paired at all
    bool win;
  };
  auto with = [](std::vector<Card> v, std::initializer_list<Card> more) {
    v.insert(v.end(), more);
    return v;
  };
  const Case cases[] = {
      {"six chắn four cạ", with(waitingHand(), {C(5, Van)}), 0, 6, true},
      {"five chắn five cạ", with(waitingHand(), {C(5, Vn)}), 0, 5, false},
      {"a single left over", with(waitingHand(), {C(2, Sach)}), 0, -1, false},
      {"a taken chắn makes up the sixth",
       {kChiChi, kChiChi, C(2, Van), C(2, Van), C(3, Vn), C(3, Vn), C(5, Sach), C(5, Sach), C(7, Van), C(7, Van),
        C(6, Van), C(6, Vn), C(8, Van), C(8, Sach), C(9, Van), C(9, Vn), C(4, Vn), C(4, Sach)},
       1, 5, true},
      {"Chi chi pairs only with Chi chi", {kChiChi, C(2, Van)}, 6, -1, false},
      {"four of a kind are two chắn", {C(4, Van), C(4, Van), C(4, Van), C(4, Van)}, 4, 2, true},
      {"two-one-one at a rank is one chắn and a cạ", {C(4, Van), C(4, Van), C(4, Vn), C(4, Sach)}, 0, 1, false},
      {"two of each suit make three chắn", {C(6, Van), C(6, Van), C(6, Vn), C(6, Vn), C(6, Sach), C(6, Sach)}, 3, 3, true},
      {"a ba đầu cannot be paired", {C(6, Van), C(6, Vn), C(6, Sach)}, 6, -1, false},
  };
  for (const auto& c : cases) {
    const Counts f = counts(c.free);
    EXPECT_EQ(bestChan(f), c.best) << c.name;
    EXPECT_EQ(isWinning(f, c.fixed), c.win) << c.name;
  }
}

TEST(Win, WaitsAreTheCardsThatCompleteTheHand) {
  EXPECT_EQ(waits(counts(waitingHand()), 0), (std::vector<Card>{C(5, Van)}));
  // Swap the Ngũ Văn for a second Tứ Vạn: now one of the Tứ (all three suits) completes it.
  auto h = waitingHand();
  h.back() = C(4, Vn);
  EXPECT_EQ(waits(counts(h), 0), (std::vector<Card>{C(4, Van), C(4, Vn), C(4, Sach)}));
}

TEST(Win, WinPairsGiveABestArrangement) {
  auto h = waitingHand();
  h.push_back(C(5, Van));
  const auto pairs = winPairs(counts(h));
  ASSERT_EQ(pairs.size(), 10u);
  int chan = 0;
  Counts back{};
  for (auto [a, b] : pairs) {
    EXPECT_TRUE(formsChan(a, b) || formsCa(a, b));
    chan += a == b;
    ++back[a], ++back[b];
  }
  EXPECT_EQ(chan, 6);
  EXPECT_EQ(back, counts(h));
}
