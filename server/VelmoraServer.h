#pragma once

#include "server/Content.h"
#include "server/Settings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>

namespace velmora::server {

class ContentServer;
class HttpsServer;
class Database;
class GameServer;
class NetworkThreads;
class AcceptGate;
class TcpListener;
class WsListener;

// The whole process: database, game server on TCP and WebSocket, content HTTP. The game's state,
// the database and the content server live on one io_context; the game links' sockets on the
// network threads, which hand their bytes over to it.
class VelmoraServer {
 public:
  VelmoraServer(boost::asio::io_context& io, ServerSettings settings);
  ~VelmoraServer();

  // Reads the content file (writing the default on first start), opens the database (creating
  // it and putting the content in), binds every port and starts serving. Throws ContentError
  // for a content file it cannot use.
  void start();
  // Stops accepting and disconnects everyone, then stops the io_context once the goodbyes are out.
  void stop();

  std::uint16_t tcpPort() const;
  std::uint16_t wsPort() const;
  std::uint16_t httpPort() const;
  std::uint16_t httpsPort() const;
  // The certificate the HTTPS port serves (a client's CA file when self-signed).
  std::string httpsCertificate() const;
  GameServer& game() { return *game_; }
  ContentServer& contentServer() { return *content_; }
  const ServerSettings& settings() const { return settings_; }
  const Content& content() const { return *data_; }

 private:
  boost::asio::io_context& io_;
  ServerSettings settings_;
  std::unique_ptr<Content> data_;
  std::unique_ptr<Database> db_;
  // Declared before the game server: the links it holds keep sockets of these threads' contexts.
  std::unique_ptr<NetworkThreads> network_;
  std::unique_ptr<GameServer> game_;
  std::unique_ptr<AcceptGate> gate_;  // before the listeners, whose links hold its tickets
  std::unique_ptr<TcpListener> tcp_;
  std::unique_ptr<WsListener> ws_;
  std::unique_ptr<ContentServer> content_;
  std::unique_ptr<HttpsServer> https_;
  boost::asio::steady_timer stopTimer_;
};

}  // namespace velmora::server
