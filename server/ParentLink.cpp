/*
 * Tells the starting program which ports are open, then keeps one read pending on the same
 * descriptor so that its end or failure runs the onClosed callback.
 */
#include "server/ParentLink.h"

#include "server/Log.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <string>

namespace velmora::server {

ParentLink::ParentLink(boost::asio::io_context& io, int fd, std::function<void()> onClosed)
    : link_(io, fd), onClosed_(std::move(onClosed)) {}

bool ParentLink::announce(std::uint16_t tcp, std::uint16_t ws, std::uint16_t http) {
  const std::string line = "ready tcp " + std::to_string(tcp) + " ws " + std::to_string(ws) + " http " +
                           std::to_string(http) + "\n";
  boost::system::error_code ec;
  boost::asio::write(link_, boost::asio::buffer(line), ec);
  if (ec) {
    logLine("parent link: " + ec.message());
    return false;
  }
  // Watching starts after the whole line is written; a failed write returns false and never runs
  // the callback from here.
  watch();
  return true;
}

void ParentLink::watch() {
  // The starter never writes; anything it sends is read and ignored, the end of the stream counts.
  link_.async_read_some(boost::asio::buffer(buffer_), [this](const boost::system::error_code& ec, std::size_t) {
    // close() cancels the pending read; that is a stop from this side, so the callback must stay
    // silent.
    if (ec == boost::asio::error::operation_aborted) return;
    if (!ec) {
      watch();
      return;
    }
    logLine("the program that started this server is gone; stopping");
    if (onClosed_) onClosed_();
  });
}

void ParentLink::close() {
  boost::system::error_code ec;
  link_.close(ec);
}

}  // namespace velmora::server
