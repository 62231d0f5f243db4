#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sfs2x/codec/ByteArray.h"
#include "platform/sfs2x/codec/SFSDataWrapper.h"

namespace velmora::sfs2x {

namespace detail {
// Declared here only so that the class can name it as a friend; the decoder uses it to reserve and
// append entries directly.
struct ObjectAccess;
}

// Limits applied while decoding untrusted bytes.
struct DecodeLimits {
  // The root is depth 0 and decoding fails once a depth exceeds this value, so 64 allows the root
  // plus 64 levels under it. The encoder has its own fixed limit of 64, so a tree decoded with a
  // higher value here may be refused when it is encoded again.
  std::size_t maxDepth = 64;  // nested objects/arrays below the root
};

// A keyed container of typed values. Entries keep insertion order (so encoding is
// reproducible); putting an existing key replaces its value in place.
//
// Typed getters: Get<Type>(key) throws std::out_of_range when the key is absent and
// WrongTypeError when it holds another type; TryGet<Type>(key) returns nullopt/nullptr instead.
class SFSObject {
 public:
  using Entry = std::pair<std::string, SFSDataWrapper>;
  // A decoded tree keeps its entry lists in the tree's own memory.
  using EntryList = std::pmr::vector<Entry>;

  SFSObject() = default;
  explicit SFSObject(std::pmr::memory_resource* memory) : entries_(memory) {}
  SFSObject(const SFSObject&) = default;
  // A moved list leaves the decoded tree's memory, which may go before this object does.
  SFSObject(SFSObject&& other) : entries_(std::move(other.entries_), std::pmr::get_default_resource()) {}
  SFSObject& operator=(const SFSObject&) = default;
  SFSObject& operator=(SFSObject&&) = default;

  static SFSObjectPtr NewInstance() { return std::make_shared<SFSObject>(); }
  // Decodes one object (the bytes must start with type 0x12 and hold nothing after it).
  // Throws CodecError on malformed input.
  static SFSObjectPtr NewFromBinaryData(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits = {});
  static SFSObjectPtr NewFromBinaryData(const ByteArray& bytes, const DecodeLimits& limits = {});

  std::vector<std::uint8_t> ToBinary() const;
  void AppendBinary(std::vector<std::uint8_t>& out) const;

  std::size_t Size() const { return entries_.size(); }
  bool ContainsKey(std::string_view key) const;
  bool RemoveElement(std::string_view key);
  std::vector<std::string> GetKeys() const;
  bool IsNull(std::string_view key) const;  // absent or NULL
  const EntryList& Entries() const { return entries_; }

  // Keys longer than 255 bytes throw std::length_error (no decoder would accept them).
  void Put(std::string_view key, SFSDataWrapper value);
  const SFSDataWrapper* Get(std::string_view key) const;  // nullptr when absent
  std::optional<SFSDataType> GetType(std::string_view key) const;

  void PutNull(std::string_view key);
  void PutBool(std::string_view key, bool value);
  void PutByte(std::string_view key, std::uint8_t value);
  void PutShort(std::string_view key, std::int16_t value);
  void PutInt(std::string_view key, std::int32_t value);
  void PutLong(std::string_view key, std::int64_t value);
  void PutFloat(std::string_view key, float value);
  void PutDouble(std::string_view key, double value);
  void PutUtfString(std::string_view key, std::string_view value);
  void PutText(std::string_view key, std::string_view value);
  void PutBoolArray(std::string_view key, std::vector<bool> value);
  void PutByteArray(std::string_view key, std::vector<std::uint8_t> value);
  void PutByteArray(std::string_view key, const ByteArray& value);
  void PutShortArray(std::string_view key, std::vector<std::int16_t> value);
  void PutIntArray(std::string_view key, std::vector<std::int32_t> value);
  void PutLongArray(std::string_view key, std::vector<std::int64_t> value);
  void PutFloatArray(std::string_view key, std::vector<float> value);
  void PutDoubleArray(std::string_view key, std::vector<double> value);
  void PutUtfStringArray(std::string_view key, std::vector<std::string> value);
  void PutSFSArray(std::string_view key, SFSArrayPtr value);
  void PutSFSObject(std::string_view key, SFSObjectPtr value);

  bool GetBool(std::string_view key) const;
  std::uint8_t GetByte(std::string_view key) const;
  std::int16_t GetShort(std::string_view key) const;
  std::int32_t GetInt(std::string_view key) const;
  std::int64_t GetLong(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  double GetDouble(std::string_view key) const;
  std::string_view GetUtfString(std::string_view key) const;
  std::string_view GetText(std::string_view key) const;
  const std::vector<bool>& GetBoolArray(std::string_view key) const;
  std::span<const std::uint8_t> GetByteArray(std::string_view key) const;
  std::span<const std::int16_t> GetShortArray(std::string_view key) const;
  std::span<const std::int32_t> GetIntArray(std::string_view key) const;
  std::span<const std::int64_t> GetLongArray(std::string_view key) const;
  std::span<const float> GetFloatArray(std::string_view key) const;
  std::span<const double> GetDoubleArray(std::string_view key) const;
  const std::vector<std::string>& GetUtfStringArray(std::string_view key) const;
  SFSArrayPtr GetSFSArray(std::string_view key) const;
  SFSObjectPtr GetSFSObject(std::string_view key) const;

  std::optional<bool> TryGetBool(std::string_view key) const;
  std::optional<std::uint8_t> TryGetByte(std::string_view key) const;
  std::optional<std::int16_t> TryGetShort(std::string_view key) const;
  std::optional<std::int32_t> TryGetInt(std::string_view key) const;
  std::optional<std::int64_t> TryGetLong(std::string_view key) const;
  std::optional<double> TryGetDouble(std::string_view key) const;
  std::optional<std::string_view> TryGetUtfString(std::string_view key) const;
  std::optional<std::span<const std::uint8_t>> TryGetByteArray(std::string_view key) const;
  const std::vector<std::string>* TryGetUtfStringArray(std::string_view key) const;
  SFSArrayPtr TryGetSFSArray(std::string_view key) const;
  SFSObjectPtr TryGetSFSObject(std::string_view key) const;

  // Deep, order-sensitive comparison.
  bool operator==(const SFSObject& other) const;

 private:
  friend struct detail::ObjectAccess;
  EntryList entries_;
};

}  // namespace velmora::sfs2x
