#include "net/SFSGEvent.h"

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSResponse.h"

namespace {

using velmora::sfs2x::RoomPtr;
using velmora::sfs2x::SFSEvent;
using velmora::sfs2x::SFSObjectPtr;
using velmora::sfs2x::UserPtr;

template <typename T>
const T* param(const SFSGEvent::Params& p, std::string_view name) {
    const auto it = p.find(name);
    return it == p.end() ? nullptr : std::get_if<T>(&it->second);
}

template <typename T>
T paramOr(const SFSGEvent::Params& p, std::string_view name, T fallback = T{}) {
    const T* v = param<T>(p, name);
    return v ? *v : fallback;
}


}  // namespace

SFSGEvent::SFSGEvent(std::size_t overflowBound) : overflow_(overflowBound + 1) {
    handlers_ = {
        {std::string(SFSEvent::CONNECTION), &SFSGEvent::onConnection},
        {std::string(SFSEvent::CONNECTION_LOST), &SFSGEvent::onConnectionLost},
        {std::string(SFSEvent::LOGIN), &SFSGEvent::onLogin},
        {std::string(SFSEvent::LOGIN_ERROR), &SFSGEvent::onLoginError},
        {std::string(SFSEvent::LOGOUT), &SFSGEvent::onLogout},
        {std::string(SFSEvent::ROOM_JOIN), &SFSGEvent::onRoomJoin},
        {std::string(SFSEvent::ROOM_JOIN_ERROR), &SFSGEvent::onRoomJoinError},
        {std::string(SFSEvent::USER_ENTER_ROOM), &SFSGEvent::onUserEnterRoom},
        {std::string(SFSEvent::USER_EXIT_ROOM), &SFSGEvent::onUserExitRoom},
        {std::string(SFSEvent::EXTENSION_RESPONSE), &SFSGEvent::onExtensionResponse},
        {std::string(SFSEvent::PUBLIC_MESSAGE), &SFSGEvent::onPublicMessage},
        {std::string(SFSEvent::PING_PONG), &SFSGEvent::onPingPong},
    };
}

void SFSGEvent::OnSFSEvent(const SFSEvent& event) {
    if (!accepting_.load(std::memory_order_acquire)) return;
    // Past the bound nothing more is taken until the main thread has dropped the link.
    if (overflowed_.load(std::memory_order_acquire)) return;

    // Once anything waits in the overflow, later events queue behind it to keep the order.
    Slot* slot = overflow_.empty() ? ring_.claim() : nullptr;
    SpscRing<Slot>* target = &ring_;
    if (!slot) {
        target = &overflow_;
        slot = overflow_.claim();
        if (!slot) {
            overflowed_.store(true, std::memory_order_release);
            return;
        }
    }
    slot->type = event.Type();
    slot->params = event.GetParams();
    target->publish();
}

void SFSGEvent::ProcessEvents() {
    if (overflowed_.load(std::memory_order_acquire)) {
        dropLinkAfterOverflow();
        return;
    }
    // Look at the overflow before the ring. While anything waits in the overflow the producer
    // adds only there, so a ring event is always older; and whatever the producer put in the
    // ring before the overflow event seen here is visible by the time the ring is read. Read
    // the other way round, the ring could fill up and spill between the two looks.
    Slot* waiting = overflow_.front();
    SpscRing<Slot>* source = &ring_;
    Slot* slot = ring_.front();
    if (!slot) {
        source = &overflow_;
        slot = waiting;
    }
    if (!slot) return;

    const auto it = handlers_.find(slot->type);
    if (it == handlers_.end()) {
        source->release();
        return;
    }
    const Handler handler = it->second;
    Params params = std::move(slot->params);
    slot->params.clear();
    source->release();
    (this->*handler)(params);
}

void SFSGEvent::Reset() {
    ring_.discard();
    overflow_.discard();
    overflowed_.store(false, std::memory_order_release);
}

std::size_t SFSGEvent::pendingCount() const {
    const auto count = [](const SpscRing<Slot>& r) {
        const std::size_t n = r.capacity() + 1;
        return (r.writeIndex() + n - r.readIndex()) % n;
    };
    return count(ring_) + count(overflow_);
}

void SFSGEvent::OnConnectionException(const std::exception&) { fireSlot(&EventHandler::onConnectionException); }

void SFSGEvent::dropLinkAfterOverflow() {
    Reset();
    auto* connector = SFSConnector::getSingletonPtr();
    if (connector && connector->IsConnected()) {
        selfDropped_ = true;
        connector->Disconnect();
    } else {
        fireSlot(&EventHandler::onConnectionLost, std::string("sync"));
    }
}

void SFSGEvent::onConnection(const Params& p) {
    if (paramOr<bool>(p, "success")) {
        fireSlot(&EventHandler::onConnected);
        return;
    }
    // A fresh client first, so that a screen may connect again at once.
    if (auto* connector = SFSConnector::getSingletonPtr()) connector->InitializeSmartFox();
    fireSlot(&EventHandler::onConnectionFailed);
}

void SFSGEvent::onConnectionLost(const Params& p) {
    std::string reason = paramOr<std::string>(p, "reason");
    if (selfDropped_) {
        selfDropped_ = false;
        reason = "sync";
    }
    fireSlot(&EventHandler::onConnectionLost, std::move(reason));
}

void SFSGEvent::onLogin(const Params& p) {
    if (auto* connector = SFSConnector::getSingletonPtr()) connector->EnableLagMonitor();
    if (auto* state = LinkState::current()) state->setCurrentZoneName(paramOr<std::string>(p, "zone"));
    fireSlot(&EventHandler::onLoginZone);
}

void SFSGEvent::onLoginError(const Params& p) {
    fireSlot(&EventHandler::onLoginZoneError, paramOr<int16_t>(p, "errorCode"),
             paramOr<std::string>(p, "errorMessage"));
}

void SFSGEvent::onLogout(const Params&) {
    if (auto* state = LinkState::current()) state->logoutZone();
    fireSlot(&EventHandler::onLogoutZone);
}

void SFSGEvent::onRoomJoin(const Params& p) {
    const RoomPtr room = paramOr<RoomPtr>(p, "room");
    if (!room) return;
    if (auto* state = LinkState::current()) {
        state->setCurrentRoom(room->Id(), room->Name());
        if (room->Name().starts_with("cho")) state->setLobbyRoomName(room->Name());
    }
    fireSlot(&EventHandler::onJoinRoom, room->Id(), room->Name());
}

void SFSGEvent::onRoomJoinError(const Params& p) {
    fireSlot(&EventHandler::onJoinRoomError, paramOr<std::string>(p, "errorMessage"));
}

void SFSGEvent::onUserEnterRoom(const Params&) {}

void SFSGEvent::onUserExitRoom(const Params& p) {
    if (const UserPtr user = paramOr<UserPtr>(p, "user")) fireSlot(&EventHandler::onUserExitRoom, user->Id());
}

void SFSGEvent::onExtensionResponse(const Params& p) {
    auto* response = SFSResponse::getSingletonPtr();
    if (!response) return;
    response->onExtensionResponse(paramOr<std::string>(p, "cmd"), paramOr<SFSObjectPtr>(p, "params"));
}

void SFSGEvent::onPublicMessage(const Params& p) {
    const UserPtr sender = paramOr<UserPtr>(p, "sender");
    fireSlot(&EventHandler::onPublicMessage, sender ? sender->Id() : 0, paramOr<std::string>(p, "message"));
}

void SFSGEvent::onPingPong(const Params& p) { fireSlot(&EventHandler::onPingPong, paramOr<int32_t>(p, "lagValue")); }
