// velmora-server: the substitute game server and content server, one process, embedded defaults.
#include "server/Books.h"
#include "server/Content.h"
#include "server/Database.h"
#include "server/match/MatchArchive.h"
#include "server/match/MatchLog.h"
#include "server/Log.h"
#include "server/ParentLink.h"
#include "server/Listeners.h"
#include "server/VelmoraServer.h"
#include "server/match/TableRoom.h"
#include "server/match/Tournament.h"
#include "server/rules/Simulation.h"

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace {

// One kept match's record into a file a player can be given; the server may be running.
int exportMatchRecord(const std::string& dataDir, const std::string& idText, const std::string& file) {
  using namespace velmora::server;
  // The exit code tells the cases apart: 2 for a bad argument or a database or file that cannot be
  // used, 1 when the database is fine but does not keep this match, 0 once the record is written.
  if (dataDir.empty()) {
    std::cerr << "--export-match needs --data\n";
    return 2;
  }
  std::int64_t id = 0;
  try {
    std::size_t used = 0;
    // stoll stops at the first character that is not part of a number, so "12abc" gives 12 with
    // used at 2 of 5. Comparing used with the length turns that down, and the throw joins stoll's
    // own errors, for text that is no number or too large for 64 bits, in the one catch below.
    id = std::stoll(idText, &used);
    if (used != idText.size() || id <= 0) throw std::invalid_argument(idText);
  } catch (const std::exception&) {
    std::cerr << idText << ": not a match id (the number --check-matches and the history give)\n";
    return 2;
  }
  const std::string path = dataDir + "/velmora.db";
  // Opened only to see that the file is there, so a mistyped folder is reported here and Database
  // is not handed a path that does not exist.
  if (!std::ifstream(path)) {
    std::cerr << path << ": no database\n";
    return 2;
  }
  try {
    Database db(path);
    const auto record = match::matchRecordText(db, id);
    if (!record) {
      std::cerr << "match " << id << ": not kept in " << path << "\n";
      return 1;
    }
    // Whole or not at all: the record goes beside the file, then takes its name.
    const std::string temp = file + ".part";
    {
      // The stream lives in its own block so that it is closed before the rename below; the file
      // that takes the final name has no writer left.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << *record;
      // Without the flush the last bytes could still sit in the buffer, and a full disk would go
      // unnoticed by the test that follows.
      out.flush();
      if (!out) {
        std::cerr << file << ": cannot write the file\n";
        return 2;
      }
    }
    std::error_code ec;
    // The error_code form reports failure without throwing, so the message can name the target
    // file instead of the database named by the outer catch. The temporary file lies in the same
    // folder ("m.json.part" for "m.json"), which keeps this a plain rename within one file system.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
      std::cerr << file << ": " << ec.message() << "\n";
      // This call overwrites ec, so the reason for the failed rename has to be printed first.
      std::filesystem::remove(temp, ec);
      return 2;
    }
    std::cout << "match " << id << ": " << record->size() << " bytes written to " << file << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << path << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

// Runs in stages whose order matters: options are parsed, a one-shot mode may do its work and
// return, the parsed numbers go into the settings, server.conf is applied, the secrets are
// checked, and only then does the server start and the event loop run. Exit code 2 means unusable
// input or configuration, 1 a failed start or a check that found something, 0 success.
int main(int argc, char** argv) {
  using namespace velmora::server;
  ServerSettings settings;
  // Read before the options are bound, so the environment's folder becomes the default of --assets
  // and a folder given on the command line still wins.
  if (const char* assets = std::getenv("VELMORA_ASSET_DIR")) settings.assetDir = assets;

  CLI::App app{"velmora-server: SmartFoxServer 2X compatible game server and content server"};

  // Options copy these defaults when they are added, so this has to come before the first
  // add_option. Each option then shows the current value of its bound variable as its default in
  // the help, which is why the variables are filled before they are bound.
  app.option_defaults()->always_capture_default();
  std::string tokens;
  // Durations are parsed as plain integers and turned back into chrono types after parsing. The
  // idle timeout is kept in milliseconds but given in seconds: 90000 is shown as 90 here and
  // becomes 90 s again below.
  int handshakeMs = static_cast<int>(settings.handshakeTimeout.count());
  int idleSeconds = static_cast<int>(settings.idleTimeout.count() / 1000);
  int spinUs = static_cast<int>(settings.spin.count());
  int sendDelayUs = static_cast<int>(settings.sendDelay.count());
  auto* data = app.add_option("--data", settings.dataDir, "data folder (database, server.conf, client log)");
  app.add_option("--host", settings.host, "address to bind");
  app.add_option("--public-host", settings.publicHost, "address given to clients (default: --host)");
  app.add_option("--tcp-port", settings.tcpPort, "game server TCP port");
  app.add_option("--public-tcp-port", settings.publicTcpPort, "game port given to clients (default: --tcp-port)");
  app.add_option("--ws-port", settings.wsPort, "game server WebSocket port");
  app.add_option("--http-port", settings.httpPort, "content server port");
  app.add_option("--https-port", settings.httpsPort, "HTTPS port of the packet-key exchange");
  app.add_option("--https-cert", settings.httpsCertificate,
                 "PEM certificate (chain) of the HTTPS port (default: a self-signed one made in the data folder)");
  app.add_option("--https-key", settings.httpsKey, "PEM private key of that certificate");
  app.add_option("--reconnection-seconds", settings.reconnectionSeconds,
                 "how long a dropped player's session waits for the client to resume it (0: no resuming)")
      ->check(CLI::Range(0, 32767));
  std::string encryptedZones;
  app.add_option("--encrypted-zones", encryptedZones,
                 "comma-separated zones that refuse logins over links that are not encrypted (* is every zone)");
  app.add_option("--bots", settings.bots, "bots that fill table seats");
  app.add_option("--tour-now", settings.tourNowSeconds,
                 "open a tournament at start: registration this many seconds, play 5 s later for 10 minutes")
      ->check(CLI::Range(1, 86400));
  app.add_flag("--soak-hooks", settings.soakHooks, "test hooks on the content port: /soak/burst?user=NAME&count=N");
  app.add_option("--assets", settings.assetDir, "generated asset folder (default $VELMORA_ASSET_DIR)");
  // The pointers of these three options are kept because their count() later tells a value that
  // was given from a default, which the bound variable alone cannot show.
  auto* guest = app.add_option("--guest-password", settings.guestPassword, "guest password of the login zone");
  auto* social = app.add_option("--social-tokens", tokens, "comma-separated social-login tokens accepted (dev)");
  auto* store = app.add_option("--store-key", settings.storeKey, "key that signs dev-store purchases");
  app.add_option("--handshake-timeout-ms", handshakeMs, "time allowed for the handshake");
  app.add_option("--idle-timeout", idleSeconds, "seconds without a request before a client is dropped");
  app.add_option("--max-message", settings.maxMessageSize, "largest request accepted, in bytes");
  app.add_option("--rate", settings.requestRate, "requests per second allowed per connection");
  app.add_option("--burst", settings.requestBurst, "requests accepted at once per connection");
  app.add_option("--scrypt-n", settings.scrypt.n, "scrypt cost of stored password hashes");
  app.add_option("--hash-threads", settings.hashThreads, "threads for password hashing (0: one per core)");
  app.add_option("--net-threads", settings.netThreads, "threads carrying the game connections (0: one per core, at most 8)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--spin-us", spinUs, "microseconds the game and network threads poll before sleeping")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--net-thread-fill", settings.netThreadFill, "links a network thread takes before the next is used (0: evenly)");
  app.add_option("--send-delay-us", sendDelayUs, "microseconds a send may wait for others to the same network thread (0: none)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--hash-queue", settings.hashQueue, "password checks waiting or running at once");
  app.add_option("--hash-per-address", settings.hashPerAddress, "of those, from one client address");
  app.add_option("--lobby-capacity", settings.lobbyCapacity, "players one lobby holds; zone logins fill the next")
      ->check(CLI::Range(1, 32767));
  app.add_option("--max-connections", settings.maxConnections,
                 "game connections open at once (0: what the descriptor limit leaves after the reserve and the web ports)");
  app.add_option("--max-http-connections", settings.maxHttpConnections,
                 "connections open at once on the HTTP port, and on the HTTPS port (0: a sixteenth of the descriptor room each)");
  app.add_option("--per-address", settings.connectionsPerAddress,
                 "game connections one client address may hold (0: an eighth of the cap)");
  app.add_option("--http-per-address", settings.httpPerAddress,
                 "connections one client address may hold on each web port (0: an eighth of its cap)");
  int loginSeconds = static_cast<int>(settings.loginTimeout.count());
  int headerSeconds = static_cast<int>(settings.httpHeaderTimeout.count());
  app.add_option("--login-seconds", loginSeconds, "seconds a connection may stay without logging in to any zone")
      ->check(CLI::Range(1, 3600));
  app.add_option("--http-header-seconds", headerSeconds, "seconds an HTTP request may take to arrive")
      ->check(CLI::Range(1, 3600));
  bool development = false;
  app.add_flag("--dev", development, "a development server: the built-in secrets may serve any address");
  std::string checkContent;
  app.add_option("--check-content", checkContent, "check a content file, report and exit");
  bool checkMatches = false;
  app.add_flag("--check-matches", checkMatches,
               "re-score every match kept in the data folder from its moves, report and exit");
  std::vector<std::string> exportMatch;
  // expected(2) makes the parser refuse any other number of values, so after parsing the vector is
  // either empty or holds exactly the id and the file; the call below indexes it on that ground.
  app.add_option("--export-match", exportMatch, "write the record of match ID kept in the data folder to FILE, and exit")
      ->expected(2)
      ->type_name("ID FILE");
  bool audit = false;
  app.add_flag("--audit", audit,
               "check that every balance, pot, jackpot and the house add up with the recorded money flows, "
               "report and exit (1 when they do not)");
  int simulate = 0;
  std::uint64_t seed = 1;
  velmora::server::match::MatchSettings match;
  int botWaitMs = static_cast<int>(match.botWait.count());
  int botPaceMs = static_cast<int>(match.botPace.count());
  int countdownMs = static_cast<int>(match.startCountdown.count());
  int dealPauseMs = static_cast<int>(match.dealPause.count());
  app.add_option("--simulate", simulate, "play this many bot-only matches in process, report and exit");
  app.add_option("--seed", seed, "seed of the deals (of every table when serving, of --simulate's matches)");
  app.add_option("--bot-wait-ms", botWaitMs, "how long an empty seat waits for a person before a bot sits");
  int turnMs = 0;
  app.add_option("--turn-ms", turnMs, "every turn's and choice's time, for test servers (0: the room types')")
      ->check(CLI::Range(0, 600000));
  app.add_option("--bot-pace-ms", botPaceMs, "a bot's thinking time per move");
  // -1 stands for no starting program. The check turns down negative numbers on the command line,
  // so only the default can have this value.
  int parentFd = -1;
  app.add_option("--parent-fd", parentFd,
                 "socket from the starting program: the ports are reported on it, and the server stops when it closes")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--start-countdown-ms", countdownMs,
                 "start countdown while a seated player is not ready (everyone ready starts at once)")
      ->capture_default_str();
  app.add_option("--deal-pause-ms", dealPauseMs, "the client's deal animation, waited before a bot chooses the stilt")
      ->capture_default_str();
  // The macro returns from main by itself on a parse error and on --help, with CLI11's exit code;
  // code below can rely on every range check having passed.
  CLI11_PARSE(app, argc, argv);
  // The one-shot modes are tried in a fixed order and the first one asked for ends the program:
  // --audit together with --simulate 100 only audits. They come before server.conf is read and
  // before a port is opened.
  if (!checkContent.empty()) {
    std::ifstream in(checkContent, std::ios::binary);
    if (!in) {
      std::cerr << checkContent << ": cannot read the file\n";
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The parsed content is thrown away; what counts is whether parseContent throws. An empty file
    // reaches it as an empty text and is judged like any other.
    try {
      parseContent(text.str(), checkContent);
    } catch (const ContentError& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
    std::cout << checkContent << ": content is usable\n";
    return 0;
  }
  if (audit) {
    if (settings.dataDir.empty()) {
      std::cerr << "--audit needs --data\n";
      return 2;
    }
    // The audit's result is the exit code as it stands, so whatever auditFolder returns is what a
    // calling script sees.
    return velmora::server::books::auditFolder(settings.dataDir);
  }
  if (checkMatches) {
    if (settings.dataDir.empty()) {
      std::cerr << "--check-matches needs --data\n";
      return 2;
    }
    const std::string path = settings.dataDir + "/velmora.db";
    if (!std::ifstream(path)) {
      std::cerr << path << ": no database\n";
      return 2;
    }
    try {
      Database db(path);
      const auto check = velmora::server::match::checkMatchRecords(db);
      for (const auto& line : check.findings) std::cout << line << "\n";
      std::cout << "check-matches: " << check.matches << " matches, " << check.wrong << " wrong settlements, "
                << check.unreadable << " unreadable\n";
      // The findings and the totals are printed in either case; the exit code alone separates a
      // clean archive (0) from one with findings (1), while 2 is left for a database that could
      // not be read.
      return check.ok() ? 0 : 1;
    } catch (const std::exception& e) {
      std::cerr << path << ": " << e.what() << "\n";
      return 2;
    }
  }
  if (!exportMatch.empty()) return exportMatchRecord(settings.dataDir, exportMatch[0], exportMatch[1]);
  if (simulate > 0) {
    const auto report = velmora::server::rules::runSimulation(simulate, seed);
    std::cout << velmora::server::rules::formatReport(report);
    return report.ok() ? 0 : 1;
  }
  // Copied only when --bots was given, so that the match settings otherwise keep their own default
  // instead of taking the server settings' one.
  if (app.get_option("--bots")->count()) match.maxBots = settings.bots;
  // A seed makes each table deal the same matches in the same order, run after run.
  if (app.get_option("--seed")->count()) match.seed = seed == 0 ? 1 : seed;
  match.botWait = std::chrono::milliseconds(botWaitMs);
  match.botPace = std::chrono::milliseconds(botPaceMs);
  // A negative countdown or pause counts as 0, so -500 means no wait at all.
  match.startCountdown = std::chrono::milliseconds(std::max(countdownMs, 0));
  match.dealPause = std::chrono::milliseconds(std::max(dealPauseMs, 0));
  // One number sets the whole clock. With --turn-ms 5000 choosing, playing and declaring get 5000
  // ms each, a reaction 2500 and the opening 0. Halving 1 would give 0, so a reaction is held at 1
  // ms or more. With 0 the timing stays unset and the room types' own times apply.
  if (turnMs > 0) {
    velmora::server::rules::MatchTiming timing;
    timing.choose = timing.turn = timing.declare = turnMs;
    timing.opening = 0;
    timing.reaction = std::max(1, turnMs / 2);
    match.timing = timing;
  }
  (void)data;

  // Names of the settings given on the command line. Their values are already in settings when
  // applyConfigFile runs, and the set is how it can tell them from mere defaults; a new option
  // that server.conf can also set needs its name added here.
  std::set<std::string> fixed;
  if (guest->count()) fixed.insert("guest-password");
  if (store->count()) fixed.insert("store-key");
  if (social->count()) {
    fixed.insert("social-tokens");
    // The list given replaces the tokens already in the settings; it does not add to them.
    settings.socialTokens.clear();
    std::string item;
    // The added comma closes the last token, so no separate step is needed after the loop. "a,,b"
    // is read as "a,,b," and gives a and b; empty items are dropped, and an empty option value
    // leaves no tokens accepted.
    for (char c : tokens + ",") {
      if (c == ',') {
        if (!item.empty()) settings.socialTokens.push_back(item);
        item.clear();
      } else {
        item.push_back(c);
      }
    }
  }
  if (app.get_option("--encrypted-zones")->count()) {
    fixed.insert("encrypted-zones");
    // Empty names are skipped here too, so "x,,y" adds two zones. A lone * is stored like any
    // other name and gets its meaning where the list is used.
    std::stringstream list(encryptedZones);
    for (std::string zone; std::getline(list, zone, ',');)
      if (!zone.empty()) settings.encryptedZones.push_back(zone);
  }
  // These come before applyConfigFile on purpose: assigned afterwards, they would overwrite
  // whatever the file had put in the same fields.
  settings.handshakeTimeout = std::chrono::milliseconds(handshakeMs);
  settings.idleTimeout = std::chrono::seconds(idleSeconds);
  settings.spin = std::chrono::microseconds(spinUs);
  settings.sendDelay = std::chrono::microseconds(sendDelayUs);
  settings.loginTimeout = std::chrono::seconds(loginSeconds);
  settings.httpHeaderTimeout = std::chrono::seconds(headerSeconds);
  try {
    applyConfigFile(settings, settings.dataDir + "/server.conf", fixed);
  } catch (const std::exception& e) {
    logLine(std::string("configuration error: ") + e.what());
    return 2;
  }

  // Must follow applyConfigFile, since the file may supply the secrets being checked. A warning
  // alone lets the server go on, for example under --dev; only refuse stops it, and refuse is
  // looked at only when there is a warning.
  if (const auto secrets = checkDevelopmentSecrets(settings, development); !secrets.warning.empty()) {
    logLine(secrets.warning);
    if (secrets.refuse) {
      logLine("refusing to listen on " + settings.host +
              " with the development secrets; configure them, or pass --dev for a development server");
      return 2;
    }
  }

  // The 1 tells Asio that a single thread will run this context, which is the main thread in
  // runPolling below.
  boost::asio::io_context io{1};
  // The desk outlives the server: table rooms may still ask it while they close.
  std::unique_ptr<velmora::server::match::TourDesk> tour;
  VelmoraServer server(io, settings);
  try {
    // The steps depend on each other: the desk is built on the running game server, and match.tour
    // has to point to it before makeTableFactory receives match, or the tables would be made
    // without a desk. The pointer is not an owner; tour keeps the desk alive.
    server.start();
    tour = std::make_unique<velmora::server::match::TourDesk>(server.game());
    tour->install();
    velmora::server::match::installMatchRecords(server.game());
    velmora::server::match::shareMatchRecords(server.contentServer(), server.game().database());
    match.tour = tour.get();
    server.game().setTableFactory(velmora::server::match::makeTableFactory(match));
  } catch (const std::exception& e) {
    logLine(std::string("cannot start: ") + e.what());
    return 1;
  }
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  std::unique_ptr<ParentLink> parent;
  // A signal and the parent's socket can both ask for the stop, and one may arrive while the other
  // is being handled. The exchange lets the first call through and makes later ones return at
  // once, so the server is stopped once.
  bool stopping = false;
  auto stopAll = [&] {
    if (std::exchange(stopping, true)) return;
    // A pending signal wait counts as work for the io_context and would keep it running after
    // everything else has closed.
    signals.cancel();
    if (parent) parent->close();
    server.stop();
  };
  // The cancel in stopAll also completes this wait, with an error code set; testing ec keeps that
  // from being taken for a signal.
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) stopAll();
  });
  if (parentFd >= 0) {
    // The link gets the same stopAll, which holds references to main's locals; they stay valid
    // because the loop below runs inside main. Without --parent-fd the pointer stays null, hence
    // the test in stopAll.
    parent = std::make_unique<ParentLink>(io, parentFd, stopAll);
    // The ports are asked of the started server, not read from the settings, so the starting
    // program hears what is really in use. If it cannot be told, the server does not go on without
    // it.
    if (!parent->announce(server.tcpPort(), server.wsPort(), server.httpPort())) return 1;
  }
  // Blocks for the server's whole life; the lines below run only after a stop has let the loop
  // end.
  velmora::server::runPolling(io, settings.spin);
  logLine("velmora-server stopped");
  return 0;
}
