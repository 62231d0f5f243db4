#pragma once
// Owns the game-server client object: a fresh one for every connection attempt, its listeners
// forwarding every event to the event pump, and every send.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/SFSClient.h"
#include "net/SingLeton.h"
#include "platform/sfs2x/Entities.h"
#include "platform/sfs2x/codec/SFSObject.h"

class SFSConnector : public SingLeton<SFSConnector> {
public:
    using ClientFactory = std::function<std::shared_ptr<SFSClient>()>;

    SFSConnector();
    ~SFSConnector();

    void InitializeSmartFox();
    void Connect(const std::string& host, int32_t port);
    void LoginZone(const std::string& userName, const std::string& password, const std::string& zoneName);
    void SendExtensionRequest(const std::string& command, velmora::sfs2x::SFSObjectPtr parameters,
                              velmora::sfs2x::RoomPtr room = nullptr);
    void SendPublicMessage(const std::string& text, velmora::sfs2x::SFSObjectPtr parameters,
                           velmora::sfs2x::RoomPtr room = nullptr);
    void SendRequest(const std::shared_ptr<velmora::sfs2x::IRequest>& request);
    void EnableLagMonitor();
    void ForceIPv6(bool flag) { forceIPv6_ = flag; }
    bool IsConnected() const;
    void Disconnect();

    // Where new client objects come from; the client API's by default.
    void setClientFactory(ClientFactory factory) { factory_ = std::move(factory); }
    const std::shared_ptr<SFSClient>& client() const { return client_; }

private:
    std::shared_ptr<SFSClient> client_;
    bool forceIPv6_ = false;
    ClientFactory factory_;
};
