/*
 * Keeps the type code and the variant alternative of a value in step, moves values out of a
 * decoded tree's memory, and compares values deeply. The checking constructor tests the pair
 * against one table, and the comparison later relies on that pairing when it picks the alternative
 * to read. Nested arrays and objects are compared through their own operators, which come back
 * here for each value they hold.
 */
#include "platform/sfs2x/codec/SFSDataWrapper.h"

#include <bit>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x {
namespace {

// Which variant alternative each type code holds; -1 for codes that carry no value here.
int AlternativeFor(SFSDataType type) {
  // The numbers are positions in SFSDataWrapper::Value, so reordering that variant means changing
  // this table. They equal the wire codes except for Text, which is 0x14 (20) but shares the
  // string at 8 with UtfString.
  switch (type) {
    case SFSDataType::Null: return 0;
    case SFSDataType::Bool: return 1;
    case SFSDataType::Byte: return 2;
    case SFSDataType::Short: return 3;
    case SFSDataType::Int: return 4;
    case SFSDataType::Long: return 5;
    case SFSDataType::Float: return 6;
    case SFSDataType::Double: return 7;
    case SFSDataType::UtfString: return 8;
    case SFSDataType::Text: return 8;
    case SFSDataType::BoolArray: return 9;
    case SFSDataType::ByteArray: return 10;
    case SFSDataType::ShortArray: return 11;
    case SFSDataType::IntArray: return 12;
    case SFSDataType::LongArray: return 13;
    case SFSDataType::FloatArray: return 14;
    case SFSDataType::DoubleArray: return 15;
    case SFSDataType::UtfStringArray: return 16;
    case SFSDataType::SFSArray: return 17;
    case SFSDataType::SFSObject: return 18;
    case SFSDataType::Class: return -1;
  }
  // Reached by a number cast to the enum that names none of its values.
  return -1;
}

// Meant for float and double: 4-byte items are compared as uint32, the rest as uint64. A NaN thus
// equals the same NaN, while 0.0f (0x00000000) and -0.0f (0x80000000) differ.
template <class T>
bool SameBits(const std::pmr::vector<T>& a, const std::pmr::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if constexpr (sizeof(T) == 4) {
      if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    } else {
      if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    }
  }
  return true;
}

}  // namespace

SFSDataWrapper::SFSDataWrapper(SFSDataType type, Value value) : type_(type), value_(std::move(value)) {
  const int expected = AlternativeFor(type);
  // Int with an int64_t, for example, expects 4 but finds 5 and throws.
  if (expected < 0 || static_cast<int>(value_.index()) != expected) {
    throw std::invalid_argument("SFSDataWrapper: value does not match type " +
                                std::string(DataTypeName(type)));
  }
  // Encoding and comparison dereference nested pointers without a test, so null is refused here.
  if (auto* array = std::get_if<SFSArrayPtr>(&value_); array && !*array) {
    throw std::invalid_argument("SFSDataWrapper: null SFSArray");
  }
  if (auto* object = std::get_if<SFSObjectPtr>(&value_); object && !*object) {
    throw std::invalid_argument("SFSDataWrapper: null SFSObject");
  }
}

void SFSDataWrapper::LeaveTreeMemory() noexcept {
  std::visit(
      [this](auto& held) {
        using T = std::decay_t<decltype(held)>;
        // Picks the pmr string and vectors only. Plain vectors have no resource(), and a nested
        // node holds its tree's blocks by itself.
        if constexpr (requires { held.get_allocator().resource(); }) {
          if (held.get_allocator().resource() != std::pmr::get_default_resource()) {
            // The copy must be complete before emplace, which destroys the value that held refers
            // to.
            T copy(held, std::pmr::polymorphic_allocator<>{});
            value_.template emplace<T>(std::move(copy));
          }
        }
      },
      value_);
}

bool SFSDataWrapper::operator==(const SFSDataWrapper& other) const {
  // UtfString and Text with equal characters are different values, since the codes differ. The
  // index is compared too because the mutable Data() can change the alternative without the type.
  if (type_ != other.type_ || value_.index() != other.value_.index()) return false;
  switch (type_) {
    case SFSDataType::Float:
      return std::bit_cast<std::uint32_t>(std::get<float>(value_)) ==
             std::bit_cast<std::uint32_t>(std::get<float>(other.value_));
    case SFSDataType::Double:
      return std::bit_cast<std::uint64_t>(std::get<double>(value_)) ==
             std::bit_cast<std::uint64_t>(std::get<double>(other.value_));
    case SFSDataType::FloatArray:
      return SameBits(std::get<std::pmr::vector<float>>(value_), std::get<std::pmr::vector<float>>(other.value_));
    case SFSDataType::DoubleArray:
      return SameBits(std::get<std::pmr::vector<double>>(value_), std::get<std::pmr::vector<double>>(other.value_));
    case SFSDataType::SFSArray:
      return *std::get<SFSArrayPtr>(value_) == *std::get<SFSArrayPtr>(other.value_);
    case SFSDataType::SFSObject:
      return *std::get<SFSObjectPtr>(value_) == *std::get<SFSObjectPtr>(other.value_);
    default:
      return value_ == other.value_;
  }
}

}  // namespace velmora::sfs2x
