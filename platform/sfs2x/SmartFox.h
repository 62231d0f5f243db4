#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sfs2x/Entities.h"
#include "platform/sfs2x/Requests.h"
#include "platform/sfs2x/SFSEvent.h"

namespace velmora::sfs2x {

// Packet encryption. When enabled, the client fetches the session's packet key right after the
// handshake (an HTTPS POST to /BlueBox/CryptoManager on httpsPort of the same address) and from
// then on encrypts every packet and reads only encrypted ones. The server's certificate must
// verify against caFile, or the system's certificate authorities when it is empty; any failure of
// the exchange fails the connection (CONNECTION success false, "errorMessage" the reason) and
// nothing goes in the clear.
struct EncryptionSettings {
  bool enabled = false;
  std::uint16_t httpsPort = 8443;
  std::string caFile;
};

// The game-server client object. It owns one network thread running the TCP link. Create a fresh
// one per connection attempt; destroying it with a link open closes the link and joins the
// thread without firing further events.
class SmartFox {
 public:
  explicit SmartFox(bool debug = false);
  ~SmartFox();
  SmartFox(const SmartFox&) = delete;
  SmartFox& operator=(const SmartFox&) = delete;

  // false: listeners run on the network thread as events occur.
  // true (the default): events queue until ProcessEvents() is called.
  void ThreadSafeMode(bool enabled);
  void ForceIPv6(bool enabled);

  void AddEventListener(std::string_view type, EventListener listener);
  void RemoveAllEventListeners();

  // Starts connecting and returns at once: the host is resolved off the caller's thread, and the
  // outcome (an unresolvable host too) arrives as CONNECTION. Throws when the attempt cannot even
  // start (empty host, port 0, already connected).
  void Connect(const std::string& host, std::uint16_t port);
  // Turns a host name into addresses (text, IPv4 or IPv6); may block, may throw. The system's
  // resolver by default; tests put in a slow one.
  using Resolver = std::function<std::vector<std::string>(const std::string& host, std::uint16_t port)>;
  void SetResolver(Resolver resolver);
  // For the next Connect.
  void SetEncryption(EncryptionSettings settings);
  // Whether a dropped link is resumed when the zone keeps sessions (the default) or reported at
  // once as CONNECTION_LOST.
  void SetReconnection(bool enabled);
  // Whether the link's packets are encrypted (after a successful key exchange).
  bool IsEncrypted() const;
  // CONNECTION_LOST with reason "manual" follows when a link was open.
  void Disconnect();
  bool IsConnected() const;

  // Ignored (with a debug line) when not connected. A message larger than the server's limit is
  // refused and the link closed (CONNECTION_LOST "unknown"), as the server would do.
  void Send(const IRequest& request);
  void Send(const std::shared_ptr<IRequest>& request) { if (request) Send(*request); }

  // Pings every intervalSeconds while logged in; PING_PONG carries the average of the last
  // queueSize round trips.
  void EnableLagMonitor(bool enabled, int intervalSeconds = 4, int queueSize = 10);

  // Thread-safe mode only: runs the queued listeners on the calling thread.
  void ProcessEvents();

  // Session state, safe to call from any thread.
  UserPtr MySelf() const;
  RoomPtr LastJoinedRoom() const;
  std::string CurrentZone() const;
  std::string SessionToken() const;
  std::size_t CompressionThreshold() const;
  std::size_t MaxMessageSize() const;

  // Client-side limit on incoming packets (declared and inflated size). Default 8 MiB.
  void SetMaxIncomingMessageSize(std::size_t bytes);
  // How long a TCP connect may take before CONNECTION reports failure. Default 10 s.
  void SetConnectionTimeout(std::chrono::milliseconds timeout);

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace velmora::sfs2x
