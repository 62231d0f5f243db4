#include "net/SFSGEvent.h"

#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSResponse.h"

#include <iterator>

namespace {

using velmora::sfs2x::RoomPtr;
using velmora::sfs2x::SFSEvent;
using velmora::sfs2x::SFSObjectPtr;
using velmora::sfs2x::UserPtr;

template <typename T>
T valueOr(const SFSEvent& event, std::string_view name, T fallback = T{}) {
    const T* v = event.Find<T>(name);
    return v ? *v : fallback;
}

void copyText(const SFSEvent& event, std::string_view name, std::string& into) {
    const std::string* v = event.Find<std::string>(name);
    if (v) into.assign(*v);
    else into.clear();
}

}  // namespace

void SFSGEvent::Slot::clear() {
    kind = Kind::Count;
    text.clear();
    object.reset();
    room.reset();
    user.reset();
}

SFSGEvent::SFSGEvent(std::size_t overflowBound) : overflow_(overflowBound + 1) {
    // Only the first ring's slots get text room up front; the overflow is for rare bursts.
    ring_.forEach([](Slot& slot) { slot.text.reserve(kTextReserve); });
    current_.text.reserve(kTextReserve);
}

SFSGEvent::Kind SFSGEvent::kindOf(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        SFSEvent::CONNECTION,      SFSEvent::CONNECTION_LOST, SFSEvent::LOGIN,
        SFSEvent::LOGIN_ERROR,     SFSEvent::LOGOUT,          SFSEvent::ROOM_JOIN,
        SFSEvent::ROOM_JOIN_ERROR, SFSEvent::USER_ENTER_ROOM, SFSEvent::USER_EXIT_ROOM,
        SFSEvent::EXTENSION_RESPONSE, SFSEvent::PUBLIC_MESSAGE, SFSEvent::PING_PONG,
    };
    static_assert(std::size(kTypes) == static_cast<std::size_t>(Kind::Count));
    // The busiest events first.
    if (type == SFSEvent::EXTENSION_RESPONSE) return Kind::ExtensionResponse;
    if (type == SFSEvent::PING_PONG) return Kind::PingPong;
    for (std::size_t i = 0; i < std::size(kTypes); ++i)
        if (type == kTypes[i]) return static_cast<Kind>(i);
    return Kind::Count;
}

// Only the parameters the event's handler reads; every other field is left as it was.
void SFSGEvent::capture(const SFSEvent& event, Kind kind, Slot& slot) {
    slot.kind = kind;
    switch (kind) {
        case Kind::Connection: slot.success = valueOr<bool>(event, "success"); break;
        case Kind::ConnectionLost: copyText(event, "reason", slot.text); break;
        case Kind::Login: copyText(event, "zone", slot.text); break;
        case Kind::LoginError:
            slot.code = valueOr<int16_t>(event, "errorCode");
            copyText(event, "errorMessage", slot.text);
            break;
        case Kind::RoomJoin: slot.room = valueOr<RoomPtr>(event, "room"); break;
        case Kind::RoomJoinError: copyText(event, "errorMessage", slot.text); break;
        case Kind::UserExitRoom: slot.user = valueOr<UserPtr>(event, "user"); break;
        case Kind::ExtensionResponse:
            copyText(event, "cmd", slot.text);
            slot.object = valueOr<SFSObjectPtr>(event, "params");
            break;
        case Kind::PublicMessage:
            slot.user = valueOr<UserPtr>(event, "sender");
            copyText(event, "message", slot.text);
            break;
        case Kind::PingPong: slot.number = valueOr<int32_t>(event, "lagValue"); break;
        case Kind::Logout:
        case Kind::UserEnterRoom:
        case Kind::Count: break;
    }
}

void SFSGEvent::take(Slot& from, Slot& to) {
    to.kind = from.kind;
    switch (from.kind) {
        case Kind::Connection: to.success = from.success; break;
        case Kind::PingPong: to.number = from.number; break;
        case Kind::LoginError:
            to.code = from.code;
            to.text.assign(from.text);
            break;
        case Kind::ConnectionLost:
        case Kind::Login:
        case Kind::RoomJoinError: to.text.assign(from.text); break;
        case Kind::RoomJoin: to.room = std::move(from.room); break;
        case Kind::UserExitRoom: to.user = std::move(from.user); break;
        case Kind::ExtensionResponse:
            to.text.assign(from.text);
            to.object = std::move(from.object);
            break;
        case Kind::PublicMessage:
            to.user = std::move(from.user);
            to.text.assign(from.text);
            break;
        case Kind::Logout:
        case Kind::UserEnterRoom:
        case Kind::Count: break;
    }
}

void SFSGEvent::OnSFSEvent(const SFSEvent& event) {
    if (!accepting_.load(std::memory_order_acquire)) return;
    // Past the bound nothing more is taken until the main thread has dropped the link.
    if (overflowed_.load(std::memory_order_acquire)) return;
    // An event no handler takes still uses its slot and its frame, as every event does.
    const Kind kind = kindOf(event.Type());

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
    capture(event, kind, *slot);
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

    // Take the event out so the slot is free again before the hub runs (a handler may reset
    // the pump): texts are copied into a buffer of the same room, objects change hands.
    take(*slot, current_);
    source->release();
    switch (current_.kind) {
        case Kind::Connection: onConnection(current_); break;
        case Kind::ConnectionLost: onConnectionLost(current_); break;
        case Kind::Login: onLogin(current_); break;
        case Kind::LoginError: onLoginError(current_); break;
        case Kind::Logout: onLogout(current_); break;
        case Kind::RoomJoin: onRoomJoin(current_); break;
        case Kind::RoomJoinError: onRoomJoinError(current_); break;
        case Kind::UserEnterRoom: onUserEnterRoom(current_); break;
        case Kind::UserExitRoom: onUserExitRoom(current_); break;
        case Kind::ExtensionResponse: onExtensionResponse(current_); break;
        case Kind::PublicMessage: onPublicMessage(current_); break;
        case Kind::PingPong: onPingPong(current_); break;
        case Kind::Count: break;
    }
    current_.object.reset();
    current_.room.reset();
    current_.user.reset();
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
        loseLink(std::string(constants::kReasonSync));
    }
}

void SFSGEvent::loseLink(std::string reason) {
    ++linksLost_;
    fireSlot(&EventHandler::onConnectionLost, std::move(reason));
}

void SFSGEvent::onConnection(const Slot& e) {
    if (e.success) {
        fireSlot(&EventHandler::onConnected);
        return;
    }
    // A fresh client first, so that a screen may connect again at once.
    if (auto* connector = SFSConnector::getSingletonPtr()) connector->InitializeSmartFox();
    fireSlot(&EventHandler::onConnectionFailed);
}

void SFSGEvent::onConnectionLost(const Slot& e) {
    std::string reason = e.text;
    if (selfDropped_) {
        selfDropped_ = false;
        reason = constants::kReasonSync;
    }
    loseLink(std::move(reason));
}

void SFSGEvent::onLogin(const Slot& e) {
    if (auto* connector = SFSConnector::getSingletonPtr()) connector->EnableLagMonitor();
    if (auto* state = LinkState::current()) state->setCurrentZoneName(e.text);
    fireSlot(&EventHandler::onLoginZone);
}

void SFSGEvent::onLoginError(const Slot& e) {
    fireSlot(&EventHandler::onLoginZoneError, e.code, e.text);
}

void SFSGEvent::onLogout(const Slot&) {
    if (auto* state = LinkState::current()) state->logoutZone();
    fireSlot(&EventHandler::onLogoutZone);
}

void SFSGEvent::onRoomJoin(const Slot& e) {
    const RoomPtr& room = e.room;
    if (!room) return;
    if (auto* state = LinkState::current()) {
        state->setCurrentRoom(room->Id(), room->Name());
        if (room->Name().starts_with("cho")) state->setLobbyRoomName(room->Name());
    }
    fireSlot(&EventHandler::onJoinRoom, room->Id(), room->Name());
}

void SFSGEvent::onRoomJoinError(const Slot& e) {
    fireSlot(&EventHandler::onJoinRoomError, e.text);
}

void SFSGEvent::onUserEnterRoom(const Slot&) {}

void SFSGEvent::onUserExitRoom(const Slot& e) {
    if (e.user) fireSlot(&EventHandler::onUserExitRoom, e.user->Id());
}

void SFSGEvent::onExtensionResponse(const Slot& e) {
    auto* response = SFSResponse::getSingletonPtr();
    if (!response) return;
    response->onExtensionResponse(e.text, e.object);
}

void SFSGEvent::onPublicMessage(const Slot& e) {
    fireSlot(&EventHandler::onPublicMessage, e.user ? e.user->Id() : 0, e.text);
}

void SFSGEvent::onPingPong(const Slot& e) { fireSlot(&EventHandler::onPingPong, e.number); }
