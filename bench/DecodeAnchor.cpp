// Built once per earlier codec, against that codec's headers (see sfs2x_bench.cmake).

#include "bench/DecodeAnchor.h"

#include <span>

#include "platform/sfs2x/codec/SFSObject.h"

#ifdef DECODE_ANCHOR_NAME
namespace {

void Decode(const std::uint8_t* bytes, std::size_t size) {
  auto object = velmora::sfs2x::SFSObject::NewFromBinaryData(std::span(bytes, size));
  asm volatile("" : : "r"(object.get()) : "memory");
}

const bool registered = (decodeAnchors().push_back({DECODE_ANCHOR_NAME, &Decode}), true);

}  // namespace
#else
std::vector<DecodeAnchor>& decodeAnchors() {
  static std::vector<DecodeAnchor> anchors;
  return anchors;
}
#endif
