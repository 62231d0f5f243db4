#pragma once

#include "server/Listeners.h"
#include "server/Settings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::server {

class GameServer;

// The certificate and key files the HTTPS port serves: the configured ones, or a self-signed
// pair made in the data folder on first start (readable by the server's user only) and reused
// after. Throws with the reason when the files cannot be read or made.
struct CertificateFiles {
  std::string certificate;
  std::string key;
  bool generated = false;
};
CertificateFiles ensureCertificate(const ServerSettings& settings);

// The HTTPS port: POST /BlueBox/CryptoManager with "SessToken=<tk>" answers the base64 of the
// session's packet key, once per live session; a WebSocket upgrade of /BlueBox/websocket becomes a
// game link over TLS (wss); everything else is 404.
class HttpsServer {
 public:
  HttpsServer(boost::asio::io_context& io, const ServerSettings& settings, GameServer& game);
  ~HttpsServer();

  void start();
  void stop();
  std::uint16_t port() const;
  const CertificateFiles& files() const { return files_; }

 private:
  const ServerSettings& settings_;
  CertificateFiles files_;
  boost::asio::ssl::context tls_;
  AcceptGate gate_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace velmora::server
