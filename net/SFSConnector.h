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
    // Packet encryption: forced by the player's flag, with an optional CA file for the key
    // exchange's certificate; or asked for by the remote configuration (on its HTTPS port, 0
    // for the usual one). Applied to every client created afterwards.
    void ForceEncryption(bool flag, std::string caFile = {}) {
        forceEncryption_ = flag;
        caFile_ = std::move(caFile);
    }
    void UseRemoteEncryption(bool wanted, int32_t httpsPort);
    // Off: every dropped link takes the way back through a new login, even where it could resume.
    void SetReconnection(bool enabled) { reconnection_ = enabled; }
    velmora::sfs2x::EncryptionSettings encryption() const;
    bool IsConnected() const;
    void Disconnect();

    // Where new client objects come from; the client API's by default.
    void setClientFactory(ClientFactory factory) { factory_ = std::move(factory); }
    const std::shared_ptr<SFSClient>& client() const { return client_; }

private:
    std::shared_ptr<SFSClient> client_;
    bool forceIPv6_ = false;
    bool forceEncryption_ = false;
    bool reconnection_ = true;
    bool remoteEncryption_ = false;
    int32_t httpsPort_ = 0;
    std::string caFile_;
    ClientFactory factory_;
};
