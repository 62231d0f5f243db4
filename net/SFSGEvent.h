#pragma once
// The event pump: the client's network thread copies each event into a ring of 100 slots, the
// main thread takes one per frame and turns it into hub calls. The ring is the only place the
// two threads meet; it takes no lock.
//
// When the ring is full, events wait in a second, larger ring (same hand-over) and come out in
// order after the first has drained; nothing unread is overwritten. Past that bound the pump
// stops taking events and, on the next frame, drops the link itself so that the normal
// reconnection ("sync") rebuilds the state.

#include <atomic>
#include <cstddef>
#include <exception>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/SingLeton.h"
#include "net/SpscRing.h"
#include "platform/sfs2x/SFSEvent.h"

class SFSGEvent : public SingLeton<SFSGEvent> {
public:
    // The twelve events the client listens to; Count stands for any other, which is skipped.
    enum class Kind : uint8_t {
        Connection, ConnectionLost, Login, LoginError, Logout, RoomJoin, RoomJoinError,
        UserEnterRoom, UserExitRoom, ExtensionResponse, PublicMessage, PingPong, Count
    };

    // A ring slot holds every parameter the twelve events carry, in fields that are reused from
    // one event to the next: a handed-over event costs no allocation (texts up to kTextReserve
    // bytes reuse the slot's buffer; the shared objects only change hands).
    struct Slot {
        Kind kind = Kind::Count;
        bool success = false;   // CONNECTION
        int16_t code = 0;       // LOGIN_ERROR
        int32_t number = 0;     // PING_PONG lag
        std::string text;       // reason, zone, error message, command or chat message
        velmora::sfs2x::SFSObjectPtr object;
        velmora::sfs2x::RoomPtr room;
        velmora::sfs2x::UserPtr user;

        // Lets go of the shared objects but keeps the text buffer.
        void clear();
    };

    static constexpr std::size_t kTextReserve = 128;
    static constexpr std::size_t kRingSlots = 100;
    static constexpr std::size_t kDefaultOverflowBound = 10000;

    explicit SFSGEvent(std::size_t overflowBound = kDefaultOverflowBound);

    // Network thread.
    void OnSFSEvent(const velmora::sfs2x::SFSEvent& event);

    // Main thread.
    void ProcessEvents();
    void Reset();
    void DoWork(bool accept) { accepting_.store(accept, std::memory_order_release); }
    bool isAccepting() const { return accepting_.load(std::memory_order_acquire); }
    void OnConnectionException(const std::exception& exception);
    // Lost links handed to the screens so far: a loss and the reconnection after it can both
    // come between two looks at the link, and this still shows that one happened.
    uint64_t linksLost() const { return linksLost_; }

    // Events waiting in the ring and its overflow (a snapshot).
    std::size_t pendingCount() const;
    std::size_t overflowBound() const { return overflow_.capacity(); }
    // Only while no client delivers events.
    void setOverflowBound(std::size_t bound) { overflow_.resize(bound + 1); }

private:
    static Kind kindOf(std::string_view type);
    static void capture(const velmora::sfs2x::SFSEvent& event, Kind kind, Slot& slot);
    // Moves what the kind carries from a ring slot to `to`.
    static void take(Slot& from, Slot& to);

    void onConnection(const Slot& e);
    void onConnectionLost(const Slot& e);
    void onLogin(const Slot& e);
    void onLoginError(const Slot& e);
    void onLogout(const Slot& e);
    void onRoomJoin(const Slot& e);
    void onRoomJoinError(const Slot& e);
    void onUserEnterRoom(const Slot& e);
    void onUserExitRoom(const Slot& e);
    void onExtensionResponse(const Slot& e);
    void onPublicMessage(const Slot& e);
    void onPingPong(const Slot& e);

    void dropLinkAfterOverflow();
    void loseLink(std::string reason);

    // The event being handled: taken out of its slot so the slot is free while the hub runs.
    Slot current_;
    SpscRing<Slot> ring_{kRingSlots};
    SpscRing<Slot> overflow_;
    std::atomic<bool> accepting_{true};
    // Producer side: events go to the overflow while it holds anything, to keep the order.
    std::atomic<bool> overflowed_{false};
    // Main thread: the link was dropped after an overflow; its lost-link reason reads "sync".
    bool selfDropped_ = false;
    uint64_t linksLost_ = 0;
};
