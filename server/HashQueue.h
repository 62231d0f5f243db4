#pragma once
// Password hashing off the network thread, with a bounded queue and a share per client address,
// so that a flood of logins from one place cannot make everybody else's wait long.

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::server {

class HashQueue {
 public:
  // `threads` 0 means one per core.
  HashQueue(std::size_t threads, std::size_t capacity, std::size_t perAddress);
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  // Runs `job` on a hashing thread, unless the queue is full or `address` already has its share
  // waiting or running: then nothing runs and the answer is false.
  bool submit(const std::string& address, std::function<void()> job);
  // From a job: runs `done` on `io`, unless the queue has been stopped by then (its owner is gone
  // or going, and `done` would reach into it).
  void deliver(boost::asio::io_context& io, std::function<void()> done);
  void stop();

  std::size_t threads() const { return threads_; }
  std::size_t pending() const;

 private:
  struct Shared {
    std::mutex m;
    std::size_t total = 0;
    bool stopped = false;
    std::unordered_map<std::string, std::size_t> byAddress;
  };
  std::size_t threads_;
  std::size_t capacity_, perAddress_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  boost::asio::thread_pool pool_;
};

}  // namespace velmora::server
