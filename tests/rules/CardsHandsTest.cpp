/*
 * Pins the numeric card encoding and the sorting of a hand into groups. Lists of cards are tallied
 * into counts indexed by card code, and arrangeHand turns such counts into groups whose own
 * counts() must give the same hand back. Sound names are looked up through the same codes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "server/rules/Sound.h"

using namespace rules_test;

TEST(Cards, DeckHoldsFourOfEachOfTheTwentyFiveCardsAndTwentyReds) {
  const auto deck = makeDeck();
  ASSERT_EQ(deck.size(), 100u);
  const Counts c = counts(deck);
  int red = 0;
  for (int m = 0; m < kCardSlots; ++m) {
    EXPECT_EQ(c[m], isCard(m) ? 4 : 0) << m;
    if (isCard(m) && isRed(static_cast<Card>(m))) red += c[m];
  }
  EXPECT_EQ(red, 20);
  // Codes 0 and 2 are the gaps on either side of Chi chi, the sole card of rank 1, and real codes
  // end at 26.
  for (int m : {0, 2, 27, 28, 29}) EXPECT_FALSE(isCard(m)) << m;
}

TEST(Cards, EncodingMatchesTheClientsArithmetic) {
  struct Case {
    Card card;
    int rank, suit, frame;
  };
  const Case cases[] = {{kChiChi, 1, 2, 12}, {C(2, Van), 2, 1, 21}, {C(9, Sach), 9, 3, 93}, {C(5, Vn), 5, 2, 52}};
  for (const auto& c : cases) {
    EXPECT_EQ(rankOf(c.card), c.rank);
    EXPECT_EQ(suitOf(c.card), c.suit);
    EXPECT_EQ(frameOf(c.card), c.frame);
    // Cửu Sách gives 3 * 8 + 2 = 26, while its frame is 10 * 9 + 3 = 93.
    EXPECT_EQ(c.card, 3 * (c.rank - 1) + (c.suit - 1));
  }
  // Chi chi has code 1, and its negative held in an unsigned byte is 256 - 1 = 255.
  EXPECT_EQ(drawnByte(kChiChi), 255);
  EXPECT_EQ(C(3, Vn), 7);  // Tam Vạn, one of the tôm set
}

TEST(Cards, ShuffleIsReproducibleFromItsSeedAndKeepsTheDeck) {
  auto a = makeDeck(), b = makeDeck(), c = makeDeck();
  Rng(42).shuffle(a);
  Rng(42).shuffle(b);
  Rng(43).shuffle(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(counts(a), counts(makeDeck()));
}

TEST(Hand, ArrangesIntoTheFiveGroups) {
  // Four Tam Văn, three Nhị Vạn (the third goes loose and makes a cạ with Nhị Sách), a pair of
  // Chi chi, a ba đầu of Tứ, a cạ of Lục, and four singles.
  const Counts hand = counts({C(3, Van), C(3, Van), C(3, Van), C(3, Van), C(2, Vn), C(2, Vn), C(2, Vn), C(2, Sach),
                              kChiChi, kChiChi, C(4, Van), C(4, Vn), C(4, Sach), C(6, Van), C(6, Sach), C(5, Van),
                              C(7, Van), C(8, Van), C(9, Sach)});
  const HandGroups g = arrangeHand(hand);
  EXPECT_EQ(g.thienKhai, (std::vector<std::uint8_t>{C(3, Van)}));
  EXPECT_EQ(g.chan, (std::vector<std::uint8_t>{kChiChi, C(2, Vn)}));
  EXPECT_EQ(g.baDau, (std::vector<std::uint8_t>{4}));
  // Each cạ is a flat triple of rank, suit, suit: 2, 2, 3 is Nhị Vạn with Nhị Sách and 6, 1, 3 is
  // Lục Văn with Lục Sách. A ba đầu is stored by its rank alone.
  EXPECT_EQ(g.ca, (std::vector<std::uint8_t>{2, 2, 3, 6, 1, 3}));
  EXPECT_EQ(g.que, (std::vector<std::uint8_t>{C(5, Van), C(7, Van), C(8, Van), C(9, Sach)}));
  EXPECT_EQ(g.cardCount(), 19);
  EXPECT_EQ(g.counts(), hand);
}

TEST(Hand, ChiChiNeverJoinsACa) {
  const HandGroups g = arrangeHand(counts({kChiChi, C(2, Van)}));
  EXPECT_TRUE(g.ca.empty());
  EXPECT_EQ(g.que.size(), 2u);
  EXPECT_FALSE(formsCa(kChiChi, C(2, Van)));
  EXPECT_TRUE(formsCa(C(9, Vn), C(9, Sach)));
  EXPECT_FALSE(formsCa(C(9, Vn), C(9, Vn)));
}

TEST(Sound, CardSoundsNameTheCard) {
  EXPECT_STREQ(soundName(cardSound(C(8, Vn))), "batvanj");
  EXPECT_STREQ(soundName(cardSound(C(8, Van))), "batvan");
  EXPECT_STREQ(soundName(cardSound(C(9, Sach))), "cuusach");
  EXPECT_STREQ(soundName(cardSound(kChiChi)), "chichi");
  for (Card k : kKinds) EXPECT_LT(cardSound(k), kSoundCount) << int(k);
}
