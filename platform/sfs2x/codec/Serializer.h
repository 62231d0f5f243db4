#pragma once

// Internal: the binary form of objects and arrays, shared by SFSObject and SFSArray.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x::detail {

// The decoder builds values in place, without the duplicate-key search (it checks keys itself)
// and without the wrapper's type check (it sets type and value together).
struct ObjectAccess {
  static SFSObject::EntryList& Entries(SFSObject& object) { return object.entries_; }
  static SFSArray::ItemList& Items(SFSArray& array) { return array.items_; }
  static SFSDataWrapper::Value& Set(SFSDataWrapper& wrapper, SFSDataType type) {
    wrapper.type_ = type;
    return wrapper.value_;
  }
};

void EncodeObject(const SFSObject& object, std::vector<std::uint8_t>& out, std::size_t depth);
void EncodeArray(const SFSArray& array, std::vector<std::uint8_t>& out, std::size_t depth);

SFSObjectPtr DecodeRootObject(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
SFSArrayPtr DecodeRootArray(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace velmora::sfs2x::detail
