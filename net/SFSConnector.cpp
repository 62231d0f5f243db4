/*
 * Keeps one game-server client and replaces it on every connection attempt. Connect builds and
 * configures a new client, attaches listeners that pass its events to the pump, swaps it in and
 * then connects; login, extension and chat requests all leave through SendRequest. Encryption,
 * IPv6 and reconnection settings are only stored until a client is built, so they must be set
 * before Connect. Without a client, sends do nothing and IsConnected is false.
 */
#include "net/SFSConnector.h"

#include <exception>
#include <string_view>

#include "net/SFSGEvent.h"
#include "platform/sfs2x/Requests.h"

namespace {

using velmora::sfs2x::SFSEvent;

// A type missing here gets no listener, so its handler in the pump would never run.
constexpr std::string_view kEventTypes[] = {
    SFSEvent::CONNECTION,      SFSEvent::CONNECTION_LOST,    SFSEvent::LOGIN,
    SFSEvent::LOGIN_ERROR,     SFSEvent::LOGOUT,             SFSEvent::ROOM_JOIN,
    SFSEvent::ROOM_JOIN_ERROR, SFSEvent::USER_ENTER_ROOM,    SFSEvent::USER_EXIT_ROOM,
    SFSEvent::EXTENSION_RESPONSE, SFSEvent::PUBLIC_MESSAGE,  SFSEvent::PING_PONG,
};

}  // namespace

SFSConnector::SFSConnector() : factory_([] { return makeSmartFoxClient(true); }) {}

SFSConnector::~SFSConnector() {
    // The client's network thread must be gone before the pump it feeds.
    client_.reset();
}

void SFSConnector::InitializeSmartFox() {
    auto fresh = factory_();
    // When the factory yields nothing, the client already in place is kept.
    if (!fresh) return;
    fresh->ThreadSafeMode(false);
    fresh->ForceIPv6(forceIPv6_);
    fresh->SetEncryption(encryption());
    fresh->SetReconnection(reconnection_);
    for (auto type : kEventTypes)
        fresh->AddEventListener(type, [](const SFSEvent& event) {
            // The pump is looked up for each event, not captured, so an event that arrives when
            // none exists is dropped.
            if (auto* pump = SFSGEvent::getSingletonPtr()) pump->OnSFSEvent(event);
        });
    // The old client goes only now, so a listener never finds no client in place.
    client_ = std::move(fresh);
}

void SFSConnector::UseRemoteEncryption(bool wanted, int32_t httpsPort) {
    remoteEncryption_ = wanted;
    httpsPort_ = httpsPort;
}

velmora::sfs2x::EncryptionSettings SFSConnector::encryption() const {
    velmora::sfs2x::EncryptionSettings settings;
    settings.enabled = forceEncryption_ || remoteEncryption_;
    // A port outside 1 to 65535 leaves the default of EncryptionSettings in place: 8443 is taken
    // over, 0 and 70000 are not.
    if (httpsPort_ > 0 && httpsPort_ <= 65535) settings.httpsPort = static_cast<uint16_t>(httpsPort_);
    settings.caFile = caFile_;
    return settings;
}

void SFSConnector::Connect(const std::string& host, int32_t port) {
    InitializeSmartFox();
    if (!client_) return;
    try {
        client_->Connect(host, port);
    } catch (const std::exception& e) {
        // The pump handles this directly in the calling thread, not through its ring as it does a
        // CONNECTION event.
        if (auto* pump = SFSGEvent::getSingletonPtr()) pump->OnConnectionException(e);
    }
}

void SFSConnector::LoginZone(const std::string& userName, const std::string& password, const std::string& zoneName) {
    SendRequest(std::make_shared<velmora::sfs2x::LoginRequest>(userName, password, zoneName));
}

void SFSConnector::SendExtensionRequest(const std::string& command, velmora::sfs2x::SFSObjectPtr parameters,
                                        velmora::sfs2x::RoomPtr room) {
    SendRequest(std::make_shared<velmora::sfs2x::ExtensionRequest>(command, std::move(parameters), std::move(room)));
}

void SFSConnector::SendPublicMessage(const std::string& text, velmora::sfs2x::SFSObjectPtr parameters,
                                     velmora::sfs2x::RoomPtr room) {
    SendRequest(std::make_shared<velmora::sfs2x::PublicMessageRequest>(text, std::move(parameters), std::move(room)));
}

void SFSConnector::SendRequest(const std::shared_ptr<velmora::sfs2x::IRequest>& request) {
    if (!client_) return;
    try {
        client_->Send(request);
    } catch (const std::exception&) {
        // Requests are fire-and-forget: one that cannot go is dropped.
    }
}

void SFSConnector::EnableLagMonitor() {
    // InitializeSmartFox does not turn the monitor on, so each new client needs this call; the
    // pump makes it at login.
    if (client_) client_->EnableLagMonitor(true, 3);
}

bool SFSConnector::IsConnected() const { return client_ && client_->IsConnected(); }

void SFSConnector::Disconnect() {
    if (client_) client_->Disconnect();
}
