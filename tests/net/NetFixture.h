/*
 * Lets tests drive the network code without a socket. SetUp gives the connector a factory, so the
 * clients made through it report their sends into the fixture's sent list, and a test plays the
 * server by calling emit on the current client, with payloads built by Wire and wrapped by withD.
 * Once a test has called recordEverySlot, which SetUp does not do, the listed hub slots append
 * their name and arguments to fired, and only and firedSlots read them back. client() may be used
 * only after the connector has made a client.
 */
#pragma once
// The link's singletons over a scripted client, a plain session state and a hub whose every
// slot records what it was given.

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/sfs2x/codec/ByteArray.h"

// A client object that keeps what is sent and lets the test play the network thread.
class ScriptedClient : public SFSClient {
public:
    // For an extension, params is the inner "p" object, without the envelope that names the
    // command; for the other two it is the message's whole parameter object.
    struct Sent {
        std::string command;  // extension command, "login" or "public"
        velmora::sfs2x::SFSObjectPtr params;
    };

    bool throwOnConnect = false;
    bool throwOnSend = false;
    bool connected = false;
    bool lagMonitor = false;
    bool forceIPv6 = false;
    int disconnects = 0;
    std::string host;
    int32_t port = 0;
    // Not owned: it points at the fixture's list, which outlives the clients. While it is null,
    // sends are dropped.
    std::vector<Sent>* sent = nullptr;
    std::map<std::string, velmora::sfs2x::EventListener, std::less<>> listeners;

    void ThreadSafeMode(bool) override {}
    void ForceIPv6(bool enabled) override { forceIPv6 = enabled; }
    void AddEventListener(std::string_view type, velmora::sfs2x::EventListener l) override {
        listeners[std::string(type)] = std::move(l);
    }
    // Only notes the target. The link does not come up by itself: the test sets connected and
    // emits the event that should follow.
    void Connect(const std::string& h, int32_t p) override {
        if (throwOnConnect) throw std::runtime_error("unreachable host");
        host = h;
        port = p;
    }
    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override {
        // Thrown before anything is recorded, so a failed send leaves no trace in the list.
        if (throwOnSend) throw std::runtime_error("send failed");
        using namespace velmora::sfs2x;
        // The request is really built, so tests check the message it produces and not the request
        // object.
        const Message m = request->Build(RequestContext{"token", 1, 1});
        if (!sent) return;
        if (m.controller == controller::kExtension)
            sent->push_back({std::string(m.params->GetUtfString("c")), m.params->GetSFSObject("p")});
        else if (m.action == action::kLogin)
            sent->push_back({"login", m.params});
        else
            sent->push_back({"public", m.params});
    }
    void EnableLagMonitor(bool enabled, int) override { lagMonitor = enabled; }
    bool IsConnected() const override { return connected; }
    void Disconnect() override {
        // Counted even when the link is already down, so tests can see redundant calls; the event
        // below fires only for a live link.
        ++disconnects;
        if (!connected) return;
        // Cleared before the event goes out, so a listener that calls Disconnect again returns
        // early instead of recursing.
        connected = false;
        emit(velmora::sfs2x::SFSEvent("CONNECTION_LOST", {{"reason", std::string("manual")}}));
    }

    // As the network thread would deliver it.
    void emit(const velmora::sfs2x::SFSEvent& event) {
        // The listener runs at once on the calling thread; an event nobody listens for is dropped.
        const auto it = listeners.find(event.Type());
        if (it != listeners.end()) it->second(event);
    }
};

class NetFixture : public ::testing::Test {
protected:
    struct Fired {
        std::string slot;
        std::any args;
    };

    MemoryLinkState state;
    std::vector<Fired> fired;
    std::vector<ScriptedClient::Sent> sent;
    std::vector<std::shared_ptr<ScriptedClient>> clients;  // every client the connector made
    // Runs on each new client before the connector gets it, so this is the place to set
    // throwOnConnect or similar. It must be assigned before the connector makes that client.
    std::function<void(ScriptedClient&)> prepareClient;

    std::unique_ptr<SFSGEvent> pump;
    std::unique_ptr<SFSConnector> connector;
    std::unique_ptr<SFSRequest> request;
    std::unique_ptr<SFSResponse> response;
    std::unique_ptr<EventHandler> hub;

    void SetUp() override {
        // Installed before the singletons are built, so the state is there from their construction
        // on.
        LinkState::install(&state);
        pump = std::make_unique<SFSGEvent>();
        connector = std::make_unique<SFSConnector>();
        request = std::make_unique<SFSRequest>();
        response = std::make_unique<SFSResponse>();
        hub = std::make_unique<EventHandler>();
        connector->setClientFactory([this] {
            auto c = std::make_shared<ScriptedClient>();
            // All clients share one list, so sends from before and after a reconnection stand in
            // it in order.
            c->sent = &sent;
            if (prepareClient) prepareClient(*c);
            clients.push_back(c);
            return c;
        });
    }

    // Takes things down in the reverse order of SetUp. The state is uninstalled last, so it stays
    // available while the others are destroyed, and no pointer to this fixture's member is left
    // behind.
    void TearDown() override {
        hub.reset();
        response.reset();
        request.reset();
        connector.reset();
        pump.reset();
        LinkState::install(nullptr);
    }

    ScriptedClient& client() { return *clients.back(); }

    template <typename... A>
    void record(std::function<void(A...)>& slot, std::string name) {
        // Replaces whatever the slot held. The arguments are stored as decayed copies, so they
        // stay valid after the call that delivered them.
        slot = [this, name](A... args) {
            fired.push_back({name, std::make_any<std::tuple<std::decay_t<A>...>>(std::move(args)...)});
        };
    }

    void recordEverySlot();

    // The arguments of the only firing, if there was exactly one of that slot.
    template <typename... A>
    std::optional<std::tuple<A...>> only(const std::string& slot) const {
        if (fired.size() != 1 || fired[0].slot != slot) return std::nullopt;
        // The types must match the stored tuple exactly: a slot taking const std::string& is read
        // with only<std::string>, and asking for int64_t where int32_t was stored gives nullopt,
        // just like a wrong slot.
        const auto* t = std::any_cast<std::tuple<A...>>(&fired[0].args);
        if (!t) return std::nullopt;
        return *t;
    }

    std::vector<std::string> firedSlots() const {
        std::vector<std::string> names;
        for (const auto& f : fired) names.push_back(f.slot);
        return names;
    }
};

// A slot missing from this list is not recorded, so its firing goes unnoticed by only and
// firedSlots. Add each new hub slot here.
#define VELMORA_NET_SLOTS(X)                                                                             \
    X(onApplicationDidEnterBackground) X(onApplicationWillEnterForeground) X(onDownloadedPlistTexture)   \
    X(onLoginFacebook) X(onPurchaseSuccess) X(onFacebookInvite) X(onActiveAccountKit) X(onConnected)     \
    X(onLoginZone) X(onLogoutZone) X(onConnectionFailed) X(onConnectionException) X(onConfigZoneReceived) \
    X(onUserDataMeResponse) X(onDynamicConfigReceived) X(onConnectionLost) X(onUserDataResponse)         \
    X(onUserExitRoom) X(onPingPong) X(onLoginZoneError) X(onPublicMessage) X(onJoinRoom)                 \
    X(onJoinRoomError) X(onRankDataResponse) X(onRankWinDataResponse) X(onPlayLogDataResponse)           \
    X(onKeptMatchesResponse) X(onMatchRecordResponse)                                                 \
    X(onShopHistoryDataResponse) X(onShopItemsDataResponse) X(onExchangeItemResponse)                    \
    X(onNewMailResponse) X(onListMailDataResponse) X(onMailContentResponse) X(onNewsDataResponse)        \
    X(onListEventDataResponse) X(onTableReconnectDataResponse) X(onCofferMoneyResponse)                  \
    X(onCofferHistoryResponse) X(onTourInfoResponse) X(onListTourPlayersResponse)                        \
    X(onTopTourPlayersResponse) X(onTourRoomToJoin) X(onTourNewRound) X(onRegisterTour)                  \
    X(onTourWinnersResponse) X(onTourRoomMatch) X(onTourTimeWaitPlayer) X(onErrorResponse)               \
    X(onRoomDataResponse) X(onStartGameDataResponse) X(onChooseStilt) X(onChooseHost) X(onUserBash)      \
    X(onUserBashBack) X(onUserHold) X(onUserPick) X(onUserForward) X(onUserPenet) X(onUserWin)           \
    X(onCrestResponse) X(onEndMatch) X(onEndMatchMoney) X(onEndMatchTie) X(onPunishResponse)             \
    X(onUserReadyResponse) X(onTableResponse) X(onRoomDataGaResponse) X(onGamePlayingDataResponse)       \
    X(onGameSpectatorDataResponse) X(onGameMyReconnectDataResponse) X(onGameUserReconnectDataResponse)   \
    X(onTableDataResponse) X(onRoomTypeDataResponse) X(onLobbyUserResponse) X(onInviteDataResponse)

inline void NetFixture::recordEverySlot() {
// The macro argument serves twice: as the hub's member, from which record deduces the argument
// types, and as the text naming it in fired.
#define VELMORA_RECORD(name) record(hub->name, #name);
    VELMORA_NET_SLOTS(VELMORA_RECORD)
#undef VELMORA_RECORD
}

// Writes payloads the way the server does.
class Wire {
public:
    Wire& u8(uint8_t v) { b_.WriteByte(v); return *this; }
    Wire& boolean(bool v) { b_.WriteBool(v); return *this; }
    Wire& i16(int16_t v) { b_.WriteShort(v); return *this; }
    Wire& i32(int32_t v) { b_.WriteInt(v); return *this; }
    Wire& i64(int64_t v) { b_.WriteLong(v); return *this; }
    Wire& f64(double v) { b_.WriteDouble(v); return *this; }
    Wire& utf(const std::string& v) { b_.WriteUTF(v); return *this; }
    Wire& raw(const std::vector<uint8_t>& v) { b_.WriteBytes(std::span<const uint8_t>(v)); return *this; }
    // The count is a single byte, so at most 255 values fit; 300 would be written as 44 and the
    // reader would lose its place.
    Wire& counted(const std::vector<uint8_t>& v) { return u8(static_cast<uint8_t>(v.size())).raw(v); }
    // The length goes out as a signed short, so the inner block must stay within 32767 bytes.
    Wire& block16(const Wire& inner) { return i16(static_cast<int16_t>(inner.size())).raw(inner.bytes()); }
    Wire& block8(const Wire& inner) { return u8(static_cast<uint8_t>(inner.size())).raw(inner.bytes()); }
    // The five groups always go out in this order, each with its own count; an empty group is
    // still written, as a single 0.
    Wire& hand(const CardHandData& h) {
        return counted(h.thienKhai).counted(h.chan).counted(h.baDau).counted(h.ca).counted(h.que);
    }
    const std::vector<uint8_t>& bytes() const { return b_.Bytes(); }
    std::size_t size() const { return b_.Length(); }

private:
    velmora::sfs2x::ByteArray b_;
};

// Gives the payload the shape of extension parameters, with the bytes under "d" unless the test
// names another key.
inline velmora::sfs2x::SFSObjectPtr withD(const std::vector<uint8_t>& bytes, const std::string& key = "d") {
    auto p = velmora::sfs2x::SFSObject::NewInstance();
    p->PutByteArray(key, bytes);
    return p;
}
