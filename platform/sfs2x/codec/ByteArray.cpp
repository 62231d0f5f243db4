/*
 * Packs and unpacks big-endian numbers, length-prefixed strings and raw bytes at a moving
 * position. Every ByteArray write ends in Put, which grows the buffer, and every read ends in
 * ByteReader::Take, which checks the bounds. ByteArray's own reads run on a short-lived ByteReader
 * over its bytes, so the decoding exists once. Reads and writes share one position, so a caller
 * who wants to read back what it has just written must first move the position back.
 */
#include "platform/sfs2x/codec/ByteArray.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace velmora::sfs2x {
namespace {

// Works on the unsigned twin of T, so the right shift brings in zeros and not the sign, and fills
// the output from its last byte backwards. For the 16-bit value -2 the bits are 0xFFFE: out[1]
// gets FE, then out[0] gets FF.
template <class T>
void StoreBig(std::uint8_t* out, T value) {
  using U = std::make_unsigned_t<T>;
  auto bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[sizeof(T) - 1 - i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits = static_cast<U>(bits >> 8);
  }
}

// Shifts each byte in from the right, so the first one ends up highest: 01 2C gives 0x01, then
// 0x012C, which is 300. The caller must have checked that sizeof(T) bytes are there.
template <class T>
T LoadBig(const std::uint8_t* in) {
  using U = std::make_unsigned_t<T>;
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>((bits << 8) | in[i]);
  return static_cast<T>(bits);
}

}  // namespace

ByteArray::ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
ByteArray::ByteArray(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

// Overwrites what lies at the position and grows only by what does not fit. With 4 bytes held and
// the position at 3, writing 4 bytes resizes to 7, replaces the last old byte and leaves the
// position at 7.
void ByteArray::Put(const std::uint8_t* data, std::size_t size) {
  if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
  // An empty span may carry a null pointer, which memcpy must not get even for zero bytes.
  if (size) std::memcpy(bytes_.data() + position_, data, size);
  position_ += size;
}

const std::uint8_t* ByteReader::Take(std::size_t size) {
  // Compares with the bytes left instead of adding to the position, so a huge size cannot wrap
  // around. This relies on position_ never being beyond the end.
  if (size > bytes_.size() - position_) {
    throw std::out_of_range("ByteArray: read of " + std::to_string(size) + " bytes at " +
                            std::to_string(position_) + " past the end (" +
                            std::to_string(bytes_.size()) + ")");
  }
  const std::uint8_t* p = bytes_.data() + position_;
  position_ += size;
  return p;
}

std::uint8_t ByteReader::ReadByte() { return *Take(1); }
bool ByteReader::ReadBool() { return ReadByte() == 1; }
std::int16_t ByteReader::ReadShort() { return LoadBig<std::int16_t>(Take(2)); }
std::uint16_t ByteReader::ReadUShort() { return LoadBig<std::uint16_t>(Take(2)); }
std::int32_t ByteReader::ReadInt() { return LoadBig<std::int32_t>(Take(4)); }
std::int64_t ByteReader::ReadLong() { return LoadBig<std::int64_t>(Take(8)); }
float ByteReader::ReadFloat() { return std::bit_cast<float>(ReadInt()); }
double ByteReader::ReadDouble() { return std::bit_cast<double>(ReadLong()); }

// Two steps that must fail as one: if the length is 5 but only 3 bytes follow, the position goes
// back to before the length, not after it.
std::string ByteReader::ReadUTF() {
  const std::size_t start = position_;
  const std::uint16_t size = ReadUShort();
  if (size > BytesAvailable()) {
    position_ = start;
    throw std::out_of_range("ByteArray: UTF length " + std::to_string(size) + " beyond the data");
  }
  const auto* p = Take(size);
  return std::string(reinterpret_cast<const char*>(p), size);
}

std::vector<std::uint8_t> ByteReader::ReadBytes(std::size_t count) {
  const auto* p = Take(count);
  return std::vector<std::uint8_t>(p, p + count);
}

std::span<const std::uint8_t> ByteReader::ReadSpan(std::size_t count) { return {Take(count), count}; }

void ByteReader::Position(std::size_t position) {
  if (position > bytes_.size()) throw std::out_of_range("ByteArray: position beyond the end");
  position_ = position;
}

// Reads go through a ByteReader at this position; it moves on only when the read succeeds.
template <class Read>
auto ByteArray::Reading(Read read) {
  // This template has to stand above the Read methods that use it, because its auto return type
  // must be deduced before they can call it.
  ByteReader reader(bytes_, position_);
  auto value = read(reader);
  position_ = reader.Position();
  return value;
}

void ByteArray::WriteByte(std::uint8_t value) { Put(&value, 1); }
void ByteArray::WriteBool(bool value) { WriteByte(value ? 1 : 0); }

void ByteArray::WriteShort(std::int16_t value) {
  std::uint8_t b[2];
  StoreBig(b, value);
  Put(b, 2);
}

void ByteArray::WriteUShort(std::uint16_t value) {
  std::uint8_t b[2];
  StoreBig(b, value);
  Put(b, 2);
}

void ByteArray::WriteInt(std::int32_t value) {
  std::uint8_t b[4];
  StoreBig(b, value);
  Put(b, 4);
}

void ByteArray::WriteLong(std::int64_t value) {
  std::uint8_t b[8];
  StoreBig(b, value);
  Put(b, 8);
}

// Writes the IEEE bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 3F 80 00
// 00.
void ByteArray::WriteFloat(float value) { WriteInt(std::bit_cast<std::int32_t>(value)); }
void ByteArray::WriteDouble(double value) { WriteLong(std::bit_cast<std::int64_t>(value)); }

void ByteArray::WriteUTF(std::string_view value) {
  // Checked before anything is written, so a string that is too long leaves the buffer and
  // position untouched. The limit counts bytes, not characters.
  if (value.size() > 0xFFFF) throw std::length_error("ByteArray: UTF string longer than 65535 bytes");
  WriteUShort(static_cast<std::uint16_t>(value.size()));
  Put(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

void ByteArray::WriteBytes(std::span<const std::uint8_t> bytes) { Put(bytes.data(), bytes.size()); }
// Copies the whole of the other buffer, wherever its position stands.
void ByteArray::WriteBytes(const ByteArray& other) { WriteBytes(std::span(other.bytes_)); }

std::uint8_t ByteArray::ReadByte() { return Reading([](ByteReader& r) { return r.ReadByte(); }); }
bool ByteArray::ReadBool() { return Reading([](ByteReader& r) { return r.ReadBool(); }); }
std::int16_t ByteArray::ReadShort() { return Reading([](ByteReader& r) { return r.ReadShort(); }); }
std::uint16_t ByteArray::ReadUShort() { return Reading([](ByteReader& r) { return r.ReadUShort(); }); }
std::int32_t ByteArray::ReadInt() { return Reading([](ByteReader& r) { return r.ReadInt(); }); }
std::int64_t ByteArray::ReadLong() { return Reading([](ByteReader& r) { return r.ReadLong(); }); }
float ByteArray::ReadFloat() { return Reading([](ByteReader& r) { return r.ReadFloat(); }); }
double ByteArray::ReadDouble() { return Reading([](ByteReader& r) { return r.ReadDouble(); }); }
std::string ByteArray::ReadUTF() { return Reading([](ByteReader& r) { return r.ReadUTF(); }); }
std::vector<std::uint8_t> ByteArray::ReadBytes(std::size_t count) {
  return Reading([count](ByteReader& r) { return r.ReadBytes(count); });
}

void ByteArray::Position(std::size_t position) {
  // The end itself is allowed, as that is where appending starts.
  if (position > bytes_.size()) throw std::out_of_range("ByteArray: position beyond the end");
  position_ = position;
}

std::vector<std::uint8_t> ByteArray::TakeBytes() && {
  // The vector is empty after the move, so the position must return to 0 to stay within it.
  position_ = 0;
  return std::move(bytes_);
}

}  // namespace velmora::sfs2x
