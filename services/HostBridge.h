#pragma once
// Installs the desktop host for the process: its callbacks reach Utils on the main thread
// (through the director's task queue), and Utils and Tracker call it.

#include <memory>

#include "platform/host/DesktopHost.h"

class HostBridge {
public:
    // Settings from the environment (VELMORA_DATA_DIR, VELMORA_FB_TOKEN, VELMORA_STORE_KEY).
    HostBridge();
    explicit HostBridge(velmora::host::DesktopHost::Settings settings);
    ~HostBridge();
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    velmora::host::DesktopHost& host() { return *host_; }

private:
    std::unique_ptr<velmora::host::DesktopHost> host_;
};
