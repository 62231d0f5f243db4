/*
 * Turns messages into length-prefixed packets and turns a byte stream back into root objects. On
 * the way out, a message becomes an envelope object, is serialized, is deflated if long, and gets
 * a header byte and size in front. On the way in, PacketReader::Feed steps through Header, Size
 * and Data, keeping its progress in members so a packet may be split anywhere, and Complete
 * inflates, decodes and hands over the result. Bad input surfaces as CodecError or a subclass of
 * it.
 */
#include "platform/sfs2x/codec/PacketCodec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/sfs2x/codec/CodecError.h"

namespace velmora::sfs2x {

// The envelope shares params with the message instead of copying it. A null params is replaced by
// an empty object because SFSDataWrapper refuses null pointers.
SFSObjectPtr Message::ToEnvelope() const {
  auto envelope = SFSObject::NewInstance();
  envelope->PutByte("c", controller);
  envelope->PutShort("a", action);
  envelope->PutSFSObject("p", params ? params : SFSObject::NewInstance());
  return envelope;
}

// A packet without "p" is accepted and keeps the empty params object that Message starts with; a
// "p" of another type is rejected.
Message Message::FromEnvelope(const SFSObject& envelope) {
  const auto c = envelope.TryGetByte("c");
  const auto a = envelope.TryGetShort("a");
  if (!c || !a) throw CodecError("message without a BYTE \"c\" and a SHORT \"a\"");
  Message message;
  message.controller = *c;
  message.action = *a;
  if (envelope.ContainsKey("p")) {
    message.params = envelope.TryGetSFSObject("p");
    if (!message.params) throw CodecError("message \"p\" is not an SFS_OBJECT");
  }
  return message;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data) {
  // size goes in as the buffer's capacity, the worst case for this input, and comes back as the
  // bytes really written, hence the resize below.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw CodecError("zlib compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> data, std::size_t maxOutput) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw CodecError("zlib initialisation failed");
  // Declared only after inflateInit succeeded, so zlib's state is released on return and on each
  // throw below.
  struct Guard {
    z_stream* s;
    ~Guard() { inflateEnd(s); }
  } guard{&stream};

  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      throw CodecError(std::string("corrupt compressed payload: ") + (stream.msg ? stream.msg : "zlib error"));
    }
    const std::size_t produced = sizeof(chunk) - stream.avail_out;
    // Tested before the chunk is appended, so out never grows past maxOutput however far a small
    // input would expand.
    if (out.size() + produced > maxOutput) {
      throw MessageTooLargeError("compressed payload inflates beyond " + std::to_string(maxOutput) + " bytes");
    }
    out.insert(out.end(), chunk, chunk + produced);
    // Input ended before the stream did. If the last call still produced output, the next one
    // makes no progress and returns Z_BUF_ERROR, which the check above reports as CodecError.
    if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
      throw CodecError("truncated compressed payload");
    }
  }
  if (stream.avail_in != 0) throw CodecError("bytes after the end of the compressed payload");
  return out;
}

std::vector<std::uint8_t> EncodePacket(const SFSObject& root, const PacketSettings& settings) {
  std::vector<std::uint8_t> payload = root.ToBinary();
  std::uint8_t header = kHeaderBinary;
  // With the default threshold, 1024 bytes go out raw and 1025 are deflated. The size limit below
  // applies to the result, so a long message passes if it compresses well enough.
  if (payload.size() > settings.compressionThreshold) {
    payload = Deflate(payload);
    header |= kHeaderCompressed;
  }
  if (payload.size() > settings.maxMessageSize) {
    throw MessageTooLargeError("message of " + std::to_string(payload.size()) + " bytes exceeds the limit of " +
                               std::to_string(settings.maxMessageSize));
  }
  if (payload.size() > std::numeric_limits<std::uint32_t>::max()) throw MessageTooLargeError("message over 4 GiB");

  std::vector<std::uint8_t> packet;
  // 65535 bytes still fit the two-byte size, FF FF; 65536 needs four, 00 01 00 00, and sets the
  // big-size flag so that the reader expects them.
  const bool big = payload.size() > 0xFFFF;
  packet.reserve(payload.size() + 5);
  packet.push_back(big ? header | kHeaderBigSized : header);
  const auto size = static_cast<std::uint32_t>(payload.size());
  if (big) {
    packet.push_back(static_cast<std::uint8_t>(size >> 24));
    packet.push_back(static_cast<std::uint8_t>(size >> 16));
  }
  packet.push_back(static_cast<std::uint8_t>(size >> 8));
  packet.push_back(static_cast<std::uint8_t>(size));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

std::vector<std::uint8_t> EncodePacket(const Message& message, const PacketSettings& settings) {
  return EncodePacket(*message.ToEnvelope(), settings);
}

PacketReader::PacketReader() = default;
PacketReader::PacketReader(Limits limits) : limits_(limits) {}

bool PacketReader::InsidePacket() const { return state_ != State::Header; }

void PacketReader::Feed(std::span<const std::uint8_t> bytes, const Handler& handler) {
  if (failed_) throw CodecError("packet reader already failed");
  // Any throw below leaves the reader failed: the stream position is lost.
  struct FailOnThrow {
    PacketReader* reader;
    bool done = false;
    ~FailOnThrow() {
      if (!done) reader->failed_ = true;
    }
  } guard{this};

  std::size_t i = 0;
  while (i < bytes.size()) {
    switch (state_) {
      case State::Header: {
        // The flags stay in header_ until Complete, which needs the compressed bit.
        header_ = bytes[i++];
        if (!(header_ & kHeaderBinary)) {
          throw CodecError("unexpected header byte " + std::to_string(header_) + " (binary bit not set)");
        }
        if (header_ & kHeaderEncrypted) throw CodecError("encrypted packets are not supported");
        sizeBytesWanted_ = (header_ & kHeaderBigSized) ? 4 : 2;
        sizeBuffer_.clear();
        state_ = State::Size;
        break;
      }
      case State::Size: {
        sizeBuffer_.push_back(bytes[i++]);
        if (sizeBuffer_.size() < sizeBytesWanted_) break;
        declared_ = 0;
        // Big-endian: 01 2C gives (1 << 8) | 44 = 300.
        for (std::uint8_t b : sizeBuffer_) declared_ = (declared_ << 8) | b;
        // Data completes a packet only after consuming a byte, so a zero length could not finish
        // there.
        if (declared_ == 0) throw CodecError("packet with a zero length");
        if (declared_ > limits_.maxPayloadSize) {
          throw MessageTooLargeError("packet declares " + std::to_string(declared_) + " bytes, over the limit of " +
                                     std::to_string(limits_.maxPayloadSize));
        }
        payload_.clear();
        state_ = State::Data;
        break;
      }
      case State::Data: {
        // Takes no more than this packet still lacks. With 300 declared, 120 stored and 500 left,
        // it takes 180 and the other 320 start at the next header.
        const std::size_t take = std::min<std::size_t>(declared_ - payload_.size(), bytes.size() - i);
        payload_.insert(payload_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + take));
        i += take;
        if (payload_.size() == declared_) Complete(handler);
        break;
      }
    }
  }
  guard.done = true;
}

void PacketReader::Complete(const Handler& handler) {
  // The reader is back in Header with an empty buffer before decoding and before the handler runs,
  // so InsidePacket is false inside the handler. An exception from the handler also marks the
  // reader failed, through the guard in Feed.
  std::vector<std::uint8_t> payload = std::move(payload_);
  payload_ = {};
  state_ = State::Header;
  SFSObjectPtr root;
  if (header_ & kHeaderCompressed) {
    const auto inflated = Inflate(payload, limits_.maxInflatedSize);
    root = SFSObject::NewFromBinaryData(inflated, limits_.decode);
  } else {
    root = SFSObject::NewFromBinaryData(payload, limits_.decode);
  }
  handler(std::move(root));
}

}  // namespace velmora::sfs2x
