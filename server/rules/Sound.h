#pragma once
// Which of the client's spoken action sounds goes with an event.

#include "server/rules/Match.h"

namespace velmora::server::rules {

inline constexpr int kSoundCount = 81;
inline constexpr int kNoSound = 255;  // outside the table: the client plays nothing

// The sound naming a card ("batvanj" for Bát Vạn); Chi chi has its own.
int cardSound(Card c);
// The sound for an event's record: the card for discards, answers and draws, a phrase otherwise.
int eventSound(const Event& e);
const char* soundName(int index);

}  // namespace velmora::server::rules
