#pragma once
// A velmora-server on free loopback ports, its io_context on a thread of its own.

#include "server/Books.h"
#include "server/GameServer.h"
#include "server/Log.h"
#include "server/VelmoraServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace velmora::server::testing {

inline ServerSettings testSettings() {
  static std::atomic<int> counter{0};
  ServerSettings s;
  s.dataDir = (std::filesystem::temp_directory_path() /
               ("velmora-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                  .string();
  s.host = "127.0.0.1";
  s.tcpPort = s.wsPort = s.httpPort = s.httpsPort = 0;
  s.scrypt = {1024, 8, 1};
  // A dropped test client is gone at once unless a test asks for resuming.
  s.reconnectionSeconds = 0;
  return s;
}

class RunningServer {
 public:
  // `content`, when given, is the data folder's content file; else the server writes the default.
  explicit RunningServer(ServerSettings settings = testSettings(), const std::string& content = {})
      : dataDir_(settings.dataDir) {
    setLogQuiet(std::getenv("VELMORA_TEST_LOG") == nullptr);
    std::filesystem::remove_all(dataDir_);
    if (!content.empty()) {
      std::filesystem::create_directories(dataDir_);
      std::ofstream(dataDir_ + "/content.json") << content;
    }
    server_ = std::make_unique<VelmoraServer>(io_, std::move(settings));
    server_->start();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~RunningServer() {
    boost::asio::post(io_, [this] { server_->stop(); });
    thread_.join();
    server_.reset();
    // Every live test ends with the money's audit.
    std::string audit;
    if (std::filesystem::exists(dataDir_ + "/velmora.db") && books::auditFolder(dataDir_, &audit) != 0)
      ADD_FAILURE() << "money audit of the test server:\n" << audit;
    std::filesystem::remove_all(dataDir_);
  }

  std::uint16_t tcpPort() const { return server_->tcpPort(); }
  std::uint16_t wsPort() const { return server_->wsPort(); }
  std::uint16_t httpPort() const { return server_->httpPort(); }
  std::uint16_t httpsPort() const { return server_->httpsPort(); }
  std::string httpsCertificate() const { return server_->httpsCertificate(); }

  // Runs f on the server's thread and waits for its result.
  template <class F>
  auto onServer(F f) {
    std::packaged_task<decltype(f(server_->game()))()> task([&] { return f(server_->game()); });
    auto result = task.get_future();
    boost::asio::post(io_, [&] { task(); });
    return result.get();
  }

 private:
  std::string dataDir_;
  boost::asio::io_context io_{1};
  std::unique_ptr<VelmoraServer> server_;
  std::thread thread_;
};

}  // namespace velmora::server::testing
