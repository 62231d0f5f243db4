#pragma once

#include "server/Content.h"
#include "server/Listeners.h"
#include "server/Settings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora::server {

// The remote configuration document "/qmv.txt": all twenty keys, pointing at this server.
// With an HTTPS port it also says where the key exchange is, and that encryption is wanted when
// some zone requires it (fields a client that does not know them ignores). `extra` fields tell
// the clients of what other parts of the server offer here.
using ConfigFields = std::vector<std::pair<std::string, std::string>>;
std::string makeRemoteConfig(const ServerSettings& settings, std::uint16_t tcpPort, std::uint16_t wsPort,
                             std::uint16_t httpPort, const Content& content = defaultContent(),
                             std::uint16_t httpsPort = 0, const ConfigFields& extra = {});

// The events page under /Resources/, which the dynamic configuration points the client at.
inline constexpr const char* kEventsPage = "su-kien.html";

// Percent-decoding of a query value ("+" is a space); nullopt on a broken escape.
std::optional<std::string> percentDecode(std::string_view text);

// Resolves a request path below /Resources/ to a file of the asset folder; nullopt for anything
// that could leave it (dot segments, backslashes, control bytes) or does not exist.
std::optional<std::string> resolveAsset(const std::string& assetDir, std::string_view relative);

// Content HTTP: the remote configuration, the content file's texts and events page, downloadable
// pictures and sheets, and the action-log endpoint, which appends every decoded line to
// client-log.txt in the data folder.
class ContentServer {
 public:
  ContentServer(boost::asio::io_context& io, const ServerSettings& settings,
                const Content& content = defaultContent());
  const ServerSettings& settings() const { return settings_; }
  ~ContentServer();

  // Binds and starts accepting; the game ports are the ones written into "/qmv.txt".
  void start(std::uint16_t tcpPort, std::uint16_t wsPort, std::uint16_t httpsPort = 0);
  void stop();
  std::uint16_t port() const;

  struct Response {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
  };
  // Answers one GET target from a client at `address`; public so tests can check routing
  // without sockets.
  Response handle(std::string_view target, const std::string& address = "");
  // Extra routes, asked before the 404 (the soak's hooks); nullopt when the path is not theirs.
  using Hook = std::function<std::optional<Response>(std::string_view path, std::string_view query)>;
  void setHook(Hook hook) { hook_ = std::move(hook); }
  // A route another part of the server answers (the kept matches): GETs of paths under `prefix`
  // go to it with the rest of the path, and "/qmv.txt" gains `field`: "1" to say it is there.
  using Route = std::function<Response(std::string_view rest)>;
  void addRoute(std::string field, std::string prefix, Route route);

  using Clock = std::chrono::steady_clock;
  // A token bucket with a day's byte budget per key (public for its tests). A whole match writes
  // one line per move seen, about 45 on average and under 120 at the longest.
  class UploadQuota {
   public:
    struct Limits {
      double burst;          // lines taken at once
      double perSecond;      // refill
      std::size_t bytesPerDay;
    };
    // Per account named in the line: two whole matches at once, a line a second after that.
    static constexpr Limits kPerAccount{240, 1.0, 4u << 20};
    // Per address: room for four players behind one address (a family, a café).
    static constexpr Limits kPerAddress{960, 4.0, 16u << 20};
    explicit UploadQuota(Limits limits = kPerAddress) : limits_(limits) {}
    bool allow(const std::string& key, std::size_t bytes, Clock::time_point now);

   private:
    static constexpr std::size_t kMaxKeys = 10000;
    struct Entry {
      Clock::time_point dayStart{};
      std::size_t bytes = 0;
      double tokens = 0;
      Clock::time_point refilled{};
    };
    Limits limits_;
    std::mutex m_;  // sessions may answer on several threads
    std::unordered_map<std::string, Entry> byKey_;
  };
  // The account a log line names ("Player: <name> - <id>"), empty when none.
  static std::string logLineAccount(std::string_view line);

 private:
  boost::asio::io_context& io_;
  const ServerSettings& settings_;
  const Content& content_;
  AcceptGate gate_;
  std::unique_ptr<Listener> listener_;
  UploadQuota uploads_{UploadQuota::kPerAddress};
  UploadQuota accountUploads_{UploadQuota::kPerAccount};
  std::uint16_t tcpPort_ = 0;
  std::uint16_t wsPort_ = 0;
  std::uint16_t httpsPort_ = 0;
  std::string logPath_;
  Hook hook_;
  ConfigFields fields_;
  std::vector<std::pair<std::string, Route>> routes_;
};

}  // namespace velmora::server
