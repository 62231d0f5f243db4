/*
 * Keeps an ordered list of typed values, each in an SFSDataWrapper that carries its own type code,
 * so one list can mix types. It is filled through the Add methods or by decoding bytes, read back
 * by index, and turned into wire bytes again. The list draws its storage from the memory resource
 * given at construction; a list constructed by copy or move uses the default resource instead.
 * Nested arrays and objects are held through shared_ptr, so several lists may refer to the same
 * one.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>

#include "platform/sfs2x/codec/ByteArray.h"
#include "platform/sfs2x/codec/SFSDataWrapper.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x {

// An ordered list of typed values without keys. Get<Type>(index) throws std::out_of_range
// for a bad index and WrongTypeError for another type.
class SFSArray {
 public:
  using ItemList = std::pmr::vector<SFSDataWrapper>;

  SFSArray() = default;
  // The resource is used but not owned, so it must outlive this list; the decoder passes the
  // tree's blocks here.
  explicit SFSArray(std::pmr::memory_resource* memory) : items_(memory) {}
  // The pmr vector's copy uses the default resource, not the source's. Nested containers are
  // copied as pointers, so both lists then share them.
  SFSArray(const SFSArray&) = default;
  // A moved list leaves the decoded tree's memory, which may go before this object does.
  SFSArray(SFSArray&& other) : items_(std::move(other.items_), std::pmr::get_default_resource()) {}
  SFSArray& operator=(const SFSArray&) = default;
  // The target keeps its own memory resource. When the two resources differ, items are moved over
  // one by one in place of taking the source's buffer.
  SFSArray& operator=(SFSArray&&) = default;

  static SFSArrayPtr NewInstance() { return std::make_shared<SFSArray>(); }
  // Decodes one array (type 0x11 first, nothing after it). Throws CodecError.
  static SFSArrayPtr NewFromBinaryData(std::span<const std::uint8_t> bytes,
                                       const DecodeLimits& limits = {});

  std::vector<std::uint8_t> ToBinary() const;
  void AppendBinary(std::vector<std::uint8_t>& out) const;

  std::size_t Size() const { return items_.size(); }
  const ItemList& Items() const { return items_; }
  const SFSDataWrapper& GetElementAt(std::size_t index) const;  // throws std::out_of_range
  bool IsNull(std::size_t index) const;                         // out of range or NULL
  void RemoveElementAt(std::size_t index);

  // Changes capacity, not Size(). Reserving ahead also spares the item moves that each regrowth
  // brings.
  void Reserve(std::size_t count) { items_.reserve(count); }
  void Add(SFSDataWrapper value);
  void AddNull();
  void AddBool(bool value);
  void AddByte(std::uint8_t value);
  void AddShort(std::int16_t value);
  void AddInt(std::int32_t value);
  void AddLong(std::int64_t value);
  void AddFloat(float value);
  void AddDouble(double value);
  void AddUtfString(std::string_view value);
  void AddText(std::string_view value);
  void AddBoolArray(std::vector<bool> value);
  void AddByteArray(std::vector<std::uint8_t> value);
  void AddShortArray(std::vector<std::int16_t> value);
  void AddIntArray(std::vector<std::int32_t> value);
  void AddLongArray(std::vector<std::int64_t> value);
  void AddFloatArray(std::vector<float> value);
  void AddDoubleArray(std::vector<double> value);
  void AddUtfStringArray(std::vector<std::string> value);
  void AddSFSArray(SFSArrayPtr value);
  void AddSFSObject(SFSObjectPtr value);

  bool GetBool(std::size_t index) const;
  std::uint8_t GetByte(std::size_t index) const;
  std::int16_t GetShort(std::size_t index) const;
  std::int32_t GetInt(std::size_t index) const;
  std::int64_t GetLong(std::size_t index) const;
  float GetFloat(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  // The returned view does not own its characters; make a string of it to keep the text longer
  // than the item.
  std::string_view GetUtfString(std::size_t index) const;
  std::string_view GetText(std::size_t index) const;
  std::span<const std::uint8_t> GetByteArray(std::size_t index) const;
  std::span<const std::int32_t> GetIntArray(std::size_t index) const;
  const std::vector<std::string>& GetUtfStringArray(std::size_t index) const;
  SFSArrayPtr GetSFSArray(std::size_t index) const;
  SFSObjectPtr GetSFSObject(std::size_t index) const;

  bool operator==(const SFSArray& other) const;

 private:
  // Gives the decoder direct access to items_, so it can build each value in place.
  friend struct detail::ObjectAccess;
  ItemList items_;
};

}  // namespace velmora::sfs2x
