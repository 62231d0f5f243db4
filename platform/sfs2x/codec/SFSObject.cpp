/*
 * Implements a keyed container as a flat list of entries searched from the front, with the wire
 * work handed to the serializer. Put and Get are the two centres: the typed setters wrap their
 * argument with a type code and go through Put, while the typed getters find the entry through Get
 * and then check its type. Put keeps keys unique, which lets lookup and removal stop at the first
 * match. Views, spans, references and pointers handed out refer to the stored entries, so a later
 * change to the object can invalidate them.
 */
#include "platform/sfs2x/codec/SFSObject.h"

#include <stdexcept>

#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/Serializer.h"
#include "platform/sfs2x/codec/TypedAccess.h"

namespace velmora::sfs2x {
namespace {

using detail::Expect;
using detail::Match;

// Turns Get's nullptr into an exception for the throwing getters. The reference points into the
// entry list.
const SFSDataWrapper& Required(const SFSObject& object, std::string_view key) {
  const SFSDataWrapper* value = object.Get(key);
  if (!value) throw std::out_of_range("SFSObject has no key \"" + std::string(key) + "\"");
  return *value;
}

// Names the key for the error text passed to Expect; the string is built on each getter call, also
// when the type fits.
std::string Where(std::string_view key) { return "key \"" + std::string(key) + "\""; }

// An absent key arrives as a null pointer and goes into Match as it is; a null result from Match
// becomes nullopt. The value is copied out, which suits numbers and bool.
template <class T>
std::optional<T> Optional(const SFSDataWrapper* value, SFSDataType type) {
  const T* p = Match<T>(value, type);
  return p ? std::optional<T>(*p) : std::nullopt;
}

}  // namespace

// Keys and values are copied out of the input, so the bytes may be released after the call.
SFSObjectPtr SFSObject::NewFromBinaryData(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  return detail::DecodeRootObject(bytes, limits);
}

SFSObjectPtr SFSObject::NewFromBinaryData(const ByteArray& bytes, const DecodeLimits& limits) {
  return detail::DecodeRootObject(std::span(bytes.Bytes()), limits);
}

// An object holding only the Int 1 under "a" gives 11 bytes: 12, count 00 01, key length 00 01,
// key 61, type 04, then 00 00 00 01.
std::vector<std::uint8_t> SFSObject::ToBinary() const {
  std::vector<std::uint8_t> out;
  AppendBinary(out);
  return out;
}

// Adds after whatever out already holds. The root counts as depth 0, so containers down to depth
// 64 are written and one at 65 throws CodecError, leaving the bytes written so far in out.
void SFSObject::AppendBinary(std::vector<std::uint8_t>& out) const { detail::EncodeObject(*this, out, 0); }

bool SFSObject::ContainsKey(std::string_view key) const { return Get(key) != nullptr; }

// Later entries shift down by one, so order is kept but pointers and views into them are no longer
// valid.
bool SFSObject::RemoveElement(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      // Returning at once matters, as erase has invalidated the iterator.
      return true;
    }
  }
  return false;
}

std::vector<std::string> SFSObject::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return keys;
}

// Use ContainsKey to tell a stored NULL from an absent key.
bool SFSObject::IsNull(std::string_view key) const {
  const SFSDataWrapper* value = Get(key);
  return !value || value->Type() == SFSDataType::Null;
}

void SFSObject::Put(std::string_view key, SFSDataWrapper value) {
  // Counts bytes, not characters: 255 passes, 256 throws. The test comes first, so a refused key
  // leaves the object unchanged.
  if (key.size() > 255) throw std::length_error("SFSObject key longer than 255 bytes");
  for (auto& entry : entries_) {
    if (entry.first == key) {
      // The entry keeps its position, so replacing a value does not change the encoding order.
      entry.second = std::move(value);
      return;
    }
  }
  // May reallocate the list, which invalidates pointers earlier obtained from Get. In a finished
  // decoded tree the larger list is taken from the ordinary heap.
  entries_.emplace_back(std::string(key), std::move(value));
}

// A linear scan, so reading many keys of a large object costs a walk for each.
const SFSDataWrapper* SFSObject::Get(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

std::optional<SFSDataType> SFSObject::GetType(std::string_view key) const {
  const SFSDataWrapper* value = Get(key);
  return value ? std::optional(value->Type()) : std::nullopt;
}

// The empty braces make a default wrapper, whose type is Null; the key stays present and is
// encoded.
void SFSObject::PutNull(std::string_view key) { Put(key, {}); }
// The parameter's exact type selects the variant alternative, and the wrapper's constructor throws
// if that does not fit the code beside it.
void SFSObject::PutBool(std::string_view key, bool v) { Put(key, {SFSDataType::Bool, v}); }
void SFSObject::PutByte(std::string_view key, std::uint8_t v) { Put(key, {SFSDataType::Byte, v}); }
void SFSObject::PutShort(std::string_view key, std::int16_t v) { Put(key, {SFSDataType::Short, v}); }
void SFSObject::PutInt(std::string_view key, std::int32_t v) { Put(key, {SFSDataType::Int, v}); }
void SFSObject::PutLong(std::string_view key, std::int64_t v) { Put(key, {SFSDataType::Long, v}); }
void SFSObject::PutFloat(std::string_view key, float v) { Put(key, {SFSDataType::Float, v}); }
void SFSObject::PutDouble(std::string_view key, double v) { Put(key, {SFSDataType::Double, v}); }
// Length is not checked here: a UtfString over 32767 bytes is stored but makes encoding throw
// CodecError. Text has a 32-bit length on the wire.
void SFSObject::PutUtfString(std::string_view key, std::string_view v) { Put(key, {SFSDataType::UtfString, detail::Owned(v)}); }
void SFSObject::PutText(std::string_view key, std::string_view v) { Put(key, {SFSDataType::Text, detail::Owned(v)}); }
// Bool and string arrays are plain vectors in the variant and can be moved in; the number arrays
// are pmr vectors, hence the Owned conversion in their setters.
void SFSObject::PutBoolArray(std::string_view key, std::vector<bool> v) { Put(key, {SFSDataType::BoolArray, std::move(v)}); }
void SFSObject::PutByteArray(std::string_view key, std::vector<std::uint8_t> v) { Put(key, {SFSDataType::ByteArray, detail::Owned(v)}); }
void SFSObject::PutByteArray(std::string_view key, const ByteArray& v) { Put(key, {SFSDataType::ByteArray, detail::Owned(v.Bytes())}); }
void SFSObject::PutShortArray(std::string_view key, std::vector<std::int16_t> v) { Put(key, {SFSDataType::ShortArray, detail::Owned(v)}); }
void SFSObject::PutIntArray(std::string_view key, std::vector<std::int32_t> v) { Put(key, {SFSDataType::IntArray, detail::Owned(v)}); }
void SFSObject::PutLongArray(std::string_view key, std::vector<std::int64_t> v) { Put(key, {SFSDataType::LongArray, detail::Owned(v)}); }
void SFSObject::PutFloatArray(std::string_view key, std::vector<float> v) { Put(key, {SFSDataType::FloatArray, detail::Owned(v)}); }
void SFSObject::PutDoubleArray(std::string_view key, std::vector<double> v) { Put(key, {SFSDataType::DoubleArray, detail::Owned(v)}); }
void SFSObject::PutUtfStringArray(std::string_view key, std::vector<std::string> v) { Put(key, {SFSDataType::UtfStringArray, std::move(v)}); }
// The container is shared, not copied, so later changes to it show up here too. A null pointer
// throws std::invalid_argument.
void SFSObject::PutSFSArray(std::string_view key, SFSArrayPtr v) { Put(key, {SFSDataType::SFSArray, std::move(v)}); }
void SFSObject::PutSFSObject(std::string_view key, SFSObjectPtr v) { Put(key, {SFSDataType::SFSObject, std::move(v)}); }

// T is the alternative as stored and Ret what the caller receives, so a stored pmr string comes
// back as a string_view without a copy. Type is the enumerator name alone.
#define VELMORA_GETTER(Ret, Name, T, Type) \
  Ret SFSObject::Name(std::string_view key) const { return Expect<T>(Required(*this, key), SFSDataType::Type, Where(key)); }

// Types must match exactly, with no widening: a Short read through GetInt is a wrong type.
VELMORA_GETTER(bool, GetBool, bool, Bool)
VELMORA_GETTER(std::uint8_t, GetByte, std::uint8_t, Byte)
VELMORA_GETTER(std::int16_t, GetShort, std::int16_t, Short)
VELMORA_GETTER(std::int32_t, GetInt, std::int32_t, Int)
VELMORA_GETTER(std::int64_t, GetLong, std::int64_t, Long)
VELMORA_GETTER(float, GetFloat, float, Float)
VELMORA_GETTER(double, GetDouble, double, Double)
VELMORA_GETTER(std::string_view, GetUtfString, std::pmr::string, UtfString)
VELMORA_GETTER(std::string_view, GetText, std::pmr::string, Text)
VELMORA_GETTER(const std::vector<bool>&, GetBoolArray, std::vector<bool>, BoolArray)
VELMORA_GETTER(std::span<const std::uint8_t>, GetByteArray, std::pmr::vector<std::uint8_t>, ByteArray)
VELMORA_GETTER(std::span<const std::int16_t>, GetShortArray, std::pmr::vector<std::int16_t>, ShortArray)
VELMORA_GETTER(std::span<const std::int32_t>, GetIntArray, std::pmr::vector<std::int32_t>, IntArray)
VELMORA_GETTER(std::span<const std::int64_t>, GetLongArray, std::pmr::vector<std::int64_t>, LongArray)
VELMORA_GETTER(std::span<const float>, GetFloatArray, std::pmr::vector<float>, FloatArray)
VELMORA_GETTER(std::span<const double>, GetDoubleArray, std::pmr::vector<double>, DoubleArray)
VELMORA_GETTER(const std::vector<std::string>&, GetUtfStringArray, std::vector<std::string>, UtfStringArray)
VELMORA_GETTER(SFSArrayPtr, GetSFSArray, SFSArrayPtr, SFSArray)
VELMORA_GETTER(SFSObjectPtr, GetSFSObject, SFSObjectPtr, SFSObject)

#undef VELMORA_GETTER

std::optional<bool> SFSObject::TryGetBool(std::string_view key) const { return Optional<bool>(Get(key), SFSDataType::Bool); }
std::optional<std::uint8_t> SFSObject::TryGetByte(std::string_view key) const { return Optional<std::uint8_t>(Get(key), SFSDataType::Byte); }
std::optional<std::int16_t> SFSObject::TryGetShort(std::string_view key) const { return Optional<std::int16_t>(Get(key), SFSDataType::Short); }
std::optional<std::int32_t> SFSObject::TryGetInt(std::string_view key) const { return Optional<std::int32_t>(Get(key), SFSDataType::Int); }
std::optional<std::int64_t> SFSObject::TryGetLong(std::string_view key) const { return Optional<std::int64_t>(Get(key), SFSDataType::Long); }
std::optional<double> SFSObject::TryGetDouble(std::string_view key) const { return Optional<double>(Get(key), SFSDataType::Double); }
// Bypasses Optional, which would copy the string; the view refers to the stored characters. A Text
// value gives nullopt.
std::optional<std::string_view> SFSObject::TryGetUtfString(std::string_view key) const {
  const auto* p = Match<std::pmr::string>(Get(key), SFSDataType::UtfString);
  return p ? std::optional<std::string_view>(*p) : std::nullopt;
}
std::optional<std::span<const std::uint8_t>> SFSObject::TryGetByteArray(std::string_view key) const {
  const auto* p = Match<std::pmr::vector<std::uint8_t>>(Get(key), SFSDataType::ByteArray);
  return p ? std::optional<std::span<const std::uint8_t>>(*p) : std::nullopt;
}
// Points at the stored vector, so it is valid only while the entry stays untouched.
const std::vector<std::string>* SFSObject::TryGetUtfStringArray(std::string_view key) const { return Match<std::vector<std::string>>(Get(key), SFSDataType::UtfStringArray); }

// Returns a further owner, so a nested array stays usable after its root object is dropped.
SFSArrayPtr SFSObject::TryGetSFSArray(std::string_view key) const {
  const auto* p = Match<SFSArrayPtr>(Get(key), SFSDataType::SFSArray);
  return p ? *p : nullptr;
}

SFSObjectPtr SFSObject::TryGetSFSObject(std::string_view key) const {
  const auto* p = Match<SFSObjectPtr>(Get(key), SFSDataType::SFSObject);
  return p ? *p : nullptr;
}

// Compares entry by entry, key and then value, so {a, b} and {b, a} differ even with equal values.
bool SFSObject::operator==(const SFSObject& other) const { return entries_ == other.entries_; }

}  // namespace velmora::sfs2x
