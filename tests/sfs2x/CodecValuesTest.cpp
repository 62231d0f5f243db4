// Values, typed access, ByteArray layout and the packet size rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"
#include "tools/sfsdump/SFSJson.h"

namespace velmora::sfs2x {
namespace {

// A decoded tree shares its memory: parts kept after the root is gone, lists grown after the
// decode and objects moved out of it stay whole (the sanitizers see any use after free).
TEST(CodecValues, PartsOfADecodedTreeOutliveItsRoot) {
  // The values are long enough to need storage of their own: the name and the list's text exceed
  // the fifteen bytes that common std::string implementations hold inline, and cards has forty
  // bytes.
  auto source = SFSObject::NewInstance();
  auto inner = SFSObject::NewInstance();
  inner->PutUtfString("name", "người chơi số một trăm");
  inner->PutByteArray("cards", std::vector<std::uint8_t>(40, 9));
  inner->PutIntArray("scores", {1, 2, 3});
  auto list = SFSArray::NewInstance();
  list->AddInt(7);
  list->AddText("một dòng chữ dài hơn mười lăm byte");
  inner->PutSFSArray("list", list);
  source->PutSFSObject("p", inner);
  const auto bytes = source->ToBinary();

  // Values taken out of a tree, by copy or by move, must not point into the tree's memory.
  SFSObjectPtr kept;
  SFSArrayPtr keptList;
  std::optional<SFSObject> moved;
  std::optional<SFSArray> movedList;
  std::optional<SFSDataWrapper> copiedName;
  {
    // root ends with this block, so from there on only kept and keptList hold parts of its tree.
    auto root = SFSObject::NewFromBinaryData(bytes);
    kept = root->GetSFSObject("p");
    keptList = kept->GetSFSArray("list");
    // The temporary root dies at the end of this statement, so moved must already own or share
    // everything it took. The nested list below goes through the same test one level deeper.
    moved.emplace(std::move(*SFSObject::NewFromBinaryData(bytes)->GetSFSObject("p")));
    movedList.emplace(std::move(*SFSObject::NewFromBinaryData(bytes)->GetSFSObject("p")->GetSFSArray("list")));
    copiedName = *SFSObject::NewFromBinaryData(bytes)->GetSFSObject("p")->Get("name");
  }
  EXPECT_EQ(*movedList, *list);
  EXPECT_EQ(*copiedName, *inner->Get("name"));
  // Growing the survivors writes into containers first built by the decoder. kept starts with four
  // keys (name, cards, scores, list) and ends with 54; keptList goes from 2 entries to 52.
  for (int i = 0; i < 50; ++i) {
    std::string key = "k";
    key += std::to_string(i);
    kept->PutInt(key, i);
    keptList->AddInt(i);
  }
  EXPECT_EQ(kept->GetUtfString("name"), "người chơi số một trăm");
  EXPECT_EQ(kept->Size(), 54u);
  EXPECT_EQ(keptList->Size(), 52u);
  EXPECT_EQ(*moved, *inner);
  // The growth above touched decoded copies only, so source must still encode and decode to
  // itself.
  EXPECT_EQ(*SFSObject::NewFromBinaryData(source->ToBinary()), *source);
}

// Trees are often decoded on the network thread and dropped on another, and a thread keeps
// the memory of the trees it drops for its own next decodes.
TEST(CodecValues, TreesDecodedOnOneThreadAreDroppedOnAnother) {
  // One tree with a single 300-byte value and one with 3000 keys, so both a small and a large
  // decode cross threads.
  auto small = SFSObject::NewInstance();
  small->PutByteArray("d", std::vector<std::uint8_t>(300, 1));
  auto large = SFSObject::NewInstance();
  for (int i = 0; i < 3000; ++i) {
    std::string key = "k";
    key += std::to_string(i);
    large->PutUtfString(key, "một giá trị dài hơn mười lăm byte");
  }
  for (const auto& source : {small, large}) {
    const auto bytes = source->ToBinary();
    // The vector belongs to the test thread and the decoder fills its slots. join orders those
    // writes before the clear below, so no lock is needed.
    std::vector<SFSObjectPtr> trees(20);
    std::thread decoder([&] {
      for (auto& tree : trees) tree = SFSObject::NewFromBinaryData(bytes);
    });
    decoder.join();
    trees.clear();
    // These decodes run on the thread that has just dropped twenty trees. Comparing with source
    // shows that nothing left over from those trees leaks into new ones.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(*SFSObject::NewFromBinaryData(bytes), *source);
  }
}

TEST(CodecValues, EveryTypeRoundTripsAtItsExtremes) {
  auto inner = SFSArray::NewInstance();
  inner->AddNull();
  inner->AddText("");
  inner->AddSFSObject(SFSObject::NewInstance());
  auto o = SFSObject::NewInstance();
  o->PutNull("n");
  o->PutBool("b", true);
  o->PutByte("y", 255);
  o->PutShort("s", std::numeric_limits<std::int16_t>::min());
  o->PutInt("i", std::numeric_limits<std::int32_t>::min());
  o->PutLong("l", std::numeric_limits<std::int64_t>::max());
  // NaN is unequal to itself in C++, so the whole-object comparison below passes only if the
  // codec's equality accepts a NaN on both sides.
  o->PutFloat("f", std::numeric_limits<float>::quiet_NaN());
  // -0.0 equals 0.0 in a plain comparison, which is why the sign bit gets its own check below.
  o->PutDouble("d", -0.0);
  // 32767 is the largest signed 16-bit number, so a length handled as a signed short just fits.
  o->PutUtfString("u", std::string(32767, 'u'));
  o->PutText("t", "\xF0\x9F\x83\x8F Chắn");
  o->PutBoolArray("ba", {true, false});
  o->PutByteArray("by", std::vector<std::uint8_t>{0, 0x80, 0xff});
  o->PutShortArray("sa", {-1, 32767});
  o->PutIntArray("ia", {});
  o->PutLongArray("la", {std::numeric_limits<std::int64_t>::min()});
  o->PutFloatArray("fa", {std::numeric_limits<float>::infinity()});
  o->PutDoubleArray("da", {1e308});
  o->PutUtfStringArray("ua", {"", "Bàn 1"});
  o->PutSFSArray("ar", inner);
  o->PutSFSObject("ob", SFSObject::NewInstance());
  const auto bytes = o->ToBinary();
  const auto back = SFSObject::NewFromBinaryData(bytes);
  EXPECT_EQ(*back, *o);
  // Encoding the decoded object again catches what equality could miss, such as a changed key
  // order or a different zero sign.
  EXPECT_EQ(back->ToBinary(), bytes);
  EXPECT_TRUE(std::isnan(back->GetFloat("f")));
  EXPECT_TRUE(std::signbit(back->GetDouble("d")));

  // The typed JSON form is lossless too (it backs the dump tool).
  rapidjson::Document doc;
  const auto text = json::Write(json::ToTyped({SFSDataType::SFSObject, back}, doc.GetAllocator()));
  const auto again = json::FromTyped(json::Parse(text));
  // Bytes are compared instead of values, so the text form must also carry exact types, key order,
  // NaN and the negative zero.
  EXPECT_EQ(std::get<SFSObjectPtr>(again.Data())->ToBinary(), bytes);
}

// The plain getters throw a different exception for a missing key and for a wrong type, while the
// Try getters answer nullopt to both. An int is not widened: reading "n" as a long counts as the
// wrong type.
TEST(CodecValues, TypedGettersReportAbsenceAndWrongType) {
  auto o = SFSObject::NewInstance();
  o->PutInt("n", 7);
  o->PutByteArray("d", std::vector<std::uint8_t>{1, 2});
  EXPECT_EQ(o->GetInt("n"), 7);
  EXPECT_THROW(o->GetInt("missing"), std::out_of_range);
  EXPECT_THROW(o->GetLong("n"), WrongTypeError);
  EXPECT_EQ(o->TryGetLong("n"), std::nullopt);
  EXPECT_EQ(o->TryGetInt("missing"), std::nullopt);
  EXPECT_EQ(o->TryGetInt("n"), 7);
  EXPECT_EQ(o->TryGetUtfString("d"), std::nullopt);
  ASSERT_TRUE(o->TryGetByteArray("d"));

  o->PutInt("n", 8);  // replaces in place, keeps the order
  EXPECT_EQ(o->GetKeys(), (std::vector<std::string>{"n", "d"}));
  EXPECT_EQ(o->GetInt("n"), 8);

  // Arrays follow the same rules by index: 0 exists but holds a string, and 1 is just past the
  // only element.
  auto a = SFSArray::NewInstance();
  a->AddUtfString("x");
  EXPECT_THROW(a->GetInt(0), WrongTypeError);
  EXPECT_THROW(a->GetUtfString(1), std::out_of_range);
}

TEST(CodecValues, ByteArrayIsBigEndianAndRefusesReadsPastTheEnd) {
  ByteArray out;
  out.WriteByte(0xFE);
  out.WriteBool(true);
  out.WriteShort(-2);
  out.WriteInt(0x01020304);
  out.WriteLong(-1);
  out.WriteFloat(0.1f);
  out.WriteDouble(1.0);
  out.WriteUTF("Chắn");
  out.WriteBytes(std::vector<std::uint8_t>{9, 9});
  // In order: fe, 01, fffe for -2, the int, eight ff for -1, 3dcccccd for 0.1f and 3ff0 with six
  // zero bytes for 1.0. The string has four characters but a length of 0006, since its third
  // letter takes three bytes in UTF-8; the two 09 bytes follow without a length.
  EXPECT_EQ(json::ToHex(out.Bytes()),
            "fe01fffe01020304ffffffffffffffff3dcccccd3ff0000000000000"
            "00064368e1baaf6e0909");
  EXPECT_EQ(out.Position(), out.Length());

  ByteArray in(out.Bytes());
  EXPECT_EQ(in.ReadByte(), 0xFE);
  EXPECT_TRUE(in.ReadBool());
  EXPECT_EQ(in.ReadShort(), -2);
  EXPECT_EQ(in.ReadInt(), 0x01020304);
  EXPECT_EQ(in.ReadLong(), -1);
  EXPECT_EQ(in.ReadFloat(), 0.1f);
  EXPECT_EQ(in.ReadDouble(), 1.0);
  EXPECT_EQ(in.ReadUTF(), "Chắn");
  EXPECT_EQ(in.ReadBytes(2), (std::vector<std::uint8_t>{9, 9}));
  EXPECT_THROW(in.ReadByte(), std::out_of_range);

  // Only 1 is true; a failed read leaves the position alone.
  ByteArray flags(std::vector<std::uint8_t>{2, 0, 0x00, 0x05, 'a'});
  // The two flags consume 2 and 0, leaving 00 05 'a'. ReadUTF then finds a length of 5 with one
  // byte behind it, and must give back the two length bytes as well. ReadInt fails next because
  // only three bytes remain.
  EXPECT_FALSE(flags.ReadBool());
  EXPECT_FALSE(flags.ReadBool());
  EXPECT_THROW(flags.ReadUTF(), std::out_of_range);
  EXPECT_EQ(flags.Position(), 2u);
  EXPECT_THROW(flags.ReadInt(), std::out_of_range);
  EXPECT_EQ(flags.Position(), 2u);
}

TEST(CodecValues, PacketsCompressStrictlyAboveTheThresholdAndObeyTheLimit) {
  // An object whose serialized size is exactly `size` bytes.
  auto sized = [](std::size_t size) {
    auto o = SFSObject::NewInstance();
    // The fixed part takes 11 bytes: 3 for the object's type and count, 2 for the key length, 1
    // for the key, 1 for the value type and 4 for the array length. A size of 100 thus gets 89
    // data bytes; a size below 11 would wrap around.
    o->PutByteArray("d", std::vector<std::uint8_t>(size - 3 - 2 - 1 - 1 - 4, 7));
    EXPECT_EQ(o->ToBinary().size(), size);
    return o;
  };
  const PacketSettings settings{100, 10000};
  EXPECT_EQ(EncodePacket(*sized(100), settings)[0], kHeaderBinary);
  const auto compressed = EncodePacket(*sized(101), settings);
  EXPECT_EQ(compressed[0], kHeaderBinary | kHeaderCompressed);

  // Above 65535 transmitted bytes the length takes 4 bytes.
  const PacketSettings roomy{1 << 30, 1 << 20};
  const auto small = EncodePacket(*sized(65535), roomy);
  EXPECT_EQ(small[0], kHeaderBinary);
  // The three extra bytes are the header and a two-byte length, which 65535 fills completely.
  EXPECT_EQ(small.size(), 65535u + 3);
  const auto big = EncodePacket(*sized(65536), roomy);
  EXPECT_EQ(big[0], kHeaderBinary | kHeaderBigSized);
  // 88 is the binary flag with the big-size flag, and 00010000 is 65536 as a four-byte big-endian
  // length.
  EXPECT_EQ(json::ToHex(std::span(big).first(5)), "8800010000");

  // The limit applies to what is transmitted, after compression.
  EXPECT_THROW(EncodePacket(*sized(10001), PacketSettings{1 << 30, 10000}), MessageTooLargeError);
  // Twenty thousand bytes, nearly all the same, shrink far below the limit, so the packet passes
  // although its raw size is twice what is allowed.
  EXPECT_NO_THROW(EncodePacket(*sized(20000), PacketSettings{1024, 10000}));

  PacketReader::Limits limits;
  limits.maxPayloadSize = 1000;
  PacketReader reader(limits);
  // The encoder's roomy settings let 1001 bytes through, so the exception comes from the reader's
  // own limit of 1000.
  EXPECT_THROW(reader.Feed(EncodePacket(*sized(1001), roomy), [](SFSObjectPtr) {}), MessageTooLargeError);
}

}  // namespace
}  // namespace velmora::sfs2x
