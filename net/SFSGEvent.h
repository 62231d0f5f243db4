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
#include <map>
#include <string>

#include "net/SingLeton.h"
#include "net/SpscRing.h"
#include "platform/sfs2x/SFSEvent.h"

class SFSGEvent : public SingLeton<SFSGEvent> {
public:
    using Params = velmora::sfs2x::SFSEvent::Params;
    using Handler = void (SFSGEvent::*)(const Params&);

    struct Slot {
        std::string type;
        Params params;
    };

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

    // Events waiting in the ring and its overflow (a snapshot).
    std::size_t pendingCount() const;
    std::size_t overflowBound() const { return overflow_.capacity(); }
    // Only while no client delivers events.
    void setOverflowBound(std::size_t bound) { overflow_.resize(bound + 1); }

private:
    void onConnection(const Params& p);
    void onConnectionLost(const Params& p);
    void onLogin(const Params& p);
    void onLoginError(const Params& p);
    void onLogout(const Params& p);
    void onRoomJoin(const Params& p);
    void onRoomJoinError(const Params& p);
    void onUserEnterRoom(const Params& p);
    void onUserExitRoom(const Params& p);
    void onExtensionResponse(const Params& p);
    void onPublicMessage(const Params& p);
    void onPingPong(const Params& p);

    void dropLinkAfterOverflow();

    std::map<std::string, Handler, std::less<>> handlers_;
    SpscRing<Slot> ring_{kRingSlots};
    SpscRing<Slot> overflow_;
    std::atomic<bool> accepting_{true};
    // Producer side: events go to the overflow while it holds anything, to keep the order.
    std::atomic<bool> overflowed_{false};
    // Main thread: the link was dropped after an overflow; its lost-link reason reads "sync".
    bool selfDropped_ = false;
};
