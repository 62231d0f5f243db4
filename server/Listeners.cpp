#include "server/Listeners.h"

#include "server/GameServer.h"
#include "server/Log.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <deque>
#include <stdexcept>

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A reader that stops sending to is cut off rather than buffered without end.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;

std::string describe(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  return ec ? "?" : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

class TcpLink : public Link, public std::enable_shared_from_this<TcpLink> {
 public:
  TcpLink(tcp::socket socket, GameServer& server) : socket_(std::move(socket)), server_(server) {
    remote_ = describe(socket_);
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
  }

  void start() {
    id_ = server_.open(shared_from_this());
    read();
  }

  void send(std::shared_ptr<const std::vector<std::uint8_t>> packet) override {
    if (closed_ || closing_) return;
    queuedBytes_ += packet->size();
    if (queuedBytes_ > kMaxQueuedBytes) {
      logLine("tcp #" + std::to_string(id_) + " send queue overflow");
      return shutdown();
    }
    queue_.push_back(std::move(packet));
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closed_ || closing_) return;
    closing_ = true;
    if (queue_.empty()) shutdown();
  }

  std::string remote() const override { return remote_; }
  const char* kind() const override { return "tcp"; }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
      if (ec) return self->finish(ec);
      self->server_.receive(self->id_, std::span<const std::uint8_t>(self->buffer_.data(), n));
      if (!self->closed_) self->read();
    });
  }

  void write() {
    asio::async_write(socket_, asio::buffer(*queue_.front()),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        if (ec) return self->finish(ec);
                        self->queuedBytes_ -= self->queue_.front()->size();
                        self->queue_.pop_front();
                        if (!self->queue_.empty()) return self->write();
                        if (self->closing_) self->shutdown();
                      });
  }

  void shutdown() {
    if (closed_) return;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    finish({});
  }

  // Reports the end once, never from inside a call the game server made.
  void finish(boost::system::error_code ec) {
    if (reported_) return;
    reported_ = true;
    closed_ = true;
    if (ec && ec != asio::error::eof && ec != asio::error::operation_aborted && ec != asio::error::connection_reset)
      logLine("tcp #" + std::to_string(id_) + " error: " + ec.message());
    boost::system::error_code ignored;
    socket_.close(ignored);
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->server_.closed(self->id_); });
  }

  tcp::socket socket_;
  GameServer& server_;
  int id_ = 0;
  std::string remote_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> queue_;
  std::size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  bool reported_ = false;
};

class WsLink : public Link, public std::enable_shared_from_this<WsLink> {
 public:
  WsLink(tcp::socket socket, GameServer& server) : ws_(std::move(socket)), server_(server) {
    remote_ = describe(beast::get_lowest_layer(ws_).socket());
  }

  // Reads the upgrade request first so the path can be checked.
  void start() {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
    beast::http::async_read(beast::get_lowest_layer(ws_), buffer_, request_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
  }

  void send(std::shared_ptr<const std::vector<std::uint8_t>> packet) override {
    if (closed_ || closing_) return;
    queuedBytes_ += packet->size();
    if (queuedBytes_ > kMaxQueuedBytes) {
      logLine("ws #" + std::to_string(id_) + " send queue overflow");
      return hardClose();
    }
    queue_.push_back(std::move(packet));
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closed_ || closing_) return;
    closing_ = true;
    if (queue_.empty()) sendClose();
  }

  std::string remote() const override { return remote_; }
  const char* kind() const override { return "ws"; }

 private:
  void onRequest(beast::error_code ec) {
    if (ec) {
      logLine("ws " + remote_ + " bad upgrade: " + ec.message());
      return;
    }
    if (!websocket::is_upgrade(request_) || request_.target() != "/BlueBox/websocket") {
      logLine("ws " + remote_ + " refused: not the game socket path");
      auto response = std::make_shared<beast::http::response<beast::http::string_body>>(beast::http::status::not_found,
                                                                                         request_.version());
      response->body() = "not found";
      response->prepare_payload();
      beast::http::async_write(beast::get_lowest_layer(ws_), *response,
                               [self = shared_from_this(), response](beast::error_code, std::size_t) {
                                 beast::error_code ignored;
                                 beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
                               });
      return;
    }
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.binary(true);
    ws_.read_message_max(1 << 20);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        logLine("ws " + self->remote_ + " handshake failed: " + ec.message());
        return;
      }
      self->id_ = self->server_.open(self->shared_from_this());
      self->opened_ = true;
      self->read();
    });
  }

  void read() {
    ws_.async_read(message_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish(ec);
      if (!self->ws_.got_binary()) {
        logLine("ws #" + std::to_string(self->id_) + " text frame refused");
        return self->hardClose();
      }
      auto data = self->message_.cdata();
      self->server_.receive(self->id_,
                            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
      self->message_.consume(self->message_.size());
      if (!self->closed_) self->read();
    });
  }

  void write() {
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish(ec);
      self->queuedBytes_ -= self->queue_.front()->size();
      self->queue_.pop_front();
      if (!self->queue_.empty()) return self->write();
      if (self->closing_) self->sendClose();
    });
  }

  void sendClose() {
    if (closed_) return;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code ec) { self->finish(ec); });
  }

  void hardClose() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    finish({});
  }

  void finish(beast::error_code ec) {
    if (reported_) return;
    reported_ = true;
    closed_ = true;
    if (ec && ec != websocket::error::closed && ec != asio::error::eof && ec != asio::error::operation_aborted &&
        ec != asio::error::connection_reset)
      logLine("ws #" + std::to_string(id_) + " error: " + ec.message());
    if (!opened_) return;
    asio::post(beast::get_lowest_layer(ws_).get_executor(), [self = shared_from_this()] { self->server_.closed(self->id_); });
  }

  websocket::stream<beast::tcp_stream> ws_;
  GameServer& server_;
  int id_ = 0;
  std::string remote_;
  beast::flat_buffer buffer_;
  beast::http::request<beast::http::string_body> request_;
  beast::flat_buffer message_;
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> queue_;
  std::size_t queuedBytes_ = 0;
  bool opened_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool reported_ = false;
};

std::uint16_t portOf(const tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  auto endpoint = acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

}  // namespace

void listenOn(tcp::acceptor& acceptor, const std::string& host, std::uint16_t port, const std::string& purpose) {
  try {
    tcp::endpoint endpoint(asio::ip::make_address(host), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + host + " port " + std::to_string(port) + " (" + purpose +
                             "): " + e.code().message());
  }
}

TcpListener::TcpListener(asio::io_context& io, GameServer& server) : io_(io), server_(server), acceptor_(io) {}

void TcpListener::start(const std::string& host, std::uint16_t port) {
  listenOn(acceptor_, host, port, "the game's TCP port, --tcp-port");
  accept();
}

void TcpListener::stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

std::uint16_t TcpListener::port() const { return portOf(acceptor_); }

void TcpListener::accept() {
  acceptor_.async_accept(io_, [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      logLine("tcp accept error: " + ec.message());
    } else {
      std::make_shared<TcpLink>(std::move(socket), server_)->start();
    }
    if (acceptor_.is_open()) accept();
  });
}

WsListener::WsListener(asio::io_context& io, GameServer& server) : io_(io), server_(server), acceptor_(io) {}

void WsListener::start(const std::string& host, std::uint16_t port) {
  listenOn(acceptor_, host, port, "the game's WebSocket port, --ws-port");
  accept();
}

void WsListener::stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

std::uint16_t WsListener::port() const { return portOf(acceptor_); }

void WsListener::accept() {
  acceptor_.async_accept(io_, [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      logLine("ws accept error: " + ec.message());
    } else {
      std::make_shared<WsLink>(std::move(socket), server_)->start();
    }
    if (acceptor_.is_open()) accept();
  });
}

}  // namespace velmora::server
