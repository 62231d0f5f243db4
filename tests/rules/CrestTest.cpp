/*
 * Checks which crests a winning hand really has, what they score and how a player's declaration is
 * judged against them. Hands start as pairs, winOf turns them into a WinContext, trueCrests reads
 * that context, and judgeDeclaration sets the declared crests against it to give the wrong ones,
 * the points and the chickens. Many hands are written as raw card codes, so 4 is Nhị Vạn (3 * 1 +
 * 1), and a new encoding would change the hands without a compile error.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"

using namespace rules_test;

namespace {

// Doubles each code in chan into a matching pair and appends the cạ pairs as given. With any taken
// groups the result has to reach 20 cards, as six chắn and four cạ do with 12 + 8.
Pairs chanAndCa(std::vector<Card> chan, Pairs ca) {
  Pairs p;
  for (Card c : chan) p.emplace_back(c, c);
  p.insert(p.end(), ca.begin(), ca.end());
  return p;
}

// Six chắn, four cạ, two red cards, no lèo or tôm; winning on a cạ card is a plain win.
const Pairs kPlain = chanAndCa({1, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}});

bool holds(const WinContext& ctx, int crest) {
  const auto t = trueCrests(ctx);
  return std::find(t.begin(), t.end(), crest) != t.end();
}

}  // namespace

// The two hands of a row stay as close as possible, so a failure points to the condition that
// separates them. Other crests may be present in either hand, because holds only looks for the one
// named.
TEST(Crest, EachCrestWithAHandThatHasItAndOneThatNarrowlyDoesNot) {
  struct Case {
    const char* name;
    int crest;
    WinContext has, hasNot;
  };
  const TakenGroup chan9{GroupKind::Chan, {9, 9}};
  const TakenGroup chiu3{GroupKind::Chiu, {3, 3, 3, 3}};
  // winOf has no argument for Thông, so the flag is set on a copy of the finished context.
  auto thong = [](WinContext c, bool t) {
    c.thong = t;
    return c;
  };
  // Unless told otherwise winOf uses five stilt draws and another player's door, which keeps Địa ù
  // and Chì out of the other rows. In kPlain, winning on 15 leaves 15, 16, 17 in the hand, a ba
  // đầu, while winning on 6 leaves a true single. The Lèo near miss swaps 25 for 26, and the hai
  // lèo one keeps a single 25, enough for one set only. The Tám đỏ near miss swaps the pair of 25
  // for 24 and drops from eight red cards to six.
  const Case cases[] = {
      {"Thông", kThong, thong(winOf(kPlain, 5), true), thong(winOf(kPlain, 5), false)},
      {"Thiên ù", kThienU, winOf(kPlain, 0, {}, false, WinMode::Thien), winOf(kPlain, 5)},
      {"Địa ù: the first stilt card", kDiaU, winOf(kPlain, 5, {}, false, WinMode::Drawn, 1),
       winOf(kPlain, 5, {}, false, WinMode::Drawn, 2)},
      {"Chì: the card lay in the winner's cửa", kChi, winOf(kPlain, 5, {}, true), winOf(kPlain, 5, {}, false)},
      {"Bạch thủ, not when the winning card only completes a cạ", kBachThu, winOf(kPlain, 6), winOf(kPlain, 5)},
      {"Bạch thủ, not with a ba đầu in the hand", kBachThu, winOf(kPlain, 6), winOf(kPlain, 15)},
      {"Bạch thủ, not with seven chắn", kBachThu, winOf(kPlain, 6),
       winOf(chanAndCa({1, 3, 6, 9, 12, 15, 18}, {{4, 5}, {10, 11}, {16, 17}}), 6)},
      {"Bạch thủ chi", kBachThuChi, winOf(kPlain, kChiChi), winOf(kPlain, 6)},
      {"Chíu ù", kChiuU, winOf(kPlain, 3, {}, false, WinMode::Chiu), winOf(kPlain, 3)},
      {"Ù bòn: the fourth copy beside a taken chắn", kUBon,
       winOf(chanAndCa({1, 3, 6, 9, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 9, {chan9}),
       winOf(chanAndCa({1, 3, 6, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 12, {chan9})},
      {"Thập thành", kThapThanh, winOf(chanAndCa({1, 3, 4, 6, 9, 12, 15, 18, 21, 24}, {}), 6),
       winOf(chanAndCa({1, 3, 4, 6, 9, 12, 15, 18, 21}, {{24, 26}}), 6)},
      {"Bạch định: no red card", kBachDinh, winOf(chanAndCa({19, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({19, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {21, 22}}), 5)},
      {"Tám đỏ: exactly eight red", kTamDo, winOf(chanAndCa({1, 22, 23, 25, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({1, 22, 23, 24, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5)},
      {"Lèo", kLeo, winOf(chanAndCa({1, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {21, 23}, {24, 25}}), 5),
       winOf(chanAndCa({1, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {21, 23}, {24, 26}}), 5)},
      {"hai lèo", kLeo + 1, winOf(chanAndCa({1, 23, 25, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({1, 23, 26, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {24, 25}}), 5)},
      {"Tôm", kTom, winOf(chanAndCa({1, 3, 6, 9, 12, 15}, {{4, 5}, {7, 8}, {13, 14}, {18, 19}}), 5),
       winOf(chanAndCa({1, 3, 6, 9, 12, 15}, {{4, 5}, {7, 8}, {13, 14}, {19, 20}}), 5)},
      {"hai tôm", kTom + 1, winOf(chanAndCa({7, 8, 18, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({7, 8, 19, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {18, 20}}), 5)},
      {"Kính tứ chi", kKinhTuChi, winOf(chanAndCa({1, 1, 3, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({1, 1, 3, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {21, 22}}), 5)},
      {"Có thiên khai: four dealt copies, not the winning fourth", kThienKhai,
       winOf(chanAndCa({3, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5),
       winOf(chanAndCa({3, 3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 3)},
      {"Có bòn: a kind eaten twice", kBon,
       winOf(chanAndCa({1, 3, 6, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5, {chan9, chan9}),
       winOf(chanAndCa({1, 3, 6, 9, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5, {chan9})},
      {"Có chíu", kCoChiu, winOf(chanAndCa({1, 6, 9, 12}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5, {chiu3}),
       winOf(chanAndCa({1, 3, 3, 6, 9, 12}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 5)},
      {"Hoa rơi cửa Phật", kHoaRoiCuaPhat,
       winOf(chanAndCa({1, 4, 6, 9, 12, 15}, {{7, 8}, {10, 11}, {13, 14}, {16, 17}}), 4, {}, true),
       winOf(chanAndCa({1, 4, 6, 9, 12, 15}, {{7, 8}, {10, 11}, {19, 20}, {16, 17}}), 4, {}, true)},
      {"Nhà lầu xe hơi", kNhaLauXeHoi,
       winOf(chanAndCa({1, 4, 6, 10, 13, 15}, {{7, 8}, {9, 11}, {12, 14}, {16, 17}}), 4, {}, true),
       winOf(chanAndCa({1, 4, 6, 10, 13, 15}, {{7, 8}, {9, 11}, {12, 14}, {16, 17}}), 4, {}, false)},
      {"Cá lội sân đình", kCaLoiSanDinh,
       winOf(chanAndCa({1, 22, 6, 9, 12, 15}, {{7, 8}, {10, 11}, {13, 14}, {16, 17}}), 22, {}, true),
       winOf(chanAndCa({1, 22, 6, 9, 12, 15}, {{7, 8}, {10, 11}, {19, 20}, {16, 17}}), 22, {}, true)},
      {"Cá nhảy đầu thuyền", kCaNhayDauThuyen,
       winOf(chanAndCa({3, 22, 6, 9, 14, 15}, {{4, 5}, {7, 8}, {10, 11}, {16, 17}}), 22, {}, true),
       winOf(chanAndCa({3, 22, 6, 9, 12, 15}, {{4, 5}, {7, 8}, {10, 11}, {16, 17}}), 22, {}, true)},
      {"Ngư ông bắt cá", kNguOngBatCa,
       winOf(chanAndCa({1, 22, 6, 9, 14, 15}, {{4, 5}, {7, 8}, {10, 11}, {16, 17}}), 22, {}, true),
       winOf(chanAndCa({3, 22, 6, 9, 14, 15}, {{4, 5}, {7, 8}, {10, 11}, {16, 17}}), 22, {}, true)},
      {"Chùa đổ nát hoa", kChuaDoNatHoa,
       winOf(chanAndCa({1, 13, 6, 9, 3, 15}, {{4, 5}, {7, 8}, {10, 11}, {16, 17}}), 13, {}, true),
       winOf(chanAndCa({1, 13, 6, 9, 3, 15}, {{19, 20}, {7, 8}, {10, 11}, {16, 17}}), 13, {}, true)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(holds(c.has, c.crest)) << c.name;
    EXPECT_FALSE(holds(c.hasNot, c.crest)) << c.name;
  }
}

TEST(Crest, APlainWinIsXuong) {
  // The whole list is compared, so this also fails if another crest creeps into kPlain, on which
  // many rows above are built.
  EXPECT_EQ(trueCrests(winOf(kPlain, 5)), (std::vector<int>{kXuong}));
}

TEST(Crest, ScoreIsTheHighestCrestPlusTheDichOfTheOthers) {
  struct Case {
    std::vector<int> crests;
    int points, chickens;
  };
  // In the first row Lèo gives its 5 points and Chì, Bạch thủ and Tôm add 1 each, which makes 8.
  const Case cases[] = {
      {{kChi, kBachThu, kLeo, kTom}, 8, 1},
      {{kThong, kBachDinh, kTom + 1, kCoChiu}, 11, 1},
      {{kChi, kBachThuChi, kLeo + 1}, 11, 2},
      {{kXuong}, 2, 0},
      {{kThong, kChi}, 4, 0},
      {{kThapThanh}, 12, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scoreCrests(c.crests), c.points) << c.crests.size();
    EXPECT_EQ(chickensOf(c.crests, {}), c.chickens) << c.crests.size();
  }
}

// One wrong crest spoils the whole declaration, which then costs 12 points even when the rest of
// it is true. A declared Xuông overrides everything else: the result is 2 points with nothing
// wrong, even beside a Tôm the hand lacks.
TEST(Crest, DeclarationJudgement) {
  // Chì, Bạch thủ and hai lèo really hold.
  const WinContext ctx =
      winOf(chanAndCa({1, 23, 25, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 23, {}, true);
  // The rows below rest on these three. Winning on 23 leaves its twin as a single in the winner's
  // own door, and two copies each of 1, 23 and 25 make the hai lèo.
  ASSERT_TRUE(holds(ctx, kChi) && holds(ctx, kBachThu) && holds(ctx, kLeo + 1));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> declared;
    std::vector<int> wrong;
    int points;
  };
  // Hai lèo is worth 5 + 2, so with 1 each for Chì and Bạch thủ the full declaration comes to 9.
  const Case cases[] = {
      {"all of it", {kChi, kBachThu, kLeo + 1}, {}, 5 + 1 + 1 + 2},
      {"an under-declaration pays what is declared", {kChi}, {}, 3},
      {"a lower level is right and scored as declared", {kLeo}, {}, 5},
      {"a level above the count is wrong", {kChi, kLeo + 2}, {kLeo + 2}, -12},
      {"a crest the hand does not have is wrong", {kChi, kBachThu, kTom}, {kTom}, -12},
      {"the stronger form is wrong", {kBachThuChi}, {kBachThuChi}, -12},
      {"repeats of one family count once", {kLeo, kLeo + 1, kLeo + 1}, {}, 5 + 2},
      {"nothing declared is Xuông", {}, {}, 2},
      {"Xuông is always accepted", {kXuong}, {}, 2},
      {"a declared Xuông scores 2 beside true crests", {kChi, kXuong, kLeo + 1}, {}, 2},
      {"a declared Xuông scores 2 beside a crest the hand lacks", {kXuong, kTom}, {}, 2},
      {"no such crest", {41}, {41}, -12},
  };
  for (const auto& c : cases) {
    const Judgement j = judgeDeclaration(ctx, c.declared);
    EXPECT_EQ(j.wrong, c.wrong) << c.name;
    EXPECT_EQ(j.points, c.points) << c.name;
  }
  // A weaker form of a true crest is accepted.
  const WinContext chi = winOf(kPlain, kChiChi, {}, true);
  EXPECT_TRUE(judgeDeclaration(chi, {kBachThu}).valid());
  EXPECT_EQ(judgeDeclaration(chi, {kChi, kBachThuChi}).chickens, 2);
  CrestOptions perChicken;
  perChicken.pointsPerChicken = 5;
  // Bạch thủ chi gives 6, Chì adds 1, and two chickens at 5 points each add 10, for 17 in all.
  EXPECT_EQ(judgeDeclaration(chi, {kChi, kBachThuChi}, perChicken).points, 6 + 1 + 2 * 5);
}

TEST(Crest, HonestDeclarationIsAlwaysRight) {
  // The four cards finish kPlain in different ways: 5 completes a cạ, 6 pairs a single, Chi chi
  // pairs its own single, and 15 comes out of a ba đầu. The own door and a draw count of 1 are
  // what Chì and Địa ù ask for.
  for (Card w : {Card{5}, Card{6}, kChiChi, Card{15}}) {
    const WinContext ctx = winOf(kPlain, w, {}, true, WinMode::Drawn, 1);
    EXPECT_TRUE(judgeDeclaration(ctx, honestDeclaration(ctx)).valid()) << int(w);
  }
}

namespace {

// Twenty cards of a wide win on Nhị Vạn: the 19 hold a chắn of Nhị Vạn and the Nhị Văn single,
// so the winning Nhị Vạn (the third copy) makes a cạ with the single. A Ngũ Vạn lies in the hand,
// so a false Bạch thủ with Chì would also bring the picture crest Hoa rơi cửa Phật.
const Pairs kWideOnNhiVan = chanAndCa({1, 4, 6, 9, 12, 15}, {{3, 4}, {10, 11}, {13, 14}, {16, 17}});

}  // namespace

TEST(Crest, AWideWinOnTheThirdCopyOfAHeldChanIsNotBachThu) {
  struct Case {
    const char* name;
    WinContext ctx;
    std::vector<int> truth;
  };
  const Case cases[] = {
      {"on a card another player drew", winOf(kWideOnNhiVan, 4, {}, false), {kXuong}},
      {"on the winner's own draw", winOf(kWideOnNhiVan, 4, {}, true), {kChi}},
      {"as a chíu ù on a discard", winOf(kWideOnNhiVan, 4, {}, false, WinMode::Chiu), {kChiuU}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trueCrests(c.ctx), c.truth) << c.name;
    // The same three crests are declared in each row although Chì is true on the winner's own
    // draw, so the test looks for Bạch thủ inside the wrong list and does not compare the list as
    // a whole.
    const Judgement j = judgeDeclaration(c.ctx, {kChi, kBachThu, kHoaRoiCuaPhat});
    EXPECT_FALSE(j.valid()) << c.name;
    EXPECT_EQ(j.points, -kWrongDeclarationPoints) << c.name;
    EXPECT_NE(std::find(j.wrong.begin(), j.wrong.end(), kBachThu), j.wrong.end()) << c.name;
  }
  // Where the winning card matches the single it is Bạch thủ, a taken chắn counting among the five.
  EXPECT_TRUE(holds(winOf(kPlain, 6, {}, true), kBachThu));
  // Only five chắn are among the pairs; the taken 1, 1 is the sixth. Before the winning 6 arrives,
  // four concealed chắn and the taken one make the five that Bạch thủ needs.
  const WinContext taken = winOf(chanAndCa({3, 6, 9, 12, 15}, {{4, 5}, {10, 11}, {13, 14}, {16, 17}}), 6,
                                 {TakenGroup{GroupKind::Chan, {1, 1}}});
  EXPECT_TRUE(holds(taken, kBachThu));
}

// The result is the crest that earns the pot, or -1 for none. Chì with Bạch thủ is reported as
// Chì, yet neither of them is enough alone, and Lèo does not replace Bạch thủ beside Chì.
TEST(Crest, TheCrestsThatWinTheJackpot) {
  struct Case {
    std::vector<int> scored;
    int crest;
  };
  const Case cases[] = {
      {{kThapThanh, kTom}, kThapThanh},
      {{kBachThuChi}, kBachThuChi},
      {{kChi, kBachThu}, kChi},
      {{kChi, kBachThu, kHoaRoiCuaPhat}, kChi},
      {{kBachThu}, -1},
      {{kChi, kLeo}, -1},
      {{kXuong}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(jackpotCrest(c.scored), c.crest) << c.scored.size();
}
