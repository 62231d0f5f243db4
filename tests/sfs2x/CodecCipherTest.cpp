// Encrypted packets: AES-128-CBC with PKCS#7 under the session's key and IV, compressed first,
// bit 0x40 in the header and the ciphertext's length; and what a keyed reader refuses.

#include <gtest/gtest.h>

#include <random>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "tools/sfsdump/SFSJson.h"

namespace velmora::sfs2x {
namespace {

using json::FromHex;

PacketCipher Cipher(const char* keyHex, const char* ivHex) {
  auto bytes = FromHex(keyHex);
  const auto iv = FromHex(ivHex);
  bytes.insert(bytes.end(), iv.begin(), iv.end());
  return *PacketCipher::FromBytes(bytes);
}

const PacketCipher kSession = Cipher("2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f");

std::size_t Declared(const std::vector<std::uint8_t>& packet) {
  std::size_t n = 0;
  const std::size_t width = (packet[0] & kHeaderBigSized) ? 4 : 2;
  for (std::size_t i = 1; i <= width; ++i) n = (n << 8) | packet[i];
  return n;
}

std::vector<std::uint8_t> Noise(std::size_t n) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

TEST(CodecCipher, AesCbcIsTheStandardOneWithPkcs7Padding) {
  // The first block of the published AES-128-CBC example; a whole block of plaintext gains a
  // whole block of padding.
  const auto encrypted = EncryptPayload(FromHex("6bc1bee22e409f96e93d7e117393172a"), kSession);
  ASSERT_EQ(encrypted.size(), 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(encrypted.begin(), encrypted.begin() + 16),
            FromHex("7649abac8119b246cee98e9b12e9197d"));
  EXPECT_EQ(DecryptPayload(encrypted, kSession), FromHex("6bc1bee22e409f96e93d7e117393172a"));
  EXPECT_EQ(EncryptPayload(FromHex("00"), kSession).size(), 16u);

  EXPECT_FALSE(PacketCipher::FromBytes(std::vector<std::uint8_t>(31)));
  EXPECT_FALSE(PacketCipher::FromBytes(std::vector<std::uint8_t>(33)));
}

TEST(CodecCipher, TheKeyExchangeAnswerIsBase64OfExactly32Bytes) {
  const std::string text = kSession.ToBase64();
  EXPECT_EQ(text, "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg8=");
  const auto back = PacketCipher::FromBase64(" " + text + "\r\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, kSession.key);
  EXPECT_EQ(back->iv, kSession.iv);

  for (const char* bad : {"", "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg==",    // 31 bytes
                          "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg8AAA==",  // 33 bytes
                          "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg8",       // padding missing
                          "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwN*g8=",      // not base64
                          "K34VFiiu0qar9xWICc9PPAABAgM EBQYHCAkKCwwNDg8=",     // space inside
                          "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg9=",      // stray low bits
                          "<html>403 Forbidden</html>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PacketCipher::FromBase64(bad));
  }
}

TEST(CodecCipher, PacketsAreCompressedThenEncryptedAndReadBack) {
  struct Case {
    const char* what;
    std::size_t bytes;
    bool noise;  // incompressible
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"small, clear payload", 10, false, kHeaderEncrypted},
      {"over the threshold: compressed", 5000, false, kHeaderEncrypted | kHeaderCompressed},
      {"ciphertext over 65535: big-sized", 70000, true, kHeaderEncrypted | kHeaderCompressed | kHeaderBigSized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto object = SFSObject::NewInstance();
    object->PutByteArray("d", c.noise ? Noise(c.bytes) : std::vector<std::uint8_t>(c.bytes, 'a'));
    PacketSettings settings{1024, 1 << 20, kSession};
    const auto packet = EncodePacket(*object, settings);
    EXPECT_EQ(packet[0], kHeaderBinary | c.flags);
    const std::size_t width = (packet[0] & kHeaderBigSized) ? 4 : 2;
    ASSERT_EQ(Declared(packet), packet.size() - 1 - width);
    EXPECT_EQ(Declared(packet) % 16, 0u);
    if (packet[0] & kHeaderCompressed) {
      // Decrypting the payload gives the zlib stream: compression came first.
      const auto inner = DecryptPayload(std::span(packet).subspan(1 + width), kSession);
      EXPECT_EQ(inner[0], 0x78);
    }

    // The same bytes as encrypting the clear packet afterwards, as a server does per session.
    PacketSettings clear{1024, 1 << 20};
    EXPECT_EQ(EncryptPacket(EncodePacket(*object, clear), kSession), packet);

    // Read back, also one byte at a time.
    for (bool byByte : {false, true}) {
      PacketReader reader;
      reader.SetCipher(kSession);
      int delivered = 0;
      auto check = [&](SFSObjectPtr root) {
        ++delivered;
        EXPECT_EQ(ByteArray(root->GetByteArray("d")).Bytes(), ByteArray(object->GetByteArray("d")).Bytes());
      };
      if (byByte) {
        for (auto b : packet) reader.Feed(std::span(&b, 1), check);
      } else {
        reader.Feed(packet, check);
      }
      EXPECT_EQ(delivered, 1);
    }
  }
}

TEST(CodecCipher, KeyedReaderRefusesWhatDoesNotDecrypt) {
  auto object = SFSObject::NewInstance();
  object->PutUtfString("m", "xin chào");
  const auto good = EncodePacket(*object, PacketSettings{1024, 10000, kSession});
  auto flipped = good;
  flipped.back() ^= 0x01;  // the last block's padding breaks
  const auto otherKey = EncodePacket(*object, PacketSettings{1024, 10000, Cipher("000102030405060708090a0b0c0d0e0f",
                                                                                 "000102030405060708090a0b0c0d0e0f")});
  // Padding that checks out around bytes that are no object.
  auto garbage = EncryptPayload(FromHex("13 0000 ff"), kSession);
  std::vector<std::uint8_t> garbagePacket{0xC0, 0x00, static_cast<std::uint8_t>(garbage.size())};
  garbagePacket.insert(garbagePacket.end(), garbage.begin(), garbage.end());

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"a clear packet on an encrypted link", EncodePacket(*object, PacketSettings{})},
      {"ciphertext not whole blocks", FromHex("c00005 0102030405")},
      {"one changed byte", flipped},
      {"encrypted under another key", otherKey},
      {"decrypts, but to no object", garbagePacket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacketReader reader;
    reader.SetCipher(kSession);
    int delivered = 0;
    EXPECT_THROW(reader.Feed(c.bytes, [&](SFSObjectPtr) { ++delivered; }), CodecError);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(reader.Failed());
  }

  // Without a key an encrypted packet is refused outright.
  PacketReader clear;
  EXPECT_THROW(clear.Feed(good, [](SFSObjectPtr) {}), CodecError);

  // Re-framing takes exactly one clear packet.
  EXPECT_THROW(EncryptPacket(good, kSession), CodecError);
  EXPECT_THROW(EncryptPacket(FromHex("800005 1200"), kSession), CodecError);
  EXPECT_THROW(EncryptPacket({}, kSession), CodecError);
}

}  // namespace
}  // namespace velmora::sfs2x
