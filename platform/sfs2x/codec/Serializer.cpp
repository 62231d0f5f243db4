/*
 * Converts trees of objects and arrays to type-tagged, big-endian bytes and back. When encoding,
 * the container functions write a type byte and a count, then pass each item to EncodeValue, which
 * calls them again one level deeper for nested containers. When decoding, a single Reader moves
 * one position forward through the input, and Value, Object and ArrayOfValues call each other in
 * the same pattern. The root functions check the first byte, decode the container and then insist
 * that no input is left. Bad data is reported by throwing CodecError, and bytes appended to the
 * output before an encoding error stay there.
 */
#include "platform/sfs2x/codec/Serializer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace velmora::sfs2x::detail {
namespace {

// Peers read counts and string lengths as signed 16-bit numbers.
constexpr std::size_t kMaxCount = 32767;
// Checked here only when decoding. EncodeObject writes key lengths unchecked and relies on
// SFSObject::Put having refused longer keys.
constexpr std::size_t kMaxKey = 255;
// Encoding refuses deeper trees too, which also stops a container that contains itself.
constexpr std::size_t kMaxEncodeDepth = 64;

// ---- encoding ----

template <class T>
void Big(std::vector<std::uint8_t>& out, T value) {
  using U = std::make_unsigned_t<T>;
  // Working on the unsigned type makes the right shifts bring in zeros and keeps the two's
  // complement pattern: int16_t -2 becomes 0xFFFE and is written as FF FE.
  auto bits = static_cast<U>(value);
  // The shift has to be signed, because the loop ends by going below zero: a 32-bit value uses 24,
  // 16, 8 and 0, then stops at -8.
  for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
}

// The limit is that of a signed 16-bit number although the cast is unsigned: 32768 would fit in
// the two bytes, but the Reader would see it as -32768 and reject it.
void Count(std::vector<std::uint8_t>& out, std::size_t count, const char* what) {
  if (count > kMaxCount) {
    throw CodecError(std::string(what) + " has " + std::to_string(count) + " items; at most 32767 fit");
  }
  Big(out, static_cast<std::uint16_t>(count));
}

// The source must not lie inside the output vector, since insert may reallocate it. A size of zero
// appends nothing, even when an empty container gives a null data pointer.
void Raw(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// The length counts bytes, not characters, so a two-byte UTF-8 character uses up two of the 32767.
void ShortString(std::vector<std::uint8_t>& out, const std::string& s) {
  if (s.size() > kMaxCount) {
    throw CodecError("UTF string of " + std::to_string(s.size()) + " bytes; at most 32767 (use TEXT)");
  }
  Big(out, static_cast<std::uint16_t>(s.size()));
  Raw(out, s.data(), s.size());
}

// The depth passed in is that of the container holding the value; it grows only on entering a
// nested one. The type bytes written here must equal the SFSDataType values, because Reader::Value
// casts the byte straight to that enum. The wrapper's type must also agree with what its variant
// holds, or std::get throws std::bad_variant_access.
void EncodeValue(const SFSDataWrapper& w, std::vector<std::uint8_t>& out, std::size_t depth) {
  const auto& v = w.Data();
  switch (w.Type()) {
    case SFSDataType::Null:
      out.push_back(0x00);
      return;
    case SFSDataType::Bool:
      out.push_back(0x01);
      out.push_back(std::get<bool>(v) ? 1 : 0);
      return;
    case SFSDataType::Byte:
      out.push_back(0x02);
      out.push_back(std::get<std::uint8_t>(v));
      return;
    case SFSDataType::Short:
      out.push_back(0x03);
      Big(out, std::get<std::int16_t>(v));
      return;
    case SFSDataType::Int:
      out.push_back(0x04);
      Big(out, std::get<std::int32_t>(v));
      return;
    case SFSDataType::Long:
      out.push_back(0x05);
      Big(out, std::get<std::int64_t>(v));
      return;
    case SFSDataType::Float:
      out.push_back(0x06);
      // Copies the exact bit pattern, so NaN payloads and negative zero are kept; 1.0f is
      // 0x3F800000 and goes out as 3F 80 00 00.
      Big(out, std::bit_cast<std::uint32_t>(std::get<float>(v)));
      return;
    case SFSDataType::Double:
      out.push_back(0x07);
      Big(out, std::bit_cast<std::uint64_t>(std::get<double>(v)));
      return;
    case SFSDataType::UtfString:
      out.push_back(0x08);
      ShortString(out, std::get<std::string>(v));
      return;
    case SFSDataType::BoolArray: {
      const auto& a = std::get<std::vector<bool>>(v);
      out.push_back(0x09);
      Count(out, a.size(), "BOOL_ARRAY");
      // std::vector<bool> packs its items and has no byte buffer for Raw to copy, so each one is
      // expanded to a whole byte.
      for (bool b : a) out.push_back(b ? 1 : 0);
      return;
    }
    case SFSDataType::ByteArray: {
      const auto& a = std::get<std::vector<std::uint8_t>>(v);
      // The reader takes this length as a signed 32-bit number, so a larger size would come out
      // negative after the cast below.
      if (a.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CodecError("BYTE_ARRAY larger than 2 GiB");
      }
      out.push_back(0x0A);
      Big(out, static_cast<std::int32_t>(a.size()));
      Raw(out, a.data(), a.size());
      return;
    }
    case SFSDataType::ShortArray: {
      const auto& a = std::get<std::vector<std::int16_t>>(v);
      out.push_back(0x0B);
      Count(out, a.size(), "SHORT_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::IntArray: {
      const auto& a = std::get<std::vector<std::int32_t>>(v);
      out.push_back(0x0C);
      Count(out, a.size(), "INT_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::LongArray: {
      const auto& a = std::get<std::vector<std::int64_t>>(v);
      out.push_back(0x0D);
      Count(out, a.size(), "LONG_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::FloatArray: {
      const auto& a = std::get<std::vector<float>>(v);
      out.push_back(0x0E);
      Count(out, a.size(), "FLOAT_ARRAY");
      for (auto x : a) Big(out, std::bit_cast<std::uint32_t>(x));
      return;
    }
    case SFSDataType::DoubleArray: {
      const auto& a = std::get<std::vector<double>>(v);
      out.push_back(0x0F);
      Count(out, a.size(), "DOUBLE_ARRAY");
      for (auto x : a) Big(out, std::bit_cast<std::uint64_t>(x));
      return;
    }
    case SFSDataType::UtfStringArray: {
      const auto& a = std::get<std::vector<std::string>>(v);
      out.push_back(0x10);
      Count(out, a.size(), "UTF_STRING_ARRAY");
      // Items have their own length but no type byte: {"a", "bc"} is encoded as 10 00 02, then 00
      // 01 61, then 00 02 62 63.
      for (const auto& s : a) ShortString(out, s);
      return;
    }
    case SFSDataType::SFSArray:
      // No type byte is pushed here because EncodeArray writes 0x11 itself; EncodeObject does the
      // same with 0x12. Pushing one here as well would put it in the output twice.
      EncodeArray(*std::get<SFSArrayPtr>(v), out, depth + 1);
      return;
    case SFSDataType::SFSObject:
      EncodeObject(*std::get<SFSObjectPtr>(v), out, depth + 1);
      return;
    case SFSDataType::Text: {
      const auto& s = std::get<std::string>(v);
      if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CodecError("TEXT larger than 2 GiB");
      }
      out.push_back(0x14);
      Big(out, static_cast<std::int32_t>(s.size()));
      Raw(out, s.data(), s.size());
      return;
    }
    // Class values have no encoding and leave the switch to reach the throw below.
    case SFSDataType::Class:
      break;
  }
  throw CodecError("cannot encode type " + std::string(DataTypeName(w.Type())));
}

// Depth 64 still passes and 65 throws. A container that holds itself raises the depth on each
// round, so it ends here instead of exhausting the stack.
void CheckEncodeDepth(std::size_t depth) {
  if (depth > kMaxEncodeDepth) throw CodecError("nesting deeper than 64 levels (or a cycle)");
}

// ---- decoding ----

class Reader {
 public:
  // Keeps a view of the input and a reference to the limits, so both must outlive the Reader. The
  // root decode functions meet this by using it only within their own call.
  Reader(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) : bytes_(bytes), limits_(limits) {}

  // Cannot wrap around, because Take refuses to move the position past the end.
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  std::size_t Offset() const { return pos_; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw CodecError(what + " at offset " + std::to_string(pos_));
  }

  // Every read of input goes through here, which makes this the single bounds check. Comparing
  // with the bytes left avoids adding n to the position, a sum that could overflow. On failure the
  // position hasn't moved, so the reported offset is where the missing item begins.
  const std::uint8_t* Take(std::size_t n, const char* what) {
    if (n > Remaining()) {
      Fail(std::string("truncated ") + what + ": needs " + std::to_string(n) + " bytes, " +
           std::to_string(Remaining()) + " left");
    }
    const auto* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }

  template <class T>
  T Big(const char* what) {
    const auto* p = Take(sizeof(T), what);
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Each step shifts the earlier bytes up and adds the next one at the bottom: 01 2C gives
    // 0x012C, which is 300. The final cast restores the sign, so FF FE read as int16_t is -2.
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>((bits << 8) | p[i]);
    return static_cast<T>(bits);
  }

  // A signed 16-bit count, checked against what could possibly follow.
  std::size_t Count(const char* what, std::size_t minItemSize) {
    const auto count = Big<std::int16_t>(what);
    if (count < 0) Fail(std::string("negative ") + what + " count " + std::to_string(count));
    // Keeps a short message from causing a large reserve: an INT_ARRAY claiming 1000 items needs
    // 4000 bytes and fails at once if only 10 are left. The product stays small, as the count is
    // at most 32767 and the callers' item sizes at most 8.
    if (static_cast<std::size_t>(count) * minItemSize > Remaining()) {
      Fail(std::string(what) + " count " + std::to_string(count) + " beyond the data");
    }
    return static_cast<std::size_t>(count);
  }

  // A signed 32-bit length, checked against the bytes left before anything is allocated.
  std::size_t Length32(const char* what) {
    const auto size = Big<std::int32_t>(what);
    if (size < 0) Fail(std::string("negative ") + what + " length");
    if (static_cast<std::size_t>(size) > Remaining()) {
      Fail(std::string(what) + " length " + std::to_string(size) + " beyond the data (" +
           std::to_string(Remaining()) + " bytes left)");
    }
    return static_cast<std::size_t>(size);
  }

  // Reads what the encoder's ShortString writes. A zero length gives an empty string, and Take
  // does the check against the remaining bytes.
  std::string ShortString(const char* what) {
    const auto size = Big<std::int16_t>(what);
    if (size < 0) Fail(std::string("negative ") + what + " length");
    const auto* p = Take(static_cast<std::size_t>(size), what);
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size));
  }

  // The read callback must consume exactly one item per call. For strings the item size is only
  // the 2-byte length, so the count check is a lower bound and a later item can still turn out to
  // be truncated.
  template <class T, class Read>
  std::vector<T> Array(const char* what, std::size_t itemSize, Read read) {
    const std::size_t count = Count(what, itemSize);
    std::vector<T> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) items.push_back(read());
    return items;
  }

  SFSObjectPtr Object(std::size_t depth);
  SFSArrayPtr ArrayOfValues(std::size_t depth);
  SFSDataWrapper Value(std::size_t depth);

  // Called before a container's count is read, so the recursion is bounded by the limit and not by
  // the input.
  void EnterContainer(std::size_t depth) {
    if (depth > limits_.maxDepth) Fail("nesting deeper than " + std::to_string(limits_.maxDepth) + " levels");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  const DecodeLimits& limits_;
  std::size_t pos_ = 0;
};

SFSObjectPtr Reader::Object(std::size_t depth) {
  EnterContainer(depth);
  // Type byte already consumed by the caller.
  const std::size_t count = Count("SFS_OBJECT", 3);  // key length (2) + type (1)
  auto object = SFSObject::NewInstance();
  ObjectAccess::Reserve(*object, count);
  // A set only pays for itself on large objects; small ones are scanned.
  std::unordered_set<std::string_view> seen;  // views into the input bytes
  // Up to 16 entries, each key is compared with at most 15 earlier ones. Above that the scans
  // would grow with the square of the count, so a hash set takes over. Its views point into the
  // input, which stays put while the key strings are moved into the object.
  const bool useSet = count > 16;
  for (std::size_t i = 0; i < count; ++i) {
    const auto keySize = Big<std::int16_t>("key length");
    if (keySize < 0 || static_cast<std::size_t>(keySize) > kMaxKey) {
      Fail("key length " + std::to_string(keySize) + " outside 0..255");
    }
    const auto* p = Take(static_cast<std::size_t>(keySize), "key");
    const std::string_view view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(keySize));
    // In the set case, insert reports false when the key was already there. In the other,
    // ContainsKey sees the entries appended so far, so each entry must be appended before the next
    // key is tested.
    const bool duplicate = useSet ? !seen.insert(view).second : object->ContainsKey(view);
    std::string key(view);
    // Must come before Append, which adds the entry without looking for an equal key.
    if (duplicate) Fail("duplicate key \"" + key + "\"");
    // The value's bytes follow the key's. The key has been read in full by now, so the order in
    // which these arguments are evaluated doesn't matter.
    ObjectAccess::Append(*object, std::move(key), Value(depth));
  }
  return object;
}

SFSArrayPtr Reader::ArrayOfValues(std::size_t depth) {
  EnterContainer(depth);
  // The smallest item is a NULL, which is just its type byte, so a count can't exceed the bytes
  // left.
  const std::size_t count = Count("SFS_ARRAY", 1);
  auto array = SFSArray::NewInstance();
  array->Reserve(count);
  for (std::size_t i = 0; i < count; ++i) array->Add(Value(depth));
  return array;
}

// Reads one type byte and the data that follows it. A byte that matches no enumerator leaves the
// switch and is reported at the end.
SFSDataWrapper Reader::Value(std::size_t depth) {
  const std::uint8_t code = *Take(1, "type code");
  switch (static_cast<SFSDataType>(code)) {
    case SFSDataType::Null:
      return {};
    case SFSDataType::Bool: {
      const std::uint8_t b = *Take(1, "BOOL");
      // Only 0 and 1 are accepted, which means a decoded BOOL encodes back to the same byte.
      if (b > 1) Fail("BOOL value " + std::to_string(b));
      return {SFSDataType::Bool, b == 1};
    }
    case SFSDataType::Byte:
      return {SFSDataType::Byte, *Take(1, "BYTE")};
    case SFSDataType::Short:
      return {SFSDataType::Short, Big<std::int16_t>("SHORT")};
    case SFSDataType::Int:
      return {SFSDataType::Int, Big<std::int32_t>("INT")};
    case SFSDataType::Long:
      return {SFSDataType::Long, Big<std::int64_t>("LONG")};
    case SFSDataType::Float:
      return {SFSDataType::Float, std::bit_cast<float>(Big<std::uint32_t>("FLOAT"))};
    case SFSDataType::Double:
      return {SFSDataType::Double, std::bit_cast<double>(Big<std::uint64_t>("DOUBLE"))};
    case SFSDataType::UtfString:
      return {SFSDataType::UtfString, ShortString("UTF_STRING")};
    case SFSDataType::BoolArray:
      return {SFSDataType::BoolArray, Array<bool>("BOOL_ARRAY", 1, [&] {
                const std::uint8_t b = *Take(1, "BOOL_ARRAY");
                if (b > 1) Fail("BOOL_ARRAY value " + std::to_string(b));
                return b == 1;
              })};
    case SFSDataType::ByteArray: {
      const std::size_t size = Length32("BYTE_ARRAY");
      // Length32 has already compared the size with the bytes left, so this Take succeeds and the
      // copy allocates no more than the input holds.
      const auto* p = Take(size, "BYTE_ARRAY");
      return {SFSDataType::ByteArray, std::vector<std::uint8_t>(p, p + size)};
    }
    case SFSDataType::ShortArray:
      return {SFSDataType::ShortArray,
              Array<std::int16_t>("SHORT_ARRAY", 2, [&] { return Big<std::int16_t>("SHORT_ARRAY"); })};
    case SFSDataType::IntArray:
      return {SFSDataType::IntArray,
              Array<std::int32_t>("INT_ARRAY", 4, [&] { return Big<std::int32_t>("INT_ARRAY"); })};
    case SFSDataType::LongArray:
      return {SFSDataType::LongArray,
              Array<std::int64_t>("LONG_ARRAY", 8, [&] { return Big<std::int64_t>("LONG_ARRAY"); })};
    case SFSDataType::FloatArray:
      return {SFSDataType::FloatArray, Array<float>("FLOAT_ARRAY", 4, [&] {
                return std::bit_cast<float>(Big<std::uint32_t>("FLOAT_ARRAY"));
              })};
    case SFSDataType::DoubleArray:
      return {SFSDataType::DoubleArray, Array<double>("DOUBLE_ARRAY", 8, [&] {
                return std::bit_cast<double>(Big<std::uint64_t>("DOUBLE_ARRAY"));
              })};
    case SFSDataType::UtfStringArray:
      return {SFSDataType::UtfStringArray, Array<std::string>("UTF_STRING_ARRAY", 2, [&] {
                return ShortString("UTF_STRING_ARRAY item");
              })};
    case SFSDataType::SFSArray:
      // Only nested containers raise the depth; siblings get the same one, so a long flat array
      // never runs into the limit.
      return {SFSDataType::SFSArray, ArrayOfValues(depth + 1)};
    case SFSDataType::SFSObject:
      return {SFSDataType::SFSObject, Object(depth + 1)};
    case SFSDataType::Text: {
      const std::size_t size = Length32("TEXT");
      const auto* p = Take(size, "TEXT");
      return {SFSDataType::Text, std::string(reinterpret_cast<const char*>(p), size)};
    }
    case SFSDataType::Class:
      break;
  }
  // Steps back over the type code so that the offset in the message points at that byte and not
  // the one after it.
  pos_ -= 1;
  Fail("unknown type code 0x" + [&] {
    static const char* digits = "0123456789abcdef";
    // The high four bits pick the first digit and the low four the second: 0x2F gives "2" and "f".
    return std::string{digits[code >> 4], digits[code & 15]};
  }());
}

// Must be the first read, as the message gives offset 0. It consumes the type byte, which Object
// and ArrayOfValues expect to be gone already. Empty input fails in Take as truncated.
void ExpectRoot(Reader& reader, std::uint8_t code, const char* what) {
  const std::uint8_t first = *reader.Take(1, what);
  if (first != code) {
    throw CodecError(std::string("expected ") + what + " (type 0x" + (code == 0x12 ? "12" : "11") +
                     ") at offset 0, found type " + std::to_string(first));
  }
}

// A root container that ends early is an error, so two messages in one buffer are rejected and not
// silently cut to the first.
void ExpectEnd(const Reader& reader) {
  if (reader.Remaining() != 0) {
    reader.Fail(std::to_string(reader.Remaining()) + " trailing bytes after the root container");
  }
}

}  // namespace

// An object whose key "a" holds BOOL true becomes 12, 00 01 for the count, 00 01 61 for the key,
// then 01 01 for the value. Entries go out in stored order, so equal objects give equal bytes.
void EncodeObject(const SFSObject& object, std::vector<std::uint8_t>& out, std::size_t depth) {
  CheckEncodeDepth(depth);
  out.push_back(0x12);
  Count(out, object.Size(), "SFS_OBJECT");
  for (const auto& [key, value] : object.Entries()) {
    Big(out, static_cast<std::uint16_t>(key.size()));
    Raw(out, key.data(), key.size());
    EncodeValue(value, out, depth);
  }
}

// Like an object but without keys: an array holding one NULL is 11 00 01 00.
void EncodeArray(const SFSArray& array, std::vector<std::uint8_t>& out, std::size_t depth) {
  CheckEncodeDepth(depth);
  out.push_back(0x11);
  Count(out, array.Size(), "SFS_ARRAY");
  for (const auto& value : array.Items()) EncodeValue(value, out, depth);
}

// The order matters: the type byte first, then the body at depth 0, then the test for leftovers,
// which means something only once the body has been read.
SFSObjectPtr DecodeRootObject(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  Reader reader(bytes, limits);
  ExpectRoot(reader, 0x12, "SFS_OBJECT");
  auto object = reader.Object(0);
  ExpectEnd(reader);
  return object;
}

SFSArrayPtr DecodeRootArray(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  Reader reader(bytes, limits);
  ExpectRoot(reader, 0x11, "SFS_ARRAY");
  auto array = reader.ArrayOfValues(0);
  ExpectEnd(reader);
  return array;
}

}  // namespace velmora::sfs2x::detail
