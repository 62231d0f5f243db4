/*
 * Checks a wrapper's type before reading its variant, in one form that throws and one that returns
 * null.
 */
#pragma once

// Internal: the checks behind every typed getter of SFSObject and SFSArray.

#include <string>
#include <variant>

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

template <class T>
const T* Match(const SFSDataWrapper* value, SFSDataType type) {
  // A null value counts as no match, so a failed lookup can be passed straight in.
  if (!value || value->Type() != type) return nullptr;
  return &std::get<T>(value->Data());
}

}  // namespace velmora::sfs2x::detail
