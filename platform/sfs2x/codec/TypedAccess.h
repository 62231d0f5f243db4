#pragma once

// Internal: the checks behind every typed getter of SFSObject and SFSArray.

#include <memory_resource>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/SFSDataWrapper.h"

namespace velmora::sfs2x::detail {

// T must be the type the variant holds for this SFSDataType, otherwise std::get throws.
template <class T>
const T& Expect(const SFSDataWrapper& value, SFSDataType type, const std::string& where) {
  if (value.Type() != type) {
    throw WrongTypeError(where + " holds " + std::string(DataTypeName(value.Type())) + ", not " +
                         std::string(DataTypeName(type)));
  }
  return std::get<T>(value.Data());
}

// A value put by the program: copied into the default heap.
inline std::pmr::string Owned(std::string_view text) { return std::pmr::string(text); }
template <class T>
std::pmr::vector<T> Owned(const std::vector<T>& items) {
  return std::pmr::vector<T>(items.begin(), items.end());
}

template <class T>
const T* Match(const SFSDataWrapper* value, SFSDataType type) {
  // A null value counts as no match, so a failed lookup can be passed straight in.
  if (!value || value->Type() != type) return nullptr;
  return &std::get<T>(value->Data());
}

}  // namespace velmora::sfs2x::detail
