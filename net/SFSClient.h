#pragma once
// What the connector needs of a game-server client object. The real one wraps the client API;
// tests and tools put their own behind the connector's factory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sfs2x/Requests.h"
#include "platform/sfs2x/SFSEvent.h"
#include "platform/sfs2x/SmartFox.h"

class SFSClient {
public:
    virtual ~SFSClient() = default;
    virtual void ThreadSafeMode(bool enabled) = 0;
    virtual void ForceIPv6(bool enabled) = 0;
    // Packet encryption for the next Connect; a client that cannot encrypt ignores it.
    virtual void SetEncryption(const velmora::sfs2x::EncryptionSettings&) {}
    // Whether a dropped link is resumed unseen when the server keeps sessions.
    virtual void SetReconnection(bool) {}
    virtual void AddEventListener(std::string_view type, velmora::sfs2x::EventListener listener) = 0;
    // May throw a standard exception instead of reporting failure through CONNECTION.
    virtual void Connect(const std::string& host, int32_t port) = 0;
    virtual void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) = 0;
    virtual void EnableLagMonitor(bool enabled, int intervalSeconds) = 0;
    virtual bool IsConnected() const = 0;
    virtual void Disconnect() = 0;
};

// The client API's own client object; resolver replaces the system's name resolution (tests).
std::shared_ptr<SFSClient> makeSmartFoxClient(bool debug, velmora::sfs2x::SmartFox::Resolver resolver = nullptr);
