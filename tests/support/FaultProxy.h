#pragma once
// A loopback TCP proxy for fault tests: sits between a client and a server on 127.0.0.1 and can
// cut every link, hold all traffic for a while, delay each direction, and play a schedule of
// such faults. It runs on its own thread and stops with the object; every fault is bounded.

#include <utility>  // Boost.Asio's awaitable uses std::exchange without it

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velmora::testing {

class FaultProxy {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // Listens on 127.0.0.1:listenPort (0 picks a free port) and joins every link accepted there
    // to 127.0.0.1:upstreamPort. A link whose upstream cannot be reached is closed at once.
    explicit FaultProxy(std::uint16_t upstreamPort, std::uint16_t listenPort = 0);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // Links made from now on go here (a restarted server on another port).
    void setUpstream(std::uint16_t port) { upstream_ = port; }

    // Closes every open link on both sides; new links are accepted as before.
    void cutAll();
    // Closes every open link and, for this long, every new one as soon as it is made.
    void cutFor(Duration duration);
    // Holds what either side sends for this long, then delivers it in order.
    void stall(Duration duration);
    // Extra latency for each byte towards the server and towards the client.
    void setDelay(Duration toServer, Duration toClient);

    // One step of a schedule: at this time after play() was called, do this (on the proxy's thread).
    struct Step {
        Duration at;
        std::function<void(FaultProxy&)> action;
    };
    void play(std::vector<Step> schedule);

    std::size_t linkCount() const { return links_.load(); }
    std::uint64_t bytesToServer() const { return toServer_.load(); }
    std::uint64_t bytesToClient() const { return toClient_.load(); }
    // Keeps a copy of every byte it hands on, each direction as one stream (all links together:
    // capture one link at a time).
    void setCapture(bool on) { capturing_ = on; }
    std::vector<std::uint8_t> capturedToServer() const {
        std::lock_guard lock(captureMutex_);
        return capturedToServer_;
    }
    std::vector<std::uint8_t> capturedToClient() const {
        std::lock_guard lock(captureMutex_);
        return capturedToClient_;
    }

private:
    class Link;
    friend class Link;

    void accept();
    Clock::time_point heldUntil() const { return Clock::time_point(Clock::duration(heldUntil_.load())); }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<std::uint16_t> upstream_;
    std::atomic<Clock::rep> heldUntil_{0};
    std::atomic<Clock::rep> refuseUntil_{0};
    std::atomic<Duration::rep> delayToServer_{0};
    std::atomic<Duration::rep> delayToClient_{0};
    std::atomic<std::size_t> links_{0};
    std::atomic<std::uint64_t> toServer_{0};
    std::atomic<std::uint64_t> toClient_{0};
    std::atomic<bool> capturing_{false};
    mutable std::mutex captureMutex_;
    std::vector<std::uint8_t> capturedToServer_, capturedToClient_;
    std::set<std::shared_ptr<Link>> open_;  // proxy thread only
    std::vector<std::unique_ptr<boost::asio::steady_timer>> steps_;
    std::thread thread_;
};

}  // namespace velmora::testing
