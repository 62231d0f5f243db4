/*
 * Turns SFSObject messages into framed packets and a received byte stream back into objects. Going
 * out, EncodePacket serializes the root, deflates it when it is long, encrypts it when a cipher is
 * set, and has AppendFrame put the header and length in front. Coming in, PacketReader::Feed
 * collects header, length and payload in that order across calls, and Complete undoes the steps in
 * reverse and passes the root to the handler. EncryptPacket encrypts a packet that was framed
 * earlier, and PacketCipher reads the key and IV from raw bytes or base64.
 */
#include "platform/sfs2x/codec/PacketCodec.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/sfs2x/codec/CodecError.h"

namespace velmora::sfs2x {

SFSObjectPtr Message::ToEnvelope() const {
  auto envelope = SFSObject::NewInstance();
  envelope->PutByte("c", controller);
  envelope->PutShort("a", action);
  // Null params go out as an empty object, so the envelope always has a "p".
  envelope->PutSFSObject("p", params ? params : SFSObject::NewInstance());
  return envelope;
}

Message Message::FromEnvelope(const SFSObject& envelope) {
  const auto c = envelope.TryGetByte("c");
  const auto a = envelope.TryGetShort("a");
  if (!c || !a) throw CodecError("message without a BYTE \"c\" and a SHORT \"a\"");
  Message message;
  message.controller = *c;
  message.action = *a;
  // An envelope without "p" keeps the empty object a Message starts with; a "p" that is there but
  // yields no object is an error.
  if (envelope.ContainsKey("p")) {
    message.params = envelope.TryGetSFSObject("p");
    if (!message.params) throw CodecError("message \"p\" is not an SFS_OBJECT");
  }
  return message;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data) {
  // compressBound gives the worst case, so the one compress2 call has room even for data that does
  // not shrink. The call then sets size to the real length, and the buffer is cut to it.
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
  // Declared only after inflateInit has succeeded, so inflateEnd runs on every way out from here,
  // the throws included.
  struct Guard {
    z_stream* s;
    ~Guard() { inflateEnd(s); }
  } guard{&stream};

  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[16384];
  int rc = Z_OK;
  // Inflates in pieces of at most 16 KiB, since the final size is not known beforehand. Each piece
  // is counted against maxOutput before it is appended, so the result never grows beyond the
  // limit; exactly maxOutput bytes still pass.
  while (rc != Z_STREAM_END) {
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      throw CodecError(std::string("corrupt compressed payload: ") + (stream.msg ? stream.msg : "zlib error"));
    }
    const std::size_t produced = sizeof(chunk) - stream.avail_out;
    if (out.size() + produced > maxOutput) {
      throw MessageTooLargeError("compressed payload inflates beyond " + std::to_string(maxOutput) + " bytes");
    }
    out.insert(out.end(), chunk, chunk + produced);
    // Catches input that ends before giving any output, such as the two zlib header bytes alone.
    // Input that stops after some output makes the next inflate call return Z_BUF_ERROR, which the
    // check above turns into an exception.
    if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
      throw CodecError("truncated compressed payload");
    }
  }
  if (stream.avail_in != 0) throw CodecError("bytes after the end of the compressed payload");
  return out;
}

std::optional<PacketCipher> PacketCipher::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 32) return std::nullopt;
  PacketCipher cipher;
  std::copy(bytes.begin(), bytes.begin() + 16, cipher.key.begin());
  std::copy(bytes.begin() + 16, bytes.end(), cipher.iv.begin());
  return cipher;
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Takes three bytes at a time as 24 bits and emits four characters of 6 bits each. The 32 bytes
// make ten full groups and one of two bytes, which ends in a single '=', so the text is 44
// characters long, the length FromBase64 asks for.
std::string PacketCipher::ToBase64() const {
  std::array<std::uint8_t, 32> bytes{};
  std::copy(key.begin(), key.end(), bytes.begin());
  std::copy(iv.begin(), iv.end(), bytes.begin() + 16);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(n > 1 ? kBase64[(v >> 6) & 63] : '=');
    out.push_back(n > 2 ? kBase64[v & 63] : '=');
  }
  return out;
}

std::optional<PacketCipher> PacketCipher::FromBase64(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // 32 bytes are 43 characters and one '='.
  if (text.size() != 44 || text[43] != '=') return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < 43; ++i) {
    // The search covers the 64 alphabet characters and not the terminating zero, so a zero byte or
    // an early '=' in the text is refused.
    const char* at = std::char_traits<char>::find(kBase64, 64, text[i]);
    if (!at) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(at - kBase64);
    count += 6;
    // A byte is taken out as soon as 8 bits are waiting, and the mask keeps only the rest. After
    // two characters there are 12 bits: 8 become a byte and 4 stay. All 43 characters give 258
    // bits, which is 32 bytes and 2 bits left over.
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  if (bits != 0) return std::nullopt;  // the unused low bits of the last character must be zero
  return FromBytes(bytes);
}

namespace {

// Owns the OpenSSL context, so it is freed when RunCipher throws as well as when it returns.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Runs both directions, as the OpenSSL calls differ only in the encrypt flag. Encrypting adds 1 to
// 16 bytes of padding, so 32 bytes become 48; decrypting checks the padding and removes it.
std::vector<std::uint8_t> RunCipher(std::span<const std::uint8_t> in, const PacketCipher& cipher, bool encrypt) {
  // OpenSSL takes and returns lengths as int. The margin of 32 keeps the padded length, at most 16
  // more than the input, within int too.
  if (in.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 32)) throw MessageTooLargeError("payload too large to encrypt");
  CipherContext c;
  if (!c.ctx) throw CodecError("cipher context unavailable");
  if (EVP_CipherInit_ex(c.ctx, EVP_aes_128_cbc(), nullptr, cipher.key.data(), cipher.iv.data(), encrypt ? 1 : 0) != 1)
    throw CodecError("cipher initialisation failed");
  std::vector<std::uint8_t> out(in.size() + 16);
  int written = 0;
  int last = 0;
  // The final call continues where the update stopped and writes the last block, so the true
  // length is the sum of both counts.
  if (EVP_CipherUpdate(c.ctx, out.data(), &written, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(c.ctx, out.data() + written, &last) != 1) {
    throw CodecError(encrypt ? "encryption failed" : "encrypted payload does not decrypt (wrong key or damaged)");
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

// Sets or clears the big-size bit from the actual payload, whatever the caller's header says. Up
// to 65535 bytes take a 2-byte length, anything longer 4 bytes: 70000 goes out as 00 01 11 70.
void AppendFrame(std::vector<std::uint8_t>& packet, std::uint8_t header, std::span<const std::uint8_t> payload) {
  if (payload.size() > std::numeric_limits<std::uint32_t>::max()) throw MessageTooLargeError("message over 4 GiB");
  const bool big = payload.size() > 0xFFFF;
  // Five bytes cover the largest prefix, one header byte and four length bytes.
  packet.reserve(payload.size() + 5);
  packet.push_back(static_cast<std::uint8_t>(big ? header | kHeaderBigSized : header & ~kHeaderBigSized));
  const auto size = static_cast<std::uint32_t>(payload.size());
  if (big) {
    packet.push_back(static_cast<std::uint8_t>(size >> 24));
    packet.push_back(static_cast<std::uint8_t>(size >> 16));
  }
  packet.push_back(static_cast<std::uint8_t>(size >> 8));
  packet.push_back(static_cast<std::uint8_t>(size));
  packet.insert(packet.end(), payload.begin(), payload.end());
}

}  // namespace

std::vector<std::uint8_t> EncryptPayload(std::span<const std::uint8_t> plain, const PacketCipher& cipher) {
  return RunCipher(plain, cipher, true);
}

std::vector<std::uint8_t> DecryptPayload(std::span<const std::uint8_t> encrypted, const PacketCipher& cipher) {
  if (encrypted.empty() || encrypted.size() % 16 != 0)
    throw CodecError("encrypted payload of " + std::to_string(encrypted.size()) + " bytes is not whole AES blocks");
  return RunCipher(encrypted, cipher, false);
}

std::vector<std::uint8_t> EncodePacket(const SFSObject& root, const PacketSettings& settings) {
  std::vector<std::uint8_t> payload = root.ToBinary();
  std::uint8_t header = kHeaderBinary;
  // A payload exactly at the threshold stays uncompressed. Compression has to come before
  // encryption, since ciphertext hardly shrinks and the reader decrypts first.
  if (payload.size() > settings.compressionThreshold) {
    payload = Deflate(payload);
    header |= kHeaderCompressed;
  }
  if (settings.cipher) {
    payload = EncryptPayload(payload, *settings.cipher);
    header |= kHeaderEncrypted;
  }
  // Measures what is really sent, padding included. With a limit of 10000 and a cipher, 9999 bytes
  // encrypt to 10000 and pass, while 10000 encrypt to 10016 and are refused.
  if (payload.size() > settings.maxMessageSize) {
    throw MessageTooLargeError("message of " + std::to_string(payload.size()) + " bytes exceeds the limit of " +
                               std::to_string(settings.maxMessageSize));
  }
  std::vector<std::uint8_t> packet;
  AppendFrame(packet, header, payload);
  return packet;
}

std::vector<std::uint8_t> EncryptPacket(std::span<const std::uint8_t> packet, const PacketCipher& cipher) {
  if (packet.empty()) throw CodecError("no packet to encrypt");
  const std::uint8_t header = packet[0];
  if (!(header & kHeaderBinary) || (header & kHeaderEncrypted)) throw CodecError("not a clear binary packet");
  const std::size_t sizeBytes = (header & kHeaderBigSized) ? 4 : 2;
  if (packet.size() < 1 + sizeBytes) throw CodecError("truncated packet");
  std::size_t declared = 0;
  for (std::size_t i = 1; i <= sizeBytes; ++i) declared = (declared << 8) | packet[i];
  // The declared length must match the span exactly, so neither a cut packet nor two packets in a
  // row get through.
  if (declared == 0 || packet.size() != 1 + sizeBytes + declared) throw CodecError("not exactly one packet");
  const auto encrypted = EncryptPayload(packet.subspan(1 + sizeBytes), cipher);
  std::vector<std::uint8_t> out;
  // The other flags carry over, so a compressed payload is still marked as such under the
  // encryption. The length is framed afresh because padding can push it over the 2-byte range:
  // 65530 clear bytes become 65536.
  AppendFrame(out, static_cast<std::uint8_t>(header | kHeaderEncrypted), encrypted);
  return out;
}

std::vector<std::uint8_t> EncodePacket(const Message& message, const PacketSettings& settings) {
  return EncodePacket(*message.ToEnvelope(), settings);
}

PacketReader::PacketReader() = default;
PacketReader::PacketReader(Limits limits) : limits_(limits) {}

// True from the header byte on, even before any length or payload byte has come.
bool PacketReader::InsidePacket() const { return state_ != State::Header; }

void PacketReader::Feed(std::span<const std::uint8_t> bytes, const Handler& handler) {
  // Nothing in the class clears the flag, so a failed reader refuses all further bytes.
  if (failed_) throw CodecError("packet reader already failed");
  // Any throw below leaves the reader failed: the stream position is lost.
  struct FailOnThrow {
    // Complete runs under this guard as well, so an exception thrown by the handler also marks the
    // reader as failed.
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
        header_ = bytes[i++];
        if (!(header_ & kHeaderBinary)) {
          throw CodecError("unexpected header byte " + std::to_string(header_) + " (binary bit not set)");
        }
        // Checked on the first byte of a packet, before anything of it is buffered. A cipher set
        // between two packets therefore applies from the next header on.
        if ((header_ & kHeaderEncrypted) && !cipher_) throw CodecError("encrypted packet on a link without a key");
        if (!(header_ & kHeaderEncrypted) && cipher_) throw CodecError("clear packet on an encrypted link");
        sizeBytesWanted_ = (header_ & kHeaderBigSized) ? 4 : 2;
        sizeBuffer_.clear();
        state_ = State::Size;
        break;
      }
      case State::Size: {
        sizeBuffer_.push_back(bytes[i++]);
        // The length may be split between calls, so it is put together only once all 2 or 4 bytes
        // are here.
        if (sizeBuffer_.size() < sizeBytesWanted_) break;
        declared_ = 0;
        for (std::uint8_t b : sizeBuffer_) declared_ = (declared_ << 8) | b;
        if (declared_ == 0) throw CodecError("packet with a zero length");
        // Refused on the declared length alone, before any payload byte is stored.
        if (declared_ > limits_.maxPayloadSize) {
          throw MessageTooLargeError("packet declares " + std::to_string(declared_) + " bytes, over the limit of " +
                                     std::to_string(limits_.maxPayloadSize));
        }
        payload_.clear();
        state_ = State::Data;
        break;
      }
      case State::Data: {
        // Takes no more than this packet still needs. With 300 declared, 120 held and 500 at hand
        // it takes 180, and the other 320 go round the loop as the next packet's header and
        // onwards.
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
  // Moves the payload out and resets the state before decoding, so the reader already stands
  // between packets when the handler runs. header_ still describes this packet, as it changes only
  // when the next header is read.
  std::vector<std::uint8_t> payload = std::move(payload_);
  payload_ = {};
  state_ = State::Header;
  // Decrypt, then inflate: the writer compressed first.
  if (header_ & kHeaderEncrypted) payload = DecryptPayload(payload, *cipher_);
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
