/*
 * Builds the outgoing messages from the fields of a request and, where something depends on the
 * session, from the RequestContext. Required fields are checked before the message is filled in or
 * returned, and a missing one throws; SmartFox::Send catches that and drops the request. Build()
 * is const, so one request object can be sent more than once.
 */
#include "platform/sfs2x/Requests.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace velmora::sfs2x {

// MD5 yields 16 bytes, so the result has 32 characters. With the token in front, the same password
// hashes differently under another token.
std::string HashPassword(const std::string& token, const std::string& password) {
  const std::string input = token + password;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 unavailable");
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0x3f becomes "3f".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

LoginRequest::LoginRequest(std::string userName, std::string password, std::string zoneName, SFSObjectPtr params)
    : userName_(std::move(userName)), password_(std::move(password)), zoneName_(std::move(zoneName)),
      params_(std::move(params)) {}

Message LoginRequest::Build(const RequestContext& context) const {
  // Only the zone is required; an empty user name is sent as it is.
  if (zoneName_.empty()) throw std::invalid_argument("LoginRequest needs a zone name");
  Message m{controller::kSystem, action::kLogin};
  m.params->PutUtfString("zn", zoneName_);
  m.params->PutUtfString("un", userName_);
  // Without this case an empty password would go out as the hash of the token alone.
  m.params->PutUtfString("pw", password_.empty() ? std::string() : HashPassword(context.sessionToken, password_));
  if (params_) m.params->PutSFSObject("p", params_);
  return m;
}

Message LogoutRequest::Build(const RequestContext&) const { return {controller::kSystem, action::kLogout}; }

JoinRoomRequest::JoinRoomRequest(std::string roomName, std::string password, std::optional<std::int32_t> roomIdToLeave,
                                 bool asSpectator)
    : name_(std::move(roomName)), password_(std::move(password)), leave_(roomIdToLeave), spectator_(asSpectator) {}

// name_ stays unset here, which is how Build() knows to join by id.
JoinRoomRequest::JoinRoomRequest(std::int32_t roomId, std::string password, std::optional<std::int32_t> roomIdToLeave,
                                 bool asSpectator)
    : id_(roomId), password_(std::move(password)), leave_(roomIdToLeave), spectator_(asSpectator) {}

Message JoinRoomRequest::Build(const RequestContext&) const {
  Message m{controller::kSystem, action::kJoinRoom};
  if (name_) {
    if (name_->empty()) throw std::invalid_argument("JoinRoomRequest needs a room name");
    m.params->PutUtfString("n", *name_);
  } else {
    m.params->PutInt("i", id_);
  }
  if (!password_.empty()) m.params->PutUtfString("p", password_);
  // Tests whether a value was given, not its sign, so an explicit -1 is sent too.
  if (leave_) m.params->PutInt("rl", *leave_);
  if (spectator_) m.params->PutBool("sp", true);
  return m;
}

Message LeaveRoomRequest::Build(const RequestContext& context) const {
  Message m{controller::kSystem, action::kLeaveRoom};
  // An explicit room wins over the last joined one. If neither gives an id of 0 or more, "r" is
  // left out.
  const std::int32_t id = room_ ? room_->Id() : context.lastJoinedRoomId;
  if (id >= 0) m.params->PutInt("r", id);
  return m;
}

ExtensionRequest::ExtensionRequest(std::string command, SFSObjectPtr params, RoomPtr room)
    : command_(std::move(command)), params_(std::move(params)), room_(std::move(room)) {}

Message ExtensionRequest::Build(const RequestContext&) const {
  if (command_.empty()) throw std::invalid_argument("ExtensionRequest needs a command");
  Message m{controller::kExtension, action::kCallExtension};
  m.params->PutUtfString("c", command_);
  // -1 stands for no room, which addresses the zone's extension.
  m.params->PutInt("r", room_ ? room_->Id() : -1);
  // Unlike in the login request, "p" is sent even without parameters, as an empty object.
  m.params->PutSFSObject("p", params_ ? params_ : SFSObject::NewInstance());
  return m;
}

PublicMessageRequest::PublicMessageRequest(std::string text, SFSObjectPtr params, RoomPtr room)
    : text_(std::move(text)), params_(std::move(params)), room_(std::move(room)) {}

Message PublicMessageRequest::Build(const RequestContext& context) const {
  const std::int32_t roomId = room_ ? room_->Id() : context.lastJoinedRoomId;
  // Chat needs a target, so a missing room is an error here, while LeaveRoomRequest just omits it.
  if (roomId < 0) throw std::invalid_argument("PublicMessageRequest without a joined room");
  Message m{controller::kSystem, action::kGenericMessage};
  m.params->PutByte("t", 0);
  m.params->PutInt("r", roomId);
  m.params->PutInt("u", context.myUserId);
  m.params->PutUtfString("m", text_);
  // Null and empty parameters are treated alike: the key is omitted.
  if (params_ && params_->Size() > 0) m.params->PutSFSObject("p", params_);
  return m;
}

}  // namespace velmora::sfs2x
