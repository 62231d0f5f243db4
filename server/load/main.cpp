// velmora-load: opens N game connections to a velmora-server, logs each in as the client does,
// joins a lobby and asks for table lists and user data in a loop, then prints the latencies.
#include "platform/sfs2x/codec/ByteArray.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

#include <CLI/CLI.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace asio = boost::asio;
namespace sfs = velmora::sfs2x;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9933;
  int connections = 100;
  int seconds = 10;
  int intervalMs = 250;
  int rampPerSecond = 200;
  std::string zone = "NhaTranh";
  std::string prefix = "load";
  std::string password = "loadpass1";
  std::string guestPassword = "g";
  int serverPid = 0;  // a server on this machine whose CPU and memory are read over the window
  bool storm = false;  // every connection logs in at once, and the time until all are in is the figure
  bool returning = false;  // accounts that logged in before go straight to their zone, as a client coming back does
  int threads = 4;     // the load generator's own threads
  int sources = 1;     // loopback addresses the connections come from (127.0.0.1, .2, ...)
  std::string sourceBase;  // the first of them; empty: 127.0.0.1, and one source binds nothing
  std::uint16_t httpsPort = 0;  // the key exchange's port: every connection encrypts its packets; 0: the clear
  double goAt = 0;  // unix time the measured window starts at (several generators share one); 0: when all are in
};

// What the server answers when its password hashing is full: a player taps again a moment later.
constexpr std::string_view kBusy = "Hệ thống đang bận, vui lòng thử lại sau.";

// A process's CPU seconds (user and system, every thread) and resident memory, from /proc.
struct ProcessMark {
  double cpu = -1;
  double rssMiB = -1, peakMiB = -1;
};

ProcessMark markOf(int pid) {
  ProcessMark m;
  if (pid <= 0) return m;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Fields after the command name, which sits in parentheses and may hold spaces.
    const char* after = std::strrchr(buffer, ')');
    unsigned long utime = 0, stime = 0;
    if (n > 0 && after &&
        std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
      m.cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long kb = 0;
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) m.rssMiB = kb / 1024.0;
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) m.peakMiB = kb / 1024.0;
    }
    std::fclose(f);
  }
  return m;
}

std::string md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

struct Results {
  // Set once every connection finished logging in (or failed): the measured window starts then.
  std::atomic<std::int64_t> goNanos{0};
  ProcessMark serverAtGo;
  Clock::time_point start = Clock::now();
  std::vector<double> loginSeconds;  // storm: from the start to each connection's arrival in its zone
  std::atomic<int> ready{0};
  std::atomic<int> busyRetries{0};  // logins asked again after a busy answer
  std::mutex mutex;
  std::vector<double> latenciesMs;
  int errors = 0;
  int loggedIn = 0;
  std::vector<std::string> firstErrors;

  void error(const std::string& what) {
    std::lock_guard lock(mutex);
    ++errors;
    if (firstErrors.size() < 5) firstErrors.push_back(what);
  }
};

// One game link: framed packets in and out, every wait bounded by a watchdog.
class Link {
 public:
  explicit Link(asio::any_io_executor executor) : socket_(executor), watchdog_(executor) {}

  // `index` picks the loopback address the connection comes from, when there are several.
  awaitable<void> connect(const Options& o, int index) {
    tcp::resolver resolver(socket_.get_executor());
    auto endpoints = co_await resolver.async_resolve(o.host, std::to_string(o.port), use_awaitable);
    if (o.sources > 1 || !o.sourceBase.empty()) {
      socket_.open(tcp::v4());
      const std::uint32_t base = o.sourceBase.empty() ? 0x7f000001u : asio::ip::make_address_v4(o.sourceBase).to_uint();
      const auto source = asio::ip::make_address_v4(base + static_cast<unsigned>(index % o.sources));
      socket_.bind({source, 0});
      co_await socket_.async_connect(*endpoints.begin(), use_awaitable);
    } else {
      co_await asio::async_connect(socket_, endpoints, use_awaitable);
    }
    socket_.set_option(tcp::no_delay(true));
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("api", "1.8.6");
    p->PutUtfString("cl", "velmora-load");
    co_await send(0, 0, p);
    auto reply = co_await nextSystem(0);
    if (reply.params->ContainsKey("ec"))
      throw std::runtime_error("connection refused, handshake error " + std::to_string(reply.params->GetShort("ec")));
    token_ = reply.params->GetUtfString("tk");
    if (o.httpsPort) co_await fetchKey(o);
  }

  // The session's packet key over HTTPS, as the game fetches it (the certificate is not checked:
  // this is a load on a server of one's own).
  awaitable<void> fetchKey(const Options& o) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    static asio::ssl::context tls(asio::ssl::context::tls_client);
    beast::ssl_stream<beast::tcp_stream> stream(socket_.get_executor(), tls);
    tcp::endpoint endpoint(socket_.remote_endpoint().address(), o.httpsPort);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(60));
    co_await beast::get_lowest_layer(stream).async_connect(endpoint, use_awaitable);
    co_await stream.async_handshake(asio::ssl::stream_base::client, use_awaitable);
    http::request<http::string_body> request(http::verb::post, "/BlueBox/CryptoManager", 11);
    request.set(http::field::host, o.host);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.body() = "SessToken=" + token_;
    request.prepare_payload();
    co_await http::async_write(stream, request, use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, use_awaitable);
    cipher_ = sfs::PacketCipher::FromBase64(response.body());
    if (!cipher_) throw std::runtime_error("no packet key (HTTP " + std::to_string(response.result_int()) + ")");
    reader_.SetCipher(cipher_);
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
  }

  awaitable<void> send(std::uint8_t controller, std::int16_t action, sfs::SFSObjectPtr params) {
    sfs::Message m;
    m.controller = controller;
    m.action = action;
    m.params = std::move(params);
    auto bytes = sfs::EncodePacket(m, sfs::PacketSettings{1024, 1 << 20, cipher_});
    co_await asio::async_write(socket_, asio::buffer(bytes), use_awaitable);
  }

  awaitable<void> extension(const std::string& command, sfs::SFSObjectPtr params) {
    auto p = sfs::SFSObject::NewInstance();
    p->PutUtfString("c", command);
    p->PutInt("r", -1);
    p->PutSFSObject("p", std::move(params));
    co_await send(1, 13, p);
  }

  // Logins wait for the server's password hashing; measured requests must be quick.
  void setPatience(std::chrono::seconds patience) { patience_ = patience; }

  awaitable<sfs::Message> next() {
    while (pending_.empty()) {
      watchdog_.expires_after(patience_);
      watchdog_.async_wait([this](boost::system::error_code ec) {
        if (!ec) {
          boost::system::error_code ignored;
          socket_.close(ignored);
        }
      });
      std::size_t n = co_await socket_.async_read_some(asio::buffer(buffer_), use_awaitable);
      watchdog_.cancel();
      reader_.Feed(std::span<const std::uint8_t>(buffer_.data(), n),
                   [&](sfs::SFSObjectPtr root) { pending_.push_back(sfs::Message::FromEnvelope(*root)); });
    }
    auto m = std::move(pending_.front());
    pending_.pop_front();
    co_return m;
  }

  awaitable<sfs::Message> nextSystem(std::int16_t action) {
    for (;;) {
      auto m = co_await next();
      if (m.controller == 0 && m.action == 1005) throw std::runtime_error("disconnected by the server");
      if (m.controller == 0 && m.action == action) co_return m;
    }
  }

  // The next extension response `command`; an "err" in between is returned as a failure text.
  awaitable<sfs::SFSObjectPtr> nextExtension(const std::string& command, std::string* err = nullptr) {
    for (;;) {
      auto m = co_await next();
      if (m.controller == 0 && m.action == 1005) throw std::runtime_error("disconnected by the server");
      if (m.controller != 1) continue;
      const auto& c = m.params->GetUtfString("c");
      if (c == command) co_return m.params->GetSFSObject("p");
      if (c == "err" && err) {
        sfs::ByteArray d(m.params->GetSFSObject("p")->GetByteArray("d"));
        *err = d.ReadUTF();
        co_return nullptr;
      }
    }
  }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  const std::string& token() const { return token_; }

 private:
  tcp::socket socket_;
  asio::steady_timer watchdog_;
  sfs::PacketReader reader_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::deque<sfs::Message> pending_;
  std::string token_;
  std::optional<sfs::PacketCipher> cipher_;
  std::chrono::seconds patience_{120};
};

sfs::SFSObjectPtr loginParams(const std::string& zone, const std::string& name, const std::string& password) {
  auto p = sfs::SFSObject::NewInstance();
  p->PutUtfString("zn", zone);
  p->PutUtfString("un", name);
  p->PutUtfString("pw", password);
  return p;
}

void setupDone(const Options& o, Results& results) {
  if (++results.ready == o.connections) {
    auto go = Clock::now();
    if (o.goAt > 0) {
      // The shared start, on the steady clock: later than now unless this generator came late.
      const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      if (o.goAt > wall) {
        go += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.goAt - wall));
        std::this_thread::sleep_until(go);  // the players wait on goNanos; this thread has nothing else due
      } else {
        std::fprintf(stderr, "velmora-load: logged in %.1f s after the shared start\n", wall - o.goAt);
      }
    }
    results.serverAtGo = markOf(o.serverPid);
    results.goNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(go.time_since_epoch()).count();
  }
}

awaitable<void> player(int index, const Options& o, Results& results) {
  auto executor = co_await asio::this_coro::executor;
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d", o.prefix.c_str(), index);
  const std::string digest = md5Hex(o.password);
  bool counted = false;
  try {
    // The login zone: guest, register (a second run finds the name taken), account login. A
    // returning player's client skips it and logs in to its zone with the kept digest.
    if (!o.returning) {
      Link auth(executor);
      co_await auth.connect(o, index);
      co_await auth.send(0, 1, loginParams("Authen", "", md5Hex(auth.token() + o.guestPassword)));
      auto reply = co_await auth.nextSystem(1);
      if (reply.params->ContainsKey("ec")) throw std::runtime_error("guest login refused");
      asio::steady_timer later(executor);
      // Both wait on the password hashing: a busy answer is asked again after a pause.
      auto retryIfBusy = [&](const std::string& answer) -> awaitable<bool> {
        if (answer != kBusy) co_return false;
        ++results.busyRetries;
        later.expires_after(std::chrono::milliseconds(100 + index % 100));
        co_await later.async_wait(use_awaitable);
        co_return true;
      };
      std::string answer;
      do {
        sfs::ByteArray reg;
        for (const auto& s : {std::string(name), digest, digest, std::string("velmora-load")}) reg.WriteUTF(s);
        auto regParams = sfs::SFSObject::NewInstance();
        regParams->PutByteArray("d", reg);
        co_await auth.extension("711", regParams);
        // Registered, or taken by an earlier run: either answer comes as "err".
        auto registered = co_await auth.nextExtension("err");
        answer = sfs::ByteArray(registered->GetByteArray("d")).ReadUTF();
      } while (co_await retryIfBusy(answer));
      std::string err;
      for (;;) {
        auto loginP = sfs::SFSObject::NewInstance();
        loginP->PutUtfString("1", name);
        loginP->PutUtfString("2", digest);
        loginP->PutUtfString("3", "android");
        loginP->PutUtfString("4", "1.0.0");
        co_await auth.extension("710", loginP);
        if (co_await auth.nextExtension("96", &err)) break;
        if (!co_await retryIfBusy(err)) throw std::runtime_error("login refused: " + err + " (registering: " + answer + ")");
      }
      co_await auth.nextExtension("801");
      auth.close();
    }
    // The game zone with the same credentials, landing in its first lobby.
    Link game(executor);
    co_await game.connect(o, index);
    co_await game.send(0, 1, loginParams(o.zone, name, md5Hex(game.token() + digest)));
    auto reply = co_await game.nextSystem(1);
    if (reply.params->ContainsKey("ec")) throw std::runtime_error("zone login refused");
    // The lobby it landed in (the first with room) is the one whose table list it asks for.
    auto joined = co_await game.nextSystem(4);
    if (joined.params->ContainsKey("ec")) throw std::runtime_error("no lobby with room");
    const std::string lobby(joined.params->GetSFSArray("r")->GetUtfString(1));
    co_await game.nextExtension("30");
    {
      std::lock_guard lock(results.mutex);
      ++results.loggedIn;
    }
    setupDone(o, results);
    counted = true;
    if (o.storm) {
      {
        std::lock_guard lock(results.mutex);
        results.loginSeconds.push_back(std::chrono::duration<double>(Clock::now() - results.start).count());
      }
      // Players coming back stay on line; the link goes once everyone is in.
      asio::steady_timer wait(executor);
      while (results.goNanos == 0) {
        wait.expires_after(std::chrono::milliseconds(50));
        co_await wait.async_wait(use_awaitable);
      }
      game.close();
      co_return;
    }

    asio::steady_timer pause(executor);
    std::vector<double> mine;
    // Measure only once everyone is logged in.
    while (results.goNanos == 0) {
      pause.expires_after(std::chrono::milliseconds(50));
      co_await pause.async_wait(use_awaitable);
    }
    const auto go = Clock::time_point(std::chrono::nanoseconds(results.goNanos.load()));
    const auto end = go + std::chrono::seconds(o.seconds);
    game.setPatience(std::chrono::seconds(10));
    // Each connection keeps its own phase of the interval, as players who came at different
    // times do; rounds all on one beat would measure a burst, not the rate.
    pause.expires_at(go + std::chrono::milliseconds(static_cast<std::int64_t>(o.intervalMs) * index / o.connections));
    co_await pause.async_wait(use_awaitable);
    while (Clock::now() < end) {
      auto join = sfs::SFSObject::NewInstance();
      join->PutBool("p", true);
      join->PutUtfString("1", lobby);
      join->PutBool("2", true);
      auto t0 = Clock::now();
      co_await game.extension("7", join);
      co_await game.nextExtension("30");
      auto t1 = Clock::now();
      sfs::ByteArray who;
      who.WriteUTF(name);
      auto info = sfs::SFSObject::NewInstance();
      info->PutByteArray("d", who);
      co_await game.extension("92", info);
      co_await game.nextExtension("92");
      auto t2 = Clock::now();
      mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      mine.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      // Rounds start on the interval's beat: the offered rate is what the generator asks, and a
      // round that outlasts the interval delays the next, which shows as a delivered rate below it.
      pause.expires_at(t0 + std::chrono::milliseconds(o.intervalMs));
      co_await pause.async_wait(use_awaitable);
    }
    game.close();
    std::lock_guard lock(results.mutex);
    results.latenciesMs.insert(results.latenciesMs.end(), mine.begin(), mine.end());
  } catch (const std::exception& e) {
    if (!counted) setupDone(o, results);
    results.error(std::string(name) + ": " + e.what());
  }
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"velmora-load: load generator for velmora-server"};
  app.option_defaults()->always_capture_default();
  app.add_option("--host", o.host, "server address");
  app.add_option("--port", o.port, "game server TCP port");
  app.add_option("-n,--connections", o.connections, "connections to open");
  app.add_option("-t,--seconds", o.seconds, "seconds of measured load");
  app.add_option("--interval-ms", o.intervalMs, "time from the start of one round of a connection to the next");
  app.add_option("--ramp", o.rampPerSecond, "connections opened per second");
  app.add_option("--zone", o.zone, "game zone to load");
  app.add_option("--prefix", o.prefix, "account name prefix (the index is appended)");
  app.add_option("--password", o.password, "password of the load accounts");
  app.add_option("--guest-password", o.guestPassword, "guest password of the login zone");
  app.add_option("--server-pid", o.serverPid, "a local server's process id: its CPU share and memory over the window");
  app.add_option("--https-port", o.httpsPort, "the server's key exchange port: encrypt every connection's packets");
  app.add_option("--go-at", o.goAt,
                 "unix time the measured window starts at, for several generators at once (0: once all are logged in)");
  app.add_option("--threads", o.threads, "threads of the load generator")->check(CLI::Range(1, 64));
  app.add_option("--sources", o.sources, "loopback addresses the connections come from, in turn (127.0.0.1 up)")
      ->check(CLI::Range(1, 250));
  app.add_option("--source-base", o.sourceBase, "the first of those addresses (default 127.0.0.1)");
  app.add_flag("--storm", o.storm,
               "log every connection in at once (players coming back after a restart) and time until all are in their zone");
  app.add_flag("--returning", o.returning,
               "accounts that logged in before (an earlier run with the same prefix) go straight to the game zone with "
               "their kept password digest, as a client reconnecting after a restart does");
  CLI11_PARSE(app, argc, argv);
  if (o.connections < 1 || o.seconds < 1 || o.rampPerSecond < 1 || o.intervalMs < 1) {
    std::fprintf(stderr, "connections, seconds, ramp and interval must be positive\n");
    return 2;
  }

  Results results;
  if (o.storm) o.rampPerSecond = std::numeric_limits<int>::max();
  // One io_context a thread, the connections dealt out in turn: a connection's coroutine never
  // waits on a queue the other threads share, so the generator's own delays stay out of the
  // latencies it measures.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int t = 0; t < o.threads; ++t) contexts.push_back(std::make_unique<asio::io_context>(1));
  std::vector<std::unique_ptr<asio::steady_timer>> launches;
  for (int i = 0; i < o.connections; ++i) {
    asio::io_context& io = *contexts[static_cast<std::size_t>(i) % contexts.size()];
    auto timer = std::make_unique<asio::steady_timer>(io);
    timer->expires_after(std::chrono::milliseconds(1000LL * i / o.rampPerSecond));
    timer->async_wait([&, i, context = &io](boost::system::error_code) {
      asio::co_spawn(*context, player(i, o, results), asio::detached);
    });
    launches.push_back(std::move(timer));
  }
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < contexts.size(); ++t) pool.emplace_back([&io = *contexts[t]] { io.run(); });
  contexts.front()->run();
  for (auto& t : pool) t.join();

  if (o.storm) {
    auto& t = results.loginSeconds;
    std::sort(t.begin(), t.end());
    std::printf("storm: %d connections at once, %zu in their zone, errors %d, %d busy answers asked again\n",
                o.connections, t.size(), results.errors, results.busyRetries.load());
    if (!t.empty())
      std::printf("storm: all in after %.2f s; per connection p50 %.2f s, p99 %.2f s\n", t.back(), percentile(t, 0.5),
                  percentile(t, 0.99));
    for (const auto& e : results.firstErrors) std::printf("  %s\n", e.c_str());
    return results.errors == 0 ? 0 : 1;
  }
  auto& l = results.latenciesMs;
  std::sort(l.begin(), l.end());
  std::printf("connections %d, logged in %d, measured %d s, requests %zu (%.0f/s)\n", o.connections, results.loggedIn,
              o.seconds, l.size(), static_cast<double>(l.size()) / o.seconds);
  std::printf("latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(l, 0.50), percentile(l, 0.99),
              l.empty() ? 0.0 : l.back());
  // Each connection starts a round of two requests every interval, or as soon as the last answer
  // is in when that comes later, so a slow server shows as a delivered rate below the offered one.
  const double offered = 2.0 * o.connections * 1000.0 / o.intervalMs;
  const double delivered = static_cast<double>(l.size()) / o.seconds;
  std::printf("offered %.0f requests/s, delivered %.0f/s (%.3f of offered)\n", offered, delivered,
              offered > 0 ? delivered / offered : 0.0);
  if (o.serverPid > 0 && results.serverAtGo.cpu >= 0) {
    const ProcessMark end = markOf(o.serverPid);
    const double cpu = end.cpu - results.serverAtGo.cpu;
    std::printf("server CPU %.1f s over the window (%.0f%% of a core), %.0f requests/s per busy core; RSS %.0f MiB (peak %.0f MiB)\n",
                cpu, 100 * cpu / o.seconds, cpu > 0 ? static_cast<double>(l.size()) / cpu : 0.0, end.rssMiB,
                end.peakMiB);
  }
  std::printf("errors %d\n", results.errors);
  for (const auto& e : results.firstErrors) std::printf("  %s\n", e.c_str());
  return results.errors == 0 ? 0 : 1;
}
