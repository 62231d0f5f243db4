#pragma once
// Turns extension responses into records and hub calls. While a screen is being built the
// responses are held back and replayed, in arrival order, once the screen has bound its slots.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/AccountRecords.h"
#include "net/SingLeton.h"
#include "platform/sfs2x/codec/ByteArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

// Reading rules the server's payloads must follow where a layout leaves room:
// - Block lengths are int16; a negative one drops the response.
// - "25": players are read while more than ten bytes remain, so a payload cut within the first
//   ten bytes of a player block still delivers the players before it.
// - "8", "18", "12", "15": the hand is read only when more than five bytes remain after the
//   fixed fields; a hand that starts and does not finish drops the response.
// - "4": when anything follows the two ids, the resume flag and a whole hand must follow.
// - "24": the id list (byte count, then int32s) is read only when bytes remain.
// - "26": each player is an [int16 length, bytes] block like the room data's.
// - "96" and "95": the activation byte counts as set when it is not 0.
// - "720": an empty payload or one of just the int32 gives an empty text.
// - "122" short form: the byte fields are unsigned.
// - "118": both groups always exist, empty when no zone matched.
// - Card-list texts: numbers keep their low byte (modulo 256) as a signed byte.
// - Player tour points beyond int16 saturate; not-a-number gives 0.
// The most tables of one lobby list that are read.
inline constexpr std::size_t kMaxLobbyTables = 500;

class SFSResponse : public SingLeton<SFSResponse> {
public:
    using SFSObject = velmora::sfs2x::SFSObject;
    using SFSObjectPtr = velmora::sfs2x::SFSObjectPtr;
    using ByteReader = velmora::sfs2x::ByteReader;
    using Parser = void (SFSResponse::*)(const SFSObject&);

    SFSResponse();

    void onExtensionResponse(const std::string& command, const SFSObjectPtr& parameters);
    void RunCachedResponses();
    std::size_t cachedCount() const { return cached_.size(); }

    // Host of the built-in log endpoint used when the server names none.
    void setDefaultLogHost(std::string host) { defaultLogHost_ = std::move(host); }
    const std::string& defaultLogHost() const { return defaultLogHost_; }

    // Shared readers.
    static void getUserDataFromSFSObject(ByteReader& bytes, UserData& userData);
    static void onPlayingCardFromJson(std::string_view text, std::vector<std::vector<int8_t>>& cards);

    // Parsers, one per command id.
    void onErrorResponse(const SFSObject& p);
    void onPingResponse(const SFSObject& p);
    void onConfigZoneResponse(const SFSObject& p);
    void onUserDataResponse(const SFSObject& p);
    void onUserDataMeResponse(const SFSObject& p);
    void onUpdateUserDataMeResponse(const SFSObject& p);
    void onRoomDataResponse(const SFSObject& p);
    void onGameRoomGaResponse(const SFSObject& p);
    void onGameReadyResponse(const SFSObject& p);
    void onStartGameResponse(const SFSObject& p);
    void onGameChooseStiltResponse(const SFSObject& p);
    void onGameChooseHostResponse(const SFSObject& p);
    void onBashResponse(const SFSObject& p);
    void onBashBackResponse(const SFSObject& p);
    void onHoldResponse(const SFSObject& p);
    void onPickResponse(const SFSObject& p);
    void onPenetResponse(const SFSObject& p);
    void onForwardResponse(const SFSObject& p);
    void onUserWinResponse(const SFSObject& p);
    void onCrestDataResponse(const SFSObject& p);
    void onEndMatchResponse(const SFSObject& p);
    void onEndMatchTieResponse(const SFSObject& p);
    void onEndMatchMoneyResponse(const SFSObject& p);
    void onGamePunishResponse(const SFSObject& p);
    void onGameTableResponse(const SFSObject& p);
    void onGamePlayingTableResponse(const SFSObject& p);
    void onGameSpectatorResponse(const SFSObject& p);
    void onGameMyReconnectResponse(const SFSObject& p);
    void onGameUserReconnectResponse(const SFSObject& p);
    void onLobbyTableResponse(const SFSObject& p);
    void onLobbyRoomTypeResponse(const SFSObject& p);
    void onLobbyUserResponse(const SFSObject& p);
    void onLobbyInviteResponse(const SFSObject& p);
    void onRankResponse(const SFSObject& p);
    void onRankWinResponse(const SFSObject& p);
    void onPlayLogResponse(const SFSObject& p);
    void onKeptMatchesResponse(const SFSObject& p);
    void onMatchRecordResponse(const SFSObject& p);
    void onShopHistoryResponse(const SFSObject& p);
    void onShopItemsResponse(const SFSObject& p);
    void onExchangeItemResponse(const SFSObject& p);
    void onNewMailResponse(const SFSObject& p);
    void onListMailResponse(const SFSObject& p);
    void onMailContentResponse(const SFSObject& p);
    void onNewsResponse(const SFSObject& p);
    void onListEventResponse(const SFSObject& p);
    void onTableReconnectResponse(const SFSObject& p);
    void onCofferMoneyResponse(const SFSObject& p);
    void onCofferHistoryResponse(const SFSObject& p);
    void onPaymentEnableResponse(const SFSObject& p);
    void onPopupEventResponse(const SFSObject& p);
    void onTourInfoResponse(const SFSObject& p);
    void onTopTourPlayersResponse(const SFSObject& p);
    void onListTourPlayersResponse(const SFSObject& p);
    void onTourRoomToJoinResponse(const SFSObject& p);
    void onTourWinnersResponse(const SFSObject& p);
    void onTourRoomMatchResponse(const SFSObject& p);
    void onTourTimeWaitPlayerResponse(const SFSObject& p);
    // The server sends these two under no command id yet; callers reach them directly.
    void onRegisterTourResponse(const SFSObject& p);
    // The verdict on one store purchase, named by its order id.
    void onPaymentAnswerResponse(const SFSObject& p);
    void onTourNewRoundResponse(const SFSObject& p);

    const std::map<std::string, Parser, std::less<>>& handlers() const { return handlers_; }

private:
    std::map<std::string, Parser, std::less<>> handlers_;
    std::vector<std::pair<std::string, SFSObjectPtr>> cached_;
    std::string defaultLogHost_ = "127.0.0.1";
};
