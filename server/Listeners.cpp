#include "server/Listeners.h"

#include "server/GameServer.h"
#include "server/Log.h"
#include "server/Settings.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <stdexcept>

#include <sys/resource.h>

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace sfs = velmora::sfs2x;
using tcp = asio::ip::tcp;

namespace {

// A reader that stops sending to is cut off rather than buffered without end.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// Bytes read but not yet taken by the game thread; past this a link stops reading until it has.
constexpr std::size_t kMaxPendingBytes = 256 * 1024;

std::string describe(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  return ec ? "?" : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// What both kinds of game link share. The game server calls send and close on the game thread;
// they hop to the link's network thread, which alone touches the socket and the queue. Bytes read
// go the other way, posted to the game thread in the order they came, and the end is posted after
// them, so the game server never hears of a link from inside its own call.
class NetLink : public Link, public HandOver::Sink, public std::enable_shared_from_this<NetLink> {
 public:
  ~NetLink() override {
    if (lane_) --lane_->links;
  }

  // The packet travels in the hand-over's own slot: no closure is made for it.
  void send(std::shared_ptr<const std::vector<std::uint8_t>> packet) override {
    if (lane_) return lane_->toLink.push(shared_from_this(), std::move(packet));
    asio::dispatch(executor_, [self = shared_from_this(), packet = std::move(packet)]() mutable {
      self->enqueue(std::move(packet));
    });
  }

  void take(HandOver::Packet packet) override { enqueue(std::move(packet)); }

  void close() override {
    toLink([self = shared_from_this()] {
      if (self->closed_ || self->closing_) return;
      self->closing_ = true;
      if (!self->writing_) self->endAfterWrites();
    });
  }

  std::string remote() const override { return remote_; }

  void encrypt(const sfs::PacketCipher& cipher) override {
    auto install = [self = shared_from_this(), cipher] {
      self->cipher_ = cipher;
      self->reader_.SetCipher(cipher);
    };
    // The client has the key over HTTPS and may send with it at once: no send delay for this.
    if (lane_) return lane_->toLink.pushNow(std::move(install));
    asio::dispatch(executor_, std::move(install));
  }

 protected:
  NetLink(GameServer& server, asio::any_io_executor executor, AcceptGate::TicketPtr ticket, std::string remote,
          NetworkThreads::Lane* lane)
      : server_(server),
        executor_(std::move(executor)),
        lane_(lane),
        ticket_(std::move(ticket)),
        remote_(std::move(remote)) {
    reader_.SetLimits(server_.packetLimits());
    if (lane_) ++lane_->links;
  }

  // Once owned: the gate may close this link to give its place to another address's.
  void watchTicket() {
    if (!ticket_) return;
    ticket_->onEvict([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        logLine(std::string(self->kind()) + " " + self->remote_ + " closed: its address holds the most links at the cap");
        self->close();
      }
    });
  }

  // Starts writing the front of the queue (as much of it as the transport takes at once); the
  // transport calls written() with the number of packets it wrote.
  virtual void write() = 0;
  virtual void read() = 0;
  // Ends the link once the queue is out.
  virtual void endAfterWrites() = 0;
  virtual void closeSocket() = 0;

  void enqueue(std::shared_ptr<const std::vector<std::uint8_t>> packet) {
    if (closed_ || closing_) return;
    // Encrypted here, on the link's thread: one encoding of a packet serves every session.
    if (cipher_) {
      try {
        packet = std::make_shared<const std::vector<std::uint8_t>>(sfs::EncryptPacket(*packet, *cipher_));
      } catch (const std::exception& e) {
        logLine(std::string(kind()) + " #" + std::to_string(id_) + " cannot encrypt: " + e.what());
        return abort();
      }
    }
    queuedBytes_ += packet->size();
    if (queuedBytes_ > kMaxQueuedBytes) {
      logLine(std::string(kind()) + " #" + std::to_string(id_) + " send queue overflow");
      return abort();
    }
    queue_.push_back(std::move(packet));
    if (!writing_) {
      writing_ = true;
      write();
    }
  }

  void written(boost::system::error_code ec, std::size_t packets) {
    writing_ = false;
    if (ec) return finish(ec);
    for (; packets > 0 && !queue_.empty(); --packets) {
      queuedBytes_ -= queue_.front()->size();
      queue_.pop_front();
    }
    if (!queue_.empty()) {
      writing_ = true;
      return write();
    }
    if (closing_) endAfterWrites();
  }

  // Decodes bytes read here and hands the requests to the game thread; the caller reads on only
  // when this says so, else resume() reads on once the game thread has caught up.
  bool deliver(const std::uint8_t* data, std::size_t n) {
    if (unreadable_) return true;  // nothing past a packet that could not be read
    std::vector<sfs::SFSObjectPtr> requests;
    std::string failure;
    GameServer::readPackets(reader_, {data, n}, requests, failure);
    unreadable_ = !failure.empty();
    if (requests.empty() && failure.empty()) return true;  // a packet still coming
    const bool pause = pending_.fetch_add(n) + n > kMaxPendingBytes;
    // Only the id and a weak reference travel: a queued hand-over must not keep the link alive.
    toGame([&server = server_, id = id_, requests = std::move(requests), failure = std::move(failure), n,
            weak = weak_from_this()]() mutable {
      server.receiveDecoded(id, requests, failure);
      auto self = weak.lock();
      if (!self) return;
      // The trees were made on the link's thread; freeing them there keeps it off the game's.
      if (self->lane_) self->lane_->toLink.push([done = std::move(requests)] {});
      const std::size_t before = self->pending_.fetch_sub(n);
      if (before > kMaxPendingBytes && before - n <= kMaxPendingBytes)
        asio::post(self->executor_, [self] { self->resume(); });
    });
    paused_ = pause;
    return !pause;
  }

  // Closes the socket and reports the end, once.
  void finish(boost::system::error_code ec) {
    if (reported_) return;
    reported_ = true;
    closed_ = true;
    closeSocket();
    if (ec && ec != asio::error::eof && ec != asio::error::operation_aborted && ec != asio::error::connection_reset &&
        ec != websocket::error::closed)
      logLine(std::string(kind()) + " #" + std::to_string(id_) + " error: " + ec.message());
    if (id_ == 0) return;  // never opened to the game server
    toGame([&server = server_, id = id_] { server.closed(id); });
  }

  void abort() { finish({}); }

  // From the game thread to this link's thread, and back, in order: through the network
  // thread's hand-overs, or straight on when the link lives on the game thread itself.
  template <class F>
  void toLink(F&& f) {
    if (lane_) return lane_->toLink.push(std::forward<F>(f));
    asio::dispatch(executor_, std::forward<F>(f));
  }
  template <class F>
  void toGame(F&& f) {
    if (lane_) return lane_->toGame.push(std::forward<F>(f));
    asio::post(server_.io(), std::forward<F>(f));
  }

  GameServer& server_;
  asio::any_io_executor executor_;
  NetworkThreads::Lane* lane_;
  AcceptGate::TicketPtr ticket_;  // one of the open-link cap's places, while this link lives
  const std::string remote_;
  int id_ = 0;
  bool closing_ = false;
  bool closed_ = false;

 private:
  void resume() {
    if (!paused_ || closed_) return;
    paused_ = false;
    read();
  }

  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> queue_;
  std::size_t queuedBytes_ = 0;
  std::atomic<std::size_t> pending_{0};
  sfs::PacketReader reader_;  // packets are decoded on the link's thread, not the game's
  std::optional<sfs::PacketCipher> cipher_;
  bool unreadable_ = false;
  bool writing_ = false;
  bool paused_ = false;
  bool reported_ = false;

 protected:
  const std::deque<std::shared_ptr<const std::vector<std::uint8_t>>>& queue() const { return queue_; }
};

class TcpLink final : public NetLink {
 public:
  TcpLink(tcp::socket socket, GameServer& server, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane)
      : NetLink(server, socket.get_executor(), std::move(ticket), describe(socket), lane), socket_(std::move(socket)) {
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
  }

  // On the game thread, before any byte is read.
  void start() {
    watchTicket();
    id_ = server_.open(shared_from_this());
    asio::post(executor_, [self = self()] { self->read(); });
  }

  const char* kind() const override { return "tcp"; }

 private:
  std::shared_ptr<TcpLink> self() { return std::static_pointer_cast<TcpLink>(shared_from_this()); }

  void read() override {
    socket_.async_read_some(asio::buffer(buffer_), [self = self()](boost::system::error_code ec, std::size_t n) {
      if (ec) return self->finish(ec);
      if (self->deliver(self->buffer_.data(), n) && !self->closed_) self->read();
    });
  }

  // Everything queued goes in one write.
  void write() override {
    buffers_.clear();
    for (const auto& packet : queue()) buffers_.push_back(asio::buffer(*packet));
    asio::async_write(socket_, buffers_, [self = self(), packets = buffers_.size()](boost::system::error_code ec, std::size_t) {
      self->written(ec, packets);
    });
  }

  void endAfterWrites() override { abort(); }

  void closeSocket() override {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::vector<asio::const_buffer> buffers_;
};

// Over a plain TCP stream (the WebSocket port) or a TLS one (wss, on the HTTPS port).
template <class Stream>
class WsLink final : public NetLink {
 public:
  WsLink(Stream stream, GameServer& server, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane, const char* kind)
      : NetLink(server, stream.get_executor(), std::move(ticket), describe(beast::get_lowest_layer(stream).socket()), lane),
        ws_(std::move(stream)),
        kind_(kind) {}

  // Reads the upgrade request first so the path can be checked. The upgrade and the WebSocket
  // handshake together get the game handshake's time: a link that never gets that far goes then.
  void start() {
    watchTicket();
    handshakeEnd_ = std::chrono::steady_clock::now() + server_.settings().handshakeTimeout;
    asio::post(executor_, [self = self()] {
      beast::get_lowest_layer(self->ws_).expires_at(self->handshakeEnd_);
      beast::http::async_read(self->ws_.next_layer(), self->buffer_, self->request_,
                              [self](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    });
  }

  // The upgrade request already read by whoever holds the stream (the HTTPS port).
  void start(beast::http::request<beast::http::string_body> request) {
    watchTicket();
    handshakeEnd_ = std::chrono::steady_clock::now() + server_.settings().handshakeTimeout;
    request_ = std::move(request);
    asio::post(executor_, [self = self()] { self->onRequest({}); });
  }

  const char* kind() const override { return kind_; }
  // TLS carries the packets: a zone that wants them encrypted takes them as they are.
  bool secure() const override { return !std::is_same_v<Stream, beast::tcp_stream>; }

 private:
  std::shared_ptr<WsLink> self() { return std::static_pointer_cast<WsLink>(shared_from_this()); }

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
      beast::http::async_write(ws_.next_layer(), *response,
                               [self = self(), response](beast::error_code, std::size_t) {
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
    ws_.async_accept(request_, [self = self()](beast::error_code ec) {
      if (ec) {
        logLine("ws " + self->remote_ + " handshake failed: " + ec.message());
        return;
      }
      self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
      // The session is opened on the game thread; reading starts back here once it has an id.
      asio::post(self->server_.io(), [self] {
        const int id = self->server_.open(self);
        asio::post(self->executor_, [self, id] {
          self->id_ = id;
          if (!self->closed_) self->read();
        });
      });
    });
  }

  void read() override {
    ws_.async_read(message_, [self = self()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish(ec);
      if (!self->ws_.got_binary()) {
        logLine("ws #" + std::to_string(self->id_) + " text frame refused");
        return self->abort();
      }
      auto data = self->message_.cdata();
      const bool more = self->deliver(static_cast<const std::uint8_t*>(data.data()), data.size());
      self->message_.consume(self->message_.size());
      if (more && !self->closed_) self->read();
    });
  }

  // One packet per binary message.
  void write() override {
    ws_.async_write(asio::buffer(*queue().front()),
                    [self = self()](beast::error_code ec, std::size_t) { self->written(ec, 1); });
  }

  void endAfterWrites() override {
    if (closed_) return;
    // A peer that never answers the close frame is not waited for the WebSocket layer's 30 s.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = std::min<std::chrono::steady_clock::duration>(server_.settings().handshakeTimeout,
                                                                             std::chrono::seconds(1));
    ws_.set_option(timeout);
    ws_.async_close(websocket::close_code::normal, [self = self()](beast::error_code ec) { self->finish(ec); });
  }

  void closeSocket() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  websocket::stream<Stream> ws_;
  const char* kind_;
  std::chrono::steady_clock::time_point handshakeEnd_;
  beast::flat_buffer buffer_;
  beast::http::request<beast::http::string_body> request_;
  beast::flat_buffer message_;
};

}  // namespace

void startSecureWebSocket(beast::ssl_stream<beast::tcp_stream> stream,
                          beast::http::request<beast::http::string_body> request, GameServer& server,
                          AcceptGate::TicketPtr ticket) {
  std::make_shared<WsLink<beast::ssl_stream<beast::tcp_stream>>>(std::move(stream), server, std::move(ticket), nullptr,
                                                                 "wss")
      ->start(std::move(request));
}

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

// Descriptors the process holds now (the network threads' own, say); 0 where it cannot tell.
std::size_t descriptorsOpen() {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return ec ? 0 : n;
}

// An address's share when none is set: an eighth of the cap, but a small cap is not cut to nothing.
std::size_t defaultShare(std::size_t cap) { return std::max(cap / 8, std::min<std::size_t>(cap, 8)); }

std::string addressOf(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  return ec ? "?" : endpoint.address().to_string();
}

}  // namespace

std::size_t AcceptGate::descriptorRoom() {
  rlimit lim{};
  // No limit at all: still a finite figure, so that the shares below stay meaningful.
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 20;
  const std::size_t kept = kReservedDescriptors + descriptorsOpen();
  return lim.rlim_cur > kept ? lim.rlim_cur - kept : 0;
}

ConnectionBudgets connectionBudgets(const ServerSettings& settings) {
  const std::size_t room = AcceptGate::descriptorRoom();
  ConnectionBudgets b;
  const std::size_t web = settings.maxHttpConnections ? settings.maxHttpConnections
                                                      : std::max(room / 16, std::min<std::size_t>(room / 4, 16));
  b.web = std::min(web, room / 3);
  const std::size_t gameRoom = room - 2 * b.web;  // the HTTP port's and the HTTPS port's
  b.game = settings.maxConnections ? std::min(settings.maxConnections, gameRoom) : gameRoom;
  b.gamePerAddress = settings.connectionsPerAddress ? settings.connectionsPerAddress : defaultShare(b.game);
  b.webPerAddress = settings.httpPerAddress ? settings.httpPerAddress : defaultShare(b.web);
  return b;
}

struct AcceptGate::Ticket::Shared {
  std::mutex m;
  std::size_t open = 0;
  std::size_t nextOrder = 0;
  // Each address's links, oldest first.
  std::unordered_map<std::string, std::map<std::size_t, Ticket*>> byAddress;
};

AcceptGate::Ticket::~Ticket() {
  if (!shared_) return;
  std::lock_guard lock(shared_->m);
  if (!counted_) return;
  --shared_->open;
  auto it = shared_->byAddress.find(address_);
  if (it == shared_->byAddress.end()) return;
  it->second.erase(order_);
  if (it->second.empty()) shared_->byAddress.erase(it);
}

void AcceptGate::Ticket::onEvict(std::function<void()> evict) {
  std::lock_guard lock(shared_->m);
  evict_ = std::move(evict);
}

AcceptGate::AcceptGate(std::size_t maxLinks, std::size_t perAddress)
    : maxLinks_(maxLinks), perAddress_(std::max<std::size_t>(perAddress, 1)), shared_(std::make_shared<Ticket::Shared>()) {}

std::size_t AcceptGate::open() const {
  std::lock_guard lock(shared_->m);
  return shared_->open;
}

void AcceptGate::raiseDescriptorLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

AcceptGate::TicketPtr AcceptGate::admit(const std::string& address) {
  std::function<void()> evict;
  std::string evicted;
  auto ticket = std::make_shared<Ticket>();
  {
    Ticket::Shared& s = *shared_;
    std::lock_guard lock(s.m);
    auto mine = s.byAddress.try_emplace(address).first;
    const std::size_t held = mine->second.size();
    const auto refuse = [&] {
      if (mine->second.empty()) s.byAddress.erase(mine);
      return nullptr;
    };
    if (held >= perAddress_ || maxLinks_ == 0) return refuse();
    if (s.open >= maxLinks_) {
      // The newest link of the busiest address makes room, when that address holds more than
      // this one would after taking it.
      auto busiest = s.byAddress.end();
      for (auto it = s.byAddress.begin(); it != s.byAddress.end(); ++it)
        if (busiest == s.byAddress.end() || it->second.size() > busiest->second.size()) busiest = it;
      if (busiest == s.byAddress.end() || busiest->second.size() <= held + 1) return refuse();
      Ticket* victim = std::prev(busiest->second.end())->second;
      victim->counted_ = false;
      evict = victim->evict_;
      evicted = busiest->first;
      busiest->second.erase(std::prev(busiest->second.end()));
      if (busiest->second.empty()) s.byAddress.erase(busiest);
      --s.open;
    }
    ticket->shared_ = shared_;
    ticket->address_ = address;
    ticket->order_ = s.nextOrder++;
    mine->second.emplace(ticket->order_, ticket.get());
    ++s.open;
  }
  if (!evicted.empty()) log_.report("at the cap of " + std::to_string(maxLinks_) + ": the newest link of " + evicted +
                                    " closed for one from " + address);
  if (evict) evict();
  return ticket;
}

const std::string& httpRefusal() {
  static const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
      "Retry-After: 5\r\nConnection: close\r\n\r\nserver full\n";
  return answer;
}

struct HandOver::Batch::State {
  State(asio::any_io_executor s, std::chrono::microseconds d) : source(s), delay(d), timer(std::move(s)) {}
  asio::any_io_executor source;
  std::chrono::microseconds delay;
  asio::steady_timer timer;  // armed only while a delayed flush is due
  std::mutex mutex;
  std::vector<std::shared_ptr<HandOver::Queue>> due;
  bool posted = false;     // a flush is posted or the timer armed
  bool postedNow = false;  // a flush is posted that does not wait for the timer
};

struct HandOver::Queue {
  explicit Queue(asio::any_io_executor t) : target(std::move(t)) {}
  struct Item {
    std::function<void()> work;  // empty for a send
    std::shared_ptr<Sink> sink;
    Packet packet;
  };
  asio::any_io_executor target;
  std::mutex mutex;
  std::vector<Item> items;
  std::vector<Item> spare;  // the last batch's storage, kept for the next
  bool posted = false;      // a wake-up is due or a drain is queued
  std::atomic<bool> waiting{false};  // items are queued: read by the target without the lock

  static void drain(const std::shared_ptr<Queue>& queue) {
    std::vector<Item> batch;
    {
      std::lock_guard lock(queue->mutex);
      batch.swap(queue->items);
      queue->items.swap(queue->spare);
      queue->posted = false;
      queue->waiting.store(false, std::memory_order_relaxed);
    }
    // An item may push more; those go in the next drain.
    for (auto& item : batch) {
      if (item.work) item.work();
      else item.sink->take(std::move(item.packet));
    }
    batch.clear();
    std::lock_guard lock(queue->mutex);
    if (queue->spare.capacity() < batch.capacity()) queue->spare.swap(batch);
  }
};

HandOver::Batch::Batch(asio::any_io_executor source, std::chrono::microseconds delay)
    : state_(std::make_shared<State>(std::move(source), delay)) {}

HandOver::HandOver(asio::any_io_executor target, Batch& source)
    : batch_(source.state_), queue_(std::make_shared<Queue>(std::move(target))) {}

void HandOver::wakeLater(const std::shared_ptr<Batch::State>& batch, std::shared_ptr<Queue> queue, bool now) {
  std::lock_guard lock(batch->mutex);
  if (queue) batch->due.push_back(std::move(queue));
  const bool flushNow = now && batch->delay.count() > 0 && !batch->postedNow;
  if (batch->posted && !flushNow) return;
  // Only a weak reference waits in the source's queue: the state, and its timer, go with the
  // batch and its hand-overs, before the io_context they belong to.
  auto flush = [weak = std::weak_ptr<Batch::State>(batch)] {
    auto batch = weak.lock();
    if (!batch) return;
    std::vector<std::shared_ptr<HandOver::Queue>> due;
    {
      std::lock_guard lock(batch->mutex);
      due.swap(batch->due);
      batch->posted = false;
      batch->postedNow = false;
    }
    for (auto& queue : due) {
      {
        // The target may have taken it by itself meanwhile.
        std::lock_guard lock(queue->mutex);
        if (!queue->posted) continue;
      }
      auto target = queue->target;
      asio::post(target, [queue = std::move(queue)] { HandOver::Queue::drain(queue); });
    }
  };
  if (flushNow) {
    // An armed timer's later flush finds nothing left, or what came since.
    batch->postedNow = true;
    batch->posted = true;
    return asio::post(batch->source, std::move(flush));
  }
  batch->posted = true;
  if (batch->delay.count() <= 0) return asio::post(batch->source, std::move(flush));
  batch->timer.expires_after(batch->delay);
  batch->timer.async_wait([flush = std::move(flush)](boost::system::error_code) { flush(); });
}

void HandOver::push(std::function<void()> item) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back({std::move(item), nullptr, nullptr});
    queue_->waiting.store(true, std::memory_order_release);
    if (queue_->posted) return;
    queue_->posted = true;
  }
  wakeLater(batch_, queue_);
}

void HandOver::pushNow(std::function<void()> item) {
  bool first = false;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back({std::move(item), nullptr, nullptr});
    queue_->waiting.store(true, std::memory_order_release);
    first = !queue_->posted;
    queue_->posted = true;
  }
  // Already due, the queue is in the batch's list: only the flush is hurried.
  wakeLater(batch_, first ? queue_ : nullptr, true);
}

void HandOver::push(std::shared_ptr<Sink> sink, Packet packet) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back({{}, std::move(sink), std::move(packet)});
    queue_->waiting.store(true, std::memory_order_release);
    if (queue_->posted) return;
    queue_->posted = true;
  }
  wakeLater(batch_, queue_);
}

void HandOver::drainHere() {
  if (queue_->waiting.load(std::memory_order_acquire)) Queue::drain(queue_);
}

NetworkThreads::Lane::Lane(asio::io_context& game, HandOver::Batch& fromGame)
    : fromHere(io.get_executor()), toGame(game.get_executor(), fromHere), toLink(io.get_executor(), fromGame) {}

void runPolling(asio::io_context& io, std::chrono::microseconds spin, const std::function<void()>& afterEach) {
  if (spin.count() <= 0 && !afterEach) {
    io.run();
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto lastWork = Clock::now();
  while (!io.stopped()) {
    if (spin.count() > 0) {
      if (io.poll_one() > 0) {
        if (afterEach) afterEach();
        lastWork = Clock::now();
        continue;
      }
      if (Clock::now() - lastWork < spin) continue;
    }
    // Asleep in epoll until something comes; a post from another thread wakes it.
    if (io.run_one() > 0) {
      if (afterEach) afterEach();
      lastWork = Clock::now();
    }
  }
}

NetworkThreads::NetworkThreads(std::size_t threads, asio::io_context& game, std::size_t fill,
                               std::chrono::microseconds delay, std::chrono::microseconds spin)
    : fromGame_(game.get_executor(), delay), fill_(fill) {
  // At ten thousand links four threads were each half busy and eight cut the latency's tail;
  // past that the game thread is the limit, and every thread holds three descriptors.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (std::size_t i = 0; i < threads; ++i) {
    lanes_.push_back(std::make_unique<Lane>(game, fromGame_));
    work_.push_back(asio::make_work_guard(lanes_.back()->io));
    // A timer makes the context open its reactor's descriptors now rather than with its first
    // link, so that the accept gate, made next, counts them.
    asio::steady_timer opens(lanes_.back()->io);
  }
  // With a delay, a thread takes what the game has queued for it whenever it is awake for its own
  // links: the game's timer wakes only a thread that has been asleep all the while.
  for (auto& lane : lanes_)
    threads_.emplace_back([&lane = *lane, spin, delay] {
      if (delay.count() <= 0) return runPolling(lane.io, spin);
      runPolling(lane.io, spin, [&lane] { lane.toLink.drainHere(); });
    });
}

NetworkThreads::~NetworkThreads() { stop(); }

NetworkThreads::Lane& NetworkThreads::next() {
  // Counted by the links open now: short login links that came and went weigh nothing. The first
  // thread with room under the fill takes it, so a light load keeps few threads busy and each is
  // woken for more at a time; once all are that full, the one holding fewest.
  Lane* best = lanes_.front().get();
  for (auto& lane : lanes_) {
    const std::size_t links = lane->links.load(std::memory_order_relaxed);
    if (links < fill_) return *lane;
    if (links < best->links.load(std::memory_order_relaxed)) best = lane.get();
  }
  return *best;
}

void NetworkThreads::stop() {
  for (auto& lane : lanes_) lane->io.stop();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

Listener::Listener(asio::io_context& io, AcceptGate& gate, const char* kind, const char* purpose,
                   NetworkThreads* network)
    : io_(io), gate_(gate), network_(network), kind_(kind), purpose_(purpose), acceptor_(io), retry_(io) {}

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
  NetworkThreads::Lane* lane = network_ ? &network_->next() : nullptr;
  acceptor_.async_accept(lane ? lane->io : io_, [this, lane](boost::system::error_code ec, tcp::socket socket) {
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
    const std::string address = addressOf(socket);
    if (auto ticket = gate_.admit(address)) {
      startLink(std::move(socket), std::move(ticket), lane);
    } else {
      gate_.log().report(std::string(kind_) + " connection refused: " + std::to_string(gate_.open()) + " of " +
                         std::to_string(gate_.cap()) + " links open here, " + std::to_string(gate_.perAddress()) +
                         " at most from one address (" + address + ")");
      refuse(socket);
    }
    accept();
  });
}

const std::string& Listener::refusal() const {
  static const std::string nothing;
  return nothing;
}

void Listener::refuse(tcp::socket& socket) {
  boost::system::error_code ignored;
  const std::string& answer = refusal();
  if (!answer.empty()) {
    // What the client sent already is read away first, so the close is not a reset that could
    // overtake the answer; the answer fits an empty send buffer, so nothing here waits.
    socket.non_blocking(true, ignored);
    std::array<char, 2048> discard;
    for (int i = 0; i < 4 && socket.read_some(asio::buffer(discard), ignored) > 0;) ++i;
    socket.write_some(asio::buffer(answer), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
  }
  socket.close(ignored);
}

TcpListener::TcpListener(asio::io_context& io, GameServer& server, AcceptGate& gate, NetworkThreads* network)
    : Listener(io, gate, "tcp", "the game's TCP port, --tcp-port", network), server_(server) {}

// A handshake answered with "server full": the client reports why it could not connect.
const std::string& TcpListener::refusal() const {
  static const std::string answer = [] {
    auto p = sfs::SFSObject::NewInstance();
    p->PutShort("ec", 7);
    p->PutUtfStringArray("ep", {});
    sfs::Message m;
    m.controller = 0;
    m.action = 0;
    m.params = p;
    auto bytes = sfs::EncodePacket(m, sfs::PacketSettings{1 << 20, 1 << 20});
    return std::string(bytes.begin(), bytes.end());
  }();
  return answer;
}

const std::string& WsListener::refusal() const { return httpRefusal(); }

void TcpListener::startLink(tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane) {
  std::make_shared<TcpLink>(std::move(socket), server_, std::move(ticket), lane)->start();
}

WsListener::WsListener(asio::io_context& io, GameServer& server, AcceptGate& gate, NetworkThreads* network)
    : Listener(io, gate, "ws", "the game's WebSocket port, --ws-port", network), server_(server) {}

void WsListener::startLink(tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane* lane) {
  std::make_shared<WsLink<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), server_, std::move(ticket), lane, "ws")
      ->start();
}

}  // namespace velmora::server
