#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/sfs2x/codec/SFSDataType.h"

namespace velmora::sfs2x {

class SFSObject;
class SFSArray;
namespace detail {
struct ObjectAccess;
}
using SFSObjectPtr = std::shared_ptr<SFSObject>;
using SFSArrayPtr = std::shared_ptr<SFSArray>;

// One typed value of an SFSObject entry or SFSArray item. The type code decides which
// alternative is held: UtfString and Text both hold a string; Byte is unsigned.
//
// Strings, byte arrays and number arrays of a decoded tree live in the tree's own memory (hence
// the pmr types); a value copied or moved out of a tree takes ordinary heap memory, so it may
// outlive the tree.
class SFSDataWrapper {
 public:
  using Value = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                             std::int64_t, float, double, std::pmr::string, std::vector<bool>,
                             std::pmr::vector<std::uint8_t>, std::pmr::vector<std::int16_t>,
                             std::pmr::vector<std::int32_t>, std::pmr::vector<std::int64_t>,
                             std::pmr::vector<float>, std::pmr::vector<double>, std::vector<std::string>,
                             SFSArrayPtr, SFSObjectPtr>;

  SFSDataWrapper() {}  // NULL
  // Throws std::invalid_argument when the alternative does not match the type code.
  SFSDataWrapper(SFSDataType type, Value value);
  SFSDataWrapper(const SFSDataWrapper& other) : type_(other.type_), value_(other.value_) {}
  SFSDataWrapper& operator=(const SFSDataWrapper& other) {
    type_ = other.type_;
    value_ = other.value_;
    return *this;
  }
  SFSDataWrapper(SFSDataWrapper&& other) noexcept : type_(other.type_), value_(std::move(other.value_)) {
    LeaveTreeMemory();
  }
  SFSDataWrapper& operator=(SFSDataWrapper&& other) noexcept {
    type_ = other.type_;
    value_ = std::move(other.value_);
    LeaveTreeMemory();
    return *this;
  }
  // Numbers need no destruction: skipping the variant's dispatch for them is a fair share of
  // dropping a small tree.
  ~SFSDataWrapper() {
    if (value_.index() > kLastTrivial) value_.~Value();
  }

  SFSDataType Type() const { return type_; }
  const Value& Data() const { return value_; }
  Value& Data() { return value_; }

  // Deep comparison: nested objects and arrays compare by content, float by bits.
  bool operator==(const SFSDataWrapper& other) const;

 private:
  friend struct detail::ObjectAccess;
  // A move keeps the source's memory; memory other than the default heap is a decoded tree's.
  void LeaveTreeMemory() noexcept;

  static constexpr std::size_t kLastTrivial = 7;  // monostate, bool and the numbers up to double
  static_assert(std::is_trivially_destructible_v<std::variant_alternative_t<kLastTrivial, Value>>);
  static_assert(!std::is_trivially_destructible_v<std::variant_alternative_t<kLastTrivial + 1, Value>>);

  SFSDataType type_ = SFSDataType::Null;
  // In a union so the destructor above decides whether the variant's runs.
  union {
    Value value_{};
  };
};

}  // namespace velmora::sfs2x
