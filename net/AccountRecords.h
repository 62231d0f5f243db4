#pragma once
// Records about the player, the zones, the lobby and the player's history, as the
// game extension sends them. Plain values: copied into hub slots and into Utils.

#include <cstdint>
#include <string>
#include <vector>

struct UserData {
    int32_t userId = 0;
    int32_t sfsId = 0;
    int32_t extraInt = 0;
    int32_t wins = 0;
    int32_t totalMatches = 0;
    int16_t level = 0;
    double silver = 0;
    double gold = 0;
    uint8_t preferredMoneyType = 0;
    uint8_t extraByte = 0;
    bool activated = false;
    std::string userName;
    std::string displayName;
    std::string extraText;
    std::string revisionText;
    bool operator==(const UserData&) const = default;
};

struct ZoneData {
    uint8_t kind = 0;
    std::string name;
    std::string caption;
    std::string host;
    int32_t port = 0;
    uint8_t extra1 = 0;
    uint8_t extra2 = 0;
    bool operator==(const ZoneData&) const = default;
};

// Group 0 holds the silver ("Xu") zones, group 1 the gold ("Quan") zones.
using ZoneTable = std::vector<std::vector<ZoneData>>;

struct LobbyRoomType {
    uint8_t code = 0;
    std::string prefix;        // prepended to a table number to form the table room's name
    std::string roomTypeName;  // the room that lists this type's tables
    std::string title;
    bool operator==(const LobbyRoomType&) const = default;
};

struct LobbyListRoomType {
    bool moneyType = false;  // true: the "Quan" group
    std::vector<LobbyRoomType> roomTypes;
    bool operator==(const LobbyListRoomType&) const = default;
};

struct LobbyPlayerData {
    int32_t userId = 0;
    double money = 0;
    std::string displayName;
    bool operator==(const LobbyPlayerData&) const = default;
};

struct LobbyTableData {
    int32_t tableInt = 0;
    bool tableFlag = false;
    bool rule411 = false;
    uint8_t hasGa = 0;
    uint8_t tableByte = 0;
    uint8_t tableNumber = 0;  // 1-based
    std::vector<LobbyPlayerData> players;
    bool operator==(const LobbyTableData&) const = default;
};

struct LobbyListTable {
    uint8_t tableCount = 0;
    int32_t bet = 0;
    std::vector<LobbyTableData> tables;
    bool operator==(const LobbyListTable&) const = default;
};

struct InviteData {
    int32_t inviteInt = 0;
    double bet = 0;
    uint8_t inviteByte = 0;
    std::string inviteText1;
    std::string roomName;
    std::string inviteText2;
    std::string inviterName;
    bool operator==(const InviteData&) const = default;
};

struct TableReconnectData {
    std::string roomName;
    std::string reconnectText;
    bool operator==(const TableReconnectData&) const = default;
};

struct RankData {
    std::string name;
    double money = 0;
    int32_t rankInt2 = 0;
    int32_t rankInt1 = 0;
    bool operator==(const RankData&) const = default;
};

struct RankWinData {
    int32_t rankWinInt1 = 0;
    std::string name;
    int32_t rankWinInt2 = 0;
    std::string rankWinText1;
    std::string rankWinText2;
    bool operator==(const RankWinData&) const = default;
};

struct PlayLogData {
    std::string logText1;
    std::string logText2;
    int32_t logInt1 = 0;
    double money = 0;
    int32_t logInt2 = 0;
    bool operator==(const PlayLogData&) const = default;
};

// A row of the play history as kept by the server: the record to watch it again, when there is one.
struct KeptMatchData {
    int64_t id = 0;  // 0: the server keeps no record of this row
    int64_t ended = 0;
    std::string zone;
    std::string room;
    std::string shareCode;
    double moved = 0;
    bool operator==(const KeptMatchData&) const = default;
};

// A fetched match record: its text, or why the server would not give it.
struct MatchRecordReply {
    bool found = false;
    std::string record;
    std::string refusal;
    bool operator==(const MatchRecordReply&) const = default;
};

struct EventData {
    uint8_t eventKind = 0;
    std::string eventText1;
    std::string eventText2;
    bool operator==(const EventData&) const = default;
};
