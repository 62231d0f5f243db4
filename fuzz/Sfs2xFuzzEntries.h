#pragma once

// Fuzz entry points for the wire decoders. libFuzzer calls them through the thin mains in this
// folder; the regular test run calls them too, on seeds and mutations of the reference vectors.

#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

// Decodes an SFSObject or SFSArray; whatever decodes must re-encode to the same bytes.
int FuzzSfsObject(const std::uint8_t* data, std::size_t size);
// Feeds a packet stream, split where the first byte says, through the reader with small limits.
int FuzzSfsPacket(const std::uint8_t* data, std::size_t size);
// The decrypting reader under a fixed key. The first byte picks how the rest is fed: as a raw
// stream, framed as one encrypted packet's ciphertext (random ciphertexts), or encrypted first
// (random plaintexts behind a good decryption, compressed or not).
int FuzzSfsEncryptedPacket(const std::uint8_t* data, std::size_t size);

}  // namespace velmora::fuzz
