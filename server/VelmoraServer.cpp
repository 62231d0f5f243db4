/*
 * Builds the server's parts in dependency order, starts them and takes them down again. start()
 * prepares the data folder, loads the content, opens and seeds the database, then creates the game
 * server over both, the network threads, the accept gate and the listeners that share them. Ports
 * are bound before they are passed on, because the content and game servers are told the numbers
 * actually in use. stop() ends the listeners and the game, then leaves the io_context running
 * briefly so that last messages can go out.
 */
#include "server/VelmoraServer.h"

#include "server/ContentServer.h"
#include "server/Database.h"
#include "server/GameServer.h"
#include "server/Https.h"
#include "server/Listeners.h"
#include "server/Log.h"
#include "server/Schema.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::server {

namespace {

// The soak's routes: "/soak/burst?user=NAME&count=N" sends N chat lines at once to that player's
// table; "/soak/table?user=NAME" answers the cards of that player's match;
// "/soak/arrange?user=NAME&what=chooser|chooser-next|rule411" arranges the player's next match.
std::optional<ContentServer::Response> soakHook(GameServer& game, std::string_view path, std::string_view query) {
  // An empty optional means the path is not one of these routes, as opposed to a route that
  // answers with an error.
  if (path != "/soak/burst" && path != "/soak/table" && path != "/soak/arrange") return std::nullopt;
  std::string user, what;
  int count = 0;
  while (!query.empty()) {
    const auto amp = query.find('&');
    // Without a further '&' amp is npos, and substr then takes the whole rest as the last pair.
    // Values are used as they come, with no percent-decoding, and a repeated name keeps its last
    // value.
    const std::string_view pair = query.substr(0, amp);
    if (pair.substr(0, 5) == "user=") user = std::string(pair.substr(5));
    // atoi needs a terminated string, which a view does not promise, hence the copy. Text that is
    // not a number gives 0, which the range check for the burst turns into a 400.
    if (pair.substr(0, 6) == "count=") count = std::atoi(std::string(pair.substr(6)).c_str());
    if (pair.substr(0, 5) == "what=") what = std::string(pair.substr(5));
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  if (path == "/soak/table") {
    if (user.empty()) return ContentServer::Response{400, "text/plain", "user missing"};
    auto view = game.cardsView(user);
    if (!view) return ContentServer::Response{404, "text/plain", "not in a match"};
    return ContentServer::Response{200, "text/plain", std::move(*view)};
  }
  if (path == "/soak/arrange") {
    if (user.empty() || what.empty()) return ContentServer::Response{400, "text/plain", "user and what missing"};
    if (!game.arrangeNext(user, what)) return ContentServer::Response{409, "text/plain", "no match due at the seat"};
    return ContentServer::Response{200, "text/plain", "arranged " + what};
  }
  // Only /soak/burst is left here, since the two other routes have returned.
  if (user.empty() || count < 1 || count > 1000) return ContentServer::Response{400, "text/plain", "user and count 1..1000"};
  if (!game.sendChatBurst(user, count)) return ContentServer::Response{404, "text/plain", "not at a table"};
  return ContentServer::Response{200, "text/plain", "sent " + std::to_string(count)};
}

}  // namespace

// Only stores its arguments; nothing is opened or bound until start(). The io_context is kept by
// reference and has to outlive this object.
VelmoraServer::VelmoraServer(boost::asio::io_context& io, ServerSettings settings)
    : io_(io), settings_(std::move(settings)), stopTimer_(io) {}

VelmoraServer::~VelmoraServer() {
  // No network thread may run into the game server while it goes.
  if (network_) network_->stop();
}

void VelmoraServer::start() {
  // The folder holds password hashes and balances: private to the server's user.
  namespace fs = std::filesystem;
  fs::create_directories(settings_.dataDir);
  // replace sets exactly these bits, so a folder that already existed with wider access is
  // narrowed too.
  fs::permissions(settings_.dataDir, fs::perms::owner_all, fs::perm_options::replace);
  // A content file the server cannot use stops it here, before anything is served.
  data_ = std::make_unique<Content>(loadContent(settings_.dataDir));
  // Changes the loaded content before the database is seeded from it and the game server is built
  // on it.
  if (settings_.tourNowSeconds > 0)
    data_->tournament.openNow(static_cast<std::int64_t>(std::time(nullptr)), settings_.tourNowSeconds);
  db_ = std::make_unique<Database>(settings_.dataDir + "/velmora.db");
  // Runs after the database is opened, so a file created by that is covered as well. Each gets
  // read and write for the owner alone.
  for (const char* name : {"/content.json", "/velmora.db", "/velmora.db-wal", "/velmora.db-shm", "/velmora.db-journal"}) {
    std::error_code ec;  // the journal files may not be there
    fs::permissions(settings_.dataDir + name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
  }
  // The tables have to exist before seedData fills them.
  createSchema(*db_);
  seedData(*db_, *data_);

  game_ = std::make_unique<GameServer>(io_, settings_, *db_, *data_);
  // Comes before connectionBudgets, which derives budgets left at 0 from the descriptor limit; the
  // other way round they would be worked out from the old one.
  AcceptGate::raiseDescriptorLimit();
  // The network threads first: the gate counts the descriptors they hold.
  network_ = std::make_unique<NetworkThreads>(static_cast<std::size_t>(std::max(0, settings_.netThreads)), io_, settings_.netThreadFill, settings_.sendDelay,
                                              settings_.spin);
  const auto budgets = connectionBudgets(settings_);
  gate_ = std::make_unique<AcceptGate>(budgets.game, budgets.gamePerAddress);
  tcp_ = std::make_unique<TcpListener>(io_, *game_, *gate_, network_.get());
  ws_ = std::make_unique<WsListener>(io_, *game_, *gate_, network_.get());
  content_ = std::make_unique<ContentServer>(io_, settings_, *data_);
  https_ = std::make_unique<HttpsServer>(io_, settings_, *game_);
  tcp_->start(settings_.host, settings_.tcpPort);
  ws_->start(settings_.host, settings_.wsPort);
  https_->start();
  // Installed before the content server starts, so the routes are there from its first request.
  // The lambda reaches the game through this.
  if (settings_.soakHooks) content_->setHook([this](std::string_view path, std::string_view query) {
    return soakHook(*game_, path, query);
  });
  // The three listeners are started first because a configured port of 0 becomes a real number
  // only once it is bound. The content server's own port is likewise needed by the game's start
  // below.
  content_->start(tcp_->port(), ws_->port(), https_->port());
  game_->start({tcp_->port(), ws_->port(), content_->port()});
  logLine("velmora-server listening on " + settings_.host + ": tcp " + std::to_string(tcp_->port()) + ", ws " +
          std::to_string(ws_->port()) + ", http " + std::to_string(content_->port()) + "; https " +
          std::to_string(https_->port()) + "; data in " + settings_.dataDir);
}

void VelmoraServer::stop() {
  // game_ is null until start() has built it, so stopping a server that was not started does
  // nothing.
  if (!game_) return;
  // The listeners go before the game, so that no new link comes in while it disconnects its
  // players.
  tcp_->stop();
  ws_->stop();
  content_->stop();
  https_->stop();
  game_->stop();
  logLine("velmora-server stopping");
  // Every change is already committed; this only lets the disconnection notices reach the clients.
  stopTimer_.expires_after(std::chrono::milliseconds(300));
  // stop() returns at once and the io_context ends about 300 ms later. The handler uses this, so
  // the object has to stay alive until then.
  stopTimer_.async_wait([this](boost::system::error_code) { io_.stop(); });
}


// Until start() has created the listener behind it, a port getter gives 0 and the certificate
// getter an empty string.
std::uint16_t VelmoraServer::tcpPort() const { return tcp_ ? tcp_->port() : 0; }
std::uint16_t VelmoraServer::wsPort() const { return ws_ ? ws_->port() : 0; }
std::uint16_t VelmoraServer::httpPort() const { return content_ ? content_->port() : 0; }
std::uint16_t VelmoraServer::httpsPort() const { return https_ ? https_->port() : 0; }
std::string VelmoraServer::httpsCertificate() const { return https_ ? https_->files().certificate : ""; }

}  // namespace velmora::server
