/*
 * Judges takes and discards against the hand and the seat's history. noteDeclined records refusals
 * that takeFaults and discardFault later read; the other history fields are only read here. A take
 * reports every treo tranh fault but a single báo, while a discard reports the first fault found.
 */
#include "server/rules/Faults.h"

#include "server/rules/Win.h"

namespace velmora::server::rules {

const char* faultMessage(Fault f) {
  switch (f) {
    case Fault::CaOverChan: return "Ăn được chắn mà ăn cạ";
    case Fault::PlainOverChiu: return "Chíu được mà ăn thường";
    case Fault::CaFromCa: return "Ăn chọn cạ";
    case Fault::CaWhileWaiting: return "Ăn cạ chuyển chờ";
    case Fault::BrokeChan: return "Có chắn cấu cạ";
    case Fault::DiscardedTwice: return "Đánh chắn";
    case Fault::DeclinedThenTook: return "Bỏ chắn rồi ăn chắn";
    case Fault::SameRankAfterTake: return "Ăn rồi đánh cùng hàng";
    case Fault::DeclinedThenDiscarded: return "Bỏ rồi đánh";
    case Fault::TookBackDiscard: return "Đánh rồi ăn lại";
    case Fault::Count: break;
  }
  return "";
}

FaultReport takeFaults(const Counts& hand, const std::vector<TakenGroup>& taken, const SeatHistory& h, Card t,
                       Card card, const FaultSwitches& on) {
  FaultReport r;
  const bool ca = !formsChan(t, card);
  const int r0 = rankOf(t);
  // An odd count means one copy is left over once the chắn are paired off.
  auto odd = [&](int suit) { return hand[cardOf(r0, suit)] % 2 == 1; };
  if (on[Fault::CaOverChan] && ca && hand[t] >= 1) r.treoTranh.push_back(Fault::CaOverChan);
  // Three in hand and the one on the table would have made a chíu.
  if (on[Fault::PlainOverChiu] && !ca && hand[t] >= 3) r.treoTranh.push_back(Fault::PlainOverChiu);

  std::vector<Fault> bao;
  if (ca && hand[t] == 0) {
    // The suits 1, 2 and 3 add up to 6, so suits 1 and 3 leave 2.
    const int sh = suitOf(card), st = suitOf(t), third = 6 - sh - st;
    if (odd(sh) && odd(third)) bao.push_back(Fault::CaFromCa);
  }
  if (ca && on[Fault::CaWhileWaiting] && !waits(hand, fixedChan(taken)).empty()) bao.push_back(Fault::CaWhileWaiting);
  if (ca && hand[t] == 0 && !odd(suitOf(card))) bao.push_back(Fault::BrokeChan);
  if (!ca && h.declinedHolding.test(t)) bao.push_back(Fault::DeclinedThenTook);
  if (h.discarded.test(t)) bao.push_back(Fault::TookBackDiscard);
  // The order of the pushes above is the priority; a switched-off fault is passed over and the
  // next one may be reported.
  for (Fault f : bao)
    if (on[f]) {
      r.bao = f;
      break;
    }
  return r;
}

void noteDeclined(SeatHistory& h, const Counts& hand, Card t) {
  if (hand[t]) h.declinedHolding.set(t);
  // Recorded whatever the switches say; discardFault reads these partners only when refusedCa is
  // on.
  for (int s = 1; s <= 3; ++s)
    if (const Card c = cardOf(rankOf(t), s); formsCa(t, c) && hand[c]) h.declinedCaPartner.set(c);
}

std::optional<Fault> discardFault(const SeatHistory& h, Card card, bool answer, const FaultSwitches& on) {
  if (on[Fault::DiscardedTwice] && h.discarded.test(card)) return Fault::DiscardedTwice;
  // lastTakenRank 0 matches no card, since ranks start at 1.
  if (!answer && on[Fault::SameRankAfterTake] && h.lastTakenRank == rankOf(card)) return Fault::SameRankAfterTake;
  if (on[Fault::DeclinedThenDiscarded] &&
      (h.declinedHolding.test(card) || (on.refusedCa && h.declinedCaPartner.test(card))))
    return Fault::DeclinedThenDiscarded;
  return std::nullopt;
}

}  // namespace velmora::server::rules
