#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/sfs2x/Entities.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x {

// A value carried by an event parameter.
using SFSEventValue = std::variant<std::monostate, bool, std::int16_t, std::int32_t,
                                   std::string, UserPtr, RoomPtr, SFSObjectPtr>;

// An event: its type string and a map from parameter name to value.
//   CONNECTION          "success" bool; on failure "errorMessage" string when the reason is known
//   CONNECTION_LOST     "reason" string: "idle", "kick", "ban", "manual", "unknown"
//   LOGIN               "zone" string
//   LOGIN_ERROR         "errorMessage" string, "errorCode" int16_t
//   LOGOUT              (none)
//   ROOM_JOIN           "room" RoomPtr
//   ROOM_JOIN_ERROR     "errorMessage" string
//   USER_ENTER_ROOM     "user" UserPtr, "room" RoomPtr
//   USER_EXIT_ROOM      "user" UserPtr
//   USER_COUNT_CHANGE   "room" RoomPtr, "uCount" int32_t, "sCount" int32_t
//   EXTENSION_RESPONSE  "cmd" string, "params" SFSObjectPtr (never null)
//   PUBLIC_MESSAGE      "sender" UserPtr, "message" string
//   PING_PONG           "lagValue" int32_t, the average round trip in milliseconds
// The client's own session (MySelf, LastJoinedRoom, CurrentZone) is on SmartFox.
class SFSEvent {
 public:
  static constexpr std::string_view CONNECTION = "CONNECTION";
  static constexpr std::string_view CONNECTION_LOST = "CONNECTION_LOST";
  static constexpr std::string_view LOGIN = "LOGIN";
  static constexpr std::string_view LOGIN_ERROR = "LOGIN_ERROR";
  static constexpr std::string_view LOGOUT = "LOGOUT";
  static constexpr std::string_view ROOM_JOIN = "ROOM_JOIN";
  static constexpr std::string_view ROOM_JOIN_ERROR = "ROOM_JOIN_ERROR";
  static constexpr std::string_view USER_ENTER_ROOM = "USER_ENTER_ROOM";
  static constexpr std::string_view USER_EXIT_ROOM = "USER_EXIT_ROOM";
  static constexpr std::string_view USER_COUNT_CHANGE = "USER_COUNT_CHANGE";
  static constexpr std::string_view EXTENSION_RESPONSE = "EXTENSION_RESPONSE";
  static constexpr std::string_view PUBLIC_MESSAGE = "PUBLIC_MESSAGE";
  static constexpr std::string_view PING_PONG = "PING_PONG";

  using Params = std::map<std::string, SFSEventValue, std::less<>>;

  SFSEvent(std::string type, Params params = {}) : type_(std::move(type)), params_(std::move(params)) {}

  const std::string& Type() const { return type_; }
  const Params& GetParams() const { return params_; }
  bool Has(std::string_view name) const { return params_.find(name) != params_.end(); }

  // Throws std::out_of_range when absent, std::bad_variant_access for another type.
  template <class T>
  const T& Get(std::string_view name) const {
    auto it = params_.find(name);
    if (it == params_.end()) throw std::out_of_range("event " + type_ + " has no parameter " + std::string(name));
    return std::get<T>(it->second);
  }

  // nullptr when absent or of another type.
  template <class T>
  const T* Find(std::string_view name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : std::get_if<T>(&it->second);
  }

 private:
  std::string type_;
  Params params_;
};

using EventListener = std::function<void(const SFSEvent& event)>;

}  // namespace velmora::sfs2x
