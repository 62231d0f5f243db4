#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::server {

class GameServer;

// Opens, binds and listens; a failure throws with the address, the port and what it was for
// ("the game's TCP port"), so a busy port is named in the start-up error.
void listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, std::uint16_t port,
              const std::string& purpose);

// A game link on WebSocket over TLS (wss): a connection of the HTTPS port whose upgrade request to
// /BlueBox/websocket was read there. It lives on the game's own thread.
void startSecureWebSocket(boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
                          boost::beast::http::request<boost::beast::http::string_body> request, GameServer& server,
                          std::shared_ptr<void> ticket);

// Says a recurring condition once per interval: the first time at once, then at most once per
// interval with the number of times it happened in between.
class RateLimitedLog {
 public:
  explicit RateLimitedLog(std::chrono::milliseconds interval = std::chrono::seconds(10)) : interval_(interval) {}
  void report(const std::string& what);

 private:
  std::mutex m_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_{};
  bool logged_ = false;
  int suppressed_ = 0;
};

// What the accept loops share: the cap on open game links (TCP and WebSocket together) and the
// log of refused or failed accepts. Whatever the cap, the links of every gate in the process stay
// within what the descriptor limit leaves after those open when it is made (the network threads'
// among them) and a reserve for the server's own files, so the
// server never runs itself out of descriptors: a connection past that is accepted and closed.
class AcceptGate {
 public:
  static constexpr std::size_t kReservedDescriptors = 32;

  explicit AcceptGate(std::size_t maxLinks);
  // A ticket for one more link, held by the link until it goes; null when the cap is reached.
  std::shared_ptr<void> admit();
  std::size_t open() const { return count_->n; }
  RateLimitedLog& log() { return log_; }

  // Raises the soft descriptor limit to the hard one: a server wants every descriptor it may have.
  static void raiseDescriptorLimit();

 private:
  struct Count {
    std::atomic<std::size_t> n{0};
  };
  std::size_t maxLinks_;
  std::size_t descriptorRoom_;  // links the descriptor limit allows, all gates together
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
  RateLimitedLog log_;
};

// Work one thread hands to another's io_context in batches: the first item after a drain posts
// one drain, which runs everything queued by then in order. Under load one wake-up and one pass
// through the target's queue carry many items instead of one each.
class HandOver {
 public:
  explicit HandOver(boost::asio::any_io_executor target);
  void push(std::function<void()> item);

 private:
  struct Queue;
  boost::asio::any_io_executor target_;
  std::shared_ptr<Queue> queue_;  // shared with the posted drain, which may outlive this
};

// The threads that carry the game links' bytes, one io_context each: a link's socket belongs to
// one of them, taken in turn, while the game's state stays on the game's own io_context.
class NetworkThreads {
 public:
  // One network thread: its io_context and the hand-overs between it and the game thread.
  struct Lane {
    explicit Lane(boost::asio::io_context& game);
    boost::asio::io_context io{1};
    HandOver toGame;
    HandOver toLink;
  };

  // `threads` 0 means one per core, at most eight. `game` is the game server's io_context.
  NetworkThreads(std::size_t threads, boost::asio::io_context& game);
  ~NetworkThreads();
  NetworkThreads(const NetworkThreads&) = delete;
  NetworkThreads& operator=(const NetworkThreads&) = delete;

  Lane& next();
  // Stops and joins the threads; what is still queued is dropped with the io_contexts.
  void stop();
  std::size_t size() const { return lanes_.size(); }

 private:
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> next_{0};
};

// Accepts connections on one port and hands each to startLink. When accepting fails (out of
// descriptors, most often) it pauses before trying again, from 10 ms up to a second, instead of
// spinning on the error.
class Listener {
 public:
  // kind names the port in log lines ("tcp"); purpose names it in a start-up error. Accepted
  // sockets go to `network`'s threads when given, else they stay on `io`.
  Listener(boost::asio::io_context& io, AcceptGate& gate, const char* kind, const char* purpose,
           NetworkThreads* network = nullptr);
  virtual ~Listener() = default;
  void start(const std::string& host, std::uint16_t port);
  void stop();
  std::uint16_t port() const;

 protected:
  // `lane` is the network thread the socket belongs to, or null when it stays on `io`.
  virtual void startLink(boost::asio::ip::tcp::socket socket, std::shared_ptr<void> ticket, NetworkThreads::Lane* lane) = 0;
  boost::asio::io_context& io_;

 private:
  void accept();
  AcceptGate& gate_;
  NetworkThreads* network_;
  const char* kind_;
  const char* purpose_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  std::chrono::milliseconds backoff_{0};
};

// Game clients on TCP: every connection's bytes go to the game server's stream reader.
class TcpListener : public Listener {
 public:
  TcpListener(boost::asio::io_context& io, GameServer& server, AcceptGate& gate, NetworkThreads* network = nullptr);

 private:
  void startLink(boost::asio::ip::tcp::socket socket, std::shared_ptr<void> ticket, NetworkThreads::Lane* lane) override;
  GameServer& server_;
};

// Game clients on WebSocket at /BlueBox/websocket: one binary message per packet.
class WsListener : public Listener {
 public:
  WsListener(boost::asio::io_context& io, GameServer& server, AcceptGate& gate, NetworkThreads* network = nullptr);

 private:
  void startLink(boost::asio::ip::tcp::socket socket, std::shared_ptr<void> ticket, NetworkThreads::Lane* lane) override;
  GameServer& server_;
};

}  // namespace velmora::server
