// The codec against bytes captured from the official client and the server layout.

#include <gtest/gtest.h>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "sfs2x/Vectors.h"

namespace velmora::sfs2x {
namespace {

using testing::HexOf;
using testing::Vector;
using testing::VectorsOf;

// Compares the codec with recorded byte vectors in both directions: typed JSON input must encode
// to the recorded hex, and the hex must decode to the expected values. ReadAll supplies the
// decoding side by feeding a PacketReader in slices of a chosen size, as a socket would, and
// collecting the root objects. ExpectedEnvelope builds the other side from a vector's JSON.
// Compressed packets are compared by content, plain ones byte for byte.
std::vector<SFSObjectPtr> ReadAll(std::span<const std::uint8_t> bytes, std::size_t step) {
  PacketReader reader;
  std::vector<SFSObjectPtr> out;
  // The last slice may be shorter: 10 bytes with a step of 7 are fed as 7 and 3. The step must not
  // be zero, or the loop would not advance.
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    reader.Feed(bytes.subspan(i, std::min(step, bytes.size() - i)), [&](SFSObjectPtr root) { out.push_back(root); });
  }
  // Bytes left over from an unfinished packet would otherwise go unnoticed, because only complete
  // packets reach the callback.
  EXPECT_FALSE(reader.InsidePacket());
  return out;
}

// Goes through Message::ToEnvelope, the route real messages take, so comparing with the result
// also tests how the envelope is laid out.
SFSObjectPtr ExpectedEnvelope(const rapidjson::Value& expect) {
  Message m;
  m.controller = static_cast<std::uint8_t>(expect["c"].GetInt());
  m.action = static_cast<std::int16_t>(expect["a"].GetInt());
  m.params = json::ObjectFromEntries(expect["p"]);
  return m.ToEnvelope();
}

TEST(CodecVectors, ObjectsAndArraysEncodeByteForByteAndDecodeBack) {
  for (const char* category : {"sfsobject", "sfsarray"}) {
    for (const auto* v : VectorsOf(category)) {
      SCOPED_TRACE((*v)["name"].GetString());
      const auto bytes = HexOf(*v);
      const SFSDataWrapper built = json::FromTyped((*v)["input"]);
      // The type in the vector's JSON picks the branch, since objects and arrays have separate
      // encoders and decoders.
      if (built.Type() == SFSDataType::SFSObject) {
        const auto& object = *std::get<SFSObjectPtr>(built.Data());
        // Both sides are turned into hex so that a mismatch prints as readable text.
        EXPECT_EQ(json::ToHex(object.ToBinary()), json::ToHex(bytes));
        // Decoding is checked against the built value on its own, as a matching encoder says
        // nothing about the decoder.
        EXPECT_EQ(*SFSObject::NewFromBinaryData(bytes), object);
      } else {
        const auto& array = *std::get<SFSArrayPtr>(built.Data());
        EXPECT_EQ(json::ToHex(array.ToBinary()), json::ToHex(bytes));
        EXPECT_EQ(*SFSArray::NewFromBinaryData(bytes), array);
      }
    }
  }
}

TEST(CodecVectors, PacketsDecodeToTheirEnvelopeAndPlainOnesReencodeExactly) {
  for (const char* category : {"packet_c2s", "packet_s2c"}) {
    for (const auto* v : VectorsOf(category)) {
      const std::string name = (*v)["name"].GetString();
      SCOPED_TRACE(name);
      const auto bytes = HexOf(*v);
      // A step of the full size hands over the whole packet in one read; split reads are tested
      // further down.
      const auto roots = ReadAll(bytes, bytes.size());
      ASSERT_EQ(roots.size(), 1u);
      const Message m = Message::FromEnvelope(*roots[0]);
      const auto& expect = (*v)["expect"];
      EXPECT_EQ(m.controller, expect["c"].GetInt());
      EXPECT_EQ(m.action, expect["a"].GetInt());
      if (!expect.HasMember("p")) continue;  // the huge packet lists no params
      const auto envelope = ExpectedEnvelope(expect);
      EXPECT_EQ(*roots[0], *envelope);

      const bool compressed = (*v)["header"]["compressed"].GetBool();
      if (compressed) {
        // Deflate output is not canonical: compare what it inflates to.
        if (v->HasMember("inflated_hex")) {
          EXPECT_EQ(json::ToHex(envelope->ToBinary()), (*v)["inflated_hex"].GetString());
        }
      } else {
        // A threshold of 1 MiB keeps the encoder from compressing, so the header and payload can
        // match the recorded plain packet exactly.
        PacketSettings settings{1 << 20, 1 << 20};
        EXPECT_EQ(json::ToHex(EncodePacket(*envelope, settings)), json::ToHex(bytes));
      }
    }
  }
}

TEST(CodecVectors, StreamYieldsThreePacketsWhateverTheReadSizes) {
  const auto bytes = HexOf(Vector("tcp_stream_three_s2c_packets"));
  const auto whole = ReadAll(bytes, bytes.size());
  ASSERT_EQ(whole.size(), 3u);
  // Step 1 breaks the stream inside every header and payload, while larger steps can finish one
  // packet and begin the next within a single read.
  for (std::size_t step : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(step);
    const auto pieces = ReadAll(bytes, step);
    ASSERT_EQ(pieces.size(), 3u);
    // Compares the objects and not the pointers, as each run decodes its own copies.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(*pieces[i], *whole[i]);
  }
  EXPECT_EQ(Message::FromEnvelope(*whole[2]).action, action::kJoinRoom);
}

TEST(CodecVectors, CompressedAndBigSizedPacketsAreReadByTheirFlags) {
  // 0xA8 with a 4-byte length below 65536: the flag decides, not the size.
  const auto big = HexOf(Vector("ws_c2s_extension_request_bigsized"));
  // 0xA8 is 0x80 for binary, 0x20 for compressed and 0x08 for the 4-byte length.
  ASSERT_EQ(big[0], 0xA8);
  const auto roots = ReadAll(big, 4096);
  ASSERT_EQ(roots.size(), 1u);
  const auto msg = Message::FromEnvelope(*roots[0]);
  EXPECT_EQ(msg.controller, controller::kExtension);
  // The inflated size is measured here: the content is over 65000 bytes although the transmitted
  // length would fit in two.
  EXPECT_GT(roots[0]->ToBinary().size(), 65000u);
}

TEST(CodecVectors, HandshakeRequestBytes) {
  Message m{controller::kSystem, action::kHandshake};
  // Entries are encoded in the order they were put, so "api" has to come before "cl" for the bytes
  // to match.
  m.params->PutUtfString("api", "1.8.6");
  m.params->PutUtfString("cl", "JavaScript");
  EXPECT_EQ(json::ToHex(EncodePacket(m, {})), Vector("ws_c2s_handshake")["hex"].GetString());
}

}  // namespace
}  // namespace velmora::sfs2x
