#pragma once

// Internal: the binary form of objects and arrays, shared by SFSObject and SFSArray.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x::detail {

// Appends without the duplicate-key search (the decoder checks keys itself).
struct ObjectAccess {
  static void Reserve(SFSObject& object, std::size_t count) { object.entries_.reserve(count); }
  static void Append(SFSObject& object, std::string key, SFSDataWrapper value) {
    object.entries_.emplace_back(std::move(key), std::move(value));
  }
};

void EncodeObject(const SFSObject& object, std::vector<std::uint8_t>& out, std::size_t depth);
void EncodeArray(const SFSArray& array, std::vector<std::uint8_t>& out, std::size_t depth);

SFSObjectPtr DecodeRootObject(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
SFSArrayPtr DecodeRootArray(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace velmora::sfs2x::detail
