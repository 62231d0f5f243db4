#pragma once

// Decoders of earlier builds, linked into the codec bench so that each decode figure can be
// given against them in the same run. Each is an earlier codec compiled in a namespace of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodeAnchor {
  const char* name;  // the commit it was taken from
  // Decodes an object and drops it.
  void (*decode)(const std::uint8_t* bytes, std::size_t size);
};

std::vector<DecodeAnchor>& decodeAnchors();
