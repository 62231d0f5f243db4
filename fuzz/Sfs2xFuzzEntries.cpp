/*
 * Drives the SFS2X decoders with arbitrary bytes and aborts the process when a property that must
 * hold does not. A CodecError counts as a normal refusal and ends the run quietly. A broken
 * property goes to Broken, which aborts instead of throwing, so no catch block here can hide it
 * from the fuzzer.
 */
#include "fuzz/Sfs2xFuzzEntries.h"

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

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

int FuzzSfsObject(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    // Empty input takes the object branch, since bytes[0] may only be read when there is a byte.
    if (!bytes.empty() && bytes[0] == 0x11) {
      const auto array = SFSArray::NewFromBinaryData(bytes);
      if (array->ToBinary() != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) Broken("array re-encoding");
    } else {
      const auto object = SFSObject::NewFromBinaryData(bytes);
      if (object->ToBinary() != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) Broken("object re-encoding");
    }
  } catch (const CodecError&) {
    // Refusing bad bytes is the expected outcome.
  }
  return 0;
}

int FuzzSfsPacket(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  PacketReader::Limits limits;
  limits.maxPayloadSize = 1 << 20;
  limits.maxInflatedSize = 1 << 20;
  PacketReader reader(limits);
  // The modulo by size + 1 lets the split fall anywhere from 0 to the full size. With 4 bytes and
  // a first byte of 9 it is 9 % 5 = 4, so the second span is empty.
  const std::size_t split = bytes.empty() ? 0 : bytes[0] % (bytes.size() + 1);
  try {
    auto handle = [](SFSObjectPtr root) {
      if (!root) Broken("null root");
      // A refused envelope is caught here so that it cannot reach the outer catch, which would
      // take it for a reader error and demand Failed().
      try {
        (void)Message::FromEnvelope(*root);
      } catch (const CodecError&) {
      }
    };
    reader.Feed(bytes.first(split), handle);
    reader.Feed(bytes.subspan(split), handle);
  } catch (const CodecError&) {
    if (!reader.Failed()) Broken("reader not failed after an error");
  }
  return 0;
}

}  // namespace velmora::fuzz
