#pragma once

// Internal: the binary form of objects and arrays, shared by SFSObject and SFSArray.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x::detail {

// The decoder builds values in place, without the duplicate-key search (it checks keys itself)
// and without the wrapper's type check (it sets type and value together).
struct ObjectAccess {
  static SFSObject::EntryList& Entries(SFSObject& object) { return object.entries_; }
  static SFSArray::ItemList& Items(SFSArray& array) { return array.items_; }
  // The wrapper is a fresh NULL, which needs no destruction: the value is built over it.
  template <class T, class... Args>
  static T& Make(SFSDataWrapper& fresh, SFSDataType type, Args&&... args) {
    try {
      std::construct_at(&fresh.value_, std::in_place_type<T>, std::forward<Args>(args)...);
    } catch (...) {
      std::construct_at(&fresh.value_);  // NULL again, so the wrapper can still be destroyed
      throw;
    }
    fresh.type_ = type;
    return *std::get_if<T>(&fresh.value_);
  }
};

void EncodeObject(const SFSObject& object, std::vector<std::uint8_t>& out, std::size_t depth);
void EncodeArray(const SFSArray& array, std::vector<std::uint8_t>& out, std::size_t depth);

SFSObjectPtr DecodeRootObject(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
SFSArrayPtr DecodeRootArray(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

}  // namespace velmora::sfs2x::detail
