#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace velmora::server {

class GameServer;

// Opens, binds and listens; a failure throws with the address, the port and what it was for
// ("the game's TCP port"), so a busy port is named in the start-up error.
void listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, std::uint16_t port,
              const std::string& purpose);

// Accepts game clients on TCP: every connection's bytes go to the game server's stream reader.
class TcpListener {
 public:
  TcpListener(boost::asio::io_context& io, GameServer& server);
  void start(const std::string& host, std::uint16_t port);
  void stop();
  std::uint16_t port() const;

 private:
  void accept();
  boost::asio::io_context& io_;
  GameServer& server_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

// Accepts game clients on WebSocket at /BlueBox/websocket: one binary message per packet.
class WsListener {
 public:
  WsListener(boost::asio::io_context& io, GameServer& server);
  void start(const std::string& host, std::uint16_t port);
  void stop();
  std::uint16_t port() const;

 private:
  void accept();
  boost::asio::io_context& io_;
  GameServer& server_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace velmora::server
