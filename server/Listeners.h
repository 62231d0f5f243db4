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


// The answer of an HTTP port that cannot take another connection now.
const std::string& httpRefusal();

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

struct ServerSettings;

// Where the descriptor limit goes: links of the game ports (TCP and WebSocket together), links of
// each web port (HTTP, HTTPS), and of each the share one client address may hold. Game and web
// links have their own budgets, so a flood of half-open requests on one cannot starve the other.
struct ConnectionBudgets {
  std::size_t game = 0, web = 0;
  std::size_t gamePerAddress = 0, webPerAddress = 0;
};
// The settings' values, with those left at 0 taken from the descriptor limit: what it leaves after
// the descriptors open now and a reserve for the server's own files, a sixteenth of it to each web
// port and the rest to the game; an address may hold an eighth of a budget.
ConnectionBudgets connectionBudgets(const ServerSettings& settings);

// The cap on one kind of link, and one address's share of it. When the cap is reached, a newcomer
// from an address that holds fewer links than the busiest one takes the place of that address's
// newest link, which is closed: one machine cannot keep everyone else out.
class AcceptGate {
 public:
  static constexpr std::size_t kReservedDescriptors = 32;

  // One admitted link's place, held by the link until it goes.
  class Ticket {
   public:
    ~Ticket();
    // How to close the link when its place is given to another address's link (any thread calls
    // it; the link hops to its own).
    void onEvict(std::function<void()> evict);

   private:
    friend class AcceptGate;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::string address_;
    std::function<void()> evict_;
    bool counted_ = true;
    std::size_t order_ = 0;
  };
  using TicketPtr = std::shared_ptr<Ticket>;

  AcceptGate(std::size_t maxLinks, std::size_t perAddress);
  // A place for a link from `address`; null when refused (the cap, or the address's share).
  TicketPtr admit(const std::string& address);
  std::size_t open() const;
  std::size_t cap() const { return maxLinks_; }
  std::size_t perAddress() const { return perAddress_; }
  RateLimitedLog& log() { return log_; }

  // Raises the soft descriptor limit to the hard one: a server wants every descriptor it may have.
  static void raiseDescriptorLimit();
  // Descriptors the limit leaves after those open now and the reserve.
  static std::size_t descriptorRoom();

 private:
  std::size_t maxLinks_, perAddress_;
  std::shared_ptr<Ticket::Shared> shared_;
  RateLimitedLog log_;
};

// A game link on WebSocket over TLS (wss): a connection of the HTTPS port whose upgrade request to
// /BlueBox/websocket was read there. It lives on the game's own thread.
void startSecureWebSocket(boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
                          boost::beast::http::request<boost::beast::http::string_body> request, GameServer& server,
                          std::shared_ptr<AcceptGate::Ticket> ticket);

// Work one thread hands to another's io_context in batches. Items wait in the hand-over's queue
// and the target is woken once its source thread's current handler is done, through the source's
// Batch: a burst of sends wakes each target thread once instead of once per item, and each wake-up
// of a thread asleep in epoll costs the waker a system call.
class HandOver {
 public:
  using Packet = std::shared_ptr<const std::vector<std::uint8_t>>;
  // What takes a packet on the target's thread: a send is handed over without a closure.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void take(Packet packet) = 0;
  };
  // The wake-ups due from one source thread, sent when its current handler is done, or `delay`
  // after the first of them: what comes in between goes with the same wake-up, so a busy source
  // wakes each target once per delay rather than once per handler.
  class Batch {
   public:
    explicit Batch(boost::asio::any_io_executor source,
                   std::chrono::microseconds delay = std::chrono::microseconds(0));

   private:
    friend class HandOver;
    struct State;
    std::shared_ptr<State> state_;
  };

  HandOver(boost::asio::any_io_executor target, Batch& source);
  void push(std::function<void()> item);
  void push(std::shared_ptr<Sink> sink, Packet packet);
  // Goes once the source's handler is done, whatever the batch's delay: for what must be in
  // place before the peer can hear of it another way (a link's new key).
  void pushNow(std::function<void()> item);
  // On the target's thread: runs what waits now, without waiting for the wake-up. A target that
  // calls this whenever it is awake anyway is rarely woken for a delayed batch.
  void drainHere();

 private:
  struct Queue;
  // The target is woken by the source's flush, once the handler now running there returns.
  static void wakeLater(const std::shared_ptr<Batch::State>& batch, std::shared_ptr<Queue> queue, bool now = false);
  std::shared_ptr<Batch::State> batch_;
  std::shared_ptr<Queue> queue_;  // shared with the posted drain, which may outlive this
};

// Runs `io` until it is stopped, calling `afterEach` (when given) after every handler. After its
// last handler it keeps polling for `spin` before it sleeps in epoll: under load the next readable
// socket or hand-over comes within that, and a thread found awake spares both it and its waker the
// kernel's wake-up, which costs more than the work. A spin of 0 sleeps at once.
void runPolling(boost::asio::io_context& io, std::chrono::microseconds spin,
                const std::function<void()>& afterEach = {});

// The threads that carry the game links' bytes, one io_context each: a link's socket belongs to
// the thread holding the fewest links when it comes, while the game's state stays on the game's
// own io_context.
class NetworkThreads {
 public:
  // One network thread: its io_context and the hand-overs between it and the game thread.
  struct Lane {
    Lane(boost::asio::io_context& game, HandOver::Batch& fromGame);
    boost::asio::io_context io{1};
    HandOver::Batch fromHere;
    HandOver toGame;
    HandOver toLink;
    std::atomic<std::size_t> links{0};  // open on this thread
  };

  // `threads` 0 means one per core, at most eight. `game` is the game server's io_context. A new
  // link goes to the first thread holding fewer than `fill` links, else to the one holding fewest
  // (0: always the one holding fewest). What the game hands to the threads waits up to `delay` for
  // more to go with (HandOver::Batch). Each thread polls for `spin` before it sleeps (runPolling).
  NetworkThreads(std::size_t threads, boost::asio::io_context& game, std::size_t fill = 0,
                 std::chrono::microseconds delay = std::chrono::microseconds(0),
                 std::chrono::microseconds spin = std::chrono::microseconds(0));
  ~NetworkThreads();
  NetworkThreads(const NetworkThreads&) = delete;
  NetworkThreads& operator=(const NetworkThreads&) = delete;

  // The thread a new link goes to.
  Lane& next();
  // Stops and joins the threads; what is still queued is dropped with the io_contexts.
  void stop();
  std::size_t size() const { return lanes_.size(); }
  Lane& lane(std::size_t i) { return *lanes_[i]; }

 private:
  HandOver::Batch fromGame_;
  std::size_t fill_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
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
  virtual void startLink(boost::asio::ip::tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane) = 0;
  // What a refused connection is told before it is closed, in its port's protocol; empty: nothing.
  virtual const std::string& refusal() const;
  boost::asio::io_context& io_;

 private:
  void accept();
  void refuse(boost::asio::ip::tcp::socket& socket);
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
  const std::string& refusal() const override;
  void startLink(boost::asio::ip::tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane) override;
  GameServer& server_;
};

// Game clients on WebSocket at /BlueBox/websocket: one binary message per packet.
class WsListener : public Listener {
 public:
  WsListener(boost::asio::io_context& io, GameServer& server, AcceptGate& gate, NetworkThreads* network = nullptr);

 private:
  const std::string& refusal() const override;
  void startLink(boost::asio::ip::tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane) override;
  GameServer& server_;
};

}  // namespace velmora::server
