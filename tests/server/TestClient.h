#pragma once
// A blocking SFS2X client over raw TCP for the server tests: it can send what a well-behaved
// client never would (garbage, floods, oversize lengths).

#include "platform/sfs2x/codec/ByteArray.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSObject.h"
#include "server/Crypto.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <sys/socket.h>

#include <cerrno>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::server::testing {

namespace sfs = velmora::sfs2x;

class TestClient {
 public:
  // `from` binds the client's end to another loopback address, to stand for another machine.
  explicit TestClient(std::uint16_t port, const char* from = nullptr) : socket_(io_) {
    if (from) {
      socket_.open(boost::asio::ip::tcp::v4());
      socket_.bind({boost::asio::ip::make_address(from), 0});
    }
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    setTimeout(std::chrono::milliseconds(5000));
  }

  void setTimeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  void sendRaw(const std::vector<std::uint8_t>& bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
  }

  void send(std::uint8_t controller, std::int16_t action, sfs::SFSObjectPtr params) {
    sfs::Message m;
    m.controller = controller;
    m.action = action;
    m.params = params ? params : sfs::SFSObject::NewInstance();
    sendRaw(sfs::EncodePacket(m, sfs::PacketSettings{1024, 1 << 20}));
  }

  void extension(const std::string& command, sfs::SFSObjectPtr params = nullptr) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("c", command);
    p->PutInt("r", -1);
    p->PutSFSObject("p", params ? params : sfs::SFSObject::NewInstance());
    send(1, 13, p);
  }

  void extensionData(const std::string& command, const sfs::ByteArray& d) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutByteArray("d", d);
    extension(command, p);
  }

  // The next message, or nullopt when the link closed or nothing came in time.
  std::optional<sfs::Message> next() {
    while (pending_.empty()) {
      std::uint8_t buffer[8192];
      // Plain recv: asio's blocking read would wait past SO_RCVTIMEO.
      ssize_t n = ::recv(socket_.native_handle(), buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = n == 0 || errno == ECONNRESET;
        return std::nullopt;
      }
      reader_.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                   [&](sfs::SFSObjectPtr root) { pending_.push_back(sfs::Message::FromEnvelope(*root)); });
    }
    auto m = std::move(pending_.front());
    pending_.pop_front();
    return m;
  }

  // Skips messages until a system action arrives.
  std::optional<sfs::Message> nextSystem(std::int16_t action) {
    while (auto m = next())
      if (m->controller == 0 && m->action == action) return m;
    return std::nullopt;
  }

  // Skips messages until the extension response `command` arrives; returns its parameters.
  sfs::SFSObjectPtr nextExtension(const std::string& command) {
    while (auto m = next())
      if (m->controller == 1 && m->params->GetUtfString("c") == command) return m->params->GetSFSObject("p");
    return nullptr;
  }

  // The next extension response's command (others skipped).
  std::optional<std::string> nextCommand() {
    while (auto m = next())
      if (m->controller == 1) return std::string(m->params->GetUtfString("c"));
    return std::nullopt;
  }

  // True when the server closes the link (whatever is still in flight is skipped unread: an HTTP
  // port's refusal, say).
  bool closesWithin(std::chrono::milliseconds timeout) {
    setTimeout(timeout);
    pending_.clear();
    std::uint8_t buffer[8192];
    ssize_t n;
    while ((n = ::recv(socket_.native_handle(), buffer, sizeof buffer, 0)) > 0) {
    }
    closed_ = n == 0 || errno == ECONNRESET;
    return closed_;
  }

  std::string handshake() {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("api", "1.8.6");
    p->PutUtfString("cl", "VelmoraTest");
    send(0, 0, p);
    auto reply = nextSystem(0);
    if (!reply) throw std::runtime_error("no handshake reply");
    token_ = reply->params->GetUtfString("tk");
    return token_;
  }

  // Zone login; `secret` is hashed with the session token as the client API does.
  sfs::SFSObjectPtr login(const std::string& zone, const std::string& name, const std::string& secret) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("zn", zone);
    p->PutUtfString("un", name);
    p->PutUtfString("pw", secret.empty() ? "" : md5Hex(token_ + secret));
    send(0, 1, p);
    auto reply = nextSystem(1);
    return reply ? reply->params : nullptr;
  }

  sfs::SFSObjectPtr guestLogin(const std::string& guestPassword = "g") {
    handshake();
    return login("Authen", "", guestPassword);
  }

  // The "err" response: (code, message).
  std::optional<std::pair<int, std::string>> nextError() {
    auto p = nextExtension("err");
    if (!p) return std::nullopt;
    sfs::ByteArray d(p->GetByteArray("d"));
    std::string message = d.ReadUTF();
    int code = d.ReadByte();
    return std::make_pair(code, message);
  }

  const std::string& token() const { return token_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  sfs::PacketReader reader_;
  std::deque<sfs::Message> pending_;
  std::string token_;
  bool closed_ = false;
};

inline sfs::ByteArray utfs(std::initializer_list<std::string> values) {
  sfs::ByteArray d;
  for (const auto& v : values) d.WriteUTF(v);
  return d;
}

}  // namespace velmora::server::testing
