/*
 * Tests how takes and discards are judged as faults, and that the bot chooses moves which avoid
 * them. A seat's history of discarded and declined kinds is combined with its hand counts and the
 * switches; takeFaults and discardFault report on a given move, while chooseTake, chooseDiscard
 * and botDecide pick one from the same inputs. The history is what makes an otherwise legal card a
 * fault, so most cases differ only in what was thrown or refused earlier.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "server/rules/Bot.h"

#include <set>

using namespace rules_test;

namespace {

constexpr Card X0 = C(7, Sach);

SeatHistory discarded(std::initializer_list<Card> kinds) {
  SeatHistory h;
  for (Card k : kinds) h.discarded.set(k);
  return h;
}
SeatHistory declined(std::initializer_list<Card> kinds) {
  SeatHistory h;
  for (Card k : kinds) h.declinedHolding.set(k);
  return h;
}

}  // namespace

// A take lays the card called with, from the hand, beside the table card. Its faults go to two
// places: treoTranh is a list, and bao holds at most one. The hand is counted before the take, so
// it still includes the card about to be laid down.
TEST(Faults, TakesJudgedAgainstTheHand) {
  struct Case {
    const char* name;
    std::vector<Card> hand;
    SeatHistory history;
    Card table, with;
    std::vector<Fault> treo;
    std::optional<Fault> bao;
  };
  const Card t = C(9, Sach);
  // Whether a card is loose depends on the whole rank. With one Cửu Văn beside it, the Cửu Vạn is
  // tied up in a cạ and using it is CaFromCa; with two, the Văn form a chắn and the Vạn is free.
  const Case cases[] = {
      {"a chắn take", {t, C(2, Van)}, {}, t, t, {}, {}},
      {"a cạ take with a single", {C(9, Vn), C(2, Van)}, {}, t, C(9, Vn), {}, {}},
      {"cạ where a chắn was possible", {t, C(9, Vn)}, {}, t, C(9, Vn), {Fault::CaOverChan}, {}},
      {"plain take holding three", {t, t, t}, {}, t, t, {Fault::PlainOverChiu}, {}},
      {"a cạ take holding three is no plain take", {t, t, t, C(9, Vn)}, {}, t, C(9, Vn), {Fault::CaOverChan}, {}},
      {"took with a card already in a cạ", {C(9, Vn), C(9, Van)}, {}, t, C(9, Vn), {}, Fault::CaFromCa},
      {"a loose card beside a chắn may take", {C(9, Vn), C(9, Van), C(9, Van)}, {}, t, C(9, Vn), {}, {}},
      {"broke a chắn for a cạ", {C(9, Vn), C(9, Vn)}, {}, t, C(9, Vn), {}, Fault::BrokeChan},
      {"took back a discarded kind", {t}, discarded({t}), t, t, {}, Fault::TookBackDiscard},
      {"declined a chắn, then took it", {t}, declined({t}), t, t, {}, Fault::DeclinedThenTook},
  };
  for (const auto& c : cases) {
    const FaultReport r = takeFaults(counts(c.hand), {}, c.history, c.table, c.with, FaultSwitches{});
    EXPECT_EQ(r.treoTranh, c.treo) << c.name;
    EXPECT_EQ(r.bao, c.bao) << c.name;
  }
}

TEST(Faults, ACaTakeWhileWaitingIsReported) {
  // Waiting on Ngũ Văn; a cạ take of Thất Vạn with the Thất Sách single is a fault, a chắn is not.
  const std::vector<Card> hand = {kChiChi, kChiChi, C(2, Van), C(2, Van), C(3, Vn), C(3, Vn), C(5, Sach), C(5, Sach),
                                  C(6, Van), C(6, Van), C(8, Van), C(8, Sach), C(9, Van), C(9, Vn), C(4, Vn),
                                  C(4, Sach), C(5, Van), C(7, Sach), C(7, Sach)};
  // The cạ here joins a Nhị Vạn to one of the two held Nhị Văn. That would break a chắn as well,
  // yet bao has room for one fault and CaWhileWaiting is the one expected.
  const auto ca = takeFaults(counts(hand), {}, {}, C(2, Vn), C(2, Van), FaultSwitches{});
  EXPECT_EQ(ca.bao, Fault::CaWhileWaiting);
  EXPECT_FALSE(takeFaults(counts(hand), {}, {}, C(7, Sach), C(7, Sach), FaultSwitches{}).any());
  // With the switches off, the same take reports nothing at all.
  EXPECT_FALSE(takeFaults(counts(hand), {}, {}, C(2, Vn), C(2, Van), FaultSwitches::none()).any());
}

// The third argument tells whether the discard is an answer. It lifts the same-rank rule: with
// rank 8 just taken, Bát Vạn is a fault as a discard and allowed as an answer.
TEST(Faults, Discards) {
  SeatHistory h = discarded({C(4, Van)});
  h.declinedHolding.set(C(6, Sach));
  h.lastTakenRank = 8;
  const FaultSwitches on;
  EXPECT_EQ(discardFault(h, C(4, Van), false, on), Fault::DiscardedTwice);
  EXPECT_EQ(discardFault(h, C(8, Vn), false, on), Fault::SameRankAfterTake);
  EXPECT_EQ(discardFault(h, C(8, Vn), true, on), std::nullopt);  // an answer follows a chíu, not a take
  EXPECT_EQ(discardFault(h, C(6, Sach), false, on), Fault::DeclinedThenDiscarded);
  EXPECT_EQ(discardFault(h, C(5, Van), false, on), std::nullopt);
}

TEST(Faults, DiscardingThePartnerOfARefusedCaIsAnOption) {
  // Drew over Lục Văn holding Lục Vạn (a cạ refused) and Nhị Sách.
  SeatHistory h;
  // noteDeclined records the refusal whatever the switches say, and refusedCa is consulted only
  // when the discard is judged. That is why one history gives no fault at first and a fault once
  // the switch is on.
  noteDeclined(h, counts({C(6, Vn), C(2, Sach)}), C(6, Van));
  FaultSwitches on;
  EXPECT_FALSE(on.refusedCa);
  EXPECT_EQ(discardFault(h, C(6, Vn), false, on), std::nullopt);
  on.refusedCa = true;
  EXPECT_EQ(discardFault(h, C(6, Vn), false, on), Fault::DeclinedThenDiscarded);
  EXPECT_EQ(discardFault(h, C(2, Sach), false, on), std::nullopt);
  // Chi chi makes no cạ, so refusing it binds nothing but its copy.
  SeatHistory chi;
  noteDeclined(chi, counts({kChiChi, C(2, Vn)}), kChiChi);
  EXPECT_EQ(discardFault(chi, C(2, Vn), false, on), std::nullopt);
  EXPECT_EQ(discardFault(chi, kChiChi, false, on), Fault::DeclinedThenDiscarded);
}

// A take must be free of faults itself and must leave at least one card that can be thrown without
// a fault. Holding only the taken card's twin therefore gives no take, and so does holding one
// more card of the same rank.
TEST(Bot, TakesAPairWithoutAFaultAndPrefersTheChan) {
  const FaultSwitches on;
  const Card t = C(6, Van);
  EXPECT_EQ(chooseTake(counts({t, C(6, Vn), C(2, Van)}), {}, {}, on, t), t);  // the cạ would be a fault
  EXPECT_EQ(chooseTake(counts({t, C(2, Van)}), {}, {}, on, t), t);
  EXPECT_EQ(chooseTake(counts({C(6, Sach), C(2, Van)}), {}, {}, on, t), C(6, Sach));
  EXPECT_EQ(chooseTake(counts({C(6, Sach), C(6, Sach)}), {}, {}, on, t), std::nullopt);
  EXPECT_EQ(chooseTake(counts({t}), {}, discarded({t}), on, t), std::nullopt);
  EXPECT_EQ(chooseTake(counts({kChiChi, C(2, Van)}), {}, {}, on, kChiChi), kChiChi);
  EXPECT_EQ(chooseTake(counts({t}), {}, {}, on, t), std::nullopt);  // nothing would be left to discard
  // Every card left after the take would be a faulty discard: a kind thrown before, or the rank taken.
  EXPECT_EQ(chooseTake(counts({t, C(2, Van)}), {}, discarded({C(2, Van)}), on, t), std::nullopt);
  EXPECT_EQ(chooseTake(counts({t, C(6, Sach)}), {}, {}, on, t), std::nullopt);
}

namespace {

// The view keeps pointers to the hand, history and switches, so they must outlive it. A temporary
// history passed as {} lives until the end of the full expression, which is long enough when
// botDecide is called in that same expression.
PlayerView penetOffer(const Counts& hand, const SeatHistory& h, const FaultSwitches& on, Card t) {
  PlayerView v;
  v.seat = 1;
  v.phase = Phase::Reaction;
  v.offerOpen = true;
  v.offer.penet = true;
  v.hand = &hand;
  v.history = &h;
  v.faults = &on;
  v.live = LiveCard{t, 0, Origin::Discard, false, 1, false};
  return v;
}

}  // namespace

TEST(Bot, ChiusOnlyWhenAFaultFreeAnswerRemains) {
  const FaultSwitches on;
  Rng rng(1);
  // The three Thất Sách go into the chíu, leaving Nhị Văn and Ngũ Sách as possible answers. Once
  // both kinds have been thrown before, each answer would be a fault and the bot declines.
  const Counts hand = counts({X0, X0, X0, C(2, Van), C(5, Sach)});
  EXPECT_EQ(botDecide(penetOffer(hand, {}, on, X0), rng)->type, ActionType::Penet);
  const SeatHistory thrown = discarded({C(2, Van), C(5, Sach)});
  EXPECT_EQ(botDecide(penetOffer(hand, thrown, on, X0), rng)->type, ActionType::DropPenet);
}

TEST(Bot, PicksTheHostPileAmongThePilesLeft) {
  PlayerView v;
  v.seat = 0;
  v.actor = 0;
  v.phase = Phase::ChooseHost;
  v.stiltPile = 3;
  Rng rng(5);
  std::set<int> seen;
  // Pile 3 is the stilt and must not come up. Over 200 picks each of the other four should appear,
  // and the fixed seed makes the outcome repeatable.
  for (int i = 0; i < 200; ++i) seen.insert(botDecide(v, rng)->card);
  EXPECT_EQ(seen, (std::set<int>{1, 2, 4, 5}));
}

TEST(Bot, DiscardsASingleAndNeverAFault) {
  // Singles Tứ Văn (discarded before) and Bát Sách; a chắn of Nhị; a cạ of Cửu.
  const Counts hand = counts({C(4, Van), C(8, Sach), C(2, Van), C(2, Van), C(9, Van), C(9, Vn)});
  EXPECT_EQ(chooseDiscard(hand, discarded({C(4, Van)}), FaultSwitches{}, false), C(8, Sach));
  SeatHistory h = discarded({C(4, Van), C(8, Sach)});
  // Either Cửu card will do, so only the rank is compared.
  EXPECT_EQ(rankOf(chooseDiscard(hand, h, FaultSwitches{}, false)), 9);  // then a cạ card, keeping the chắn
}
