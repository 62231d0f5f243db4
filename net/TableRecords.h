#pragma once
// Records of a match at the card table, as the game extension sends them.

#include <cstdint>
#include <string>
#include <vector>

#include "net/AccountRecords.h"
#include "net/CardGroup.h"

// A hand as the server arranges it. Ca holds raw triples (rank, suit a, suit b).
struct CardHandData {
    CardGroup thienKhai;
    CardGroup chan;
    CardGroup baDau;
    CardGroup ca;
    CardGroup que;
    // One non-empty group is enough to make the hand count as present. A new group must be added
    // here too, or a hand holding only that group would pass for empty.
    bool empty() const { return thienKhai.empty() && chan.empty() && baDau.empty() && ca.empty() && que.empty(); }
    bool operator==(const CardHandData&) const = default;
};

// Every field of a user plus the seat; playedCards and takenGroups are filled by the playing table only.
struct PlayerData : UserData {
    bool ready = false;
    int16_t extraShort = 0;
    // Narrowed to int16 under the reading rules in SFSResponse.h, so 40000 points are kept as
    // 32767.
    int16_t tourPoints = 0;
    double tourPointsValue = 0;
    double money = 0;
    uint8_t seat = 0;  // absolute 0..3, 0 is the owner
    std::string seatText;
    // Signed, unlike the groups in CardHandData, because the sign carries meaning; take it off
    // before comparing with a hand's bytes.
    std::vector<int8_t> playedCards;  // negative: drawn from the stilt
    std::vector<std::vector<int8_t>> takenGroups;
    // Compares the UserData part as well, so UserData must stay comparable. The doubles are
    // compared exactly, without tolerance.
    bool operator==(const PlayerData&) const = default;
};

struct RoomData {
    uint8_t countdown = 0;
    uint8_t roomByte1 = 0;
    uint8_t turnSeconds = 0;
    std::vector<PlayerData> players;
    bool operator==(const RoomData&) const = default;
};

struct PlayingTableData {
    bool playingFlag = false;
    int32_t turnSfsId = 0;
    uint8_t tableByte = 0;  // cards left in the stilt
    std::vector<PlayerData> players;
    bool operator==(const PlayingTableData&) const = default;
};

struct StartGameData {
    uint8_t firstCard = 0;  // 101 and above stand for the negative card
    int32_t chooserSfsId = 0;
    int32_t firstTurnSfsId = 0;
    // False together with an empty hand describes a start that carries neither.
    bool resumed = false;
    CardHandData hand;
    bool operator==(const StartGameData&) const = default;
};

struct BashData {
    int32_t sfsId = 0;
    uint8_t card = 0;
    int32_t nextSfsId = 0;
    bool canPenet = false;
    bool canPenetWin = false;
    uint8_t sound = 0;
    CardHandData hand;
    bool operator==(const BashData&) const = default;
};

// Has the fields of BashData plus targetSfsId and passAllowed, but shares no base with it, so a
// field common to both must be changed in both.
struct BashBackData {
    int32_t sfsId = 0;
    uint8_t card = 0;
    int32_t targetSfsId = 0;
    bool passAllowed = false;
    int32_t nextSfsId = 0;
    bool canPenet = false;
    bool canPenetWin = false;
    uint8_t sound = 0;
    CardHandData hand;
    bool operator==(const BashBackData&) const = default;
};

struct HoldData {
    int32_t sfsId = 0;
    uint8_t handCard = 0;
    uint8_t tableCard = 0;
    int32_t nextSfsId = 0;
    bool holdFlag = false;
    uint8_t sound = 0;
    CardHandData hand;
    bool operator==(const HoldData&) const = default;
};

// Carries no CardHandData: a receiver learns the single card, not a new arrangement of the hand.
struct PickData {
    int32_t sfsId = 0;
    uint8_t card = 0;
    int32_t nextSfsId = 0;
    bool canPenet = false;
    bool canWin = false;
    uint8_t stiltLeft = 0;
    uint8_t sound = 0;
    bool operator==(const PickData&) const = default;
};

struct PenetData {
    int32_t sfsId = 0;
    uint8_t card = 0;
    bool penetFlag = false;
    uint8_t sound = 0;
    CardHandData hand;
    bool operator==(const PenetData&) const = default;
};

struct ForwardData {
    int32_t sfsId = 0;
    int32_t nextSfsId = 0;
    uint8_t sound = 0;
    bool operator==(const ForwardData&) const = default;
};

struct CrestResponseData {
    uint8_t resultByte = 0;
    int32_t winnerSfsId = 0;
    int16_t ga = 0;
    int16_t points = 0;
    int32_t crestInt = 0;
    std::vector<uint8_t> declared;
    std::vector<uint8_t> wrong;
    std::string note;
    std::string text2;
    std::vector<int32_t> ids;
    bool operator==(const CrestResponseData&) const = default;
};

struct PlayerCardHandData {
    int32_t sfsId = 0;
    CardHandData hand;
    bool operator==(const PlayerCardHandData&) const = default;
};

struct EndMatchData {
    int32_t winnerSfsId = 0;
    CardHandData winnerHand;
    uint8_t sound = 0;
    std::vector<PlayerCardHandData> others;
    int16_t secondsLeft = -1;  // sent to a player back during the declaration; -1 when absent
    bool operator==(const EndMatchData&) const = default;
};

// Parallel lists: sfsIds[2] belongs with amounts[2], so add to, sort or remove from both together.
struct EndMatchMoneyData {
    std::vector<int32_t> sfsIds;
    std::vector<double> amounts;
    bool operator==(const EndMatchMoneyData&) const = default;
};

struct GameTableData {
    int32_t bet = 0;
    uint8_t turnSeconds = 0;
    bool option1 = false;
    bool rule411 = false;
    bool option3 = false;  // quick play
    bool operator==(const GameTableData&) const = default;
};

struct GameReconnectData {
    uint8_t stiltChosen = 0;  // 0 while the stilt piles are still to be chosen
    CardHandData hand;
    int16_t reconnectShort = 0;
    // The moves the server takes now, one bit each (kMove*); -1 when the server does not say.
    int16_t moves = -1;
    bool operator==(const GameReconnectData&) const = default;
};

inline constexpr int kMoveDiscard = 1, kMoveAnswer = 2, kMoveTake = 4, kMoveDraw = 8, kMovePass = 16;

// Only the new id is carried, so looking up an earlier PlayerData by this sfsId would miss it.
struct UserReconnectData {
    int32_t sfsId = 0;  // the player's new id
    std::string userName;
    std::string text2;
    int32_t userInt = 0;
    bool operator==(const UserReconnectData&) const = default;
};
