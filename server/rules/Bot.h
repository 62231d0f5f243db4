#pragma once
// The bot policy. A bot decides from a PlayerView only: its own hand and history and the cards
// lying face up. It plays no fault and declares the crests it really has.

#include <optional>

#include "server/rules/Match.h"

namespace velmora::server::rules {

// A discard that commits no fault, preferring singles, then loose cards of a cạ or ba đầu,
// keeping chắn. Falls back to the highest single (or any card) when every card is a fault.
Card chooseDiscard(const Counts& hand, const SeatHistory& history, const FaultSwitches& faults, bool answer,
                   Rng* rng = nullptr);

// Whether some card of `hand` can be discarded (or answered) without a fault.
bool hasCleanDiscard(const Counts& hand, const SeatHistory& history, const FaultSwitches& faults, bool answer);

// The hand card to take `table` with, if a fault-free take exists (a chắn before a cạ) after
// which some discard is fault-free too.
std::optional<Card> chooseTake(const Counts& hand, const std::vector<TakenGroup>& taken,
                               const SeatHistory& history, const FaultSwitches& faults, Card table);

// The bot's move for this seat now, or nothing when it has nothing to do.
std::optional<Action> botDecide(const PlayerView& v, Rng& rng);

}  // namespace velmora::server::rules
