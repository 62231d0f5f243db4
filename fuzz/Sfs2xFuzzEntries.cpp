/*
 * Feeds bytes to the SFS2X object decoder and packet reader and aborts with a message when a codec
 * rule breaks. A CodecError is the normal refusal and is swallowed; other exceptions escape to the
 * fuzzer. Both packet entries end in FeedInTwo, the encrypted one by way of FeedKeyed, which sets
 * a fixed key on a new reader for each call.
 */
#include "fuzz/Sfs2xFuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace velmora::fuzz {
namespace {

using namespace velmora::sfs2x;

// Aborts rather than throws, so the catch blocks around its callers cannot swallow the report.
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// The reader's limits in every entry: large enough that the limits are not what is tested.
PacketReader::Limits WideLimits() {
  PacketReader::Limits limits;
  limits.maxPayloadSize = 1 << 20;
  limits.maxInflatedSize = 1 << 20;
  return limits;
}

// Feeds the stream in two parts cut at `split`; an error must leave the reader failed.
void FeedInTwo(PacketReader& reader, std::span<const std::uint8_t> stream, std::size_t split, const char* what) {
  // Taking first() or subspan() past the end of a span is undefined, so the cut is clamped.
  split = std::min(split, stream.size());
  try {
    auto handle = [](SFSObjectPtr root) {
      if (!root) Broken("null root");
      // A root that is no valid envelope is caught here. If it reached the outer catch, a reader
      // that had done its own work properly would be reported as not failed.
      try {
        (void)Message::FromEnvelope(*root);
      } catch (const CodecError&) {
      }
    };
    reader.Feed(stream.first(split), handle);
    reader.Feed(stream.subspan(split), handle);
  } catch (const CodecError&) {
    if (!reader.Failed()) Broken(what);
  }
}

void FeedKeyed(std::span<const std::uint8_t> stream, std::size_t split) {
  // Must stay the same key as the one built in FuzzSfsEncryptedPacket, or packets encrypted there
  // could not be decrypted here.
  static const auto cipher = [] {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return *PacketCipher::FromBytes(bytes);
  }();
  PacketReader reader(WideLimits());
  reader.SetCipher(cipher);
  FeedInTwo(reader, stream, split, "keyed reader not failed after an error");
}

std::vector<std::uint8_t> Framed(std::uint8_t header, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> packet(3 + payload.size());
  packet[0] = header;
  // The length is 16 bits, high byte first: 300 is stored as 1, 44. Callers must keep the payload
  // within 65535 bytes.
  packet[1] = static_cast<std::uint8_t>(payload.size() >> 8);
  packet[2] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), packet.begin() + 3);
  return packet;
}

}  // namespace

int FuzzSfsEncryptedPacket(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  // The cap of 65520 fits the 16-bit length and is itself a multiple of 16.
  std::span<const std::uint8_t> rest(data + 1, std::min<std::size_t>(size - 1, 0xFFF0));
  // The low two bits choose the case and the upper six the cut, 0 to 63. Mode 0x2D gives case 1,
  // cut 11 and, through bit 0x20, header 0xE0.
  const std::size_t split = mode >> 2;
  switch (mode & 3) {
    case 0:
      FeedKeyed(rest, split);
      break;
    case 1: {
      // Whole blocks, so most inputs reach the padding check rather than the length check.
      const auto blocks = rest.first(rest.size() - rest.size() % 16);
      if (!blocks.empty()) FeedKeyed(Framed(0xC0 | (mode & 0x20), blocks), split);
      break;
    }
    default: {
      std::vector<std::uint8_t> key(32);
      for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
      const auto cipher = *PacketCipher::FromBytes(key);
      std::vector<std::uint8_t> payload(rest.begin(), rest.end());
      std::uint8_t header = 0xC0;
      if ((mode & 3) == 3) {
        // From here payload is the compressed form, and that is what the decryption check
        // compares.
        payload = Deflate(payload);
        header |= kHeaderCompressed;
      }
      const auto encrypted = EncryptPayload(payload, cipher);
      // Encrypting can lengthen the payload, so the size is checked again; one too long skips only
      // the feed.
      if (encrypted.size() <= 0xFFFF) FeedKeyed(Framed(header, encrypted), split);
      // What decrypts must be what was encrypted.
      if (DecryptPayload(encrypted, cipher) != payload) Broken("decryption does not give back the payload");
      break;
    }
  }
  return 0;
}

int FuzzSfsObject(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    if (!bytes.empty() && bytes[0] == 0x11) {
      const auto array = SFSArray::NewFromBinaryData(bytes);
      // Byte equality means the decoder may accept only the encoding that the encoder itself would
      // write.
      if (array->ToBinary() != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) Broken("array re-encoding");
    } else {
      auto object = SFSObject::NewFromBinaryData(bytes);
      const std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
      if (object->ToBinary() != expected) Broken("object re-encoding");
      // A copy and a move taken out of decoded trees must not need the trees' memory.
      const SFSObject copied = *object;
      // Decodes a second time so that the move leaves object intact; the reset then frees the tree
      // the copy came from before either is read.
      const SFSObject moved(std::move(*SFSObject::NewFromBinaryData(bytes)));
      object.reset();
      if (copied.ToBinary() != expected || moved.ToBinary() != expected) Broken("object copied or moved out");
    }
  } catch (const CodecError&) {
    // Refusing bad bytes is the expected outcome.
  }
  return 0;
}

int FuzzSfsPacket(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  PacketReader reader(WideLimits());
  // The + 1 allows a cut at the very end: 4 bytes starting with 9 give 9 % 5 = 4, leaving the
  // second part empty.
  const std::size_t split = bytes.empty() ? 0 : bytes[0] % (bytes.size() + 1);
  FeedInTwo(reader, bytes, split, "reader not failed after an error");
  return 0;
}

}  // namespace velmora::fuzz
