#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <array>
#include <cstdint>
#include <functional>

namespace velmora::server {

// A socket from the program that started this server (the game's play against the computer).
// The listening ports go out on it once; when it closes, the starter is gone and the server stops.
class ParentLink {
 public:
  ParentLink(boost::asio::io_context& io, int fd, std::function<void()> onClosed);

  // Writes "ready tcp <port> ws <port> http <port>" and starts watching for the close.
  bool announce(std::uint16_t tcp, std::uint16_t ws, std::uint16_t http);
  void close();

 private:
  void watch();

  boost::asio::posix::stream_descriptor link_;
  std::function<void()> onClosed_;
  std::array<char, 64> buffer_{};
};

}  // namespace velmora::server
