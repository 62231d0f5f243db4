#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sfs2x {

// A read position over big-endian bytes someone else keeps (a decoded payload, say): what
// ByteArray reads, without copying the bytes first. Reading past the end throws
// std::out_of_range and leaves the position where it was.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position) {}

  std::uint8_t ReadByte();
  bool ReadBool();  // only 1 reads as true
  std::int16_t ReadShort();
  std::uint16_t ReadUShort();
  std::int32_t ReadInt();
  std::int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  std::string ReadUTF();
  std::vector<std::uint8_t> ReadBytes(std::size_t count);
  // The next `count` bytes, still owned by whoever keeps them.
  std::span<const std::uint8_t> ReadSpan(std::size_t count);
  ByteReader ReadView(std::size_t count) { return ByteReader(ReadSpan(count)); }

  std::size_t Position() const { return position_; }
  void Position(std::size_t position);  // beyond Length() throws std::out_of_range
  std::size_t Length() const { return bytes_.size(); }
  std::size_t BytesAvailable() const { return bytes_.size() - position_; }

 private:
  const std::uint8_t* Take(std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A growable big-endian byte buffer with one read/write position, as the game code uses it to
// pack and unpack the "d" payloads. Reading past the end throws std::out_of_range and leaves the
// position where it was.
class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(std::vector<std::uint8_t> bytes);
  explicit ByteArray(std::span<const std::uint8_t> bytes);

  // Writes go at Position() (overwriting, then growing) and advance it.
  void WriteByte(std::uint8_t value);
  void WriteBool(bool value);
  void WriteShort(std::int16_t value);
  void WriteUShort(std::uint16_t value);
  void WriteInt(std::int32_t value);
  void WriteLong(std::int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  // Unsigned 16-bit byte count then the UTF-8 bytes; more than 65535 bytes throws std::length_error.
  void WriteUTF(std::string_view value);
  // Raw bytes, no length.
  void WriteBytes(std::span<const std::uint8_t> bytes);
  void WriteBytes(const ByteArray& other);

  std::uint8_t ReadByte();
  bool ReadBool();  // only 1 reads as true
  std::int16_t ReadShort();
  std::uint16_t ReadUShort();
  std::int32_t ReadInt();
  std::int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  std::string ReadUTF();
  std::vector<std::uint8_t> ReadBytes(std::size_t count);

  std::size_t Position() const { return position_; }
  void Position(std::size_t position);  // beyond Length() throws std::out_of_range
  std::size_t Length() const { return bytes_.size(); }
  std::size_t BytesAvailable() const { return bytes_.size() - position_; }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() &&;

  bool operator==(const ByteArray& other) const { return bytes_ == other.bytes_; }

 private:
  void Put(const std::uint8_t* data, std::size_t size);
  template <class Read>
  auto Reading(Read read);

  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace velmora::sfs2x
