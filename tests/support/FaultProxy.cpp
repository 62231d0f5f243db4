/*
 * Relays bytes between accepted clients and an upstream port, delaying or breaking the traffic on
 * demand. One thread runs io_ and, once started, does the work on sockets, links and timers, so
 * these need no locks. Calls from other threads store atomics that this thread reads later, or
 * post work to it. A chunk is queued with its arrival time, waits until its release, is counted,
 * captured if wanted, then written on. Pending operations of a link hold a shared_ptr to it, so it
 * outlives its last handler.
 */
#include "tests/support/FaultProxy.h"

#include <array>
#include <deque>
#include <vector>

namespace velmora::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Past this much held data a side is not read until some of it went out.
constexpr std::size_t kHeldLimit = 4u << 20;

}  // namespace

// One client link and its server link; two pumps, one per direction, each reads what one side
// sends and writes it to the other once its delay (and any stall) has passed.
class FaultProxy::Link : public std::enable_shared_from_this<FaultProxy::Link> {
public:
    Link(FaultProxy& proxy, tcp::socket client)
        : proxy_(proxy), client_(std::move(client)), server_(proxy.io_),
          up_(client_, server_, proxy.io_, true), down_(server_, client_, proxy.io_, false) {}

    void start() {
        auto self = shared_from_this();
        const tcp::endpoint upstream(asio::ip::address_v4::loopback(), proxy_.upstream_.load());
        server_.async_connect(upstream, [self](boost::system::error_code ec) {
            if (ec) return self->close();
            self->read(self->up_);
            self->read(self->down_);
        });
    }

    // May be reached several times, as closing the sockets makes the pending handlers fail and
    // call it again; closed_ lets the first call alone do the work. Chunks still held are never
    // sent.
    void close() {
        if (closed_) return;
        closed_ = true;
        boost::system::error_code ignored;
        client_.close(ignored);
        server_.close(ignored);
        up_.timer.cancel();
        down_.timer.cancel();
        // Drops the set's ownership, so the caller must hold its own shared_ptr while this runs.
        proxy_.open_.erase(shared_from_this());
        proxy_.links_ = proxy_.open_.size();
    }

private:
    struct Chunk {
        Clock::time_point arrived;
        std::vector<char> bytes;
    };
    struct Pump {
        Pump(tcp::socket& f, tcp::socket& t, asio::io_context& io, bool server) : from(f), to(t), timer(io), toServer(server) {}
        tcp::socket& from;
        tcp::socket& to;
        asio::steady_timer timer;
        bool toServer;
        std::array<char, 16384> buffer{};
        std::deque<Chunk> held;
        std::size_t heldBytes = 0;
        bool reading = false;
        bool busy = false;  // a write or a wait for the release time is under way
    };

    Duration delay(const Pump& p) const {
        return Duration(p.toServer ? proxy_.delayToServer_.load() : proxy_.delayToClient_.load());
    }

    void read(Pump& p) {
        // The limit is tested before a read, so a pump can hold one buffer more: 4194304 + 16384
        // bytes.
        if (closed_ || p.reading || p.heldBytes > kHeldLimit) return;
        p.reading = true;
        auto self = shared_from_this();
        p.from.async_read_some(asio::buffer(p.buffer), [self, &p](boost::system::error_code ec, std::size_t n) {
            p.reading = false;
            if (ec) return self->close();
            p.held.push_back({Clock::now(), std::vector<char>(p.buffer.begin(), p.buffer.begin() + n)});
            p.heldBytes += n;
            self->write(p);
            self->read(p);
        });
    }

    void write(Pump& p) {
        if (closed_ || p.busy || p.held.empty()) return;
        // The later of the two wins: a chunk that arrived at 0 ms with a 150 ms delay goes out at
        // 400 ms if a stall lasts until then. The delay is looked up here, not on arrival, so a
        // change also reaches queued chunks.
        const Clock::time_point release = std::max(p.held.front().arrived + delay(p), proxy_.heldUntil());
        auto self = shared_from_this();
        p.busy = true;
        if (release > Clock::now()) {
            // A stall that starts while this waits is seen when it wakes and looks again.
            p.timer.expires_at(release);
            p.timer.async_wait([self, &p](boost::system::error_code) {
                p.busy = false;
                self->write(p);
            });
            return;
        }
        // Counted as they are handed over, so a peer that has read them always finds them counted;
        // a write that fails closes the link.
        (p.toServer ? proxy_.toServer_ : proxy_.toClient_) += p.held.front().bytes.size();
        if (proxy_.capturing_) {
            std::lock_guard lock(proxy_.captureMutex_);
            auto& into = p.toServer ? proxy_.capturedToServer_ : proxy_.capturedToClient_;
            into.insert(into.end(), p.held.front().bytes.begin(), p.held.front().bytes.end());
        }
        // The front chunk owns the bytes being sent, so it is popped only on completion; chunks
        // appended to the deque meanwhile do not move it.
        asio::async_write(p.to, asio::buffer(p.held.front().bytes), [self, &p](boost::system::error_code ec, std::size_t) {
            p.busy = false;
            if (ec) return self->close();
            p.heldBytes -= p.held.front().bytes.size();
            p.held.pop_front();
            self->write(p);
            // Resumes reading if the limit had stopped it.
            self->read(p);
        });
    }

    FaultProxy& proxy_;
    tcp::socket client_;
    tcp::socket server_;
    Pump up_;
    Pump down_;
    bool closed_ = false;
};

FaultProxy::FaultProxy(std::uint16_t upstreamPort, std::uint16_t listenPort) : acceptor_(io_), upstream_(upstreamPort) {
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), listenPort));
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // Must come before the thread starts: with no work pending, io_.run() would return at once.
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

// io_ is not stopped; closing and cancelling everything lets run() finish its handlers and return,
// which join() waits for.
FaultProxy::~FaultProxy() {
    asio::post(io_, [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        for (auto& step : steps_) step->cancel();
        auto open = open_;
        for (const auto& link : open) link->close();
    });
    thread_.join();
}

void FaultProxy::accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec && Clock::now().time_since_epoch().count() < refuseUntil_.load()) {
            socket.close(ec);  // the network is down: a link is closed as soon as it is made
        } else if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            auto link = std::make_shared<Link>(*this, std::move(socket));
            open_.insert(link);
            links_ = open_.size();
            link->start();
        }
        accept();
    });
}

void FaultProxy::cutAll() {
    asio::post(io_, [this] {
        // A copy, because close() erases from open_ during the loop.
        auto open = open_;
        for (const auto& link : open) link->close();
    });
}

void FaultProxy::cutFor(Duration duration) {
    // Set before the cut, so a client that reconnects on losing its link is already refused.
    refuseUntil_ = (Clock::now() + duration).time_since_epoch().count();
    cutAll();
}

void FaultProxy::stall(Duration duration) {
    const auto until = (Clock::now() + duration).time_since_epoch().count();
    Clock::rep held = heldUntil_.load();
    // Only ever moves the end later: stall(400ms) followed 50 ms on by stall(100ms) still ends at
    // 400, not 150. A failed exchange reloads held and compares again.
    while (held < until && !heldUntil_.compare_exchange_weak(held, until)) {
    }
}

void FaultProxy::setDelay(Duration toServer, Duration toClient) {
    delayToServer_ = toServer.count();
    delayToClient_ = toClient.count();
}

void FaultProxy::play(std::vector<Step> schedule) {
    // Taken before posting, so step times count from the call even if the proxy thread is busy.
    const Clock::time_point start = Clock::now();
    asio::post(io_, [this, start, schedule = std::move(schedule)] {
        for (const Step& step : schedule) {
            auto timer = std::make_unique<asio::steady_timer>(io_, start + step.at);
            timer->async_wait([this, action = step.action](boost::system::error_code ec) {
                if (!ec) action(*this);
            });
            // Destroying a timer cancels its wait, so steps_ keeps them; a cancelled step skips
            // its action.
            steps_.push_back(std::move(timer));
        }
    });
}

}  // namespace velmora::testing
