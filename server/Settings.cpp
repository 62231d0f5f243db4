/*
 * Turns configuration text into server settings and derives two things from them: the host that
 * clients are told to use, and whether the built-in secrets may stand on the bound address.
 * applyConfigFile overwrites fields of a ServerSettings that already holds defaults or command
 * line values; checkDevelopmentSecrets judges the fields as they are at the call, so it has to run
 * after the file has been applied.
 */
#include "server/Settings.h"

#include <boost/asio/ip/address.hpp>

#include <fstream>
#include <stdexcept>

namespace velmora::server {

namespace {
std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r");
  // Blank text has no first character to keep, and substr would throw when given npos.
  if (begin == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  // The added comma closes the last item through the same branch as the others: "a, b,,c" gives a,
  // b and c, and empty text gives an empty list.
  for (char c : text + ",") {
    if (c == ',') {
      item = trimmed(item);
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return out;
}
}  // namespace

std::string ServerSettings::advertisedHost() const {
  if (!publicHost.empty()) return publicHost;
  if (host == "0.0.0.0" || host == "::") return "127.0.0.1";
  return host;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  // With the error code a host name is a parse failure, not an exception, so names other than
  // localhost count as not loopback.
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

SecretsCheck checkDevelopmentSecrets(const ServerSettings& settings, bool developmentServer) {
  std::string which;
  if (settings.storeKey == kDevStoreKey) which = "store key";
  for (const auto& token : settings.socialTokens)
    if (token == kDevSocialToken) which += which.empty() ? "social token" : " and social token";
  SecretsCheck check;
  if (which.empty()) return check;
  check.warning = "warning: the built-in development " + which +
                  " apply (anyone can forge store receipts and social logins); set store-key and social-tokens in " +
                  settings.dataDir + "/server.conf";
  check.refuse = !developmentServer && !isLoopbackHost(settings.host);
  return check;
}

void applyConfigFile(ServerSettings& settings, const std::string& path, const std::set<std::string>& fixed) {
  std::ifstream in(path);
  if (!in) return;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits the line, so a value may contain more of them.
    auto eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error(path + ":" + std::to_string(number) + ": expected key = value");
    std::string key = trimmed(line.substr(0, eq));
    std::string value = trimmed(line.substr(eq + 1));
    // Skipped before the key is looked up. For the other keys a repeated line overrides the
    // earlier one, and a throw further down leaves the lines above it applied.
    if (fixed.count(key)) continue;
    if (key == "guest-password") {
      settings.guestPassword = value;
    } else if (key == "social-tokens") {
      // Replaces the whole list, the development default included; an empty value leaves no
      // tokens.
      settings.socialTokens = splitList(value);
    } else if (key == "store-key") {
      settings.storeKey = value;
    } else if (key == "public-host") {
      settings.publicHost = value;
    } else if (key == "encrypted-zones") {
      settings.encryptedZones = splitList(value);
    } else if (key == "https-cert") {
      settings.httpsCertificate = value;
    } else if (key == "https-key") {
      settings.httpsKey = value;
    } else {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown key " + key);
    }
  }
}

}  // namespace velmora::server
