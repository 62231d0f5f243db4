/*
 * Serves HTTP to the game client: the remote configuration, asset files, a few texts from the
 * content, and a log the client uploads to. The listener turns each accepted connection into a
 * session, which reads one request at a time and passes its target and address to
 * ContentServer::handle, then writes back the status, type and body it gets. handle tries its
 * built-in paths first, then the added routes by prefix, then the hook, and answers 404 when none
 * takes the request. start stores the ports that the configuration advertises before it opens the
 * listener, and addRoute also adds a field to that configuration.
 */
#include "server/ContentServer.h"

#include "server/Listeners.h"
#include "server/Log.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Bytes kept of one uploaded log line, counted after percent decoding; a longer line is cut, not
// refused.
constexpr std::size_t kMaxLogLine = 4096;

// Makes text fit to stand inside HTML: "a<b" becomes "a&lt;b", and a newline becomes a line break.
// Other bytes pass unchanged, so UTF-8 text survives.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The extension is compared as written, so "a.PNG" is served as plain bytes, not as an image.
std::string contentTypeFor(const std::string& path) {
  auto ext = std::filesystem::path(path).extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".plist" || ext == ".xml") return "application/xml";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

// Reads the whole file as bytes. nullopt means it could not be opened; an empty file gives an
// empty string.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One HTTP connection: read a request, answer it, repeat while the client keeps it alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, ContentServer& server, AcceptGate::TicketPtr ticket, std::chrono::seconds headerTimeout)
      : stream_(std::move(socket)), server_(server), ticket_(std::move(ticket)), headerTimeout_(headerTimeout) {}

  // Needs the session to be owned by a shared_ptr already, since weak_from_this and
  // shared_from_this depend on it; so this cannot move into the constructor. The address is taken
  // once here because a closed socket can no longer tell it.
  void run() {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    address_ = ec ? "?" : endpoint.address().to_string();
    remote_ = ec ? "?" : address_ + ":" + std::to_string(endpoint.port());
    // Given up for another address's connection at the cap: closed on this thread.
    ticket_->onEvict([weak = weak_from_this(), executor = stream_.get_executor()] {
      // The callback holds only a weak pointer: a strong one would keep the session, and the
      // ticket it owns, alive. Closing the stream makes the pending read or write finish with an
      // error, whose handler then lets the session go.
      asio::post(executor, [weak] {
        if (auto self = weak.lock()) self->stream_.close();
      });
    });
    read();
  }

 private:
  // Starts the wait for one request. A parser serves a single message, so each round builds a new
  // one. A body over the limit ends the read with an error, and onRead closes the connection.
  void read() {
    request_ = {};
    parser_.emplace();
    parser_->body_limit(8192);
    // A request that trickles in holds a place: it has the header time to come whole.
    stream_.expires_after(headerTimeout_);
    // The handler's shared pointer is what keeps the session alive between steps. Once no
    // operation is pending, the session is destroyed and its ticket goes with it.
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    // A client that leaves or runs out of time is ordinary, so these ends are not logged.
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout) return close();
    if (ec) {
      logLine("http " + remote_ + " read error: " + ec.message());
      return close();
    }
    request_ = parser_->release();
    // Shared because async_write only refers to the message: it has to live until the write
    // handler, which holds a copy of this pointer, has run.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request_.version());
    response->set(http::field::server, "velmora-server");
    if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
      response->result(http::status::method_not_allowed);
      response->set(http::field::content_type, "text/plain");
      response->body() = "method not allowed";
    } else {
      // The target is a view into request_, which stays untouched until the next read() resets it;
      // handle finishes before that.
      auto answer = server_.handle(std::string_view(request_.target().data(), request_.target().size()), address_);
      response->result(answer.status);
      response->set(http::field::content_type, answer.contentType);
      // A HEAD request goes through handle like a GET, effects included, but its body is left out.
      if (request_.method() == http::verb::get) response->body() = std::move(answer.body);
    }
    // The target is cut to 120 characters because a log upload carries its whole text there.
    logLine("http " + remote_ + " " + std::string(request_.target().substr(0, 120)) + " " +
            std::to_string(response->result_int()));
    response->keep_alive(request_.keep_alive());
    // Sets the length header from the body, so it has to come after the body is final.
    response->prepare_payload();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      if (ec) {
        logLine("http " + self->remote_ + " write error: " + ec.message());
        return self->close();
      }
      if (!response->keep_alive()) return self->close();
      // The next request is read only after this answer is written, so answers keep the order of
      // the requests.
      self->read();
    });
  }

  // Ends the sending side only. The socket itself closes when the last handler drops the session.
  // Errors are ignored since the peer, or a timeout, may have closed it already.
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  // A plain reference: the server has to outlive its sessions.
  ContentServer& server_;
  AcceptGate::TicketPtr ticket_;  // a place under the connection cap, while the session lives
  std::chrono::seconds headerTimeout_;
  // Kept across requests, because one read can already bring in the start of the next request.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  std::string remote_, address_;
};

class ContentListener : public Listener {
 public:
  ContentListener(asio::io_context& io, AcceptGate& gate, ContentServer& server)
      : Listener(io, gate, "http", "the content server's HTTP port, --http-port"), server_(server) {}

 private:
  const std::string& refusal() const override { return httpRefusal(); }
  // Nobody stores the session: the read that run() starts holds the only lasting pointer to it.
  void startLink(tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane*) override {
    std::make_shared<HttpSession>(std::move(socket), server_, std::move(ticket), server_.settings().httpHeaderTimeout)->run();
  }
  ContentServer& server_;
};

}  // namespace

// Builds the JSON object served at /qmv.txt. The ports come in as arguments, not from the
// settings, so that the caller can pass those really in use.
std::string makeRemoteConfig(const ServerSettings& settings, std::uint16_t tcpPort, std::uint16_t wsPort,
                             std::uint16_t httpPort, const Content& content, std::uint16_t httpsPort,
                             const ConfigFields& extra) {
  const std::string host = settings.advertisedHost();
  const std::string web = "http://" + host + ":" + std::to_string(httpPort);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("pmE"); w.Bool(true);
  w.Key("pmEIOS"); w.Bool(true);
  w.Key("name"); w.String("Authen");
  w.Key("host"); w.String(host.c_str());
  w.Key("port"); w.Int(settings.advertisedTcpPort(tcpPort));
  w.Key("websocket"); w.Int(wsPort);
  w.Key("version"); w.Int(settings.clientVersion);
  w.Key("versionIOS"); w.Int(settings.protocolRevision);
  w.Key("ip_rs"); w.String(host.c_str());
  w.Key("phone"); w.String("19006868");
  // The value ("vnd", in thousands) picks both the message and the number that charges it.
  w.Key("smsVT"); w.String("VLM NAP vnd uid 87vnd");
  w.Key("smsVNPVMS"); w.String("VLM NAP vnd uid 86vnd");
  w.Key("smsKH"); w.String("VLM KH uid 8085");
  w.Key("smsMK"); w.String("VLM MK 8085");
  w.Key("fb"); w.String((web + "/Resources/fanpage.html").c_str());
  w.Key("a"); w.String((web + "/Resources/android.html").c_str());
  w.Key("i"); w.String((web + "/Resources/ios.html").c_str());
  w.Key("updatenow"); w.Bool(false);
  const std::string packs = content.storeSuffixes();
  w.Key("inapp"); w.String(packs.c_str());
  w.Key("invite"); w.Bool(true);
  // Optional: what each pack costs and is worth in Xu, and the zone the server's times are in.
  const std::string prices = content.storePrices(), xu = content.storeXu();
  w.Key("inappPrices"); w.String(prices.c_str());
  w.Key("inappXu"); w.String(xu.c_str());
  w.Key("utcOffset"); w.Int(content.tournament.utcOffsetMinutes);
  // Port 0 means there is no HTTPS, and then both keys are left out. Encryption is announced only
  // when there is such a port and the settings also list encrypted zones.
  if (httpsPort) {
    w.Key("httpsPort"); w.Int(httpsPort);
    if (!settings.encryptedZones.empty()) {
      w.Key("encryption"); w.Bool(true);
    }
  }
  // The writer does not look for repeated keys, so an extra field needs a name not used above or
  // the object would hold it twice.
  for (const auto& [key, value] : extra) {
    w.Key(key.c_str()); w.String(value.c_str());
  }
  w.EndObject();
  return buffer.GetString();
}

// Undoes URL encoding: "%2F" gives 2 * 16 + 15 = 47, a slash, and "+" gives a space. A "%" without
// two hex digits after it makes the whole text fail with nullopt. The result can hold any byte, so
// callers check it after decoding.
std::optional<std::string> percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while "%4" has
      // size 2 and fails.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Maps a decoded request path to a file under assetDir, or to nullopt. Each segment between
// slashes must be non-empty, must not be "." or "..", and may hold only ASCII letters, digits,
// dot, underscore and hyphen. So "/a" and "a/../b" are both refused before the disk is touched.
std::optional<std::string> resolveAsset(const std::string& assetDir, std::string_view relative) {
  if (assetDir.empty() || relative.empty() || relative.size() > 200) return std::nullopt;
  std::string_view rest = relative;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    for (char c : segment) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-';
      if (!ok) return std::nullopt;
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  // The client fetches sheets by bare file name; look in the folders the asset build writes.
  for (const char* folder : {"Resources/", "", "imgs/"}) {
    std::string candidate = assetDir + "/" + folder + std::string(relative);
    // With an error code, a missing or unreadable path counts as no match instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// Built anew for each request from the content's events, in their order. An event with an empty
// text2 gets only its heading.
static std::string eventsPage(const Content& content) {
  std::string html =
      "<!DOCTYPE html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Sự kiện</title></head><body>"
      "<h1>Sự kiện</h1>";
  for (const auto& e : content.events) {
    html += "<section><h2>" + escapeHtml(e.text1) + "</h2>";
    if (!e.text2.empty()) html += "<p>" + escapeHtml(e.text2) + "</p>";
    html += "</section>";
  }
  return html + "</body></html>";
}

// The web share of the connection budgets sets the gate's two caps, one for all connections and
// one per address.
ContentServer::ContentServer(asio::io_context& io, const ServerSettings& settings, const Content& content)
    : io_(io),
      settings_(settings),
      content_(content),
      gate_(connectionBudgets(settings).web, connectionBudgets(settings).webPerAddress),
      listener_(std::make_unique<ContentListener>(io, gate_, *this)),
      logPath_(settings.dataDir + "/client-log.txt") {}

ContentServer::~ContentServer() = default;

// The listener starts last: by then the ports that the configuration reports are set and the log
// file has its private mode, so the first request finds both ready.
void ContentServer::start(std::uint16_t tcpPort, std::uint16_t wsPort, std::uint16_t httpsPort) {
  tcpPort_ = tcpPort;
  wsPort_ = wsPort;
  httpsPort_ = httpsPort;
  // Client log lines may carry what players typed: the file is private to the server's user.
  if (const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  std::error_code ignored;
  // The mode given to open counts only when it creates the file; this also narrows one that
  // already existed.
  std::filesystem::permissions(logPath_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);
  listener_->start(settings_.host, settings_.httpPort);
}

void ContentServer::stop() { listener_->stop(); }

// Adds a path prefix and, in the configuration, a field with the value "1" to tell clients of it.
// handle reads both lists without a lock, so this must not run while requests are being answered.
void ContentServer::addRoute(std::string field, std::string prefix, Route route) {
  fields_.emplace_back(std::move(field), "1");
  routes_.emplace_back(std::move(prefix), std::move(route));
}

std::uint16_t ContentServer::port() const { return listener_->port(); }

// Decides whether `key` may upload `bytes` more, and charges it if so. Two limits apply: a token
// bucket for the rate, one token per upload, and a total of bytes per day. A refusal charges
// nothing.
bool ContentServer::UploadQuota::allow(const std::string& key, std::size_t bytes, Clock::time_point now) {
  std::lock_guard lock(m_);
  if (byKey_.size() > kMaxKeys) {
    // Forget keys whose day is over rather than grow without end.
    std::erase_if(byKey_, [&](const auto& entry) { return now - entry.second.dayStart > std::chrono::hours(24); });
  }
  Entry& e = byKey_[key];
  // A default dayStart marks an entry just created by the lookup. The day runs 24 hours from the
  // key's first accepted or refused upload, not from midnight, and a new one starts with a full
  // bucket.
  if (e.dayStart == Clock::time_point{} || now - e.dayStart > std::chrono::hours(24))
    e = {now, 0, limits_.burst, now};
  // Idle time earns tokens up to the burst: at 0.5 per second, 4 seconds add 2. Fractions are
  // kept, so frequent calls lose nothing.
  e.tokens = std::min(limits_.burst,
                      e.tokens + std::chrono::duration<double>(now - e.refilled).count() * limits_.perSecond);
  e.refilled = now;
  // An upload that fills the day's bytes exactly still passes.
  if (e.tokens < 1 || e.bytes + bytes > limits_.bytesPerDay) return false;
  e.tokens -= 1;
  e.bytes += bytes;
  return true;
}

// Picks out the player a log line names, used as the quota key: "Player: An - 123 lost" gives "An
// - 123". The name may have 1 to 64 bytes and the number is cut at 12 digits. Without the tag, a
// name or a digit the result is empty, and only the address is charged.
std::string ContentServer::logLineAccount(std::string_view line) {
  constexpr std::string_view tag = "Player: ";
  const auto at = line.find(tag);
  if (at == std::string_view::npos) return "";
  const auto rest = line.substr(at + tag.size());
  const auto dash = rest.find(" - ");
  if (dash == std::string_view::npos || dash == 0 || dash > 64) return "";
  // Skips the three bytes of " - ", so counting starts at the first digit.
  std::size_t digits = dash + 3;
  while (digits < rest.size() && digits < dash + 3 + 12 && std::isdigit(static_cast<unsigned char>(rest[digits])))
    ++digits;
  if (digits == dash + 3) return "";
  return std::string(rest.substr(0, digits));
}

ContentServer::Response ContentServer::handle(std::string_view target, const std::string& address) {
  std::string_view path = target.substr(0, target.find('?'));
  // The size test covers a target without "?", where skipping the separator would step past the
  // end.
  std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view();

  if (path == "/qmv.txt") {
    return {200, "text/plain; charset=utf-8", makeRemoteConfig(settings_, tcpPort_, wsPort_, port(), content_, httpsPort_, fields_)};
  }

  if (path == "/qvx/client-log") {
    std::optional<std::string> line;
    while (!query.empty()) {
      auto amp = query.find('&');
      auto pair = query.substr(0, amp);
      // With several data fields the last one counts, even when it is malformed: the line is then
      // empty and the answer is 400.
      if (pair.substr(0, 5) == "data=") line = percentDecode(pair.substr(5));
      if (amp == std::string_view::npos) break;
      query = query.substr(amp + 1);
    }
    if (!line) return {400, "text/plain", "missing data"};
    // Each upload is one line of the file: control bytes would let a client forge other lines.
    std::string clean;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and turn
    // into spaces.
    for (char c : line->substr(0, kMaxLogLine)) clean.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    // A line that names its player counts against that player and the address; the address's
    // share covers several players, so one flooding account cannot use up the others'.
    const auto arrived = Clock::now();
    // Read from the cleaned, cut line, so the key matches what the file will show.
    const std::string account = logLineAccount(clean);
    if (!account.empty() && !accountUploads_.allow(account, clean.size(), arrived))
      return {429, "text/plain", "too many log uploads"};
    if (!uploads_.allow(address, clean.size(), arrived)) return {429, "text/plain", "too many log uploads"};
    // Opened for each upload and closed on return, so the line reaches the file without waiting
    // for later ones.
    std::ofstream out(logPath_, std::ios::app);
    if (!out) {
      logLine("client-log: cannot open " + logPath_);
      return {500, "text/plain", "log unavailable"};
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    // The stamp is UTC and takes 20 characters plus the terminator, which fits the buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    out << stamp << ' ' << clean << '\n';
    return {200, "text/plain", "OK"};
  }

  constexpr std::string_view resources = "/Resources/";
  if (path.substr(0, resources.size()) == resources) {
    // Decoding comes before the checks in resolveAsset, so an encoded slash or dot is judged as
    // the character it stands for.
    auto decoded = percentDecode(path.substr(resources.size()));
    if (!decoded) return {400, "text/plain", "bad path"};
    // The texts of the content file come before any file of the same name among the assets.
    if (*decoded == "huvang.txt") return {200, "text/plain; charset=utf-8", content_.jackpotGuide};
    if (*decoded == "giaidau.txt") return {200, "text/plain; charset=utf-8", content_.tournament.rulesText};
    if (*decoded == kEventsPage) return {200, "text/html; charset=utf-8", eventsPage(content_)};
    if (auto file = resolveAsset(settings_.assetDir, *decoded)) {
      // A file that cannot be opened after all falls through to the routes and the hook, and ends
      // as a 404 if they decline.
      if (auto body = readFile(*file)) return {200, contentTypeFor(*file), std::move(*body)};
    }
  }
  // The first matching prefix in the order of addRoute wins, so a longer prefix has to be added
  // before a shorter one that covers it. The route gets the path after its prefix, without the
  // query.
  for (const auto& [prefix, route] : routes_)
    if (path.substr(0, prefix.size()) == prefix) return route(path.substr(prefix.size()));
  // The hook sees the full path and the query, and may decline by returning nothing.
  if (hook_)
    if (auto answer = hook_(path, query)) return std::move(*answer);
  return {404, "text/plain", "not found"};
}

}  // namespace velmora::server
