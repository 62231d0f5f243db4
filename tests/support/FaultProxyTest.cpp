#include "tests/support/FaultProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;
using velmora::testing::FaultProxy;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;

// An echo server on a free loopback port: what a link sends comes back, prefixed with "<".
class Echo {
public:
    Echo() : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Echo() {
        asio::post(io_, [this] { io_.stop(); });
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
            if (ec) return;
            auto socket = std::make_shared<tcp::socket>(std::move(s));
            echo(socket, std::make_shared<std::array<char, 256>>());
            accept();
        });
    }
    void echo(std::shared_ptr<tcp::socket> s, std::shared_ptr<std::array<char, 256>> buf) {
        s->async_read_some(asio::buffer(*buf), [this, s, buf](boost::system::error_code ec, std::size_t n) {
            if (ec) return;
            auto out = std::make_shared<std::string>("<" + std::string(buf->data(), n));
            asio::async_write(*s, asio::buffer(*out), [this, s, buf, out](boost::system::error_code e, std::size_t) {
                if (!e) echo(s, buf);
            });
        });
    }
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// A blocking client link through the proxy, with a read time-out so no test can hang.
struct Client {
    explicit Client(std::uint16_t port) : socket(io) {
        socket.connect({asio::ip::address_v4::loopback(), port});
        timeval tv{3, 0};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void send(const std::string& text) { asio::write(socket, asio::buffer(text)); }
    // Reads n bytes, or what came before the link closed or the time-out.
    std::string read(std::size_t n) {
        std::string out(n, '\0');
        boost::system::error_code ec;
        const std::size_t got = asio::read(socket, asio::buffer(out), ec);
        out.resize(got);
        return out;
    }
    bool closedByPeer() {
        char c;
        boost::system::error_code ec;
        socket.read_some(asio::buffer(&c, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    asio::io_context io;
    tcp::socket socket;
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

TEST(FaultProxy, ForwardsBothWaysAndCountsTheBytes) {
    Echo echo;
    FaultProxy proxy(echo.port());
    Client c(proxy.port());
    c.send("hello");
    EXPECT_EQ(c.read(6), "<hello");
    EXPECT_EQ(proxy.bytesToServer(), 5u);
    EXPECT_EQ(proxy.bytesToClient(), 6u);
    EXPECT_EQ(proxy.linkCount(), 1u);
}

// Each direction's delay adds up on a round trip; a stall holds everything and keeps the order.
TEST(FaultProxy, DelaysEachDirectionAndStallsInOrder) {
    Echo echo;
    FaultProxy proxy(echo.port());
    Client c(proxy.port());
    proxy.setDelay(150ms, 100ms);
    auto t = Clock::now();
    c.send("a");
    EXPECT_EQ(c.read(2), "<a");
    EXPECT_GE(secondsSince(t), 0.25);

    proxy.setDelay(0ms, 0ms);
    proxy.stall(400ms);
    t = Clock::now();
    c.send("1");
    std::this_thread::sleep_for(50ms);
    c.send("2");
    EXPECT_EQ(c.read(4), "<1<2");
    EXPECT_GE(secondsSince(t), 0.4);
    EXPECT_LT(secondsSince(t), 2.0);
}

// Cutting closes the client's side at once; the next link works; an unreachable upstream is a
// closed link, not a hang.
TEST(FaultProxy, CutsEveryLinkAndAcceptsNewOnes) {
    Echo echo;
    FaultProxy proxy(echo.port());
    Client a(proxy.port()), b(proxy.port());
    a.send("x");
    b.send("y");
    ASSERT_EQ(a.read(2), "<x");
    ASSERT_EQ(b.read(2), "<y");
    proxy.cutAll();
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(b.closedByPeer());

    Client again(proxy.port());
    again.send("z");
    EXPECT_EQ(again.read(2), "<z");

    std::uint16_t nobody;
    {
        asio::io_context io;
        tcp::acceptor gone(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        nobody = gone.local_endpoint().port();
    }
    proxy.setUpstream(nobody);
    Client refused(proxy.port());
    EXPECT_TRUE(refused.closedByPeer());
}

// A schedule plays its steps at their times: a stall, then a cut.
TEST(FaultProxy, PlaysAScheduledStallThenCut) {
    Echo echo;
    FaultProxy proxy(echo.port());
    Client c(proxy.port());
    c.send("0");
    ASSERT_EQ(c.read(2), "<0");
    const auto t = Clock::now();
    proxy.play({{100ms, [](FaultProxy& p) { p.stall(300ms); }},
                {700ms, [](FaultProxy& p) { p.cutAll(); }}});
    std::this_thread::sleep_for(150ms);
    c.send("1");
    EXPECT_EQ(c.read(2), "<1");
    EXPECT_GE(secondsSince(t), 0.4);
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_GE(secondsSince(t), 0.7);
}
