#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The session's AES-128 key and IV, as the key exchange hands them out: 32 bytes, key first.
// The scheme uses the one IV for every packet and carries no integrity check; it is kept
// byte-exact for the servers that speak it.
struct PacketCipher {
  std::array<std::uint8_t, 16> key{};
  std::array<std::uint8_t, 16> iv{};

  // nullopt unless exactly 32 bytes.
  static std::optional<PacketCipher> FromBytes(std::span<const std::uint8_t> bytes);
  // The key exchange's answer: base64 of the 32 bytes. Reading allows surrounding white space
  // and nothing else: any other text, or base64 of another length, is nullopt.
  static std::optional<PacketCipher> FromBase64(std::string_view text);
  std::string ToBase64() const;
};

// AES-128-CBC with PKCS#7 padding. Decrypt throws CodecError when the bytes are not a whole
// number of blocks or the padding is wrong, which is what a wrong key or tampering mostly gives.
std::vector<std::uint8_t> EncryptPayload(std::span<const std::uint8_t> plain, const PacketCipher& cipher);
std::vector<std::uint8_t> DecryptPayload(std::span<const std::uint8_t> encrypted, const PacketCipher& cipher);

struct PacketSettings {
  PacketSettings() = default;
  PacketSettings(std::size_t threshold, std::size_t maxSize, std::optional<PacketCipher> key = std::nullopt)
      : compressionThreshold(threshold), maxMessageSize(maxSize), cipher(std::move(key)) {}

  // Serialized messages strictly longer than this are zlib-compressed.
  std::size_t compressionThreshold = 1024;
  // Largest payload as transmitted (after compression and encryption); larger is MessageTooLargeError.
  std::size_t maxMessageSize = 10000;
  // When set, payloads are compressed, then encrypted, and the header carries the encrypted bit.
  std::optional<PacketCipher> cipher;
};

// Frames one serialized object: header, 2- or 4-byte length, payload (compressed above the
// threshold, then encrypted when the settings hold a cipher). Throws MessageTooLargeError when
// the transmitted payload exceeds the limit.
std::vector<std::uint8_t> EncodePacket(const SFSObject& root, const PacketSettings& settings);
std::vector<std::uint8_t> EncodePacket(const Message& message, const PacketSettings& settings);

// Encrypts the payload of one clear framed packet and frames it again with the encrypted bit and
// the ciphertext's length; a packet encoded once can so go to many sessions, each under its own
// key. Throws CodecError when `packet` is not exactly one clear packet.
std::vector<std::uint8_t> EncryptPacket(std::span<const std::uint8_t> packet, const PacketCipher& cipher);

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

  // From the next packet on, every packet must be encrypted under this cipher; without one, an
  // encrypted packet is refused.
  void SetCipher(std::optional<PacketCipher> cipher) { cipher_ = std::move(cipher); }
  bool Encrypted() const { return cipher_.has_value(); }

  // Calls handler for each packet completed by these bytes. Throws MessageTooLargeError for a
  // declared or inflated size over the limits, CodecError for a bad header (no binary bit, an
  // encrypted packet without a cipher or a clear one with it, zero length), a payload that does
  // not decrypt or a bad object; after a throw the reader stays failed and the link should be
  // closed.
  void Feed(std::span<const std::uint8_t> bytes, const Handler& handler);

  // True when some bytes of an unfinished packet are buffered.
  bool InsidePacket() const;
  bool Failed() const { return failed_; }

 private:
  enum class State { Header, Size, Data };

  void Complete(const Handler& handler);

  Limits limits_;
  std::optional<PacketCipher> cipher_;
  State state_ = State::Header;
  std::uint8_t header_ = 0;
  std::size_t sizeBytesWanted_ = 0;
  std::uint32_t declared_ = 0;
  std::vector<std::uint8_t> sizeBuffer_;
  std::vector<std::uint8_t> payload_;
  bool failed_ = false;
};

}  // namespace velmora::sfs2x
