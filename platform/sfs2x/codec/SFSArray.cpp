/*
 * Implements an indexed list of typed values, each held as an SFSDataWrapper that pairs a type tag
 * with its value. The Add methods choose the tag and pass through Add, while the typed getters
 * pass through GetElementAt for the bounds and Expect for the type. Turning the list into bytes
 * and back is left to the detail functions, with the caller's limits handed on when decoding.
 */
#include "platform/sfs2x/codec/SFSArray.h"

#include <stdexcept>

#include "platform/sfs2x/codec/Serializer.h"
#include "platform/sfs2x/codec/TypedAccess.h"

namespace velmora::sfs2x {
namespace {

using detail::Expect;

// Labels an element for error texts, such as "index 7".
std::string Where(std::size_t index) { return "index " + std::to_string(index); }

}  // namespace

SFSArrayPtr SFSArray::NewFromBinaryData(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  return detail::DecodeRootArray(bytes, limits);
}

std::vector<std::uint8_t> SFSArray::ToBinary() const {
  std::vector<std::uint8_t> out;
  AppendBinary(out);
  return out;
}

// Appends to what the vector already holds. The 0 starts the encoder at the top level, as this
// array is the root here.
void SFSArray::AppendBinary(std::vector<std::uint8_t>& out) const { detail::EncodeArray(*this, out, 0); }

// The one bounds check that the typed getters and RemoveElementAt share. With three elements,
// index 3 throws and the text names both the index and the size.
const SFSDataWrapper& SFSArray::GetElementAt(std::size_t index) const {
  if (index >= items_.size()) {
    throw std::out_of_range("SFSArray " + Where(index) + " out of range (size " + std::to_string(items_.size()) + ")");
  }
  return items_[index];
}

// An index past the end counts as null and does not throw, unlike in the getters.
bool SFSArray::IsNull(std::size_t index) const {
  return index >= items_.size() || items_[index].Type() == SFSDataType::Null;
}

void SFSArray::RemoveElementAt(std::size_t index) {
  // Called only for its exception: erasing past the end would be undefined behaviour.
  GetElementAt(index);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SFSArray::Add(SFSDataWrapper value) { items_.push_back(std::move(value)); }
// Relies on a default SFSDataWrapper having the type Null, which is what IsNull looks for.
void SFSArray::AddNull() { Add({}); }
// In this and the following methods the tag and the C++ type of the value must agree with the pair
// that the matching getter passes to Expect; change one and the other has to follow.
void SFSArray::AddBool(bool v) { Add({SFSDataType::Bool, v}); }
void SFSArray::AddByte(std::uint8_t v) { Add({SFSDataType::Byte, v}); }
void SFSArray::AddShort(std::int16_t v) { Add({SFSDataType::Short, v}); }
void SFSArray::AddInt(std::int32_t v) { Add({SFSDataType::Int, v}); }
void SFSArray::AddLong(std::int64_t v) { Add({SFSDataType::Long, v}); }
void SFSArray::AddFloat(float v) { Add({SFSDataType::Float, v}); }
void SFSArray::AddDouble(double v) { Add({SFSDataType::Double, v}); }
// The getters read strings as std::pmr::string and number arrays as std::pmr::vector, so these
// values go through detail::Owned and are not stored as they come in.
void SFSArray::AddUtfString(std::string_view v) { Add({SFSDataType::UtfString, detail::Owned(v)}); }
void SFSArray::AddText(std::string_view v) { Add({SFSDataType::Text, detail::Owned(v)}); }
void SFSArray::AddBoolArray(std::vector<bool> v) { Add({SFSDataType::BoolArray, std::move(v)}); }
void SFSArray::AddByteArray(std::vector<std::uint8_t> v) { Add({SFSDataType::ByteArray, detail::Owned(v)}); }
void SFSArray::AddShortArray(std::vector<std::int16_t> v) { Add({SFSDataType::ShortArray, detail::Owned(v)}); }
void SFSArray::AddIntArray(std::vector<std::int32_t> v) { Add({SFSDataType::IntArray, detail::Owned(v)}); }
void SFSArray::AddLongArray(std::vector<std::int64_t> v) { Add({SFSDataType::LongArray, detail::Owned(v)}); }
void SFSArray::AddFloatArray(std::vector<float> v) { Add({SFSDataType::FloatArray, detail::Owned(v)}); }
void SFSArray::AddDoubleArray(std::vector<double> v) { Add({SFSDataType::DoubleArray, detail::Owned(v)}); }
// Moved in as it is, because its getter asks for a plain std::vector<std::string>.
void SFSArray::AddUtfStringArray(std::vector<std::string> v) { Add({SFSDataType::UtfStringArray, std::move(v)}); }
void SFSArray::AddSFSArray(SFSArrayPtr v) { Add({SFSDataType::SFSArray, std::move(v)}); }
void SFSArray::AddSFSObject(SFSObjectPtr v) { Add({SFSDataType::SFSObject, std::move(v)}); }

// T is the type held in the wrapper and Ret what the caller gets. Where Ret is a view, a span or a
// reference, it points into the stored element, so it must not be used after that element has been
// removed or the array changed.
#define VELMORA_GETTER(Ret, Name, T, Type) \
  Ret SFSArray::Name(std::size_t index) const { return Expect<T>(GetElementAt(index), SFSDataType::Type, Where(index)); }

// No getter is generated below for bool, short, long, float and double arrays; such elements can
// be reached through GetElementAt.
VELMORA_GETTER(bool, GetBool, bool, Bool)
VELMORA_GETTER(std::uint8_t, GetByte, std::uint8_t, Byte)
VELMORA_GETTER(std::int16_t, GetShort, std::int16_t, Short)
VELMORA_GETTER(std::int32_t, GetInt, std::int32_t, Int)
VELMORA_GETTER(std::int64_t, GetLong, std::int64_t, Long)
VELMORA_GETTER(float, GetFloat, float, Float)
VELMORA_GETTER(double, GetDouble, double, Double)
VELMORA_GETTER(std::string_view, GetUtfString, std::pmr::string, UtfString)
VELMORA_GETTER(std::string_view, GetText, std::pmr::string, Text)
VELMORA_GETTER(std::span<const std::uint8_t>, GetByteArray, std::pmr::vector<std::uint8_t>, ByteArray)
VELMORA_GETTER(std::span<const std::int32_t>, GetIntArray, std::pmr::vector<std::int32_t>, IntArray)
VELMORA_GETTER(const std::vector<std::string>&, GetUtfStringArray, std::vector<std::string>, UtfStringArray)
VELMORA_GETTER(SFSArrayPtr, GetSFSArray, SFSArrayPtr, SFSArray)
VELMORA_GETTER(SFSObjectPtr, GetSFSObject, SFSObjectPtr, SFSObject)

#undef VELMORA_GETTER

bool SFSArray::operator==(const SFSArray& other) const { return items_ == other.items_; }

}  // namespace velmora::sfs2x
