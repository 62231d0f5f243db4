#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
// alternative is held: UtfString and Text both hold std::string; Byte is unsigned.
class SFSDataWrapper {
 public:
  using Value = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                             std::int64_t, float, double, std::string, std::vector<bool>,
                             std::vector<std::uint8_t>, std::vector<std::int16_t>,
                             std::vector<std::int32_t>, std::vector<std::int64_t>,
                             std::vector<float>, std::vector<double>, std::vector<std::string>,
                             SFSArrayPtr, SFSObjectPtr>;

  SFSDataWrapper() = default;  // NULL
  // Throws std::invalid_argument when the alternative does not match the type code.
  SFSDataWrapper(SFSDataType type, Value value);

  SFSDataType Type() const { return type_; }
  const Value& Data() const { return value_; }
  Value& Data() { return value_; }

  // Deep comparison: nested objects and arrays compare by content, float by bits.
  bool operator==(const SFSDataWrapper& other) const;

 private:
  friend struct detail::ObjectAccess;
  SFSDataType type_ = SFSDataType::Null;
  Value value_;
};

}  // namespace velmora::sfs2x
