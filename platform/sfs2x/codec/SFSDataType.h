#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::sfs2x {

// Wire type codes of SFSObject/SFSArray values.
enum class SFSDataType : std::uint8_t {
  Null = 0x00,
  Bool = 0x01,
  Byte = 0x02,
  Short = 0x03,
  Int = 0x04,
  Long = 0x05,
  Float = 0x06,
  Double = 0x07,
  UtfString = 0x08,
  BoolArray = 0x09,
  ByteArray = 0x0A,
  ShortArray = 0x0B,
  IntArray = 0x0C,
  LongArray = 0x0D,
  FloatArray = 0x0E,
  DoubleArray = 0x0F,
  UtfStringArray = 0x10,
  SFSArray = 0x11,
  SFSObject = 0x12,
  Class = 0x13,  // never sent on the wire; decoding it is an error
  Text = 0x14,
};

// "NULL", "BOOL", ..., "UTF_STRING_ARRAY", "SFS_OBJECT", "TEXT": the names used in dumps.
std::string_view DataTypeName(SFSDataType type);
std::optional<SFSDataType> DataTypeFromName(std::string_view name);

}  // namespace velmora::sfs2x
