#include "platform/sfs2x/SmartFox.h"

#include <stdexcept>

namespace velmora::sfs2x {

class SmartFox::Impl {};

SmartFox::SmartFox(bool) : impl_(std::make_shared<Impl>()) {}
SmartFox::~SmartFox() = default;
void SmartFox::ThreadSafeMode(bool) {}
void SmartFox::ForceIPv6(bool) {}
void SmartFox::AddEventListener(std::string_view, EventListener) {}
void SmartFox::RemoveAllEventListeners() {}
void SmartFox::Connect(const std::string&, std::uint16_t) { throw std::runtime_error("SmartFox: not ready yet"); }
void SmartFox::Disconnect() {}
bool SmartFox::IsConnected() const { return false; }
void SmartFox::Send(const IRequest&) {}
void SmartFox::EnableLagMonitor(bool, int, int) {}
void SmartFox::ProcessEvents() {}
UserPtr SmartFox::MySelf() const { return nullptr; }
RoomPtr SmartFox::LastJoinedRoom() const { return nullptr; }
std::string SmartFox::CurrentZone() const { return {}; }
std::string SmartFox::SessionToken() const { return {}; }
std::size_t SmartFox::CompressionThreshold() const { return 1024; }
std::size_t SmartFox::MaxMessageSize() const { return 10000; }
void SmartFox::SetMaxIncomingMessageSize(std::size_t) {}

}  // namespace velmora::sfs2x
