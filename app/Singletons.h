#pragma once
// The client's process-wide singletons, created once in the start-up order and living until the
// process ends; tests get a fresh set through reset().

#include <cstddef>
#include <string>

#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"

struct LinkSettings {
    // Events that may wait behind the full event ring before the client drops the link itself.
    std::size_t eventOverflowBound = SFSGEvent::kDefaultOverflowBound;
    // Contact number sent with a tournament registration.
    std::string registerTourPhone = SFSRequest::kDefaultRegisterTourPhone;
    // Host of the action-log endpoint when the server names none.
    std::string logHost = "127.0.0.1";
};

class Singletons {
public:
    // 1 SFSGEvent, 2 SFSConnector, 3 SFSRequest, 4 SFSResponse, 5 EventHandler, 6 Utils,
    // 7 Tracker, 8 GameLogger. A second call does nothing.
    static void create(const LinkSettings& settings = {});
    // In the reverse order, so the client's network thread is gone before the pump it feeds.
    static void destroy();
    // A fresh set, for tests.
    static void reset(const LinkSettings& settings = {});
    static bool exist();
};

// The engine's background and foreground notices: the frame loop stops and restarts, and the
// showing screen hears of it through the hub.
void applicationDidEnterBackground();
void applicationWillEnterForeground();
