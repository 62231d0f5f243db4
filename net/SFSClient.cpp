/*
 * Adapts the SmartFox connection to the SFSClient interface, so callers hold only a shared pointer
 * to the interface. The adapter is local to this source and built by makeSmartFoxClient; its
 * methods forward to the connection it owns by value, adding only a port check.
 */
#include "net/SFSClient.h"

#include <stdexcept>

#include "platform/sfs2x/SmartFox.h"

namespace {

class SmartFoxClient final : public SFSClient {
public:
    SmartFoxClient(bool debug, velmora::sfs2x::SmartFox::Resolver resolver) : fox_(debug) {
        // An empty resolver is not passed on, which leaves the connection's own choice in place.
        if (resolver) fox_.SetResolver(std::move(resolver));
    }
    void ThreadSafeMode(bool enabled) override { fox_.ThreadSafeMode(enabled); }
    void ForceIPv6(bool enabled) override { fox_.ForceIPv6(enabled); }
    void SetEncryption(const velmora::sfs2x::EncryptionSettings& settings) override { fox_.SetEncryption(settings); }
    void SetReconnection(bool enabled) override { fox_.SetReconnection(enabled); }
    void AddEventListener(std::string_view type, velmora::sfs2x::EventListener listener) override {
        fox_.AddEventListener(type, std::move(listener));
    }
    void Connect(const std::string& host, int32_t port) override {
        // Checked before the narrowing cast, which would otherwise wrap: 70000 would silently
        // become port 4464. The caller gets an exception and no connection is attempted.
        if (port < 0 || port > 65535) throw std::out_of_range("port out of range");
        fox_.Connect(host, static_cast<uint16_t>(port));
    }
    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override { fox_.Send(request); }
    void EnableLagMonitor(bool enabled, int intervalSeconds) override {
        fox_.EnableLagMonitor(enabled, intervalSeconds);
    }
    bool IsConnected() const override { return fox_.IsConnected(); }
    void Disconnect() override { fox_.Disconnect(); }

private:
    velmora::sfs2x::SmartFox fox_;
};

}  // namespace

std::shared_ptr<SFSClient> makeSmartFoxClient(bool debug, velmora::sfs2x::SmartFox::Resolver resolver) {
    return std::make_shared<SmartFoxClient>(debug, std::move(resolver));
}
