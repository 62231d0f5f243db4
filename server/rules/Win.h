#pragma once
// The winning test: 20 cards in 10 pairs (chắn or cạ) with at least 6 chắn.

#include <utility>
#include <vector>

#include "server/rules/Hand.h"

namespace velmora::server::rules {

inline constexpr int kWinChan = 6;

// Most chắn over the arrangements of `free` that leave no card over; -1 if none exists.
// Pairs never cross ranks, so every rank is solved on its own.
int bestChan(const Counts& free);

// Bạch thủ on `w`: the 19 cards (concealed + `fixed` taken chắn) hold no ba đầu and their best
// arrangement is exactly five chắn, four cạ and a single that `w` matches.
bool singleWaitOn(const Counts& concealed, int fixed, Card w);

// The free cards plus `fixed` chắn from taken groups make a winning hand.
bool isWinning(const Counts& free, int fixed);

// Kinds that would complete a winning hand for 19 cards (concealed + taken).
std::vector<Card> waits(const Counts& concealed, int fixed);

// A rank whose three suits are all loose (held an odd number of times).
bool hasBaDau(const Counts& c);

// One arrangement reaching bestChan(free), as pairs; empty if none.
std::vector<std::pair<Card, Card>> winPairs(const Counts& free);

}  // namespace velmora::server::rules
