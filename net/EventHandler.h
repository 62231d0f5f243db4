/*
 * Carries events to a screen through public std::function members, each holding at most one
 * callable, so binding a slot replaces what was there. Producers normally name a slot to fireSlot,
 * which finds the hub and passes the member on to fire, which tests it and calls it. The call is
 * synchronous: the handler runs on the caller's thread and finishes before fire returns. Nothing
 * is queued or replayed here, so an event fired while its slot is empty is gone, and the false
 * result is the only trace of it.
 */
#pragma once
// The hub between event producers and the showing screen: one callable slot per kind of event.
// Producers fire a slot (call it if bound); the screen binds on entry and clears on exit.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/AccountRecords.h"
#include "net/EconomyRecords.h"
#include "net/SingLeton.h"
#include "net/TableRecords.h"

class EventHandler : public SingLeton<EventHandler> {
public:
    // The parameter types are taken by value as written, so a slot of a vector or record hands its
    // handler an object that stays valid whatever the producer does with its own afterwards.
    template <typename... A>
    using Slot = std::function<void(A...)>;

    // With an empty parameter list the handler learns only that the event happened; any detail has
    // to come from state kept elsewhere.
    Slot<> onApplicationDidEnterBackground;
    Slot<> onApplicationWillEnterForeground;
    Slot<int32_t> onDownloadedPlistTexture;
    Slot<std::string> onLoginFacebook;
    Slot<std::string> onPurchaseSuccess;
    Slot<std::string> onFacebookInvite;
    Slot<std::string> onActiveAccountKit;
    // The store's product list or its prices changed (the host answers late).
    Slot<> onProductsChanged;
    Slot<> onConnected;
    Slot<> onLoginZone;
    Slot<> onLogoutZone;
    Slot<> onConnectionFailed;
    Slot<> onConnectionException;
    Slot<> onConfigZoneReceived;
    Slot<> onUserDataMeResponse;
    Slot<> onDynamicConfigReceived;
    Slot<std::string> onConnectionLost;
    Slot<UserData> onUserDataResponse;
    Slot<int32_t> onUserExitRoom;
    Slot<int32_t> onPingPong;
    Slot<int16_t, std::string> onLoginZoneError;
    Slot<int32_t, std::string> onPublicMessage;
    Slot<int32_t, std::string> onJoinRoom;
    Slot<std::string> onJoinRoomError;
    Slot<std::vector<std::vector<RankData>>> onRankDataResponse;
    Slot<std::vector<RankWinData>> onRankWinDataResponse;
    Slot<std::vector<PlayLogData>> onPlayLogDataResponse;
    Slot<std::vector<KeptMatchData>> onKeptMatchesResponse;
    Slot<MatchRecordReply> onMatchRecordResponse;
    Slot<std::vector<ShopHistoryData>> onShopHistoryDataResponse;
    Slot<std::vector<ShopItemData>> onShopItemsDataResponse;
    Slot<std::string> onExchangeItemResponse;
    Slot<uint8_t> onNewMailResponse;
    Slot<std::vector<MailData>> onListMailDataResponse;
    Slot<std::string> onMailContentResponse;
    Slot<std::vector<NewsData>> onNewsDataResponse;
    Slot<std::vector<EventData>> onListEventDataResponse;
    Slot<TableReconnectData> onTableReconnectDataResponse;
    Slot<int32_t> onCofferMoneyResponse;
    Slot<std::vector<CofferWinnerData>> onCofferHistoryResponse;
    Slot<TourInfo> onTourInfoResponse;
    Slot<std::vector<TourPlayer>> onListTourPlayersResponse;
    Slot<std::vector<TourRoom>> onTopTourPlayersResponse;
    Slot<std::string> onTourRoomToJoin;
    Slot<std::string> onTourNewRound;
    Slot<bool> onRegisterTour;
    Slot<std::vector<TourAward>> onTourWinnersResponse;
    Slot<int32_t> onTourRoomMatch;
    Slot<int32_t> onTourTimeWaitPlayer;
    Slot<uint8_t, std::string> onErrorResponse;
    Slot<RoomData> onRoomDataResponse;
    Slot<StartGameData> onStartGameDataResponse;
    Slot<uint8_t> onChooseStilt;
    Slot<uint8_t, uint8_t, uint8_t> onChooseHost;
    Slot<BashData> onUserBash;
    Slot<BashBackData> onUserBashBack;
    Slot<HoldData> onUserHold;
    Slot<PickData> onUserPick;
    Slot<ForwardData> onUserForward;
    Slot<PenetData> onUserPenet;
    Slot<int32_t, uint8_t> onUserWin;
    Slot<CrestResponseData> onCrestResponse;
    Slot<EndMatchData> onEndMatch;
    Slot<EndMatchMoneyData> onEndMatchMoney;
    Slot<std::vector<uint8_t>> onEndMatchTie;
    Slot<int32_t, std::string> onPunishResponse;
    Slot<int32_t, bool> onUserReadyResponse;
    Slot<GameTableData> onTableResponse;
    Slot<bool, double> onRoomDataGaResponse;
    Slot<PlayingTableData> onGamePlayingDataResponse;
    Slot<std::vector<PlayerData>> onGameSpectatorDataResponse;
    Slot<GameReconnectData> onGameMyReconnectDataResponse;
    Slot<std::vector<UserReconnectData>> onGameUserReconnectDataResponse;
    Slot<LobbyListTable> onTableDataResponse;
    Slot<LobbyListRoomType> onRoomTypeDataResponse;
    Slot<std::vector<UserData>> onLobbyUserResponse;
    Slot<InviteData> onInviteDataResponse;

    // All slots start empty, so firing one returns false until something is bound to it.
    EventHandler() = default;

    // Host callback for a finished Facebook login.
    static void callbackLoginFacebook(const std::string& token);
};

// Fire a slot: call it when bound, otherwise the event is dropped.
template <typename... S, typename... A>
inline bool fire(const std::function<void(S...)>& slot, A&&... args) {
    // Calling an empty std::function throws std::bad_function_call, so the test has to come first.
    if (!slot) return false;
    // The callable runs in place from the caller's slot, not from a copy, so it must stay bound
    // until it returns. An exception it throws passes straight to the producer.
    slot(std::forward<A>(args)...);
    return true;
}

// Fire a slot of the hub, when there is one.
template <typename S, typename... A>
inline bool fireSlot(S EventHandler::*slot, A&&... args) {
    // The hub is looked up on each call and may be absent, so the pointer is tested before the
    // member is reached through it.
    auto* hub = EventHandler::getSingletonPtr();
    // For example, fireSlot(&EventHandler::onPingPong, 5) calls hub->onPingPong(5). False means
    // either no hub or an unbound slot; the two are not told apart.
    return hub && fire(hub->*slot, std::forward<A>(args)...);
}
