#pragma once

#include "server/Crypto.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velmora::server {

// The built-in secrets of a development server; anyone who reads the source can use them.
inline constexpr const char* kDevSocialToken = "velmora-dev-fb-token";
inline constexpr const char* kDevStoreKey = "velmora-dev-store-key";

struct ServerSettings {
  // Folder of the database, the server configuration file and the client action log.
  std::string dataDir = "velmora-data";
  // Address the listeners bind to.
  std::string host = "127.0.0.1";
  // Address given to clients in the remote configuration and the zone list; empty means `host`
  // (or 127.0.0.1 when binding to every interface).
  std::string publicHost;
  // 0 picks a free port (tests read the chosen one back from the server).
  std::uint16_t tcpPort = 9933;
  std::uint16_t wsPort = 8080;
  std::uint16_t httpPort = 8899;
  // The key exchange's HTTPS port, and the certificate and key it serves (PEM files); without
  // them a self-signed pair is made in the data folder.
  std::uint16_t httpsPort = 8443;
  std::string httpsCertificate;
  std::string httpsKey;
  // Zones that refuse logins over links that are not encrypted; "*" is every zone.
  std::vector<std::string> encryptedZones;
  // How long a dropped player's session waits, with its rooms, seat and the messages sent to it,
  // for the client to resume it on a new connection; 0 turns resuming off.
  int reconnectionSeconds = 20;
  // Game port given to clients, when something (a proxy) stands in front of the listener; 0: the
  // listener's own.
  std::uint16_t publicTcpPort = 0;
  int bots = 0;
  // Test hooks on the content port (the fault soak's burst of events); off unless asked for.
  bool soakHooks = false;
  // Above 0: a tournament opens at start, its registration this many seconds long (trial runs).
  int tourNowSeconds = 0;

  // Secrets: settings with development defaults, overridable from the data folder's
  // server.conf or the command line.
  std::string guestPassword = "g";
  std::vector<std::string> socialTokens = {kDevSocialToken};
  std::string storeKey = kDevStoreKey;

  // Generated assets served to the client (sprite sheets, texts); empty disables file serving.
  std::string assetDir;

  // Defences.
  std::chrono::milliseconds handshakeTimeout{5000};
  // A session that did the handshake but has logged in nowhere goes after this long.
  std::chrono::seconds loginTimeout{15};
  // An HTTP request (HTTPS: with its TLS handshake) must have come whole by then.
  std::chrono::seconds httpHeaderTimeout{5};
  std::chrono::milliseconds idleTimeout{300000};
  std::size_t maxMessageSize = 16384;
  double requestRate = 40;   // requests per second, sustained
  double requestBurst = 80;  // requests accepted at once
  std::chrono::milliseconds serverPingInterval{30000};

  std::size_t compressionThreshold = 1024;
  ScryptCost scrypt;
  int hashThreads = 0;               // 0: one per core
  int netThreads = 0;                // threads carrying the game links' bytes; 0: one per core, at most 8
  std::size_t netThreadFill = 0;     // links a network thread takes before the next is used; 0: evenly
  // How long a send may wait on the game thread for others to the same network thread, which
  // then wakes once for them all (a thread awake for its own links takes them sooner); 0: each
  // game handler's sends go when it returns. At 19 800 links 300 µs took the game thread's share
  // in waking network threads from a third to a tenth and cut the latency's tail.
  std::chrono::microseconds sendDelay{300};
  // How long the game thread and the network threads keep polling after their last handler
  // before they sleep; 0: they sleep at once.
  std::chrono::microseconds spin{0};
  std::size_t hashQueue = 256;       // password checks waiting or running at once
  std::size_t hashPerAddress = 8;    // of those, from one client address
  int lobbyCapacity = 5000;          // players one lobby holds; a zone login goes on to the next
  // Connection budgets; 0 takes them from the descriptor limit (see connectionBudgets).
  std::size_t maxConnections = 0;        // game links, TCP and WebSocket together
  std::size_t maxHttpConnections = 0;    // links of the HTTP port, and as many of the HTTPS port
  std::size_t connectionsPerAddress = 0; // game links from one client address
  std::size_t httpPerAddress = 0;        // web links from one client address, on each web port

  // Values of the remote configuration document.
  int clientVersion = 1000;     // builds below this keep payments on
  int protocolRevision = 9;     // above 8 player records carry one more text

  std::string advertisedHost() const;
  std::uint16_t advertisedTcpPort(std::uint16_t listening) const { return publicTcpPort ? publicTcpPort : listening; }
};

// What start-up says about the built-in development secrets still in use: one warning line
// (empty when none is), and whether to refuse to start, which it does on an address that is not
// loopback unless this is declared a development server.
struct SecretsCheck {
  std::string warning;
  bool refuse = false;
};
SecretsCheck checkDevelopmentSecrets(const ServerSettings& settings, bool developmentServer);
bool isLoopbackHost(const std::string& host);

// Reads "key = value" lines from path (missing file: nothing happens). Keys already given on the
// command line (named in `fixed`) are left alone. Unknown keys are an error so typos show up.
void applyConfigFile(ServerSettings& settings, const std::string& path, const std::set<std::string>& fixed);

}  // namespace velmora::server
