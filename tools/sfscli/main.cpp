// velmora-sfscli: connects to a game server, logs in, sends extension requests and prints every
// event as one JSON line. For people who run servers.

#include <CLI/CLI.hpp>
#include <rapidjson/document.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>

#include "platform/sfs2x/SmartFox.h"
#include "tools/sfsdump/SFSJson.h"

namespace {

using namespace velmora::sfs2x;
using Clock = std::chrono::steady_clock;

// Only these types are printed and queued. Any type passed to Next has to be listed here, or the
// wait for it would run to its deadline.
const std::string_view kEvents[] = {
    SFSEvent::CONNECTION,      SFSEvent::CONNECTION_LOST, SFSEvent::LOGIN,           SFSEvent::LOGIN_ERROR,
    SFSEvent::LOGOUT,          SFSEvent::ROOM_JOIN,       SFSEvent::ROOM_JOIN_ERROR, SFSEvent::USER_ENTER_ROOM,
    SFSEvent::USER_EXIT_ROOM,  SFSEvent::USER_COUNT_CHANGE, SFSEvent::EXTENSION_RESPONSE,
    SFSEvent::PUBLIC_MESSAGE,  SFSEvent::PING_PONG};

// Builds {"event": type, "params": {...}}. The variant's type decides the JSON form at compile
// time; names and strings are copied into the document's allocator.
std::string EventLine(const SFSEvent& event) {
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& a = doc.GetAllocator();
  rapidjson::Value params(rapidjson::kObjectType);
  for (const auto& [name, value] : event.GetParams()) {
    // A new value is null, and a null user or room pointer leaves it so, because the last branch
    // is then skipped.
    rapidjson::Value v;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            v.SetNull();
          } else if constexpr (std::is_same_v<T, bool>) {
            v.SetBool(x);
          } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>) {
            v.SetInt(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            // The length is passed explicitly, so a string with embedded zero bytes is kept whole.
            v.SetString(x.data(), static_cast<rapidjson::SizeType>(x.size()), a);
          } else if constexpr (std::is_same_v<T, SFSObjectPtr>) {
            v = json::ToTyped({SFSDataType::SFSObject, x}, a);
          } else if (x) {  // a user or a room
            v.SetObject();
            v.AddMember("id", x->Id(), a);
            v.AddMember("name", rapidjson::Value(x->Name().c_str(), a), a);
          }
        },
        value);
    params.AddMember(rapidjson::Value(name.c_str(), a), v, a);
  }
  doc.AddMember("event", rapidjson::Value(event.Type().c_str(), a), a);
  doc.AddMember("params", params, a);
  return json::Write(doc);
}

// Events printed as they come and kept for the main thread, which drives the steps.
class Events {
 public:
  // The lock covers printing as well as queueing, so lines do not interleave and the queue has the
  // printed order. std::endl flushes, which lets a reader on a pipe see each event at once.
  void Push(const SFSEvent& event) {
    std::lock_guard lock(mutex_);
    std::cout << EventLine(event) << std::endl;
    events_.push_back(event);
    changed_.notify_all();
  }

  // The next event of one of these types, or nullopt at the deadline.
  std::optional<SFSEvent> Next(std::initializer_list<std::string_view> types, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    std::optional<SFSEvent> found;
    // The test runs under the lock, before the first wait too, so an event queued earlier is found
    // at once. Events of other types are dropped on the way: with ROOM_JOIN and LOGIN queued,
    // asking for LOGIN discards ROOM_JOIN, which has already been printed.
    changed_.wait_until(lock, deadline, [&] {
      while (!events_.empty()) {
        SFSEvent e = std::move(events_.front());
        events_.pop_front();
        for (auto t : types) {
          if (e.Type() == t) {
            found = std::move(e);
            return true;
          }
        }
        // An unexpected loss is remembered and ends this wait and later ones early, once the queue
        // is drained. A caller that asks for CONNECTION_LOST gets it as a result instead, and
        // lost_ stays unset.
        if (e.Type() == SFSEvent::CONNECTION_LOST) lost_ = e.Get<std::string>("reason");
      }
      return lost_.has_value();
    });
    return found;
  }

  // Knows only of a loss that Next has already taken from the queue.
  std::optional<std::string> Lost() {
    std::lock_guard lock(mutex_);
    return lost_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SFSEvent> events_;
  std::optional<std::string> lost_;
};

// Returns the code so that main can report and leave in one statement: 64 for a bad --send, 2 for
// the connection, 3 for the login, 4 for a lost connection, 5 for missing responses.
int Fail(int code, const std::string& message) {
  std::cerr << "velmora-sfscli: " << message << std::endl;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Connect to an SFS2X game server, log in, send extension requests, print every event as JSON"};
  app.option_defaults()->always_capture_default();
  std::string host, zone, user, password;
  std::uint16_t port = 9933;
  std::vector<std::string> sends;
  double wait = 0, timeout = 10;
  bool debug = false;
  app.add_option("--host", host, "server host")->required();
  app.add_option("--port", port, "server TCP port")->required();
  app.add_option("--zone", zone, "zone to log in to")->required();
  app.add_option("--user", user, "user name (empty: a guest)");
  app.add_option("--password", password, "password (sent hashed with the session token)");
  app.add_option("--send", sends, "CMD:JSON extension request; the JSON object becomes the parameters, "
                                  "{\"bytes\":\"<hex>\"} a byte array")
      ->take_all();
  app.add_option("--wait", wait, "seconds to keep listening after the last send");
  app.add_option("--timeout", timeout, "seconds to wait for the connection and the login");
  app.add_flag("--debug", debug, "print the client's debug lines on stderr");
  CLI11_PARSE(app, argc, argv);

  // Parse every request before touching the network, so a typo costs nothing.
  std::vector<std::pair<std::string, SFSObjectPtr>> requests;
  for (const auto& send : sends) {
    // The first colon separates, so those inside the JSON survive: move:{"x":1} gives the command
    // move and the object {"x":1}. Without a colon the whole text is the command and the
    // parameters are an empty object.
    const auto colon = send.find(':');
    const std::string command = send.substr(0, colon);
    if (command.empty()) return Fail(64, "--send needs CMD or CMD:JSON, got \"" + send + "\"");
    try {
      requests.emplace_back(command, colon == std::string::npos ? SFSObject::NewInstance()
                                                                : json::ObjectFromPlainJson(send.substr(colon + 1)));
    } catch (const std::exception& e) {
      return Fail(64, "--send " + command + ": " + e.what());
    }
  }

  // Declared before the client, so it is destroyed after it; the listeners hold a reference to
  // events.
  Events events;
  SmartFox sfs(debug);
  sfs.ThreadSafeMode(false);
  // Listeners are added before Connect so that the first events are not missed.
  for (auto type : kEvents) sfs.AddEventListener(type, [&](const SFSEvent& e) { events.Push(e); });

  // Computed anew at each call, so the connection and the login each get the full timeout: with
  // 10, up to ten seconds apiece.
  const auto limit = [&] { return Clock::now() + std::chrono::milliseconds(static_cast<long>(timeout * 1000)); };
  try {
    sfs.SetConnectionTimeout(std::chrono::milliseconds(static_cast<long>(timeout * 1000)));
    sfs.Connect(host, port);
  } catch (const std::exception& e) {
    return Fail(2, e.what());
  }
  auto connection = events.Next({SFSEvent::CONNECTION}, limit());
  if (!connection || !connection->Get<bool>("success")) {
    return Fail(2, "cannot connect to " + host + ":" + std::to_string(port));
  }

  sfs.Send(LoginRequest(user, password, zone));
  // Both answers are awaited together. If only LOGIN were, a refusal would be dropped from the
  // queue and the wait would go on to the deadline.
  auto login = events.Next({SFSEvent::LOGIN, SFSEvent::LOGIN_ERROR}, limit());
  if (!login) return Fail(3, "no answer to the login");
  if (login->Type() == SFSEvent::LOGIN_ERROR) {
    return Fail(3, "login refused: " + login->Get<std::string>("errorMessage"));
  }

  // The requests go out back to back. Responses are counted below, not matched to commands.
  for (const auto& [command, params] : requests) sfs.Send(ExtensionRequest(command, params));

  // Without --wait, stay until every request had a response (or the timeout).
  const auto until = wait > 0 ? Clock::now() + std::chrono::milliseconds(static_cast<long>(wait * 1000)) : limit();
  std::size_t responses = 0;
  // With --wait the loop runs to the fixed deadline or a lost connection, whatever the count.
  // Without it, two requests end it at the second response, and no requests skip it.
  while (wait > 0 || responses < requests.size()) {
    auto e = events.Next({SFSEvent::EXTENSION_RESPONSE}, until);
    if (!e) break;
    ++responses;
  }
  // Checked before the count, so a dropped connection is reported as such and not as missing
  // responses.
  if (auto reason = events.Lost()) return Fail(4, "connection lost: " + *reason);
  if (wait <= 0 && responses < requests.size()) {
    return Fail(5, std::to_string(requests.size() - responses) + " request(s) had no response");
  }

  sfs.Disconnect();
  // Gives the closing event up to two seconds to arrive and be printed. The result does not
  // matter; the work has already succeeded.
  events.Next({SFSEvent::CONNECTION_LOST}, Clock::now() + std::chrono::seconds(2));
  return 0;
}
