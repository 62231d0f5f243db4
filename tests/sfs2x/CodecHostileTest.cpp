// Malformed and hostile bytes: every one is a CodecError, never a crash or a big allocation.

#include <gtest/gtest.h>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "tools/sfsdump/SFSJson.h"

namespace velmora::sfs2x {
namespace {

using json::FromHex;

// Feeds broken bytes to the object decoder and the packet reader, and unencodable values to the
// encoder, and checks which exception comes back. The tables pair a description, shown in the
// failure trace, with hex whose spaces only separate fields. Around them, separate tests cover
// limits that need generated input: nesting depth, inflated size, and string, array and key
// lengths. Several limits are checked from both sides, so a decoder that refused everything would
// fail too.
struct BadObject {
  const char* what;
  const char* hex;
};

TEST(CodecHostile, MalformedObjectsAreRefusedWithAClearError) {
  // An object is 0x12, a 2-byte count, then entries of 2-byte key length, key, type code and
  // value. So "1200010001 6b 04 0000" is one entry named k of type INT with only two of its four
  // bytes.
  const BadObject cases[] = {
      {"empty input", ""},
      {"root is not an object", "110000"},
      {"unknown type code", "1200010001 6b 15"},
      {"CLASS is never on the wire", "1200010001 6b 13"},
      {"BOOL other than 0/1", "1200010001 6b 01 02"},
      {"truncated count", "1200"},
      {"count beyond the data", "127fff"},
      {"negative count", "12ffff"},
      {"truncated key", "1200010005 6b"},
      {"key longer than 255", "1200010100" },
      {"truncated INT", "1200010001 6b 04 0000"},
      {"UTF length beyond the data", "1200010001 6b 08 0010 6869"},
      {"negative UTF length", "1200010001 6b 08 8000"},
      {"BYTE_ARRAY of 2 GiB declared", "1200010001 6b 0a 7fffffff 00"},
      {"negative BYTE_ARRAY length", "1200010001 6b 0a ffffffff"},
      {"TEXT of 1 GiB declared", "1200010001 6b 14 40000000 41"},
      {"INT_ARRAY count beyond the data", "1200010001 6b 0c 7fff 00000001"},
      {"LONG_ARRAY count beyond the data", "1200010001 6b 0d 0002 0000000000000001"},
      {"nested array count beyond the data", "1200010001 6b 11 7fff 00"},
      {"duplicate key", "1200020001 6b 00 0001 6b 00"},
      {"trailing bytes", "120000 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsed outside EXPECT_THROW, so a typing error in the hex cannot pass for a refusal by the
    // decoder.
    const auto bytes = FromHex(c.hex);
    // Another exception type, such as std::bad_alloc from trusting a declared length, fails the
    // case.
    EXPECT_THROW(SFSObject::NewFromBinaryData(bytes), CodecError);
  }
}

// Objects of many keys find a repeated key through an index, not a scan: the repeat may be the
// last key, or two keys may differ in their last byte only.
TEST(CodecHostile, ARepeatedKeyIsFoundInALargeObject) {
  auto build = [](const std::string& last) {
    std::vector<std::uint8_t> bytes{0x12, 0x00, 40};
    for (int i = 0; i < 40; ++i) {
      std::string key = "key";
      key += std::to_string(i);
      if (i == 39) key = last;
      bytes.insert(bytes.end(), {0x00, static_cast<std::uint8_t>(key.size())});
      bytes.insert(bytes.end(), key.begin(), key.end());
      bytes.push_back(0x00);
    }
    return bytes;
  };
  EXPECT_THROW(SFSObject::NewFromBinaryData(build("key0")), CodecError);
  EXPECT_THROW(SFSObject::NewFromBinaryData(build("key38")), CodecError);
  const auto ok = SFSObject::NewFromBinaryData(build("key39"));
  EXPECT_EQ(ok->Size(), 40u);
  EXPECT_TRUE(ok->ContainsKey("key39"));
}

TEST(CodecHostile, NestingIsLimited) {
  auto nested = [](std::size_t depth) {
    std::vector<std::uint8_t> bytes;
    // One level is six bytes: an object with one entry named k. Its value's type code is the 0x12
    // that opens the next level, so nested(2) is 6 + 6 + 3 = 15 bytes.
    for (std::size_t i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x12, 0x00, 0x01, 0x00, 0x01, 'k'});
    bytes.insert(bytes.end(), {0x12, 0x00, 0x00});
    return bytes;
  };
  // The root is not counted in depth: 64 levels below it pass and 65 are refused.
  EXPECT_NO_THROW(SFSObject::NewFromBinaryData(nested(64)));
  EXPECT_THROW(SFSObject::NewFromBinaryData(nested(65)), CodecError);
  // Deep enough to overflow the stack if the limit were missing.
  EXPECT_THROW(SFSObject::NewFromBinaryData(nested(200000)), CodecError);
  // A caller's lower limit replaces the default, so ten levels, fine above, now fail.
  EXPECT_THROW(SFSObject::NewFromBinaryData(nested(10), DecodeLimits{5}), CodecError);

  // A container holding itself cannot be encoded either.
  auto loop = SFSArray::NewInstance();
  // The array now owns a reference to itself, so encoding would recurse without end unless the
  // encoder limits depth as well.
  loop->AddSFSArray(loop);
  EXPECT_THROW(loop->ToBinary(), CodecError);
  loop->RemoveElementAt(0);  // break the cycle so the test does not leak
}

TEST(CodecHostile, PacketReaderRefusesBadHeadersAndHugeDeclarations) {
  struct Case {
    const char* what;
    const char* hex;
    bool tooLarge;
  };
  const Case cases[] = {
      {"binary bit missing", "00000312 0000", false},
      {"encrypted, with no key", "c00010 00000000000000000000000000000000", false},
      {"zero length", "800000", false},
      {"gigabyte declared in a 4-byte length", "88 40000000 12", true},
      {"4 GiB declared", "88 ffffffff", true},
      {"payload that is not an object", "800003 110000", false},
      {"corrupt zlib", "a00004 deadbeef", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacketReader reader;
    int delivered = 0;
    const auto bytes = FromHex(c.hex);
    if (c.tooLarge) {
      EXPECT_THROW(reader.Feed(bytes, [&](SFSObjectPtr) { ++delivered; }), MessageTooLargeError);
    } else {
      EXPECT_THROW(reader.Feed(bytes, [&](SFSObjectPtr) { ++delivered; }), CodecError);
    }
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(reader.Failed());
    EXPECT_THROW(reader.Feed(FromHex("800003120000"), [&](SFSObjectPtr) { ++delivered; }), CodecError);
  }
}

TEST(CodecHostile, InflationIsBoundedByTheLimit) {
  // 4 MiB of zeros compresses to a few KiB: a small packet that would balloon in memory.
  auto bomb = SFSObject::NewInstance();
  bomb->PutByteArray("z", std::vector<std::uint8_t>(4 << 20, 0));
  // The 1 MiB limit does not stop the 4 MiB object here, because the encoder applies it to the
  // compressed size.
  const auto packet = EncodePacket(*bomb, PacketSettings{1024, 1 << 20});
  // These two checks guard the premise: if the packet were large or uncompressed, the refusal
  // below would prove nothing about inflation.
  ASSERT_LT(packet.size(), 64u * 1024);
  ASSERT_TRUE(packet[0] & kHeaderCompressed);

  PacketReader::Limits limits;
  limits.maxInflatedSize = 1 << 20;
  PacketReader reader(limits);
  EXPECT_THROW(reader.Feed(packet, [](SFSObjectPtr) {}), MessageTooLargeError);

  // The same packet passes under the default limits, so the refusal above came from the limit and
  // not from bad data.
  PacketReader roomy;
  int delivered = 0;
  roomy.Feed(packet, [&](SFSObjectPtr root) {
    ++delivered;
    EXPECT_EQ(root->GetByteArray("z").size(), 4u << 20);
  });
  EXPECT_EQ(delivered, 1);
}

TEST(CodecHostile, EncodingRefusesWhatPeersCannotRead) {
  auto object = SFSObject::NewInstance();
  // The UTF length is a signed 16-bit number, so 32767 is the largest that fits. The setter
  // accepts the string and only encoding fails.
  object->PutUtfString("s", std::string(32768, 'x'));
  EXPECT_THROW(object->ToBinary(), CodecError);
  // Replaces the string under the same key. TEXT has a 4-byte length, so the object can be encoded
  // again.
  object->PutText("s", std::string(32768, 'x'));
  EXPECT_NO_THROW(object->ToBinary());
  // Here the 16-bit field counts elements, not bytes, and 32768 is again one too many.
  object->PutIntArray("a", std::vector<std::int32_t>(32768));
  EXPECT_THROW(object->ToBinary(), CodecError);
  // Keys are checked when they are put, with a different exception, so an overlong key does not
  // get as far as encoding.
  EXPECT_THROW(object->PutInt(std::string(256, 'k'), 1), std::length_error);
}

}  // namespace
}  // namespace velmora::sfs2x
