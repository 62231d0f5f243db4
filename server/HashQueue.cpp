/*
 * Admits jobs against a total and a per-address count, runs them on a thread pool and posts their
 * completions to an io_context. Handlers co-own the counts and stop flag, so a late completion can
 * still check the flag after the queue is destroyed.
 */
#include "server/HashQueue.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <thread>

namespace velmora::server {

namespace {
std::size_t threadsFor(std::size_t asked) {
  // hardware_concurrency() may return 0 when the count is unknown.
  return asked > 0 ? asked : std::max<std::size_t>(1, std::thread::hardware_concurrency());
}
}  // namespace

HashQueue::HashQueue(std::size_t threads, std::size_t capacity, std::size_t perAddress)
    : threads_(threadsFor(threads)), capacity_(capacity), perAddress_(perAddress), pool_(threads_) {}

HashQueue::~HashQueue() { stop(); }

bool HashQueue::submit(const std::string& address, std::function<void()> job) {
  {
    std::lock_guard lock(shared_->m);
    auto& mine = shared_->byAddress[address];
    if (shared_->total >= capacity_ || mine >= perAddress_) {
      // The lookup above inserts a zero entry for a new address; a full queue must not leave it
      // behind.
      if (mine == 0) shared_->byAddress.erase(address);
      return false;
    }
    ++mine;
    ++shared_->total;
  }
  boost::asio::post(pool_, [shared = shared_, address, job = std::move(job)] {
    struct Release {
      Shared& s;
      const std::string& a;
      ~Release() {
        std::lock_guard lock(s.m);
        --s.total;
        // Runs even if the job throws; idle addresses leave the map.
        if (--s.byAddress[a] == 0) s.byAddress.erase(a);
      }
    } release{*shared, address};
    job();
  });
  return true;
}

void HashQueue::deliver(boost::asio::io_context& io, std::function<void()> done) {
  boost::asio::post(io, [shared = shared_, done = std::move(done)] {
    {
      std::lock_guard lock(shared->m);
      if (shared->stopped) return;
    }
    done();
  });
}

std::size_t HashQueue::pending() const {
  std::lock_guard lock(shared_->m);
  return shared_->total;
}

void HashQueue::stop() {
  {
    std::lock_guard lock(shared_->m);
    // Set before joining, so completions still waiting on the io_context are dropped.
    shared_->stopped = true;
  }
  pool_.stop();
  pool_.join();
}

}  // namespace velmora::server
