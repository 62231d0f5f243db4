#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x {

// Header byte flags.
inline constexpr std::uint8_t kHeaderBinary = 0x80;
inline constexpr std::uint8_t kHeaderEncrypted = 0x40;
inline constexpr std::uint8_t kHeaderCompressed = 0x20;
inline constexpr std::uint8_t kHeaderBlueBoxed = 0x10;
inline constexpr std::uint8_t kHeaderBigSized = 0x08;

// Controller ids and the action ids both sides use.
namespace controller {
inline constexpr std::uint8_t kSystem = 0;
inline constexpr std::uint8_t kExtension = 1;
}  // namespace controller

namespace action {
inline constexpr std::int16_t kHandshake = 0;
inline constexpr std::int16_t kLogin = 1;
inline constexpr std::int16_t kLogout = 2;
inline constexpr std::int16_t kJoinRoom = 4;
inline constexpr std::int16_t kGenericMessage = 7;
inline constexpr std::int16_t kCallExtension = 13;
inline constexpr std::int16_t kLeaveRoom = 14;
inline constexpr std::int16_t kPingPong = 29;
inline constexpr std::int16_t kUserEnterRoom = 1000;
inline constexpr std::int16_t kUserCountChange = 1001;
inline constexpr std::int16_t kUserLost = 1002;
inline constexpr std::int16_t kRoomLost = 1003;
inline constexpr std::int16_t kUserExitRoom = 1004;
inline constexpr std::int16_t kClientDisconnection = 1005;
inline constexpr std::int16_t kReconnectionFailure = 1006;
}  // namespace action

// The envelope every packet carries: {c: BYTE controller, a: SHORT action, p: SFS_OBJECT}.
struct Message {
  std::uint8_t controller = controller::kSystem;
  std::int16_t action = 0;
  SFSObjectPtr params = SFSObject::NewInstance();

  SFSObjectPtr ToEnvelope() const;
  // Throws CodecError when c, a or p is missing or of the wrong type.
  static Message FromEnvelope(const SFSObject& envelope);
};

struct PacketSettings {
  // Serialized messages strictly longer than this are zlib-compressed.
  std::size_t compressionThreshold = 1024;
  // Largest payload as transmitted (after compression); larger is MessageTooLargeError.
  std::size_t maxMessageSize = 10000;
};

// Frames one serialized object: header, 2- or 4-byte length, payload (compressed above the
// threshold). Throws MessageTooLargeError when the transmitted payload exceeds the limit.
std::vector<std::uint8_t> EncodePacket(const SFSObject& root, const PacketSettings& settings);
std::vector<std::uint8_t> EncodePacket(const Message& message, const PacketSettings& settings);

// zlib stream helpers. Inflate throws MessageTooLargeError when the output would exceed maxOutput
// and CodecError on a corrupt stream.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> data, std::size_t maxOutput);

// Resumable reader for a TCP byte stream (or WebSocket message payloads): feed any split of the
// bytes, get each complete packet's root object. Memory grows with the bytes actually received,
// never with a declared length.
class PacketReader {
 public:
  struct Limits {
    std::size_t maxPayloadSize = 8 * 1024 * 1024;   // declared length, as transmitted
    std::size_t maxInflatedSize = 8 * 1024 * 1024;  // after inflating a compressed payload
    DecodeLimits decode;
  };

  using Handler = std::function<void(SFSObjectPtr root)>;

  PacketReader();
  explicit PacketReader(Limits limits);

  void SetLimits(const Limits& limits) { limits_ = limits; }
  const Limits& GetLimits() const { return limits_; }

  // Calls handler for each packet completed by these bytes. Throws MessageTooLargeError for a
  // declared or inflated size over the limits, CodecError for a bad header (no binary bit,
  // encrypted, zero length) or a bad object; after a throw the reader stays failed and the
  // link should be closed.
  void Feed(std::span<const std::uint8_t> bytes, const Handler& handler);

  // True when some bytes of an unfinished packet are buffered.
  bool InsidePacket() const;
  bool Failed() const { return failed_; }

 private:
  enum class State { Header, Size, Data };

  void Complete(const Handler& handler);

  Limits limits_;
  State state_ = State::Header;
  std::uint8_t header_ = 0;
  std::size_t sizeBytesWanted_ = 0;
  std::uint32_t declared_ = 0;
  std::vector<std::uint8_t> sizeBuffer_;
  std::vector<std::uint8_t> payload_;
  bool failed_ = false;
};

}  // namespace velmora::sfs2x
