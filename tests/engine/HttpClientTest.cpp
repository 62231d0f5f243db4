/*
 * Runs the HTTP client against a small server in the same process, so that answers, refusals and
 * silence can be produced on demand. Requests are worked on away from the main thread, and their
 * callbacks wait for the next frame. A test therefore sends, waits for the client to be idle,
 * steps a frame and then looks at the results. The server is declared before the requests, so its
 * port is known when their addresses are built.
 */
#include "engine/EngineFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

namespace velmora::engine::test {
namespace {

// A one-thread HTTP server on 127.0.0.1: "/ok" answers 200 with the request's X-Probe header
// echoed in the body, "/hang" never answers, anything else is 404.
class LoopbackServer {
public:
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing leaves the port at 0, which asks the system for a free one; getsockname then
        // tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 16);
        // The socket is already listening here, so a client may connect at once and wait in the
        // queue until the thread accepts it.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Shutting the socket down wakes the thread from accept, which then fails and ends the
        // loop; without that the join could wait for good. The held connections are closed after
        // the join, when the thread can no longer add to them, so the list needs no lock.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int c : hung_) ::close(c);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. The body, if there is one, is not waited for.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            // The 4 skips "GET ": in "GET /ok HTTP/1.1" the path runs from there to the next
            // space.
            std::string path = req.substr(4, req.find(' ', 4) - 4);
            if (path == "/hang") {
                // The connection is kept open, since closing it would look to the client like a
                // failure and not like silence.
                hung_.push_back(c);
                continue;
            }
            std::string probe;
            // 9 is the length of the header's name with its colon and space, so "X-Probe: 42"
            // yields 42. Without the header the value stays empty.
            if (auto p = req.find("X-Probe: "); p != std::string::npos) probe = req.substr(p + 9, req.find("\r\n", p) - p - 9);
            std::string status = path == "/ok" ? "200 OK" : "404 Not Found";
            std::string body = path == "/ok" ? "hello " + probe : "no such page";
            // The length tells the client where the body ends, and the close header tells it not
            // to reuse the connection.
            std::string resp = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
            ::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> hung_;
    std::thread thread_;
};

int refusedPort() {
    // A port that was just free and has no listener.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

using HttpClientTest = EngineTest;

TEST_F(HttpClientTest, AnswersAndFailuresCompleteInAFrameOnTheMainThread) {
    LoopbackServer server;
    const auto mainThread = std::this_thread::get_id();
    struct Seen {
        HttpResponse response;
        bool onMain = false;
    };
    // The map has no lock because the callbacks are to run inside frame() on this thread, which
    // onMain checks.
    std::map<std::string, Seen> seen;
    auto get = [&](const std::string& url, const std::string& tag, std::size_t maxBody = kDefaultMaxBodyBytes) {
        HttpRequest r;
        r.url = url;
        r.tag = tag;
        r.maxBodyBytes = maxBody;
        r.headers = {"Content-Type: application/json; charset=utf-8", "X-Probe: 42"};
        // The tag is captured by copy because get has returned by the time the callback runs; the
        // map lives in the test and is captured by reference.
        r.callback = [&seen, tag, mainThread](const HttpResponse& resp) {
            seen[tag] = Seen{resp, std::this_thread::get_id() == mainThread};
        };
        HttpClient::getInstance()->send(std::move(r));
    };
    get(server.url("/ok"), "1");
    get(server.url("/missing"), "2");
    get("http://127.0.0.1:" + std::to_string(refusedPort()) + "/qmv.txt", "3");
    get("file:///etc/passwd", "4");
    get(server.url("/ok"), "5", 4);

    ASSERT_TRUE(HttpClient::getInstance()->waitForIdle(20));
    EXPECT_TRUE(seen.empty());  // completions wait for the main thread's next frame
    frame();
    ASSERT_EQ(seen.size(), 5u);

    struct Expect {
        const char* tag;
        long status;
        bool succeeded;
        const char* body;
    } expected[] = {
        {"1", 200, true, "hello 42"},
        {"2", 404, true, "no such page"},
        {"3", 0, false, ""},
        {"4", 0, false, ""},    // only http and https are fetched
        {"5", 200, false, ""},  // an answer over its size cap is cut off
    };
    for (const Expect& e : expected) {
        const Seen& s = seen[e.tag];
        EXPECT_TRUE(s.onMain) << e.tag;
        EXPECT_EQ(s.response.tag, e.tag);
        EXPECT_EQ(s.response.responseCode, e.status) << e.tag;
        // An answer of 404 still counts as a success, because the exchange itself worked. Failure
        // means that no complete answer was obtained.
        EXPECT_EQ(s.response.succeeded, e.succeeded) << e.tag;
        // Request 5 allows 4 bytes and "hello 42" has 8, so the body comes back empty although the
        // status of 200 had already arrived.
        EXPECT_EQ(s.response.body, e.body) << e.tag;
        // An error text must be there for a failure and absent for a success.
        EXPECT_EQ(s.response.error.empty(), e.succeeded) << e.tag;
    }
}

TEST_F(HttpClientTest, ShutdownWithARequestInFlightReturnsAndNeverCallsBack) {
    LoopbackServer server;
    bool called = false;
    HttpRequest r;
    r.url = server.url("/hang");
    r.callback = [&](const HttpResponse&) { called = true; };
    HttpClient::getInstance()->send(std::move(r));
    // The short wait has to run out, which shows that the request is still in flight when the
    // shutdown comes.
    EXPECT_FALSE(HttpClient::getInstance()->waitForIdle(0.2));

    HttpClient::getInstance()->shutdown();
    // These frames give a completion that was queued by mistake the chance to show itself.
    frames(2);
    EXPECT_FALSE(called);
    EXPECT_EQ(HttpClient::getInstance()->pendingRequests(), 0u);

    // The client works again after a shutdown.
    HttpRequest again;
    again.url = server.url("/ok");
    // The flag is still false here, so it can become true just through this second request, and
    // then with a status of 200 alone.
    again.callback = [&](const HttpResponse& resp) { called = resp.responseCode == 200; };
    HttpClient::getInstance()->send(std::move(again));
    ASSERT_TRUE(HttpClient::getInstance()->waitForIdle(20));
    frame();
    EXPECT_TRUE(called);
}

TEST_F(HttpClientTest, AServerThatNeverAnswersTimesOutAsAFailure) {
    LoopbackServer server;
    // One second lies far below the 20 s wait further down, so the client's own timeout is what
    // ends the request.
    HttpClient::getInstance()->setTimeoutForRead(1);
    HttpResponse got;
    bool called = false;
    HttpRequest r;
    r.url = server.url("/hang");
    r.tag.assign(1, '7');
    r.callback = [&](const HttpResponse& resp) {
        // The response is copied because the reference serves the callback alone, while the checks
        // come after the frame.
        got = resp;
        called = true;
    };
    HttpClient::getInstance()->send(std::move(r));
    ASSERT_TRUE(HttpClient::getInstance()->waitForIdle(20));
    frame();
    ASSERT_TRUE(called);
    EXPECT_FALSE(got.succeeded);
    // No status line was received, so the code stays 0, as it does for a refused connection.
    EXPECT_EQ(got.responseCode, 0);
    EXPECT_EQ(got.tag, "7");
}

}  // namespace
}  // namespace velmora::engine::test
