/*
 * Converts serialized SFS data to JSON and back. DumpDecode judges by the first byte whether it
 * has a lone object or array, or a stream that Packets must take apart; DumpEncode makes the same
 * choice from the JSON and calls EncodePacket for each packet. The header and deflated members
 * carry the framing and compression through the JSON, so an unedited dump can be turned back into
 * the same bytes.
 */
#include "tools/sfsdump/Dump.h"

#include <cctype>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "tools/sfsdump/SFSJson.h"

namespace velmora::sfs2x::json {
namespace {

constexpr std::size_t kMaxInflated = 64 * 1024 * 1024;

// Walks the stream packet by packet: a header byte, a length of two or four bytes, then the
// payload. Any malformed packet throws, so there is no partial result.
rapidjson::Value Packets(std::span<const std::uint8_t> bytes, Allocator& a) {
  rapidjson::Value list(rapidjson::kArrayType);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t header = bytes[i];
    const std::string at = " at offset " + std::to_string(i);
    if (!(header & kHeaderBinary)) throw CodecError("not an object, array or packet: byte " + std::to_string(header) + at);
    if (header & kHeaderEncrypted) throw CodecError("encrypted packet" + at + " cannot be shown");
    const std::size_t lengthBytes = (header & kHeaderBigSized) ? 4 : 2;
    if (bytes.size() - i < 1 + lengthBytes) throw CodecError("truncated packet length" + at);
    std::size_t length = 0;
    // The length is big-endian: bytes 01 02 give 1 << 8 | 2 = 258.
    for (std::size_t k = 0; k < lengthBytes; ++k) length = length << 8 | bytes[i + 1 + k];
    const std::size_t start = i + 1 + lengthBytes;
    // Compared with what remains instead of adding length to start, so a huge declared length
    // cannot overflow. The earlier check guarantees that start is not past the end.
    if (length > bytes.size() - start) {
      throw CodecError("packet" + at + " declares " + std::to_string(length) + " bytes, only " +
                       std::to_string(bytes.size() - start) + " follow");
    }
    const auto payload = bytes.subspan(start, length);
    rapidjson::Value packet(rapidjson::kObjectType);
    packet.AddMember("header", rapidjson::Value(ToHex(bytes.subspan(i, 1)).c_str(), a), a);
    SFSObjectPtr root;
    if (header & kHeaderCompressed) {
      packet.AddMember("deflated", rapidjson::Value(ToHex(payload).c_str(), a), a);
      root = SFSObject::NewFromBinaryData(Inflate(payload, kMaxInflated));
    } else {
      root = SFSObject::NewFromBinaryData(payload);
    }
    packet.AddMember("object", ToTyped({SFSDataType::SFSObject, root}, a), a);
    list.PushBack(packet, a);
    i = start + length;
  }
  return list;
}

void EncodePacket(const rapidjson::Value& packet, std::vector<std::uint8_t>& out) {
  if (!packet.IsObject() || !packet.HasMember("object")) throw JsonError("a packet needs an \"object\"");
  const auto root = FromTyped(packet["object"]);
  if (root.Type() != SFSDataType::SFSObject) throw JsonError("a packet holds an SFS_OBJECT");
  const auto serialized = std::get<SFSObjectPtr>(root.Data())->ToBinary();

  // Header for a packet that names none: binary, without compression. A given header replaces it,
  // flags included.
  std::uint8_t header = kHeaderBinary;
  if (packet.HasMember("header")) {
    const auto h = FromHex(packet["header"].IsString() ? packet["header"].GetString() : "");
    if (h.size() != 1) throw JsonError("\"header\" is one byte in hex");
    header = h[0];
  }
  std::vector<std::uint8_t> payload = serialized;
  if (header & kHeaderCompressed) {
    payload.clear();
    if (packet.HasMember("deflated") && packet["deflated"].IsString()) {
      // Reuse the original zlib bytes while they still inflate to this object.
      auto deflated = FromHex(packet["deflated"].GetString());
      try {
        // An edited object no longer matches the stored bytes, and damaged bytes throw. Both leave
        // payload empty, which makes the line after this block compress afresh.
        if (Inflate(deflated, kMaxInflated) == serialized) payload = std::move(deflated);
      } catch (const CodecError&) {
      }
    }
    if (payload.empty()) payload = Deflate(serialized);
  }
  // Two length bytes reach 65535, so a payload of 65536 needs the four-byte form, 00 01 00 00. The
  // flag is only ever added: a small packet that arrived with it keeps its long length. It must be
  // set before the header is written.
  if (payload.size() > 0xFFFF) header |= kHeaderBigSized;
  out.push_back(header);
  const auto size = static_cast<std::uint32_t>(payload.size());
  if (header & kHeaderBigSized) {
    out.push_back(static_cast<std::uint8_t>(size >> 24));
    out.push_back(static_cast<std::uint8_t>(size >> 16));
  }
  out.push_back(static_cast<std::uint8_t>(size >> 8));
  out.push_back(static_cast<std::uint8_t>(size));
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::string DumpDecode(std::span<const std::uint8_t> bytes, bool pretty) {
  if (bytes.empty()) throw CodecError("no input bytes");
  rapidjson::Document doc;
  // The document serves only as owner of the memory behind the values, so they have to be written
  // out before it goes away.
  auto& a = doc.GetAllocator();
  if (bytes[0] == 0x12) {
    return Write(ToTyped({SFSDataType::SFSObject, SFSObject::NewFromBinaryData(bytes)}, a), pretty);
  }
  if (bytes[0] == 0x11) {
    return Write(ToTyped({SFSDataType::SFSArray, SFSArray::NewFromBinaryData(bytes)}, a), pretty);
  }
  rapidjson::Value out(rapidjson::kObjectType);
  out.AddMember("packets", Packets(bytes, a), a);
  return Write(out, pretty);
}

std::vector<std::uint8_t> DumpEncode(std::string_view jsonText) {
  const auto doc = Parse(jsonText);
  if (doc.IsObject() && doc.HasMember("packets")) {
    if (!doc["packets"].IsArray()) throw JsonError("\"packets\" is a list");
    std::vector<std::uint8_t> out;
    // Packets are appended to one buffer, so list order becomes stream order.
    for (const auto& packet : doc["packets"].GetArray()) EncodePacket(packet, out);
    return out;
  }
  const auto value = FromTyped(doc);
  if (value.Type() == SFSDataType::SFSObject) return std::get<SFSObjectPtr>(value.Data())->ToBinary();
  if (value.Type() == SFSDataType::SFSArray) return std::get<SFSArrayPtr>(value.Data())->ToBinary();
  throw JsonError("expected an SFS_OBJECT, an SFS_ARRAY or {\"packets\": [...]}");
}

// One character that is neither a hex digit nor whitespace makes the whole input raw. The text
// "12" becomes the single byte 0x12, while a raw object, whose first byte is 0x12 itself, is
// passed through unchanged.
std::vector<std::uint8_t> BytesFromInput(std::string_view input) {
  bool hex = !input.empty();
  for (char c : input) {
    // The cast is needed because these functions are undefined for negative values, which bytes
    // from 0x80 up would have where char is signed.
    if (!std::isxdigit(static_cast<unsigned char>(c)) && !std::isspace(static_cast<unsigned char>(c))) {
      hex = false;
      break;
    }
  }
  if (hex) return FromHex(input);
  return std::vector<std::uint8_t>(input.begin(), input.end());
}

}  // namespace velmora::sfs2x::json
