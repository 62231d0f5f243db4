/*
 * Plain value types that carry decoded server answers to the screens through the EventHandler
 * slots. They hold no pointers, so a copy is independent of its source. Numbers and flags have
 * initialisers, so a default-made record has defined contents. The defaulted comparisons cover
 * every field, and lists compare element by element in order. LinkState.h also names DynamicConfig
 * without including its header directly, so keep that include here.
 */
#pragma once
// Records about the shop, top-up, mail, news, the jackpot, the server's switches and tournaments.

#include <cstdint>
#include <string>
#include <vector>

#include "net/DynamicConfig.h"

struct ShopItemData {
    uint8_t itemId = 0;
    std::string name;
    int32_t price = 0;
    int32_t secondPrice = 0;
    int16_t itemType = 0;  // 1, 3, 4, 5 scratch cards; 2 goods
    std::string imageUrl;
    int16_t itemShort = 0;
    bool operator==(const ShopItemData&) const = default;
};

// The default status of 0 lies outside 1..5, so an unfilled record can be told from a filled one.
struct ShopHistoryData {
    int32_t orderId = 0;
    int32_t secondId = 0;
    int32_t historyInt1 = 0;
    int32_t historyInt2 = 0;
    uint8_t status = 0;  // 1..5
    std::string product;
    std::string exchangeTime;
    std::string deliveryTime;
    std::string detail;
    bool operator==(const ShopHistoryData&) const = default;
};

// Lists of these go through onListMailDataResponse. The content comes by onMailContentResponse as
// a bare string with no mailId beside it.
struct MailData {
    int32_t mailId = 0;
    std::string mailSender;
    std::string mailText2;
    std::string mailText3;
    bool isRead = false;
    bool operator==(const MailData&) const = default;
};

struct NewsData {
    uint8_t newsKind = 0;
    std::string newsTitle;
    std::string newsText2;
    std::string newsText3;
    uint8_t newsByte = 0;
    std::string newsText4;
    bool operator==(const NewsData&) const = default;
};

struct CofferWinnerData {
    int32_t cofferInt1 = 0;
    std::string cofferName;
    int32_t cofferInt2 = 0;
    std::string cofferText2;
    std::string cofferText3;
    double amount = 0;
    bool operator==(const CofferWinnerData&) const = default;
};

// A default-made record has an empty name and therefore already means that there is no tournament.
// The times are doubles, which hold whole seconds exactly far beyond the int32_t range.
struct TourInfo {
    std::string name;  // empty: no tournament
    uint8_t tourByte1 = 0;
    uint8_t tourByte2 = 0;
    int32_t tourInt1 = 0;
    int32_t tourInt2 = 0;
    int32_t tourInt3 = 0;
    int32_t tourInt4 = 0;
    int32_t tourInt5 = 0;
    int32_t tourInt6 = 0;
    int32_t tourInt7 = 0;
    int32_t tourInt8 = 0;
    // Server clock, seconds since 1970; time1..time2 is the registration window.
    double time1 = 0, time2 = 0, time3 = 0, time4 = 0, time5 = 0, time6 = 0, time7 = 0, time8 = 0;
    bool enabled = false;
    bool tourFlag2 = false;
    bool tourFlag3 = false;
    bool operator==(const TourInfo&) const = default;
};

// Used in two shapes: as a flat list in onListTourPlayersResponse, and grouped by room inside
// TourRoom in onTopTourPlayersResponse.
struct TourPlayer {
    int32_t playerId = 0;
    int32_t tourPlayerInt1 = 0;
    int32_t tourPlayerInt2 = 0;
    std::string playerName;
    std::string tourPlayerText;
    bool operator==(const TourPlayer&) const = default;
};

struct TourRoom {
    std::string roomName;
    std::vector<TourPlayer> players;
    bool operator==(const TourRoom&) const = default;
};

struct TourWinner {
    int32_t winnerInt1 = 0;
    int32_t winnerInt2 = 0;
    int32_t winnerInt3 = 0;
    int32_t winnerInt4 = 0;
    int32_t winnerInt5 = 0;
    int32_t winnerInt6 = 0;
    int32_t winnerInt7 = 0;
    std::string winnerText1;
    std::string winnerText2;
    std::string winnerText3;
    std::string winnerText4;
    double prize = 0;
    bool operator==(const TourWinner&) const = default;
};

// onTourWinnersResponse passes a list of these, each owning its own winners, so the payload has
// two levels.
struct TourAward {
    int32_t awardId = 0;
    std::string awardTitle;
    std::vector<TourWinner> winners;
    bool operator==(const TourAward&) const = default;
};
