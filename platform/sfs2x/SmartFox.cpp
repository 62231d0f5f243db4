/*
 * Keeps a client session with a game server over TCP and turns its packets into events. Public
 * calls change shared state under a mutex and post their work to one network thread, which alone
 * runs the socket, timers and write queues. Connecting goes through name lookup, TCP connect,
 * handshake and, if set, an HTTPS key exchange before CONNECTION is fired. Received packets pass
 * from OnRead through Handle to the handlers, which update the session and then call Fire; events
 * wait for ProcessEvents or are delivered at once. A dropped link may be resumed, otherwise Close
 * reports the end.
 */
#include "platform/sfs2x/SmartFox.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sfs2x/ErrorMessages.h"
#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace velmora::sfs2x {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Sent in the first handshake as well as in the one that resumes a session.
constexpr const char* kApiVersion = "1.8.6";
constexpr const char* kClientType = "C++:Velmora";

// The server's disconnection codes index this list; 3 (its own "unknown") reads "manual".
constexpr const char* kReasons[] = {"idle", "kick", "ban", "manual", "unknown"};

// Elements 0 and 1 must be there; a shorter array leaves the two numbers after them at 0.
// Comparing the id with myId marks this client's own user.
UserPtr UserFromArray(const SFSArray& a, std::int32_t myId) {
  const std::int32_t id = a.GetInt(0);
  return std::make_shared<User>(id, std::string(a.GetUtfString(1)), a.Size() > 2 ? a.GetShort(2) : 0,
                                a.Size() > 3 ? a.GetShort(3) : 0, id == myId);
}

Room RoomFromArray(const SFSArray& a) {
  Room room(a.GetInt(0), std::string(a.GetUtfString(1)), std::string(a.GetUtfString(2)), a.GetBool(3));
  room.SetHidden(a.GetBool(4));
  room.SetPasswordProtected(a.GetBool(5));
  room.SetUserCount(a.GetShort(6));
  room.SetMaxUsers(a.GetShort(7));
  // The spectator numbers sit at 9 and 10, so they are read only from a game room's array of at
  // least 11 elements. Element 8 is not used.
  if (room.IsGame() && a.Size() > 10) {
    room.SetSpectatorCount(a.GetShort(9));
    room.SetMaxSpectators(a.GetShort(10));
  }
  return room;
}

// One key exchange over HTTPS; the handlers hold it while they run.
struct KeyFetch {
  KeyFetch(asio::io_context& io, std::shared_ptr<ssl::context> context) : tls(std::move(context)), stream(io, *tls) {}
  // Declared before stream, which is built from it, so it is constructed first and destroyed last.
  std::shared_ptr<ssl::context> tls;
  beast::ssl_stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // Built just before the request goes out, since a parser serves one message only.
  std::optional<http::response_parser<http::string_body>> parser;
};

// Callers check for "ec" first. A missing "ep" counts as an empty parameter list.
std::string ErrorText(const SFSObject& p) {
  const auto* params = p.TryGetUtfStringArray("ep");
  return ErrorMessage(p.GetShort("ec"), params ? *params : std::vector<std::string>{});
}

}  // namespace

// Pending handlers and the network thread hold shared pointers to this object, so it can outlive
// the SmartFox that made it until Shutdown has let them finish. The mutex is not recursive and is
// never held while a listener runs, so listeners may call back into the client.
class SmartFox::Impl : public std::enable_shared_from_this<Impl> {
 public:
  explicit Impl(bool debug)
      : debug_(debug), socket_(io_), connectTimer_(io_), lagTimer_(io_), retryTimer_(io_), resumeTimer_(io_) {}

  ~Impl() {
    // The last reference may be dropped on the network thread itself, and destroying a std::thread
    // that is still joinable would end the program.
    if (thread_.joinable()) thread_.detach();
  }

  // ---- called from any thread ----

  void SetThreadSafe(bool enabled) {
    std::lock_guard lock(mutex_);
    // Decides per event in Fire. Events already queued stay there until ProcessEvents is called,
    // even after a switch to direct delivery.
    threadSafe_ = enabled;
  }

  void SetForceIPv6(bool enabled) {
    std::lock_guard lock(mutex_);
    // Read once the lookup has finished. It moves IPv6 addresses to the front but does not drop
    // the IPv4 ones.
    forceIPv6_ = enabled;
  }

  void AddListener(std::string_view type, EventListener listener) {
    std::lock_guard lock(mutex_);
    // Held by shared pointer so that Deliver can copy the list under the lock and call the
    // listeners after releasing it.
    listeners_[std::string(type)].push_back(std::make_shared<EventListener>(std::move(listener)));
  }

  void RemoveListeners() {
    std::lock_guard lock(mutex_);
    // A delivery under way works on its own copy of the list and still calls the listeners in it.
    listeners_.clear();
  }

  void SetResolver(SmartFox::Resolver resolver) {
    std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
  }

  void SetEncryption(EncryptionSettings settings) {
    std::lock_guard lock(mutex_);
    // Copied when the handshake is answered, so a later change counts from the next connection.
    encryption_ = std::move(settings);
  }

  void SetReconnection(bool enabled) {
    std::lock_guard lock(mutex_);
    // Looked at when a link drops, not when it is made.
    reconnection_ = enabled;
  }

  bool IsEncrypted() const {
    std::lock_guard lock(mutex_);
    // False while a link is being resumed, although the session's key is kept for it.
    return phase_ == Phase::Connected && settings_.cipher.has_value();
  }

  // Bad arguments and a client that is not idle throw here; whatever happens after that comes as a
  // CONNECTION event, since the call returns before the lookup is done.
  void Connect(const std::string& host, std::uint16_t port) {
    if (host.empty()) throw std::invalid_argument("SmartFox::Connect: empty host");
    if (port == 0) throw std::invalid_argument("SmartFox::Connect: port 0");
    SmartFox::Resolver resolve;
    std::uint64_t attempt = 0;
    {
      std::lock_guard lock(mutex_);
      // Test and change happen under one lock, so two threads cannot both begin a connection.
      if (phase_ != Phase::Idle) throw std::runtime_error("SmartFox::Connect: already connected or connecting");
      phase_ = Phase::Connecting;
      host_ = host;
      // A copy, so SetResolver during the lookup affects only later connections.
      resolve = resolver_ ? resolver_ : SmartFox::Resolver(&ResolveHost);
      // Numbers the lookups. If Connect, Disconnect and Connect follow quickly, the slow answer of
      // lookup 1 meets the number 2 in OnResolved and is ignored.
      attempt = ++resolveAttempt_;
    }
    Log("connecting to " + host + ":" + std::to_string(port));
    StartThread();
    // A slow resolver may take seconds: it runs on a thread of its own, never the caller's, and
    // hands the addresses to the network thread. Nothing it holds keeps this client alive.
    std::thread([weak = weak_from_this(), resolve = std::move(resolve), host, port, attempt] {
      std::vector<std::string> addresses;
      std::string error;
      try {
        addresses = resolve(host, port);
      } catch (const std::exception& e) {
        // Turned into text because an exception that leaves a thread's function ends the program;
        // OnResolved reports it.
        error = e.what();
      }
      if (auto self = weak.lock())
        asio::post(self->io_, [weak, host, port, attempt, addresses = std::move(addresses), error = std::move(error)] {
          if (auto me = weak.lock()) me->OnResolved(attempt, host, port, addresses, error);
        });
    }).detach();
  }

  void Disconnect() {
    {
      std::lock_guard lock(mutex_);
      if (phase_ == Phase::Idle || phase_ == Phase::Closing) return;
      // Set at once, so IsConnected is false and Send refuses from here on, before the network
      // thread gets to the close itself.
      phase_ = Phase::Closing;
    }
    asio::post(io_, [self = shared_from_this()] { self->Close("manual", true); });
  }

  bool IsConnected() const {
    std::lock_guard lock(mutex_);
    // A link being resumed still counts: the session is alive and what is sent waits for it.
    return phase_ == Phase::Connected || phase_ == Phase::Reconnecting;
  }

  // The message is built and encoded on the caller's thread, so the request need not outlive the
  // call. Sends from one thread keep their order, because the posted writes run in turn on the
  // network thread.
  void Send(const IRequest& request) {
    std::vector<std::uint8_t> packet;
    {
      std::lock_guard lock(mutex_);
      if (phase_ != Phase::Connected && phase_ != Phase::Reconnecting) {
        // LogLocked, not Log: the mutex is already held and locking it twice would hang.
        LogLocked("send ignored: not connected");
        return;
      }
      try {
        // Encoded under the lock because the context and the packet settings, with the key, may
        // change on the network thread. During a resume the session's settings still apply.
        packet = EncodePacket(request.Build(context_), settings_);
      } catch (const MessageTooLargeError& e) {
        LogLocked(std::string("refusing to send: ") + e.what());
        // A message over the limit ends the whole connection, while other build errors drop just
        // this request. Closing keeps more packets from being sent until the posted Close runs.
        phase_ = Phase::Closing;
        asio::post(io_, [self = shared_from_this()] { self->Close("unknown"); });
        return;
      } catch (const std::exception& e) {
        LogLocked(std::string("send ignored: ") + e.what());
        return;
      }
    }
    asio::post(io_, [self = shared_from_this(), packet = std::move(packet)]() mutable { self->Write(std::move(packet)); });
  }

  void EnableLagMonitor(bool enabled, int intervalSeconds, int queueSize) {
    {
      std::lock_guard lock(mutex_);
      lagEnabled_ = enabled;
      // Values below 1 become 1, so the timer cannot spin and the average has at least one sample.
      lagInterval_ = std::chrono::seconds(std::max(1, intervalSeconds));
      lagQueueSize_ = static_cast<std::size_t>(std::max(1, queueSize));
    }
    // Without a network thread there is nothing to restart; the values are kept and OnLogin starts
    // the monitor with them.
    if (started_) asio::post(io_, [self = shared_from_this()] { self->RestartLagMonitor(); });
  }

  void ProcessEvents() {
    std::deque<SFSEvent> events;
    {
      std::lock_guard lock(mutex_);
      // Takes the whole batch so that listeners run without the lock. Events queued while they run
      // wait for the next call.
      events.swap(queued_);
    }
    for (const auto& event : events) Deliver(event);
  }

  UserPtr MySelf() const {
    std::lock_guard lock(mutex_);
    return myself_;
  }

  RoomPtr LastJoinedRoom() const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(context_.lastJoinedRoomId);
    // A copy of the room as it is now, which later changes do not reach; null when no joined room
    // is on record.
    return it == rooms_.end() ? nullptr : std::make_shared<const Room>(it->second.room);
  }

  std::string CurrentZone() const {
    std::lock_guard lock(mutex_);
    return zone_;
  }

  std::string SessionToken() const {
    std::lock_guard lock(mutex_);
    return context_.sessionToken;
  }

  std::size_t CompressionThreshold() const {
    std::lock_guard lock(mutex_);
    return settings_.compressionThreshold;
  }

  std::size_t MaxMessageSize() const {
    std::lock_guard lock(mutex_);
    return settings_.maxMessageSize;
  }

  void SetMaxIncoming(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // Both limits, for the payload as received and for its inflated size, get the same value. The
    // current reader keeps its own; the next link's reader takes the new ones.
    incoming_.maxPayloadSize = bytes;
    incoming_.maxInflatedSize = bytes;
  }

  void SetConnectionTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    // Read when the next TCP connect starts, so a running attempt keeps its deadline.
    connectTimeout_ = timeout;
  }

  // Closes the link without further events and stops the network thread.
  void Shutdown() {
    {
      std::lock_guard lock(mutex_);
      // Checked by Fire and Deliver, so no new event is queued and no further listener is called
      // once this is set.
      shutdown_ = true;
      phase_ = Phase::Idle;
      queued_.clear();
    }
    if (!started_) return;
    // Everything pending completes as aborted and nothing re-arms, so run() returns by itself
    // and no handler is left holding the state.
    asio::post(io_, [self = shared_from_this()] {
      boost::system::error_code ignored;
      self->socket_.close(ignored);
      self->connectTimer_.cancel();
      self->lagTimer_.cancel();
      self->writes_.clear();
      self->StopKeyFetch();
      self->retryTimer_.cancel();
      self->resumeTimer_.cancel();
      self->resend_.clear();
      // While this guard exists run() does not return, so dropping it lets the thread end after
      // the aborted handlers have run.
      self->work_.reset();
    });
    if (std::this_thread::get_id() == thread_.get_id()) {
      // Released from one of our own listeners: the thread finishes on its own.
      thread_.detach();
    } else {
      thread_.join();
    }
  }

 private:
  // Reconnecting: the link dropped and the session is being resumed on a new one.
  enum class Phase { Idle, Connecting, Handshaking, Connected, Reconnecting, Closing };

  struct RoomState {
    Room room;
    // Filled by joins and by users who enter; a room known only from the login's list starts
    // without users.
    std::map<std::int32_t, UserPtr> users;
  };

  void StartThread() {
    // The thread is started once and serves all later connections of this client.
    if (started_) return;
    started_ = true;
    // Keeps run() going while nothing is pending, such as during a lookup or between two
    // connections.
    work_.emplace(io_.get_executor());
    // The thread keeps the state alive until it has stopped.
    thread_ = std::thread([self = shared_from_this()] {
      try {
        self->io_.run();
      } catch (const std::exception& e) {
        std::cerr << "[sfs2x] network thread stopped: " << e.what() << "\n";
      }
    });
  }

  // ---- network thread ----

  static std::vector<std::string> ResolveHost(const std::string& host, std::uint16_t port) {
    // The default resolver blocks on an io_context of its own, so the network thread stays free. A
    // failed lookup throws, which the calling thread in Connect turns into text.
    asio::io_context io;
    tcp::resolver resolver(io);
    std::vector<std::string> addresses;
    for (const auto& entry : resolver.resolve(host, std::to_string(port)))
      addresses.push_back(entry.endpoint().address().to_string());
    return addresses;
  }

  void OnResolved(std::uint64_t attempt, const std::string& host, std::uint16_t port,
                  const std::vector<std::string>& addresses, std::string error) {
    std::vector<tcp::endpoint> endpoints;
    for (const auto& text : addresses) {
      boost::system::error_code ec;
      const auto address = asio::ip::make_address(text, ec);
      // Text that is no IP address is skipped, since a custom resolver may return anything. If
      // none is left, the lookup counts as failed with "no address".
      if (!ec) endpoints.emplace_back(address, port);
    }
    if (error.empty() && endpoints.empty()) error = "no address";
    {
      std::lock_guard lock(mutex_);
      // Disconnected meanwhile (the close that Disconnect posted reports it), or a later attempt.
      if (phase_ != Phase::Connecting || attempt != resolveAttempt_) return;
      if (error.empty()) {
        // The order within each family stays: v4a, v6a, v4b, v6b becomes v6a, v6b, v4a, v4b.
        if (forceIPv6_)
          std::stable_partition(endpoints.begin(), endpoints.end(), [](const auto& e) { return e.address().is_v6(); });
      } else {
        // Idle before the event is fired, so a listener can call Connect again from it.
        phase_ = Phase::Idle;
      }
    }
    if (!error.empty()) {
      Log("cannot resolve " + host + ": " + error);
      Fire(SFSEvent(std::string(SFSEvent::CONNECTION), {{"success", false}}));
      return;
    }
    StartConnect(std::move(endpoints));
  }

  void StartConnect(std::vector<tcp::endpoint> endpoints) {
    std::chrono::milliseconds timeout;
    {
      std::lock_guard lock(mutex_);
      if (phase_ != Phase::Connecting) return;  // disconnected before we started
      timeout = connectTimeout_;
    }
    // Kept so that a dropped link can be resumed at the same addresses without another lookup.
    endpoints_ = endpoints;
    // Each handler remembers this number and does nothing once attempt_ has moved on, so late
    // results of an older link cannot touch a newer one.
    const std::uint64_t attempt = ++attempt_;
    // One deadline covers the TCP connect and the handshake answer.
    connectTimer_.expires_after(timeout);
    connectTimer_.async_wait([self = shared_from_this(), attempt](const boost::system::error_code& ec) {
      // A cancelled wait comes with an error. One that had already expired comes without, and then
      // the phase shows whether there is still something to time out.
      if (ec || attempt != self->attempt_) return;
      Phase phase;
      {
        std::lock_guard lock(self->mutex_);
        phase = self->phase_;
      }
      if (phase == Phase::Connecting) {
        self->Log("connection timed out");
        boost::system::error_code ignored;
        self->socket_.close(ignored);  // the connect handler reports it
      } else if (phase == Phase::Handshaking) {
        // With a key exchange under way the handshake was answered, so the missing key is the
        // reason, and it goes into the event's "errorMessage".
        if (self->fetch_) self->failure_ = "no packet key in time";
        self->Log(self->fetch_ ? "no packet key in time" : "no answer to the handshake");
        self->Close("unknown");
      }
    });
    // Tries the addresses in their order until one accepts.
    asio::async_connect(socket_, endpoints,
                        [self = shared_from_this(), attempt](const boost::system::error_code& ec, const tcp::endpoint&) {
                          if (attempt != self->attempt_) return;
                          self->OnConnected(ec);
                        });
  }

  void OnConnected(const boost::system::error_code& ec) {
    {
      std::lock_guard lock(mutex_);
      // Disconnected or shut down during the connect: the socket is not used, even if it did
      // connect.
      if (phase_ != Phase::Connecting) {
        boost::system::error_code ignored;
        socket_.close(ignored);
        if (phase_ == Phase::Closing) phase_ = Phase::Idle;
        return;
      }
      if (ec) {
        phase_ = Phase::Idle;
      } else {
        phase_ = Phase::Handshaking;
        // A new reader for each link, so no half packet and no key of an earlier link is carried
        // over, and changed size limits take effect.
        reader_ = PacketReader(incoming_);
      }
    }
    if (ec) {
      Log("connection failed: " + ec.message());
      connectTimer_.cancel();
      boost::system::error_code ignored;
      socket_.close(ignored);
      // The phase is already Idle and the socket closed, so a listener may connect again at once.
      Fire(SFSEvent(std::string(SFSEvent::CONNECTION), {{"success", false}}));
      return;
    }
    boost::system::error_code ignored;
    // Packets are small and timing matters, so they are not held back to be merged.
    socket_.set_option(tcp::no_delay(true), ignored);
    Read();
    Message handshake{controller::kSystem, action::kHandshake};
    handshake.params->PutUtfString("api", kApiVersion);
    handshake.params->PutUtfString("cl", kClientType);
    handshake.params->PutBool("bin", true);
    // Sent through Write because Send refuses before the phase is Connected. Default settings
    // apply, as neither limits nor a key have been agreed yet.
    Write(EncodePacket(handshake, PacketSettings{}));
  }

  void Read() {
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this(), attempt = attempt_](const boost::system::error_code& ec,
                                                                            std::size_t n) {
                              if (attempt == self->attempt_) self->OnRead(ec, n);
                            });
  }

  void OnRead(const boost::system::error_code& ec, std::size_t n) {
    // The code that closed the socket also reports it, so nothing more is done here.
    if (ec == asio::error::operation_aborted) return;  // we closed it ourselves
    if (ec) {
      Log(reader_.InsidePacket() ? "link closed in the middle of a packet" : "link closed: " + ec.message());
      // The order counts: a drop during a resume is one failed try, a drop of a live session
      // starts a resume, and only what remains ends the connection.
      if (resuming_) return ResumeAttemptFailed();
      if (StartResume()) return;
      Close("unknown");
      return;
    }
    try {
      // One read may hold several packets or part of one; the reader keeps the rest and calls back
      // once per complete packet.
      reader_.Feed(std::span(readBuffer_.data(), n), [this](SFSObjectPtr root) {
        if (socket_.is_open()) Handle(Message::FromEnvelope(*root));  // nothing after a close
      });
    } catch (const std::exception& e) {
      // After bad framing the start of the next packet is unknown, so the link cannot go on. Bad
      // content within a well-formed system message is dealt with in Handle and costs only that
      // message.
      Log(std::string("bad data from the server, closing: ") + e.what());
      Close("unknown");
      return;
    }
    // A handler may have closed the link, and then no further read is started.
    if (socket_.is_open() && !closing_) Read();
  }

  void Write(std::vector<std::uint8_t> packet) {
    // Held while the link is resumed, and sent after its handshake, in order.
    if (resuming_) {
      // The limit counts packets. One more than 4096 gives the session up instead of letting the
      // queue grow on.
      if (resend_.size() >= kMaxResend) return GiveUpResume("too much to send while resuming");
      resend_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(packet)));
      return;
    }
    WriteNow(std::move(packet));
  }

  // Skips the check for a resume, because the resume's own handshake has to go out while
  // everything else is held.
  void WriteNow(std::vector<std::uint8_t> packet) {
    if (!socket_.is_open() || closing_) return;
    // A stream allows one async_write at a time, so only an empty queue starts one; otherwise the
    // running write's handler takes the next packet.
    const bool idle = writes_.empty();
    writes_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(packet)));
    if (idle) WriteNext();
  }

  void WriteNext() {
    // The handler owns its buffer, so a close may drop the queue while a write is in flight.
    auto buffer = writes_.front();
    asio::async_write(socket_, asio::buffer(*buffer),
                      [self = shared_from_this(), buffer, attempt = attempt_](const boost::system::error_code& ec,
                                                                              std::size_t) {
                        if (attempt != self->attempt_) return;
                        if (ec) {
                          if (ec != asio::error::operation_aborted) self->Log("write failed: " + ec.message());
                          self->writes_.clear();
                          return;  // the read side reports the loss
                        }
                        // The packet stays at the front until it is fully written, so StartResume
                        // still finds it if the link drops halfway. The comparison covers a queue
                        // that was cleared meanwhile.
                        if (!self->writes_.empty() && self->writes_.front() == buffer) self->writes_.pop_front();
                        if (!self->writes_.empty()) self->WriteNext();
                      });
  }

  // Ends the link once; CONNECTION_LOST follows only if CONNECTION succeeded.
  // `asked`: this client hung up itself (a zone switch, a logout), which is no loss worth a log line.
  void Close(const std::string& reason, bool asked = false) {
    // closing_ stays set until the events are out, which bars a nested Close as well as new reads
    // and writes.
    if (closing_) return;
    Phase was;
    {
      std::lock_guard lock(mutex_);
      was = phase_;
      // Two closes can be on their way, such as a lost link and a posted Disconnect; the second
      // finds nothing open and reports nothing.
      if (was == Phase::Idle && !socket_.is_open()) return;
    }
    closing_ = true;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    connectTimer_.cancel();
    lagTimer_.cancel();
    retryTimer_.cancel();
    resumeTimer_.cancel();
    writes_.clear();
    resend_.clear();
    resuming_ = false;
    StopKeyFetch();
    bool wasConnected;
    {
      std::lock_guard lock(mutex_);
      wasConnected = connectedOnce_;
      // The session is cleared and the phase Idle before any event, so listeners see no old rooms
      // or user and can connect again.
      connectedOnce_ = false;
      phase_ = Phase::Idle;
      ClearSessionLocked();
    }
    // Shows which event is due: a connection that had been announced is lost, one that had not has
    // failed. A link being resumed counts as announced.
    if (wasConnected) {
      if (!asked) Log("connection lost: " + reason);
      Fire(SFSEvent(std::string(SFSEvent::CONNECTION_LOST), {{"reason", reason}}));
    } else if (was == Phase::Handshaking || was == Phase::Closing || was == Phase::Connecting) {
      SFSEvent::Params params{{"success", false}};
      // Added only when a reason is known, so listeners have to expect the parameter to be absent.
      if (!failure_.empty()) params.emplace("errorMessage", failure_);
      Fire(SFSEvent(std::string(SFSEvent::CONNECTION), std::move(params)));
    }
    failure_.clear();
    closing_ = false;
  }

  // The caller holds the mutex. Limits, key and token go back to their defaults, while listeners,
  // resolver and the options set by the user stay.
  void ClearSessionLocked() {
    myself_.reset();
    zone_.clear();
    rooms_.clear();
    context_ = RequestContext{};
    settings_ = PacketSettings{};
    reconnectSeconds_ = 0;
    pingSent_.reset();
    lags_.clear();
  }

  void Handle(const Message& m) {
    const SFSObject& p = *m.params;
    // Missing fields become an empty command or an empty object, so listeners do not get a null
    // "params".
    if (m.controller == controller::kExtension) {
      // The action id is not checked here: some servers use another one for responses.
      const auto cmd = p.TryGetUtfString("c");
      auto params = p.TryGetSFSObject("p");
      Fire(SFSEvent(std::string(SFSEvent::EXTENSION_RESPONSE),
                    {{"cmd", std::string(cmd.value_or(""))}, {"params", params ? params : SFSObject::NewInstance()}}));
      return;
    }
    // Messages for other controllers are dropped without a log line.
    if (m.controller != controller::kSystem) return;
    try {
      switch (m.action) {
        case action::kHandshake: return OnHandshake(p);
        case action::kLogin: return OnLogin(p);
        case action::kLogout: return OnLogout();
        case action::kJoinRoom: return OnJoinRoom(p);
        case action::kGenericMessage: return OnGenericMessage(p);
        case action::kPingPong: return OnPong();
        case action::kUserEnterRoom: return OnUserEnterRoom(p);
        case action::kUserCountChange: return OnUserCountChange(p);
        case action::kUserLost: return OnUserLost(p);
        case action::kRoomLost: return OnRoomLost(p);
        case action::kUserExitRoom: return OnUserExitRoom(p);
        case action::kClientDisconnection: return OnClientDisconnection(p);
        case action::kReconnectionFailure:
          // Outside a resume this message has no meaning and is ignored.
          if (resuming_) GiveUpResume("the server cannot resume the session");
          return;
        default: Log("ignoring system message " + std::to_string(m.action));
      }
    } catch (const std::out_of_range& e) {
      // A missing or wrongly typed field costs this one message; the link stays up.
      Log("ignoring malformed message " + std::to_string(m.action) + ": " + e.what());
    } catch (const WrongTypeError& e) {
      Log("ignoring malformed message " + std::to_string(m.action) + ": " + e.what());
    }
  }

  void OnHandshake(const SFSObject& p) {
    // The server answers a resume with the same action as a first handshake, so the flag tells
    // them apart.
    if (resuming_) return OnResumed(p);
    if (p.ContainsKey("ec")) {
      Log("handshake refused: " + ErrorText(p));
      {
        std::lock_guard lock(mutex_);
        phase_ = Phase::Closing;
      }
      Close("unknown");  // reports CONNECTION with success false
      return;
    }
    std::optional<EncryptionSettings> encryption;
    std::string host, token;
    {
      std::lock_guard lock(mutex_);
      // Ignores a repeated answer, also while the key exchange started by the first one is
      // running.
      if (phase_ != Phase::Handshaking || fetch_) return;
      // Needed again for the key exchange and for resuming the session.
      context_.sessionToken = token = p.GetUtfString("tk");
      // An absent, zero or negative value leaves the default in place, here and for the size limit
      // below.
      if (auto ct = p.TryGetInt("ct"); ct && *ct > 0) settings_.compressionThreshold = static_cast<std::size_t>(*ct);
      if (auto ms = p.TryGetInt("ms"); ms && *ms > 0) settings_.maxMessageSize = static_cast<std::size_t>(*ms);
      // With encryption the phase stays Handshaking, so Send keeps refusing and the connect timer
      // goes on covering the key exchange.
      if (encryption_.enabled) {
        encryption = encryption_;
        host = host_;
      } else {
        phase_ = Phase::Connected;
        connectedOnce_ = true;
      }
    }
    // Connected only once the key is in place: nothing is sent before, so nothing in the clear.
    if (encryption) return StartKeyFetch(*encryption, host, token);
    connectTimer_.cancel();
    Log("connected");
    Fire(SFSEvent(std::string(SFSEvent::CONNECTION), {{"success", true}}));
  }

  // ---- resuming a dropped link ----

  // On a drop that neither side asked for, while logged in to a zone that keeps sessions: the
  // session is resumed on a new link, unseen by the listeners, or CONNECTION_LOST follows when
  // that fails or the server's reconnection time runs out.
  bool StartResume() {
    int seconds;
    {
      std::lock_guard lock(mutex_);
      // Any missing condition returns false, and OnRead then closes the link for good. Before
      // login, for example, there is no user and so nothing to resume.
      if (phase_ != Phase::Connected || !myself_ || !reconnection_ || reconnectSeconds_ <= 0 || endpoints_.empty())
        return false;
      phase_ = Phase::Reconnecting;
      seconds = reconnectSeconds_;
      pingSent_.reset();  // its pong went with the link
    }
    resuming_ = true;
    // One deadline for all tries together; with 20 seconds from the server, tries go on until 20
    // seconds after the drop.
    resumeDeadline_ = Clock::now() + std::chrono::seconds(seconds);
    boost::system::error_code ignored;
    socket_.close(ignored);
    // What had not surely gone out goes again after the resume.
    for (auto& packet : writes_) resend_.push_back(packet);
    // These packets now stand ahead of those Write adds during the resume, so the sending order is
    // kept.
    writes_.clear();
    // Turns the old link's pending read and write handlers into stale ones, so they cannot count
    // as a failure of the new link.
    ++attempt_;
    Log("link lost; resuming it for up to " + std::to_string(seconds) + " s");
    TryResume();
    return true;
  }

  void TryResume() {
    if (Clock::now() >= resumeDeadline_) return GiveUpResume("not resumed in time");
    const std::uint64_t attempt = ++attempt_;
    // Each try gets a few seconds to connect and have its handshake answered.
    resumeTimer_.expires_after(std::min<Clock::duration>(std::chrono::seconds(3), resumeDeadline_ - Clock::now()));
    resumeTimer_.async_wait([self = shared_from_this(), attempt](const boost::system::error_code& ec) {
      // Covers a connect that hangs as well as a handshake that is never answered.
      if (!ec && attempt == self->attempt_) self->ResumeAttemptFailed();
    });
    asio::async_connect(socket_, endpoints_,
                        [self = shared_from_this(), attempt](const boost::system::error_code& ec, const tcp::endpoint&) {
                          if (attempt != self->attempt_) return;
                          if (ec) return self->ResumeAttemptFailed();
                          self->OnResumeConnected();
                        });
  }

  void OnResumeConnected() {
    boost::system::error_code ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    // Starts without a key, because the answer to this handshake is not encrypted; OnResumed sets
    // the key.
    reader_ = PacketReader(incoming_);
    Read();
    Message handshake{controller::kSystem, action::kHandshake};
    handshake.params->PutUtfString("api", kApiVersion);
    handshake.params->PutUtfString("cl", kClientType);
    handshake.params->PutBool("bin", true);
    // The old session's token is what makes this handshake a resume.
    handshake.params->PutUtfString("rt", SessionToken());
    // Write would put the handshake into resend_, where it would wait for its own answer.
    WriteNow(EncodePacket(handshake, PacketSettings{}));
  }

  // Reached from the try's timer, a failed connect or a link that closes again.
  void ResumeAttemptFailed() {
    resumeTimer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
    writes_.clear();  // only the resume's handshake: the session's own packets wait in resend_
    // Makes the other handlers of this try stale, so one try cannot fail twice and set two retries
    // going.
    const std::uint64_t attempt = ++attempt_;
    if (Clock::now() >= resumeDeadline_) return GiveUpResume("not resumed in time");
    // Waits a second so that a refusing server is not called in a tight loop. With 0.4 seconds
    // left it waits 0.4, and TryResume then gives up.
    retryTimer_.expires_after(std::min<Clock::duration>(std::chrono::seconds(1), resumeDeadline_ - Clock::now()));
    retryTimer_.async_wait([self = shared_from_this(), attempt](const boost::system::error_code& ec) {
      if (!ec && attempt == self->attempt_) self->TryResume();
    });
  }

  void OnResumed(const SFSObject& p) {
    if (p.ContainsKey("ec")) return GiveUpResume("resume refused: " + ErrorText(p));
    std::optional<PacketCipher> cipher;
    {
      std::lock_guard lock(mutex_);
      // Disconnect may have come first; its posted Close then ends the link.
      if (phase_ != Phase::Reconnecting) return;
      // The server may hand out a new token, which the next resume has to use.
      if (const auto tk = p.TryGetUtfString("tk")) context_.sessionToken = *tk;
      // The key from the first exchange goes on; a resume does not fetch another.
      cipher = settings_.cipher;
      phase_ = Phase::Connected;
    }
    // The server answers the resume in the clear and goes on under the session's key.
    if (cipher) reader_.SetCipher(*cipher);
    // Write sends directly again from here. Packets posted by other threads still come after the
    // pending ones, since this runs on the network thread up to its end.
    resuming_ = false;
    resumeTimer_.cancel();
    auto pending = std::move(resend_);
    resend_.clear();
    Log("link resumed; " + std::to_string(pending.size()) + " packets sent again");
    // Already encoded under the session's settings, so the same bytes go out again.
    for (auto& packet : pending) WriteNow(std::vector<std::uint8_t>(*packet));
  }

  void GiveUpResume(const std::string& why) {
    Log("cannot resume the link: " + why);
    resuming_ = false;
    resend_.clear();
    // The session had been connected, so this ends in CONNECTION_LOST with the reason "unknown".
    Close("unknown");
  }

  // ---- key exchange ----

  void StartKeyFetch(const EncryptionSettings& encryption, const std::string& host, const std::string& token) {
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    // ec is carried through these steps, and any failure ends the attempt: without authorities to
    // check against, no key is fetched.
    tls->set_verify_mode(ssl::verify_peer, ec);
    if (!ec) {
      // Without a file of its own the client uses the system's default certificate paths.
      if (encryption.caFile.empty()) {
        tls->set_default_verify_paths(ec);
      } else {
        tls->load_verify_file(encryption.caFile, ec);
      }
    }
    if (ec) {
      return FailKeyFetch("cannot load the certificate authorities" +
                          (encryption.caFile.empty() ? std::string() : " of " + encryption.caFile) + ": " + ec.message());
    }
    // The exchange goes to the address the game link reached, not to a new lookup, so a name with
    // several addresses cannot lead to another machine.
    const auto peer = socket_.remote_endpoint(ec);
    if (ec) return FailKeyFetch("link gone before the key exchange");
    auto fetch = std::make_shared<KeyFetch>(io_, tls);
    fetch_ = fetch;
    // The certificate must name the host the player asked for, whatever address it resolved to.
    boost::system::error_code notAddress;
    asio::ip::make_address(host, notAddress);
    // The TLS server name is meant for host names, so it is left out when the host parses as an
    // address such as 127.0.0.1.
    if (notAddress) SSL_set_tlsext_host_name(fetch->stream.native_handle(), host.c_str());
    fetch->stream.set_verify_callback(ssl::host_name_verification(host));

    fetch->request.method(http::verb::post);
    fetch->request.target("/BlueBox/CryptoManager");
    fetch->request.version(11);
    fetch->request.set(http::field::host, host);
    fetch->request.set(http::field::content_type, "application/x-www-form-urlencoded");
    fetch->request.body() = "SessToken=" + token;
    // Sets the Content-Length from the body, so it must come after the body is filled.
    fetch->request.prepare_payload();
    fetch->parser.emplace();
    // The expected answer is tiny: 32 bytes in base64 are 44 characters.
    fetch->parser->body_limit(4096);

    const auto attempt = attempt_;
    auto& lowest = beast::get_lowest_layer(fetch->stream);
    // Set once and not renewed, so ten seconds cover connect, TLS, request and answer together.
    // The connect timer runs beside it and may end the attempt earlier.
    lowest.expires_after(std::chrono::seconds(10));
    const tcp::endpoint endpoint(peer.address(), encryption.httpsPort);
    lowest.async_connect(endpoint, [self = shared_from_this(), fetch, attempt, port = encryption.httpsPort](
                                       const boost::system::error_code& ec) {
      // Repeated in each step. attempt_ moves on with a new link and fetch_ is reset by
      // StopKeyFetch, so an aborted exchange ends without a second report.
      if (attempt != self->attempt_ || fetch != self->fetch_) return;
      if (ec) return self->FailKeyFetch("cannot reach the key exchange on port " + std::to_string(port) + ": " + ec.message());
      // Each handler holds fetch, so the stream, request and buffer last as long as an operation
      // uses them, even after fetch_ is reset.
      fetch->stream.async_handshake(ssl::stream_base::client, [self, fetch, attempt](const boost::system::error_code& ec) {
        if (attempt != self->attempt_ || fetch != self->fetch_) return;
        if (ec) return self->FailKeyFetch("the key exchange's certificate is not trusted or TLS failed: " + ec.message());
        http::async_write(fetch->stream, fetch->request, [self, fetch, attempt](const boost::system::error_code& ec, std::size_t) {
          if (attempt != self->attempt_ || fetch != self->fetch_) return;
          if (ec) return self->FailKeyFetch("key exchange request failed: " + ec.message());
          http::async_read(fetch->stream, fetch->buffer, *fetch->parser,
                           [self, fetch, attempt](const boost::system::error_code& ec, std::size_t) {
                             if (attempt != self->attempt_ || fetch != self->fetch_) return;
                             if (ec) return self->FailKeyFetch("key exchange answer failed: " + ec.message());
                             self->OnKeyAnswer(fetch->parser->get());
                           });
        });
      });
    });
  }

  void OnKeyAnswer(const http::response<http::string_body>& answer) {
    if (answer.result() != http::status::ok)
      return FailKeyFetch("key exchange refused: HTTP " + std::to_string(answer.result_int()));
    const auto cipher = PacketCipher::FromBase64(answer.body());
    // An answer that is not a whole key ends the connection; there is no fallback to unencrypted
    // packets.
    if (!cipher) return FailKeyFetch("key exchange answer is not the base64 of 32 bytes");
    StopKeyFetch();
    // The key is needed in two places: here for packets read, and in settings_ for those
    // EncodePacket builds.
    reader_.SetCipher(*cipher);
    {
      std::lock_guard lock(mutex_);
      // Disconnect may have been called meanwhile; the Close it posted then makes the report.
      if (phase_ != Phase::Handshaking) return;
      settings_.cipher = *cipher;
      phase_ = Phase::Connected;
      connectedOnce_ = true;
    }
    connectTimer_.cancel();
    Log("connected, packets encrypted");
    Fire(SFSEvent(std::string(SFSEvent::CONNECTION), {{"success", true}}));
  }

  void FailKeyFetch(const std::string& reason) {
    Log("key exchange failed: " + reason);
    // Set before Close, which puts it into the event and clears it afterwards.
    failure_ = reason;
    {
      std::lock_guard lock(mutex_);
      // Leaves a phase that is no longer Handshaking alone, such as Closing after a Disconnect.
      if (phase_ == Phase::Handshaking) phase_ = Phase::Closing;
    }
    Close("unknown");  // reports CONNECTION with success false and the reason
  }

  void StopKeyFetch() {
    if (!fetch_) return;
    // Closing the stream aborts its pending operation, whose handler then finds fetch_ changed and
    // returns.
    beast::get_lowest_layer(fetch_->stream).close();
    fetch_.reset();
  }

  void OnLogin(const SFSObject& p) {
    if (p.ContainsKey("ec")) {
      // A refused login leaves the link and the token as they are, so another login can be sent.
      Fire(SFSEvent(std::string(SFSEvent::LOGIN_ERROR),
                    {{"errorMessage", ErrorText(p)}, {"errorCode", p.GetShort("ec")}}));
      return;
    }
    std::string zone;
    {
      std::lock_guard lock(mutex_);
      const std::int32_t id = p.GetInt("id");
      myself_ = std::make_shared<User>(id, std::string(p.GetUtfString("un")), p.TryGetShort("pi").value_or(0), 0, true);
      zone_ = zone = p.GetUtfString("zn");
      context_.myUserId = id;
      // The list in this answer replaces all rooms known before.
      rooms_.clear();
      if (auto list = p.TryGetSFSArray("rl")) {
        for (std::size_t i = 0; i < list->Size(); ++i) {
          Room room = RoomFromArray(*list->GetSFSArray(i));
          // If an id comes twice, the later entry wins. The user list is empty until the room is
          // joined.
          rooms_.insert_or_assign(room.Id(), RoomState{room, {}});
        }
      }
    }
    {
      std::lock_guard lock(mutex_);
      // Without "rs" this is 0, and a dropped link is then not resumed.
      reconnectSeconds_ = p.TryGetShort("rs").value_or(0);
    }
    Log("logged in to " + zone);
    // Comes after myself_ is set, because the monitor runs only while a user is logged in.
    RestartLagMonitor();
    Fire(SFSEvent(std::string(SFSEvent::LOGIN), {{"zone", zone}}));
  }

  // Only the login ends: the phase, token and packet settings stay, so the same link can log in
  // again. With no user set, a drop after this is not resumed.
  void OnLogout() {
    {
      std::lock_guard lock(mutex_);
      myself_.reset();
      zone_.clear();
      rooms_.clear();
      context_.myUserId = -1;
      context_.lastJoinedRoomId = -1;
    }
    // With no user this stops the pings and forgets the samples.
    RestartLagMonitor();
    Fire(SFSEvent(std::string(SFSEvent::LOGOUT)));
  }

  void OnJoinRoom(const SFSObject& p) {
    if (p.ContainsKey("ec")) {
      Fire(SFSEvent(std::string(SFSEvent::ROOM_JOIN_ERROR), {{"errorMessage", ErrorText(p)}}));
      return;
    }
    RoomPtr snapshot;
    {
      std::lock_guard lock(mutex_);
      // Builds the whole room anew, so joining a room again replaces its old user list.
      RoomState state{RoomFromArray(*p.GetSFSArray("r")), {}};
      state.room.SetJoined(true);
      if (auto users = p.TryGetSFSArray("ul")) {
        for (std::size_t i = 0; i < users->Size(); ++i) {
          auto user = UserFromArray(*users->GetSFSArray(i), context_.myUserId);
          state.users[user->Id()] = user;
        }
      }
      context_.lastJoinedRoomId = state.room.Id();
      // Events carry copies of a room, so listeners can read them without the lock. This one is
      // made before the state is moved into the map.
      snapshot = std::make_shared<const Room>(state.room);
      rooms_.insert_or_assign(state.room.Id(), std::move(state));
    }
    Fire(SFSEvent(std::string(SFSEvent::ROOM_JOIN), {{"room", snapshot}}));
  }

  void OnUserEnterRoom(const SFSObject& p) {
    UserPtr user;
    RoomPtr snapshot;
    {
      std::lock_guard lock(mutex_);
      auto it = rooms_.find(p.GetInt("r"));
      if (it == rooms_.end()) return;  // not a room we know
      // The id comparison inside also marks this client's own user when it is the one entering.
      user = UserFromArray(*p.GetSFSArray("u"), context_.myUserId);
      it->second.users[user->Id()] = user;
      snapshot = std::make_shared<const Room>(it->second.room);
    }
    Fire(SFSEvent(std::string(SFSEvent::USER_ENTER_ROOM), {{"user", user}, {"room", snapshot}}));
  }

  void OnUserCountChange(const SFSObject& p) {
    RoomPtr snapshot;
    const std::int16_t users = p.GetShort("uc");
    // A message without "sc" sets the spectator count to 0, whatever it was before.
    const std::int16_t spectators = p.TryGetShort("sc").value_or(0);
    {
      std::lock_guard lock(mutex_);
      auto it = rooms_.find(p.GetInt("r"));
      if (it == rooms_.end()) return;
      it->second.room.SetUserCount(users);
      it->second.room.SetSpectatorCount(spectators);
      snapshot = std::make_shared<const Room>(it->second.room);
    }
    // Widened to 32 bits because a parameter can be read only as the exact type it holds; Get for
    // int32_t would throw on an int16_t.
    Fire(SFSEvent(std::string(SFSEvent::USER_COUNT_CHANGE),
                  {{"room", snapshot}, {"uCount", std::int32_t{users}}, {"sCount", std::int32_t{spectators}}}));
  }

  void OnUserLost(const SFSObject& p) {
    const std::int32_t id = p.GetInt("u");
    // Collected under the lock and fired after it, since a listener may call a method that takes
    // the same lock.
    std::vector<UserPtr> exits;
    {
      std::lock_guard lock(mutex_);
      for (auto& [roomId, state] : rooms_) {
        auto user = state.users.find(id);
        if (user == state.users.end()) continue;
        exits.push_back(user->second);
        state.users.erase(user);
      }
    }
    // One exit per room the lost user was in.
    for (const auto& user : exits) Fire(SFSEvent(std::string(SFSEvent::USER_EXIT_ROOM), {{"user", user}}));
  }

  void OnRoomLost(const SFSObject& p) {
    std::lock_guard lock(mutex_);
    // No event is fired. If this was the last joined room, LastJoinedRoom gives null from here on.
    rooms_.erase(p.GetInt("r"));
  }

  void OnUserExitRoom(const SFSObject& p) {
    const std::int32_t id = p.GetInt("u");
    UserPtr user;
    {
      std::lock_guard lock(mutex_);
      auto it = rooms_.find(p.GetInt("r"));
      if (it == rooms_.end()) return;
      auto found = it->second.users.find(id);
      if (found != it->second.users.end()) {
        user = found->second;
        it->second.users.erase(found);
      } else {
        // A user missing from the list still gets its event, with the id and an empty name.
        user = std::make_shared<User>(id, std::string(), 0, 0, id == context_.myUserId);
      }
      // This client left the room itself: it stays known but not joined, and is forgotten as the
      // last joined one only if it was that.
      if (id == context_.myUserId) {
        it->second.room.SetJoined(false);
        if (context_.lastJoinedRoomId == it->first) context_.lastJoinedRoomId = -1;
      }
    }
    Fire(SFSEvent(std::string(SFSEvent::USER_EXIT_ROOM), {{"user", user}}));
  }

  void OnGenericMessage(const SFSObject& p) {
    // A missing type reads as 255 and is dropped like the other types.
    if (p.TryGetByte("t").value_or(0xFF) != 0) return;  // only public messages are surfaced
    const std::int32_t senderId = p.GetInt("u");
    UserPtr sender;
    {
      std::lock_guard lock(mutex_);
      auto room = rooms_.find(p.TryGetInt("r").value_or(-1));
      if (room != rooms_.end()) {
        auto found = room->second.users.find(senderId);
        if (found != room->second.users.end()) sender = found->second;
      }
      // A sender who is unknown, or whose message names no known room, is given with the id and an
      // empty name, so "sender" is not null.
      if (!sender) sender = std::make_shared<User>(senderId, std::string(), 0, 0, senderId == context_.myUserId);
    }
    const auto text = p.TryGetUtfString("m");
    Fire(SFSEvent(std::string(SFSEvent::PUBLIC_MESSAGE), {{"sender", sender}, {"message", std::string(text.value_or(""))}}));
  }

  void OnClientDisconnection(const SFSObject& p) {
    // Code 1 gives "kick"; a missing code or one above 4, such as 7, gives "unknown".
    const std::uint8_t code = p.TryGetByte("dr").value_or(4);
    Close(kReasons[code < 5 ? code : 4]);
  }

  // ---- lag monitor ----

  void RestartLagMonitor() {
    // Ends the pending wait, so a restart does not leave two chains of pings running.
    lagTimer_.cancel();
    bool run;
    {
      std::lock_guard lock(mutex_);
      run = lagEnabled_ && myself_ && phase_ == Phase::Connected;
      if (!run) {
        // A ping left marked as under way would keep the next login's monitor from sending any.
        pingSent_.reset();
        lags_.clear();
      }
    }
    if (run) ScheduleLagPing();
  }

  void ScheduleLagPing() {
    std::chrono::seconds interval;
    {
      std::lock_guard lock(mutex_);
      // Read for each wait, so a changed interval applies from the next one.
      interval = lagInterval_;
    }
    lagTimer_.expires_after(interval);
    lagTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->SendPing();
    });
  }

  void SendPing() {
    std::vector<std::uint8_t> packet;
    {
      std::lock_guard lock(mutex_);
      // Returning without a new wait ends the chain; RestartLagMonitor begins another.
      if (!lagEnabled_ || !myself_) return;
      if (phase_ != Phase::Connected && phase_ != Phase::Reconnecting) return;
      // One ping at a time: a late pong must not be timed against a newer ping. While the link
      // is resumed the monitor waits and goes on after it.
      if (!pingSent_ && phase_ == Phase::Connected) {
        pingSent_ = Clock::now();
        packet = EncodePacket(Message{controller::kSystem, action::kPingPong}, settings_);
      }
    }
    // Empty when a ping is still unanswered or the link is being resumed; the next wait is set
    // either way.
    if (!packet.empty()) Write(std::move(packet));
    ScheduleLagPing();
  }

  void OnPong() {
    std::int32_t average;
    {
      std::lock_guard lock(mutex_);
      // A pong without a ping on record is ignored, such as one whose ping was dropped with the
      // old link.
      if (!pingSent_) return;
      const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pingSent_).count();
      pingSent_.reset();
      // With room for 3 samples, 10, 20 and 30 followed by 60 drop the 10, and the average is 110
      // / 3 = 36. The new sample stays, so the divisor is at least 1.
      lags_.push_back(lag);
      while (lags_.size() > lagQueueSize_) lags_.pop_front();
      long long sum = 0;
      for (auto l : lags_) sum += l;
      average = static_cast<std::int32_t>(sum / static_cast<long long>(lags_.size()));
    }
    Fire(SFSEvent(std::string(SFSEvent::PING_PONG), {{"lagValue", average}}));
  }

  // ---- events ----

  void Fire(SFSEvent event) {
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return;
      if (threadSafe_) {
        queued_.push_back(std::move(event));
        return;
      }
    }
    // Direct delivery runs on the network thread, so a slow listener holds up all reading and
    // writing.
    Deliver(event);
  }

  void Deliver(const SFSEvent& event) {
    std::vector<std::shared_ptr<EventListener>> targets;
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return;
      auto it = listeners_.find(event.Type());
      // Copied so that listeners can add or remove listeners while this loop runs.
      if (it != listeners_.end()) targets = it->second;
    }
    for (const auto& listener : targets) {
      try {
        (*listener)(event);
      } catch (const std::exception& e) {
        // A throwing listener is logged and the others still get the event.
        Log("listener for " + event.Type() + " threw: " + e.what());
      }
      std::lock_guard lock(mutex_);
      // The listener just called may have released the client, and then the rest are not called.
      if (shutdown_) return;
    }
  }

  // For callers that do not hold the mutex; code that does must use LogLocked.
  void Log(const std::string& line) const {
    std::lock_guard lock(mutex_);
    LogLocked(line);
  }

  void LogLocked(const std::string& line) const {
    if (debug_) std::cerr << "[sfs2x] " << line << "\n";
  }

  const bool debug_;
  // Declared before the socket and the timers, which are built on it and must be destroyed first.
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  tcp::socket socket_;
  asio::steady_timer connectTimer_;
  asio::steady_timer lagTimer_;
  // One buffer is enough because only one read is pending at a time.
  std::array<std::uint8_t, 64 * 1024> readBuffer_{};
  PacketReader reader_;
  // The front packet is the one being written; it is removed only after it has gone out.
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> writes_;
  bool closing_ = false;       // network thread only
  std::shared_ptr<KeyFetch> fetch_;  // network thread only: the key exchange under way
  asio::steady_timer retryTimer_;    // the wait between two tries of a resume
  asio::steady_timer resumeTimer_;   // one try's deadline
  std::vector<tcp::endpoint> endpoints_;  // network thread only: where the link was made, for resuming it
  bool resuming_ = false;                 // network thread only
  Clock::time_point resumeDeadline_;      // network thread only
  std::deque<std::shared_ptr<const std::vector<std::uint8_t>>> resend_;  // network thread only
  static constexpr std::size_t kMaxResend = 4096;
  std::string failure_;              // network thread only: why the connection attempt failed
  std::uint64_t attempt_ = 0;  // network thread only; stale handlers of an older link ignore themselves

  mutable std::mutex mutex_;  // guards everything below
  bool threadSafe_ = true;
  bool forceIPv6_ = false;
  SmartFox::Resolver resolver_;
  EncryptionSettings encryption_;
  std::string host_;
  std::uint64_t resolveAttempt_ = 0;
  bool shutdown_ = false;
  Phase phase_ = Phase::Idle;
  // True from a successful CONNECTION until Close, also during a resume; it decides between the
  // two closing events.
  bool connectedOnce_ = false;
  std::map<std::string, std::vector<std::shared_ptr<EventListener>>, std::less<>> listeners_;
  std::deque<SFSEvent> queued_;
  PacketReader::Limits incoming_;
  std::chrono::milliseconds connectTimeout_{10000};
  // Defaults until the handshake is answered, then the server's limits and, after a key exchange,
  // the key.
  PacketSettings settings_;
  RequestContext context_;
  UserPtr myself_;
  std::string zone_;
  std::map<std::int32_t, RoomState> rooms_;
  int reconnectSeconds_ = 0;  // the zone's, from the login answer; 0: no resuming
  bool reconnection_ = true;
  bool lagEnabled_ = false;
  std::chrono::seconds lagInterval_{4};
  std::size_t lagQueueSize_ = 10;
  // Set while a ping is unanswered, which holds back the next one.
  std::optional<Clock::time_point> pingSent_;
  std::deque<long long> lags_;
};

SmartFox::SmartFox(bool debug) : impl_(std::make_shared<Impl>(debug)) {}
// Waits for the network thread to finish, unless it is destroyed on that thread.
SmartFox::~SmartFox() { impl_->Shutdown(); }
void SmartFox::ThreadSafeMode(bool enabled) { impl_->SetThreadSafe(enabled); }
void SmartFox::ForceIPv6(bool enabled) { impl_->SetForceIPv6(enabled); }
void SmartFox::AddEventListener(std::string_view type, EventListener listener) { impl_->AddListener(type, std::move(listener)); }
void SmartFox::RemoveAllEventListeners() { impl_->RemoveListeners(); }
void SmartFox::Connect(const std::string& host, std::uint16_t port) { impl_->Connect(host, port); }
void SmartFox::SetResolver(Resolver resolver) { impl_->SetResolver(std::move(resolver)); }
void SmartFox::SetEncryption(EncryptionSettings settings) { impl_->SetEncryption(std::move(settings)); }
bool SmartFox::IsEncrypted() const { return impl_->IsEncrypted(); }
void SmartFox::SetReconnection(bool enabled) { impl_->SetReconnection(enabled); }
void SmartFox::Disconnect() { impl_->Disconnect(); }
bool SmartFox::IsConnected() const { return impl_->IsConnected(); }
void SmartFox::Send(const IRequest& request) { impl_->Send(request); }
void SmartFox::EnableLagMonitor(bool enabled, int intervalSeconds, int queueSize) {
  impl_->EnableLagMonitor(enabled, intervalSeconds, queueSize);
}
void SmartFox::ProcessEvents() {
  // A listener may release this object; the state must outlive the loop that called it.
  const auto keep = impl_;
  keep->ProcessEvents();
}
UserPtr SmartFox::MySelf() const { return impl_->MySelf(); }
RoomPtr SmartFox::LastJoinedRoom() const { return impl_->LastJoinedRoom(); }
std::string SmartFox::CurrentZone() const { return impl_->CurrentZone(); }
std::string SmartFox::SessionToken() const { return impl_->SessionToken(); }
std::size_t SmartFox::CompressionThreshold() const { return impl_->CompressionThreshold(); }
std::size_t SmartFox::MaxMessageSize() const { return impl_->MaxMessageSize(); }
void SmartFox::SetMaxIncomingMessageSize(std::size_t bytes) { impl_->SetMaxIncoming(bytes); }
void SmartFox::SetConnectionTimeout(std::chrono::milliseconds timeout) { impl_->SetConnectionTimeout(timeout); }

}  // namespace velmora::sfs2x
