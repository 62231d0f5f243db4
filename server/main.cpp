// velmora-server: the substitute game server and content server, one process, embedded defaults.
#include "server/Log.h"
#include "server/VelmoraServer.h"

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdlib>
#include <set>

int main(int argc, char** argv) {
  using namespace velmora::server;
  ServerSettings settings;
  if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) settings.assetDir = assets;

  CLI::App app{"velmora-server: SmartFoxServer 2X compatible game server and content server"};
  std::string tokens;
  int handshakeMs = static_cast<int>(settings.handshakeTimeout.count());
  int idleSeconds = static_cast<int>(settings.idleTimeout.count() / 1000);
  auto* data = app.add_option("--data", settings.dataDir, "data folder (database, server.conf, client log)");
  app.add_option("--host", settings.host, "address to bind");
  app.add_option("--public-host", settings.publicHost, "address given to clients (default: --host)");
  app.add_option("--tcp-port", settings.tcpPort, "game server TCP port");
  app.add_option("--ws-port", settings.wsPort, "game server WebSocket port");
  app.add_option("--http-port", settings.httpPort, "content server port");
  app.add_option("--bots", settings.bots, "bots that fill table seats");
  app.add_option("--assets", settings.assetDir, "generated asset folder (default $VELMORA_ASSET_DIR)");
  auto* guest = app.add_option("--guest-password", settings.guestPassword, "guest password of the login zone");
  auto* social = app.add_option("--social-tokens", tokens, "comma-separated social-login tokens accepted (dev)");
  auto* store = app.add_option("--store-key", settings.storeKey, "key that signs dev-store purchases");
  app.add_option("--handshake-timeout-ms", handshakeMs, "time allowed for the handshake");
  app.add_option("--idle-timeout", idleSeconds, "seconds without a request before a client is dropped");
  app.add_option("--max-message", settings.maxMessageSize, "largest request accepted, in bytes");
  app.add_option("--rate", settings.requestRate, "requests per second allowed per connection");
  app.add_option("--burst", settings.requestBurst, "requests accepted at once per connection");
  app.add_option("--scrypt-n", settings.scrypt.n, "scrypt cost of stored password hashes");
  app.add_option("--hash-threads", settings.hashThreads, "threads for password hashing");
  CLI11_PARSE(app, argc, argv);
  (void)data;

  std::set<std::string> fixed;
  if (guest->count()) fixed.insert("guest-password");
  if (store->count()) fixed.insert("store-key");
  if (social->count()) {
    fixed.insert("social-tokens");
    settings.socialTokens.clear();
    std::string item;
    for (char c : tokens + ",") {
      if (c == ',') {
        if (!item.empty()) settings.socialTokens.push_back(item);
        item.clear();
      } else {
        item.push_back(c);
      }
    }
  }
  settings.handshakeTimeout = std::chrono::milliseconds(handshakeMs);
  settings.idleTimeout = std::chrono::seconds(idleSeconds);
  try {
    applyConfigFile(settings, settings.dataDir + "/server.conf", fixed);
  } catch (const std::exception& e) {
    logLine(std::string("configuration error: ") + e.what());
    return 2;
  }

  boost::asio::io_context io{1};
  VelmoraServer server(io, settings);
  try {
    server.start();
  } catch (const std::exception& e) {
    logLine(std::string("cannot start: ") + e.what());
    return 1;
  }
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) server.stop();
  });
  io.run();
  logLine("velmora-server stopped");
  return 0;
}
