#pragma once
// Faults a player can commit by an allowed move. Treo tranh faults only stop the offender from
// collecting on a win; báo faults punish the player for the rest of the match.

#include <array>
#include <bitset>
#include <optional>
#include <vector>

#include "server/rules/Hand.h"

namespace velmora::server::rules {

enum class Fault : std::uint8_t {
  CaOverChan,        // took a cạ where a chắn was possible (treo tranh)
  PlainOverChiu,     // took with one copy holding three (treo tranh)
  CaFromCa,          // took with a card already in a cạ
  CaWhileWaiting,    // took a cạ while waiting to win
  BrokeChan,         // broke a chắn to take a cạ
  DiscardedTwice,    // discarded a kind already discarded (both cards of a chắn)
  DeclinedThenTook,  // declined a chắn, later took that kind as a chắn
  SameRankAfterTake, // discarded the rank just taken
  DeclinedThenDiscarded,  // declined a chắn, later discarded its partner
  TookBackDiscard,   // took a kind one had discarded
  Count
};
inline constexpr int kFaultCount = static_cast<int>(Fault::Count);

constexpr bool isTreoTranh(Fault f) { return f == Fault::CaOverChan || f == Fault::PlainOverChiu; }
const char* faultMessage(Fault f);

struct FaultSwitches {
  std::array<bool, kFaultCount> on;
  // "Bỏ rồi đánh" also for the partner of a refused cạ (same rank, another suit); off by default.
  bool refusedCa = false;
  FaultSwitches() { on.fill(true); }
  static FaultSwitches none() {
    FaultSwitches s;
    s.on.fill(false);
    return s;
  }
  bool operator[](Fault f) const { return on[static_cast<int>(f)]; }
};

// What a seat did earlier in the match that later moves are judged against.
struct SeatHistory {
  std::bitset<kCardSlots> discarded;        // kinds discarded or answered
  std::bitset<kCardSlots> declinedHolding;  // kinds drawn over or passed while holding a copy
  std::bitset<kCardSlots> declinedCaPartner; // held cards that would have made a cạ with such a kind
  int lastTakenRank = 0;                    // rank taken just before the discard now due, else 0
};

struct FaultReport {
  std::vector<Fault> treoTranh;
  std::optional<Fault> bao;  // the first báo fault in table order
  bool any() const { return bao || !treoTranh.empty(); }
};

FaultReport takeFaults(const Counts& hand, const std::vector<TakenGroup>& taken, const SeatHistory& h,
                       Card tableCard, Card handCard, const FaultSwitches& on);
// The rightful taker let live card `t` go (drew instead, or passed) holding `hand`.
void noteDeclined(SeatHistory& h, const Counts& hand, Card t);

// A discard (or an answer, which skips the same-rank check) of `card`.
std::optional<Fault> discardFault(const SeatHistory& h, Card card, bool answer, const FaultSwitches& on);

}  // namespace velmora::server::rules
