#include "server/Listeners.h"

#include "server/GameServer.h"
#include "server/Log.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include <sys/resource.h>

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
  TcpLink(tcp::socket socket, GameServer& server, std::shared_ptr<void> ticket)
      : socket_(std::move(socket)), server_(server), ticket_(std::move(ticket)) {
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
  std::shared_ptr<void> ticket_;  // one of the open-link cap's places, while this link lives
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
  WsLink(tcp::socket socket, GameServer& server, std::shared_ptr<void> ticket)
      : ws_(std::move(socket)), server_(server), ticket_(std::move(ticket)) {
    remote_ = describe(beast::get_lowest_layer(ws_).socket());
  }

  // Reads the upgrade request first so the path can be checked. The upgrade and the WebSocket
  // handshake together get the game handshake's time: a link that never gets that far goes then.
  void start() {
    handshakeEnd_ = std::chrono::steady_clock::now() + server_.settings().handshakeTimeout;
    beast::get_lowest_layer(ws_).expires_at(handshakeEnd_);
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
    websocket::stream_base::timeout handshake{};
    handshake.handshake_timeout = std::max<std::chrono::steady_clock::duration>(
        handshakeEnd_ - std::chrono::steady_clock::now(), std::chrono::milliseconds(1));
    handshake.idle_timeout = websocket::stream_base::none();
    handshake.keep_alive_pings = false;
    ws_.set_option(handshake);
    ws_.binary(true);
    // A packet is its header (at most 5 bytes) and a payload within the limit TCP has too.
    ws_.read_message_max(server_.settings().maxMessageSize + 5);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        logLine("ws " + self->remote_ + " handshake failed: " + ec.message());
        return;
      }
      self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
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
    // A peer that never answers the close frame is not waited for the WebSocket layer's 30 s.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = std::min<std::chrono::steady_clock::duration>(server_.settings().handshakeTimeout,
                                                                             std::chrono::seconds(1));
    ws_.set_option(timeout);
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
  std::shared_ptr<void> ticket_;  // one of the open-link cap's places, while this link lives
  std::chrono::steady_clock::time_point handshakeEnd_;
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

void RateLimitedLog::report(const std::string& what) {
  std::lock_guard lock(m_);
  const auto now = std::chrono::steady_clock::now();
  if (logged_ && now - last_ < interval_) {
    ++suppressed_;
    return;
  }
  logLine(suppressed_ ? what + " (and " + std::to_string(suppressed_) + " more times)" : what);
  logged_ = true;
  last_ = now;
  suppressed_ = 0;
}

namespace {

// Links open in the whole process: descriptors are the process's, not a listener's.
std::atomic<std::size_t> gLinksOpen{0};

std::size_t descriptorRoom() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return lim.rlim_cur > AcceptGate::kReservedDescriptors ? lim.rlim_cur - AcceptGate::kReservedDescriptors : 0;
}

}  // namespace

AcceptGate::AcceptGate(std::size_t maxLinks) : maxLinks_(maxLinks), descriptorRoom_(descriptorRoom()) {}

void AcceptGate::raiseDescriptorLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

std::shared_ptr<void> AcceptGate::admit() {
  // Counted in both places while it lives.
  struct Ticket {
    std::shared_ptr<Count> count;
    ~Ticket() {
      if (!count) return;
      --count->n;
      --gLinksOpen;
    }
  };
  if (count_->n >= maxLinks_) return nullptr;
  auto ticket = std::make_shared<Ticket>();
  if (++gLinksOpen > descriptorRoom_) {
    --gLinksOpen;
    return nullptr;
  }
  ++count_->n;
  ticket->count = count_;
  return ticket;
}

Listener::Listener(asio::io_context& io, AcceptGate& gate, const char* kind, const char* purpose)
    : io_(io), gate_(gate), kind_(kind), purpose_(purpose), acceptor_(io), retry_(io) {}

void Listener::start(const std::string& host, std::uint16_t port) {
  listenOn(acceptor_, host, port, purpose_);
  accept();
}

void Listener::stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
}

std::uint16_t Listener::port() const {
  boost::system::error_code ec;
  auto endpoint = acceptor_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void Listener::accept() {
  acceptor_.async_accept(io_, [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors the error comes back at once: wait before asking again.
      backoff_ = std::clamp(backoff_ * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
      gate_.log().report(std::string(kind_) + " accept failed: " + ec.message() + "; retrying in up to 1 s");
      retry_.expires_after(backoff_);
      retry_.async_wait([this](boost::system::error_code waited) {
        if (!waited && acceptor_.is_open()) accept();
      });
      return;
    }
    backoff_ = std::chrono::milliseconds(0);
    if (auto ticket = gate_.admit()) {
      startLink(std::move(socket), std::move(ticket));
    } else {
      gate_.log().report(std::string(kind_) + " connection refused: " + std::to_string(gate_.open()) +
                         " links open here, the cap or the descriptor limit reached");
      boost::system::error_code ignored;
      socket.close(ignored);
    }
    accept();
  });
}

TcpListener::TcpListener(asio::io_context& io, GameServer& server, AcceptGate& gate)
    : Listener(io, gate, "tcp", "the game's TCP port, --tcp-port"), server_(server) {}

void TcpListener::startLink(tcp::socket socket, std::shared_ptr<void> ticket) {
  std::make_shared<TcpLink>(std::move(socket), server_, std::move(ticket))->start();
}

WsListener::WsListener(asio::io_context& io, GameServer& server, AcceptGate& gate)
    : Listener(io, gate, "ws", "the game's WebSocket port, --ws-port"), server_(server) {}

void WsListener::startLink(tcp::socket socket, std::shared_ptr<void> ticket) {
  std::make_shared<WsLink>(std::move(socket), server_, std::move(ticket))->start();
}

}  // namespace velmora::server
