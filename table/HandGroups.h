#pragma once
// Loose cards (a kept match's hand) in the groups the server deals a hand in: fours, a chắn for
// each card held twice or thrice, ba đầu, one cạ a rank lowest suits first, the rest single.
// For showing a hand only: the server judges every move.

#include <array>
#include <cstdint>
#include <vector>

#include "net/TableRecords.h"

inline CardHandData groupHand(const std::vector<int>& cards) {
    constexpr int kSlots = 27;
    auto cardOf = [](int rank, int suit) { return 3 * rank + suit - 4; };
    std::array<int, kSlots> count{};
    for (int c : cards)
        if (c > 0 && c < kSlots) ++count[c];
    CardHandData hand;
    std::array<bool, kSlots> loose{};
    for (int c = 1; c < kSlots; ++c) {
        if (count[c] >= 4) hand.thienKhai.push_back(static_cast<uint8_t>(c));
        else if (count[c] >= 2) hand.chan.push_back(static_cast<uint8_t>(c));
        loose[c] = count[c] == 1 || count[c] == 3;
    }
    // Chi chi (rank 1) is in no ba đầu and no cạ.
    for (int r = 2; r <= 9; ++r) {
        if (!loose[cardOf(r, 1)] || !loose[cardOf(r, 2)] || !loose[cardOf(r, 3)]) continue;
        hand.baDau.push_back(static_cast<uint8_t>(r));
        for (int s = 1; s <= 3; ++s) loose[cardOf(r, s)] = false;
    }
    for (int r = 2; r <= 9; ++r) {
        int first = 0;
        for (int s = 1; s <= 3; ++s) {
            if (!loose[cardOf(r, s)]) continue;
            if (!first) {
                first = s;
                continue;
            }
            for (int v : {r, first, s}) hand.ca.push_back(static_cast<uint8_t>(v));
            loose[cardOf(r, first)] = loose[cardOf(r, s)] = false;
            break;
        }
    }
    for (int c = 1; c < kSlots; ++c)
        if (loose[c]) hand.que.push_back(static_cast<uint8_t>(c));
    return hand;
}
