#pragma once

// JSON forms of SFS values, shared by the dump tool, the command-line client and tests.
//
// Typed form (lossless): {"type": "SFS_OBJECT", "value": [{"key": k, "type": T, "value": v}, ...]},
// arrays as {"type": "SFS_ARRAY", "value": [{"type": T, "value": v}, ...]}; BYTE_ARRAY values are
// hex strings, FLOAT/DOUBLE numbers, LONG 64-bit integers, typed arrays JSON arrays.
//
// Plain form (for people typing a command): a JSON object whose types are inferred: integers
// become INT (LONG when outside 32 bits), other numbers DOUBLE, strings UTF_STRING, objects
// SFS_OBJECT, arrays SFS_ARRAY; {"bytes": "<hex>"} is a BYTE_ARRAY.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "platform/sfs2x/codec/SFSArray.h"
#include "platform/sfs2x/codec/SFSObject.h"

namespace velmora::sfs2x::json {

// Bad JSON, or JSON that does not describe a valid value.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Allocator = rapidjson::Document::AllocatorType;

rapidjson::Value ToTyped(const SFSDataWrapper& value, Allocator& allocator);
rapidjson::Value ObjectEntries(const SFSObject& object, Allocator& allocator);  // the [{key,type,value}] list
SFSDataWrapper FromTyped(const rapidjson::Value& typed);
SFSObjectPtr ObjectFromEntries(const rapidjson::Value& entries);

SFSDataWrapper FromPlain(const rapidjson::Value& plain);
SFSObjectPtr ObjectFromPlainJson(std::string_view text);

std::string Write(const rapidjson::Value& value, bool pretty = false);
rapidjson::Document Parse(std::string_view text);

std::string ToHex(std::span<const std::uint8_t> bytes);
// Accepts upper or lower case and ignores whitespace; throws JsonError on anything else.
std::vector<std::uint8_t> FromHex(std::string_view hex);

}  // namespace velmora::sfs2x::json
