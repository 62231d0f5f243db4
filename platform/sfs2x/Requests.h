#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sfs2x/Entities.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x {

// What a request may need from the client's session to build its message.
struct RequestContext {
  std::string sessionToken;       // "tk" from the handshake
  std::int32_t myUserId = -1;     // -1 before login
  std::int32_t lastJoinedRoomId = -1;
};

class IRequest {
 public:
  virtual ~IRequest() = default;
  // Throws std::invalid_argument for a request that cannot be sent (e.g. an empty command).
  virtual Message Build(const RequestContext& context) const = 0;
};

// Logs into a zone. The password travels as MD5(token + password) in lowercase hex; an empty
// password is sent empty.
class LoginRequest : public IRequest {
 public:
  LoginRequest(std::string userName, std::string password, std::string zoneName,
               SFSObjectPtr params = nullptr);
  Message Build(const RequestContext& context) const override;

 private:
  std::string userName_, password_, zoneName_;
  SFSObjectPtr params_;
};

class LogoutRequest : public IRequest {
 public:
  Message Build(const RequestContext& context) const override;
};

// Joins a room by name or id; leaves the last joined room unless roomIdToLeave says otherwise.
class JoinRoomRequest : public IRequest {
 public:
  explicit JoinRoomRequest(std::string roomName, std::string password = {},
                           std::optional<std::int32_t> roomIdToLeave = std::nullopt,
                           bool asSpectator = false);
  explicit JoinRoomRequest(std::int32_t roomId, std::string password = {},
                           std::optional<std::int32_t> roomIdToLeave = std::nullopt,
                           bool asSpectator = false);
  Message Build(const RequestContext& context) const override;

 private:
  std::optional<std::string> name_;
  std::int32_t id_ = -1;
  std::string password_;
  std::optional<std::int32_t> leave_;
  bool spectator_;
};

class LeaveRoomRequest : public IRequest {
 public:
  explicit LeaveRoomRequest(RoomPtr room = nullptr) : room_(std::move(room)) {}
  Message Build(const RequestContext& context) const override;

 private:
  RoomPtr room_;
};

// Calls a zone extension (no room) or a room extension.
class ExtensionRequest : public IRequest {
 public:
  ExtensionRequest(std::string command, SFSObjectPtr params = nullptr, RoomPtr room = nullptr);
  Message Build(const RequestContext& context) const override;

 private:
  std::string command_;
  SFSObjectPtr params_;
  RoomPtr room_;
};

// Chat to a room; no room means the last joined room.
class PublicMessageRequest : public IRequest {
 public:
  PublicMessageRequest(std::string text, SFSObjectPtr params = nullptr, RoomPtr room = nullptr);
  Message Build(const RequestContext& context) const override;

 private:
  std::string text_;
  SFSObjectPtr params_;
  RoomPtr room_;
};

// Lowercase hex MD5 of the UTF-8 bytes of token + password.
std::string HashPassword(const std::string& token, const std::string& password);

}  // namespace velmora::sfs2x
