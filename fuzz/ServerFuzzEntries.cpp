/*
 * Drives the game server, the content server and the match log reader inside one process. Game
 * server inputs share a Harness: each opens its own session, logs in, sends its requests and
 * closes, while the database keeps its contents until the next rebuild. No thread here runs the
 * io_context; queued work advances when the code polls it, so the polls are part of the sequence.
 * The content server has its own statics and a temporary folder that is removed at exit.
 */
#include "fuzz/ServerFuzzEntries.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSObject.h"
#include "server/Content.h"
#include "server/Crypto.h"
#include "server/ContentServer.h"
#include "server/Database.h"
#include "server/GameServer.h"
#include "server/Log.h"
#include "server/Schema.h"
#include "server/match/MatchLog.h"
#include "server/match/TableRoom.h"

namespace velmora::fuzz {
namespace {

using namespace velmora::server;
namespace sfs = velmora::sfs2x;

constexpr const char* kToken = "fuzz-social-token";

// The zones a session may log into, and every command the extension or a table answers.
constexpr std::array<const char*, 6> kZones = {"Authen", "NhaTranh", "NhaTranhQuan", "SoLoXu", "VuongPhu",
                                               "AutoTourQVX"};
constexpr std::array<const char*, 48> kCommands = {
    "710", "711", "712", "7",   "92",  "119", "27",  "39",  "44", "715", "714", "120", "121", "122", "802",
    "80",  "716", "81",  "719", "720", "718", "124", "777", "717", "213", "55", "85",  "70",  "72",  "132",
    "17",  "11",  "9",   "5",   "14",  "113", "19",  "74",  "23",  "16",  "31", "78",  "35",  "42",  "46",
    "461", "462", "88"};

// Discards whatever the server sends, so replies cost nothing and go unchecked. Every session
// appears to come from the same address.
class SinkLink : public Link {
 public:
  void send(std::shared_ptr<const std::vector<std::uint8_t>>) override {}
  void close() override {}
  std::string remote() const override { return "127.0.0.9:4000"; }
  const char* kind() const override { return "fuzz"; }
  void encrypt(const sfs2x::PacketCipher&) override {}
};

// One server, rebuilt now and then so that what the inputs stored does not pile up.
struct Harness {
  // Members are destroyed in reverse order, so the game server goes before the database, settings
  // and io_context it was given.
  boost::asio::io_context io{1};
  ServerSettings settings;
  std::unique_ptr<Database> db;
  std::unique_ptr<GameServer> game;
  int uses = 0;

  Harness() {
    // OpenSSL set up before this harness, so its exit clean-up runs after the hashing threads are
    // joined; the other way round their thread state is left behind.
    randomBytes(1);
    setLogQuiet(true);
    // The process id keeps fuzzers running side by side out of each other's folder.
    settings.dataDir = (std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()))).string();
    settings.scrypt = {16, 1, 1};
    settings.hashThreads = 1;
    settings.socialTokens = {kToken};
    rebuild();
  }

  void rebuild() {
    // The old server goes first because it was given the database replaced below. The restart and
    // poll then run handlers it left queued, before the new server shares the same io_context.
    game.reset();
    io.restart();
    io.poll();
    db = std::make_unique<Database>(":memory:");
    createSchema(*db);
    seedData(*db, defaultContent());
    game = std::make_unique<GameServer>(io, settings, *db, defaultContent());
    match::MatchSettings m;
    // With zero pauses the table steps are due at once and do not hold up an input in real time.
    m.botWait = m.botPace = m.dealPause = m.startCountdown = m.resultPause = std::chrono::milliseconds(0);
    m.seed = 5;
    rules::MatchTiming t;
    t.choose = t.opening = t.turn = t.reaction = t.declare = 1;
    m.timing = t;
    game->setTableFactory(match::makeTableFactory(m));
    game->start({9933, 8080, 8899});
    uses = 0;
  }

  Harness& fresh() {
    // The 2001st input after construction triggers the first rebuild. A rebuild destroys the
    // GameServer, so call this only between inputs, before taking a reference to game.
    if (++uses > 2000) rebuild();
    return *this;
  }
};

Harness& harness() {
  static Harness h;
  return h.fresh();
}

std::vector<std::uint8_t> packet(std::uint8_t controller, std::int16_t action, sfs::SFSObjectPtr params) {
  sfs::Message m;
  m.controller = controller;
  m.action = action;
  m.params = std::move(params);
  return sfs::EncodePacket(m, sfs::PacketSettings{1 << 20, 1 << 20});
}

// Reads the inputs' small fields; running out gives zeros.
struct Reader {
  std::span<const std::uint8_t> rest;
  bool empty() const { return rest.empty(); }
  std::uint8_t byte() {
    if (rest.empty()) return 0;
    const std::uint8_t b = rest[0];
    rest = rest.subspan(1);
    return b;
  }
  std::vector<std::uint8_t> bytes(std::size_t n) {
    // Asking for 200 bytes with 3 left returns those 3, so a length byte cannot read past the
    // input.
    n = std::min(n, rest.size());
    std::vector<std::uint8_t> out(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
    rest = rest.subspan(n);
    return out;
  }
};

// Fields: key ("1".."9", "d" or "p"), type (text, int, byte, byte array, bool), length, bytes.
sfs::SFSObjectPtr params(Reader& r) {
  auto p = sfs::SFSObject::NewInstance();
  // Bytes 1, 0, 1, 2, 1, 44 give one field: key "1", type int, length 2, and the value 1 * 256 +
  // 44 = 300. The same key may be drawn more than once.
  const int fields = r.byte() % 6;
  for (int i = 0; i < fields; ++i) {
    const int k = r.byte() % 11;
    const std::string key = k == 9 ? "d" : k == 10 ? "p" : std::to_string(k + 1);
    const int type = r.byte() % 5;
    const auto value = r.bytes(r.byte());
    std::int32_t number = 0;
    // Big-endian, from the first four bytes at most; an empty value leaves 0.
    for (std::size_t b = 0; b < value.size() && b < 4; ++b) number = static_cast<std::int32_t>((number << 8) | value[b]);
    switch (type) {
      case 0: p->PutUtfString(key, std::string(value.begin(), value.end())); break;
      case 1: p->PutInt(key, number); break;
      case 2: p->PutByte(key, static_cast<std::uint8_t>(number)); break;
      case 3: p->PutByteArray(key, sfs::ByteArray(value)); break;
      default: p->PutBool(key, number != 0); break;
    }
  }
  return p;
}

}  // namespace

int FuzzServerRequests(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Harness& h = harness();
  GameServer& g = *h.game;
  Reader r{std::span<const std::uint8_t>(data, size)};
  // This byte serves twice: 0x83 is 131, and 131 % 6 = 5 picks "AutoTourQVX", while its high bit
  // selects raw mode.
  const std::uint8_t first = r.byte();
  const int id = g.open(std::make_shared<SinkLink>());
  auto hello = sfs::SFSObject::NewInstance();
  hello->PutUtfString("api", "1.8.6");
  hello->PutUtfString("cl", "VelmoraFuzz");
  g.receive(id, packet(0, 0, hello));
  // The social token logs into any zone without a password check.
  auto login = sfs::SFSObject::NewInstance();
  login->PutUtfString("zn", kZones[first % kZones.size()]);
  login->PutUtfString("un", kToken);
  login->PutUtfString("pw", "");
  g.receive(id, packet(0, 1, login));

  if (first & 0x80) {
    // Raw bytes arrive after the login, so they meet the packet reader of a session that has
    // already sent two well-formed packets.
    g.receive(id, r.rest);
  } else {
    // Each turn takes at least one byte, so the loop ends even if the server never drops the
    // session. When the input runs out after a command byte, the request goes out with no
    // parameters.
    while (!r.empty() && g.hasSession(id)) {
      const std::uint8_t c = r.byte();
      // Bytes 0 to 47 index the table; a larger one is sent as its decimal text, so 200 becomes
      // "200", which may be a command the server does not know.
      const std::string command = c < kCommands.size() ? kCommands[c] : std::to_string(c);
      auto request = sfs::SFSObject::NewInstance();
      request->PutUtfString("c", command);
      request->PutInt("r", -1);
      request->PutSFSObject("p", params(r));
      g.receive(id, packet(1, 13, request));
      // Runs what is ready without waiting, so a request's queued work gets a chance to run before
      // the next request arrives.
      h.io.poll();
    }
  }
  // Sent even if the server has already ended the session; the poll after it runs whatever the
  // closing queued.
  g.closed(id);
  h.io.poll();
  return 0;
}

int FuzzContentRequest(const std::uint8_t* data, std::size_t size) {
  static boost::asio::io_context io{1};
  static ServerSettings settings = [] {
    ServerSettings s;
    s.dataDir = (std::filesystem::temp_directory_path() / ("velmora-fuzz-content-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(s.dataDir);
    return s;
  }();
  // The uploaded log lines go at exit with their folder.
  static const struct Folder {
    std::string path;
    ~Folder() {
      // The error_code overload reports failure without throwing, which matters in a destructor
      // run at exit.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder{settings.dataDir};
  // Constructed after folder, so it is destroyed first and the directory outlives the server that
  // uses it.
  static ContentServer content(io, settings, defaultContent());
  namespace http = boost::beast::http;
  http::request_parser<http::string_body> parser;
  parser.body_limit(8192);
  // Eager parsing lets the single put below go on from the header into the body.
  parser.eager(true);
  boost::beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(data, size), ec);
  if (!ec && used <= size && parser.is_header_done()) {
    const auto& target = parser.get().target();
    // Only the target and a fixed address are passed on; the method and the body shape the parse
    // but do not reach handle.
    content.handle(std::string_view(target.data(), target.size()), "127.0.0.9");
  }
  return 0;
}

int FuzzMatchLog(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto log = server::match::MatchLog::fromJson({reinterpret_cast<const char*>(data), size}, &why);
  if (!log) {
    if (why.empty()) std::terminate();  // a refusal always says why
    return 0;
  }
  // Any moves at all: the engine takes or refuses each, and the record written again reads back.
  server::match::rescoreDifference(*log, {});
  // Checks that the rewritten text is accepted again, not that it equals the input.
  if (!server::match::MatchLog::fromJson(log->toJson(), &why)) std::terminate();
  return 0;
}

}  // namespace velmora::fuzz
