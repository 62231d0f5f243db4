/*
 * Runs a TCP server on the loopback address for one client at a time, and collects client events
 * for a test to wait on. Incoming bytes are logged raw, decoded into messages, recorded and passed
 * to the handler, whose answers go back through Send. Once the server runs, the socket and reader
 * belong to its io thread, so sends and closes are posted there. What the test thread reads is
 * kept under a mutex, with a condition variable to announce changes; EventLog uses the same scheme
 * for events.
 */
#pragma once

// A small scripted game server for the client tests: listens on 127.0.0.1 (a free port), takes
// one client at a time and hands every message to the test's handler on its own thread.

#include <boost/asio.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sfs2x/SmartFox.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace velmora::sfs2x::testing {

// Sent in every standard handshake reply; being fixed, it can be compared against in a test.
inline constexpr const char* kToken = "7a3c1e5b9d2f4a6c8e0b1d3f5a7c9e1b";

class LoopbackServer {
 public:
  using Handler = std::function<void(LoopbackServer& server, const Message& message)>;

  explicit LoopbackServer(Handler handler = Standard()) : handler_(std::move(handler)), acceptor_(io_) {
    using boost::asio::ip::tcp;
    acceptor_.open(tcp::v4());
    // Port 0 lets the system choose a free port. The real number is read back before the thread
    // starts and does not change afterwards, so Port needs no lock.
    acceptor_.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // The accept must be queued before the thread starts, because io_context::run returns at once
    // when it has no work.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~LoopbackServer() {
    // Closing happens on the io thread, which owns the sockets. A pending accept or read then ends
    // with an error and queues nothing more, so run can return and join can finish. Destroying the
    // server from its own handler would make the thread join itself.
    boost::asio::post(io_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      if (socket_) socket_->close(ignored);
    });
    thread_.join();
  }

  std::uint16_t Port() const { return port_; }

  // Replies with what a real server sends for the requests the client makes.
  static Handler Standard() {
    return [](LoopbackServer& s, const Message& m) { s.Reply(m); };
  }

  void Reply(const Message& m) {
    Message r{m.controller, m.action};
    const SFSObject& p = *m.params;
    // Extension requests are echoed: the same command and the same parameter object come back, so
    // a test can compare what it sent with what it received.
    if (m.controller == controller::kExtension) {
      r.params->PutUtfString("c", p.GetUtfString("c"));
      r.params->PutSFSObject("p", p.GetSFSObject("p"));
      Send(r);
      return;
    }
    switch (m.action) {
      case action::kHandshake:
        r.params->PutUtfString("tk", kToken);
        r.params->PutInt("ct", 1024);
        r.params->PutInt("ms", 100000);
        break;
      case action::kLogin:
        // This one name makes the login fail: the reply then carries an error code and its
        // arguments, and none of the fields of a success.
        if (p.GetUtfString("un") == "baduser") {
          r.params->PutShort("ec", 2);
          r.params->PutUtfStringArray("ep", {"baduser"});
          break;
        }
        r.params->PutInt("id", 3);
        r.params->PutUtfString("zn", p.GetUtfString("zn"));
        r.params->PutUtfString("un", p.GetUtfString("un"));
        r.params->PutShort("rs", 0);
        r.params->PutShort("pi", 1);
        r.params->PutSFSArray("rl", SFSArray::NewInstance());
        break;
      case action::kLogout:
        r.params->PutUtfString("zn", "CardZone");
        break;
      case action::kJoinRoom: {
        // The room takes the name asked for, but its id and its two users are fixed. User 3 has
        // the id that the login reply gives out.
        r.params->PutSFSArray("r", RoomArray(5, std::string(p.GetUtfString("n"))));
        auto users = SFSArray::NewInstance();
        users->AddSFSArray(UserArray(3, "an_nguyen"));
        users->AddSFSArray(UserArray(7, "binh_tran"));
        r.params->PutSFSArray("ul", users);
        break;
      }
      case action::kGenericMessage:
        r.params->PutByte("t", 0);
        r.params->PutInt("r", p.GetInt("r"));
        r.params->PutInt("u", p.GetInt("u"));
        r.params->PutUtfString("m", p.GetUtfString("m"));
        break;
      // A ping gets a reply with no parameters, whereas an action unknown to this switch gets no
      // reply at all.
      case action::kPingPong:
        break;
      default:
        return;
    }
    Send(r);
  }

  // Fields of a room have no keys, only positions, so both the order and the type of each Add call
  // are part of the format. The same holds for UserArray.
  static SFSArrayPtr RoomArray(std::int32_t id, const std::string& name) {
    auto a = SFSArray::NewInstance();
    a->AddInt(id);
    a->AddUtfString(name);
    a->AddUtfString("default");
    a->AddBool(true);
    a->AddBool(false);
    a->AddBool(false);
    a->AddShort(2);
    a->AddShort(4);
    a->AddSFSArray(SFSArray::NewInstance());
    a->AddShort(0);
    a->AddShort(0);
    return a;
  }

  static SFSArrayPtr UserArray(std::int32_t id, const std::string& name) {
    auto a = SFSArray::NewInstance();
    a->AddInt(id);
    a->AddUtfString(name);
    a->AddShort(1);
    a->AddShort(1);
    a->AddSFSArray(SFSArray::NewInstance());
    return a;
  }

  // May be called from any thread, including from the handler.
  void Send(const Message& m, PacketSettings settings = {1024, 1 << 24}) { SendRaw(EncodePacket(m, settings)); }

  void SendRaw(std::vector<std::uint8_t> bytes) {
    // The bytes move into the posted task, so they outlive the caller. Since the io thread writes
    // each packet whole before its next task, packets cannot mix. With no client yet the data is
    // dropped, and write errors are ignored.
    boost::asio::post(io_, [this, bytes = std::move(bytes)] {
      if (!socket_) return;
      boost::system::error_code ignored;
      boost::asio::write(*socket_, boost::asio::buffer(bytes), ignored);
    });
  }

  void CloseClient() {
    // The read pending on the socket ends with an error, and that is what sets clientGone_.
    boost::asio::post(io_, [this] {
      boost::system::error_code ignored;
      if (socket_) socket_->close(ignored);
    });
  }

  std::vector<Message> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Header bytes of every packet the client sent, in order.
  std::vector<std::uint8_t> Headers() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    // Walks the raw log packet by packet. For 80 00 03 and three data bytes the length field is 2
    // bytes and the length 3, so i moves on by 6. A last packet whose body is still incomplete is
    // already counted; one whose length field is incomplete is not.
    while (i < raw_.size()) {
      const std::uint8_t h = raw_[i];
      const std::size_t lengthBytes = (h & kHeaderBigSized) ? 4 : 2;
      if (i + 1 + lengthBytes > raw_.size()) break;
      std::size_t length = 0;
      for (std::size_t k = 0; k < lengthBytes; ++k) length = length << 8 | raw_[i + 1 + k];
      out.push_back(h);
      i += 1 + lengthBytes + length;
    }
    return out;
  }

  // Waits until a message with this controller and action has arrived.
  bool WaitForMessage(std::uint8_t controllerId, std::int16_t actionId,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    // The condition is tested before any waiting and received_ is not cleared, so a message that
    // came earlier also counts. The result is false after the timeout.
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& m : received_) {
        if (m.controller == controllerId && m.action == actionId) return true;
      }
      return false;
    });
  }

  bool WaitForClientGone(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return clientGone_; });
  }

 private:
  void Accept() {
    // Each accepted client queues the next accept, so a test can reconnect to the same server. An
    // error, such as the acceptor being closed, ends the chain.
    acceptor_.async_accept([this](const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket) {
      if (ec) return;
      socket_.emplace(std::move(socket));
      {
        std::lock_guard lock(mutex_);
        clientGone_ = false;
      }
      // A fresh reader keeps half a packet from the previous client from being joined to the new
      // client's first bytes.
      reader_ = PacketReader();
      Read();
      Accept();
    });
  }

  void Read() {
    socket_->async_read_some(boost::asio::buffer(buffer_), [this](const boost::system::error_code& ec, std::size_t n) {
      if (ec) {
        std::lock_guard lock(mutex_);
        clientGone_ = true;
        changed_.notify_all();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        // Logged before decoding, so Headers already includes a packet when WaitForMessage reports
        // its message.
        raw_.insert(raw_.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      }
      try {
        reader_.Feed(std::span(buffer_.data(), n), [this](SFSObjectPtr root) {
          const Message m = Message::FromEnvelope(*root);
          {
            std::lock_guard lock(mutex_);
            // The lock is released before the handler runs, because the handler may call Received
            // or Headers, which take the same mutex.
            received_.push_back(m);
            changed_.notify_all();
          }
          handler_(*this, m);
        });
      } catch (const std::exception&) {
        // A packet that cannot be decoded and a handler that throws both end here: the client is
        // cut off and no further read is queued.
        boost::system::error_code ignored;
        socket_->close(ignored);
        std::lock_guard lock(mutex_);
        clientGone_ = true;
        changed_.notify_all();
        return;
      }
      // Queued only after Feed has returned, since the next read overwrites buffer_.
      Read();
    });
  }

  Handler handler_;
  // Declared before the acceptor and socket, which are built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::optional<boost::asio::ip::tcp::socket> socket_;
  std::array<std::uint8_t, 65536> buffer_{};
  PacketReader reader_;
  std::uint16_t port_ = 0;
  std::thread thread_;

  // Guards the fields below, which the io thread writes and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> received_;
  std::vector<std::uint8_t> raw_;
  bool clientGone_ = false;
};

// Collects a client's events for the test thread to wait on.
class EventLog {
 public:
  void Attach(SmartFox& sfs) {
    for (auto type : {SFSEvent::CONNECTION, SFSEvent::CONNECTION_LOST, SFSEvent::LOGIN, SFSEvent::LOGIN_ERROR,
                      SFSEvent::LOGOUT, SFSEvent::ROOM_JOIN, SFSEvent::ROOM_JOIN_ERROR, SFSEvent::USER_ENTER_ROOM,
                      SFSEvent::USER_EXIT_ROOM, SFSEvent::EXTENSION_RESPONSE, SFSEvent::PUBLIC_MESSAGE,
                      SFSEvent::PING_PONG}) {
      // The listener keeps a pointer to this log, so the log must outlive any event the client may
      // still deliver.
      sfs.AddEventListener(type, [this](const SFSEvent& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
      });
    }
  }

  // The first event of this type not yet taken; fails the test after the timeout.
  std::optional<SFSEvent> Take(std::string_view type, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    std::optional<SFSEvent> found;
    // The search itself removes the event, under the lock, so no event is taken twice. Events of
    // other types stay queued in order. The result is empty when the time runs out.
    changed_.wait_for(lock, timeout, [&] {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->Type() == type) {
          found = *it;
          events_.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::vector<std::string> Types() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.Type());
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SFSEvent> events_;
};

}  // namespace velmora::sfs2x::testing
