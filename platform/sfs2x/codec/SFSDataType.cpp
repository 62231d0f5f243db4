/*
 * Maps type codes to their dump names and back through one table.
 */
#include "platform/sfs2x/codec/SFSDataType.h"

#include <array>

namespace velmora::sfs2x {
namespace {

// Indexed by type code, so the order must follow SFSDataType: 21 entries cover 0x00 to 0x14, with
// TEXT at 20.
constexpr std::array<std::string_view, 21> kNames = {
    "NULL",        "BOOL",       "BYTE",         "SHORT",        "INT",
    "LONG",        "FLOAT",      "DOUBLE",       "UTF_STRING",   "BOOL_ARRAY",
    "BYTE_ARRAY",  "SHORT_ARRAY", "INT_ARRAY",   "LONG_ARRAY",   "FLOAT_ARRAY",
    "DOUBLE_ARRAY", "UTF_STRING_ARRAY", "SFS_ARRAY", "SFS_OBJECT", "CLASS",
    "TEXT"};

}  // namespace

std::string_view DataTypeName(SFSDataType type) {
  auto index = static_cast<std::size_t>(type);
  return index < kNames.size() ? kNames[index] : std::string_view("?");
}

// Needs an exact, case-sensitive match; "int" gives nullopt.
std::optional<SFSDataType> DataTypeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<SFSDataType>(i);
  }
  return std::nullopt;
}

}  // namespace velmora::sfs2x
