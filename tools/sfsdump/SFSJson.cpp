/*
 * Converts SFS values to JSON and back in two notations. The typed one names each value's type and
 * works both ways: ToTyped and ObjectEntries write it, FromTyped and ObjectFromEntries read it,
 * each pair calling itself through nested arrays and objects. The plain one is ordinary JSON whose
 * types are guessed from the values, and is only read. Text enters through Parse and leaves
 * through Write; bad input ends in a JsonError. JSON values built here take their memory from the
 * caller's allocator, which must outlive them.
 */
#include "tools/sfsdump/SFSJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <limits>

namespace velmora::sfs2x::json {
namespace {

using rapidjson::Value;

// Passing the allocator makes RapidJSON copy the characters, so temporaries such as a ToHex result
// may be given. The explicit length keeps zero characters inside the string.
Value Str(std::string_view s, Allocator& a) { return Value(s.data(), static_cast<rapidjson::SizeType>(s.size()), a); }

// Widens each element to int64 or double, which loses nothing for the types used here. Callers
// name T themselves because it cannot be deduced from a vector for a span parameter.
template <class T>
Value NumberArray(std::span<const T> items, Allocator& a) {
  Value out(rapidjson::kArrayType);
  for (const T& x : items) {
    if constexpr (std::is_floating_point_v<T>) {
      out.PushBack(Value(static_cast<double>(x)), a);
    } else {
      out.PushBack(Value(static_cast<std::int64_t>(x)), a);
    }
  }
  return out;
}

// Gives the bare JSON value without its type name; ToTyped and ObjectEntries add that beside it.
// Several types share one JSON shape, such as the integer types or the two string types, so the
// result alone cannot be read back.
Value Payload(const SFSDataWrapper& w, Allocator& a) {
  const auto& v = w.Data();
  switch (w.Type()) {
    case SFSDataType::Null: return Value(rapidjson::kNullType);
    case SFSDataType::Bool: return Value(std::get<bool>(v));
    case SFSDataType::Byte: return Value(static_cast<unsigned>(std::get<std::uint8_t>(v)));
    case SFSDataType::Short: return Value(static_cast<int>(std::get<std::int16_t>(v)));
    case SFSDataType::Int: return Value(std::get<std::int32_t>(v));
    case SFSDataType::Long: return Value(static_cast<std::int64_t>(std::get<std::int64_t>(v)));
    // Every float is exact as a double. 0.1f shows as 0.10000000149011612, and the cast in
    // FromTyped turns that back into the same float.
    case SFSDataType::Float: return Value(static_cast<double>(std::get<float>(v)));
    case SFSDataType::Double: return Value(std::get<double>(v));
    case SFSDataType::UtfString:
    case SFSDataType::Text: return Str(std::get<std::pmr::string>(v), a);
    case SFSDataType::BoolArray: {
      Value out(rapidjson::kArrayType);
      for (bool b : std::get<std::vector<bool>>(v)) out.PushBack(Value(b), a);
      return out;
    }
    // Bytes become one hex string, not a list of numbers; FromTyped expects the same form.
    case SFSDataType::ByteArray: return Str(ToHex(std::get<std::pmr::vector<std::uint8_t>>(v)), a);
    case SFSDataType::ShortArray: return NumberArray<std::int16_t>(std::get<std::pmr::vector<std::int16_t>>(v), a);
    case SFSDataType::IntArray: return NumberArray<std::int32_t>(std::get<std::pmr::vector<std::int32_t>>(v), a);
    case SFSDataType::LongArray: return NumberArray<std::int64_t>(std::get<std::pmr::vector<std::int64_t>>(v), a);
    case SFSDataType::FloatArray: return NumberArray<float>(std::get<std::pmr::vector<float>>(v), a);
    case SFSDataType::DoubleArray: return NumberArray<double>(std::get<std::pmr::vector<double>>(v), a);
    case SFSDataType::UtfStringArray: {
      Value out(rapidjson::kArrayType);
      for (const auto& s : std::get<std::vector<std::string>>(v)) out.PushBack(Str(s, a), a);
      return out;
    }
    case SFSDataType::SFSArray: {
      Value out(rapidjson::kArrayType);
      // Array items have no key, but each can be of a different type, so each carries its own type
      // name.
      for (const auto& item : std::get<SFSArrayPtr>(v)->Items()) out.PushBack(ToTyped(item, a), a);
      return out;
    }
    case SFSDataType::SFSObject: return ObjectEntries(*std::get<SFSObjectPtr>(v), a);
    case SFSDataType::Class: break;
  }
  throw JsonError("cannot show type " + std::string(DataTypeName(w.Type())));
}

// Being noreturn lets FromTyped end with this call and lets FromHex leave its digit unset on the
// failing branch.
[[noreturn]] void Bad(const std::string& what) { throw JsonError(what); }

// Both limits are inclusive and are checked before the callers cast to a smaller type. With 0 to
// 255, the value 300 throws instead of being cut to 44. Numbers written with a fraction, such as
// 1.0, are refused too.
std::int64_t Integer(const Value& v, std::int64_t lo, std::int64_t hi, const char* type) {
  if (!v.IsInt64()) Bad(std::string(type) + " needs an integer");
  const std::int64_t x = v.GetInt64();
  if (x < lo || x > hi) Bad(std::string(type) + " value " + std::to_string(x) + " out of range");
  return x;
}

// Accepts integers as well, so 3 is valid for a double. Integers beyond 2^53 may be rounded.
double Number(const Value& v, const char* type) {
  if (!v.IsNumber()) Bad(std::string(type) + " needs a number");
  return v.GetDouble();
}

std::string StringOf(const Value& v, const char* type) {
  if (!v.IsString()) Bad(std::string(type) + " needs a string");
  return std::string(v.GetString(), v.GetStringLength());
}

// The result is a view into `v`, not a copy, so `v` must stay alive while it is used.
Value::ConstArray ArrayOf(const Value& v, const char* type) {
  if (!v.IsArray()) Bad(std::string(type) + " needs a JSON array");
  return v.GetArray();
}

// Copies into the pmr vector type that the byte array value holds, as Payload reads it.
std::pmr::vector<std::uint8_t> Bytes(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Applies `each` to every item and keeps their order; an exception from `each` discards the
// partial list. Booleans and strings override List, because those arrays are stored in plain
// std::vector.
template <class T, class List = std::pmr::vector<T>, class F>
List Items(const Value& v, const char* type, F each) {
  List out;
  for (const auto& item : ArrayOf(v, type)) out.push_back(each(item));
  return out;
}

}  // namespace

// Writes a list of entries instead of a JSON object, so the order of Entries() is kept. Each entry
// is a typed value with an added "key", which is why ObjectFromEntries can pass it to FromTyped
// whole.
Value ObjectEntries(const SFSObject& object, Allocator& a) {
  Value out(rapidjson::kArrayType);
  for (const auto& [key, value] : object.Entries()) {
    Value entry(rapidjson::kObjectType);
    entry.AddMember("key", Str(key, a), a);
    entry.AddMember("type", Str(std::string(DataTypeName(value.Type())), a), a);
    entry.AddMember("value", Payload(value, a), a);
    // PushBack moves the entry into the list and leaves it null, so a new one is made on each
    // pass.
    out.PushBack(entry, a);
  }
  return out;
}

Value ToTyped(const SFSDataWrapper& value, Allocator& a) {
  Value out(rapidjson::kObjectType);
  out.AddMember("type", Str(std::string(DataTypeName(value.Type())), a), a);
  out.AddMember("value", Payload(value, a), a);
  return out;
}

// Reads the list that ObjectEntries writes, adding entries in their listed order. An empty list
// gives an empty object.
SFSObjectPtr ObjectFromEntries(const Value& entries) {
  auto object = SFSObject::NewInstance();
  for (const auto& entry : ArrayOf(entries, "SFS_OBJECT")) {
    if (!entry.IsObject() || !entry.HasMember("key") || !entry["key"].IsString()) {
      Bad("SFS_OBJECT entries need a string \"key\"");
    }
    const std::string key(entry["key"].GetString(), entry["key"].GetStringLength());
    // Checked before Put, so a repeated key is reported and not left to whatever Put does with it.
    if (object->ContainsKey(key)) Bad("duplicate key \"" + key + "\"");
    // The limit counts bytes, not characters: 128 two-byte UTF-8 characters make 256 bytes and are
    // refused.
    if (key.size() > 255) Bad("key longer than 255 bytes");
    object->Put(key, FromTyped(entry));
  }
  return object;
}

// The stated type decides how "value" is read, and a value that does not match throws; nothing is
// converted from strings to numbers or the like. Members other than "type" and "value" are
// ignored.
SFSDataWrapper FromTyped(const Value& typed) {
  if (!typed.IsObject() || !typed.HasMember("type") || !typed["type"].IsString()) {
    Bad("a typed value needs a string \"type\"");
  }
  const std::string name = typed["type"].GetString();
  const auto type = DataTypeFromName(name);
  // Class is refused together with unknown names, so the Class case in the switch is there only to
  // cover the enum.
  if (!type || *type == SFSDataType::Class) Bad("unknown type \"" + name + "\"");
  static const Value kNull;
  // A missing "value" reads as null. That suits the null type, while the other types then fail
  // their own check with a message naming the type.
  const Value& v = typed.HasMember("value") ? typed["value"] : kNull;
  // Points into `name`, which lives until the function returns, so the lambdas below may use it.
  const char* t = name.c_str();
  switch (*type) {
    case SFSDataType::Null: return {};
    case SFSDataType::Bool:
      if (!v.IsBool()) Bad("BOOL needs true or false");
      return {SFSDataType::Bool, v.GetBool()};
    case SFSDataType::Byte: return {SFSDataType::Byte, static_cast<std::uint8_t>(Integer(v, 0, 255, t))};
    case SFSDataType::Short: return {SFSDataType::Short, static_cast<std::int16_t>(Integer(v, -32768, 32767, t))};
    case SFSDataType::Int:
      return {SFSDataType::Int, static_cast<std::int32_t>(Integer(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max(), t))};
    case SFSDataType::Long:
      return {SFSDataType::Long, Integer(v, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max(), t)};
    case SFSDataType::Float: return {SFSDataType::Float, static_cast<float>(Number(v, t))};
    case SFSDataType::Double: return {SFSDataType::Double, Number(v, t)};
    case SFSDataType::UtfString: return {SFSDataType::UtfString, std::pmr::string(StringOf(v, t))};
    case SFSDataType::Text: return {SFSDataType::Text, std::pmr::string(StringOf(v, t))};
    case SFSDataType::BoolArray:
      return {SFSDataType::BoolArray, Items<bool, std::vector<bool>>(v, t, [](const Value& x) {
                if (!x.IsBool()) Bad("BOOL_ARRAY items are true or false");
                return x.GetBool();
              })};
    case SFSDataType::ByteArray: return {SFSDataType::ByteArray, Bytes(FromHex(StringOf(v, t)))};
    case SFSDataType::ShortArray:
      return {SFSDataType::ShortArray, Items<std::int16_t>(v, t, [&](const Value& x) {
                return static_cast<std::int16_t>(Integer(x, -32768, 32767, t));
              })};
    case SFSDataType::IntArray:
      return {SFSDataType::IntArray, Items<std::int32_t>(v, t, [&](const Value& x) {
                return static_cast<std::int32_t>(Integer(x, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max(), t));
              })};
    case SFSDataType::LongArray:
      return {SFSDataType::LongArray, Items<std::int64_t>(v, t, [&](const Value& x) {
                return Integer(x, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), t);
              })};
    case SFSDataType::FloatArray:
      return {SFSDataType::FloatArray,
              Items<float>(v, t, [&](const Value& x) { return static_cast<float>(Number(x, t)); })};
    case SFSDataType::DoubleArray:
      return {SFSDataType::DoubleArray, Items<double>(v, t, [&](const Value& x) { return Number(x, t); })};
    case SFSDataType::UtfStringArray:
      return {SFSDataType::UtfStringArray, Items<std::string, std::vector<std::string>>(v, t, [&](const Value& x) { return StringOf(x, t); })};
    case SFSDataType::SFSArray: {
      auto array = SFSArray::NewInstance();
      for (const auto& item : ArrayOf(v, t)) array->Add(FromTyped(item));
      return {SFSDataType::SFSArray, array};
    }
    case SFSDataType::SFSObject: return {SFSDataType::SFSObject, ObjectFromEntries(v)};
    case SFSDataType::Class: break;
  }
  Bad("unknown type \"" + name + "\"");
}

// Picks the type from the JSON value. The number tests run from narrow to wide, because a small
// integer passes all three: 5 becomes Int, 3000000000 becomes Long, and 2.0 or an integer above
// the int64 range becomes Double. Byte, Short, Float and the typed number arrays cannot be
// produced this way.
SFSDataWrapper FromPlain(const Value& v) {
  if (v.IsNull()) return {};
  if (v.IsBool()) return {SFSDataType::Bool, v.GetBool()};
  if (v.IsInt()) return {SFSDataType::Int, static_cast<std::int32_t>(v.GetInt())};
  if (v.IsInt64()) return {SFSDataType::Long, static_cast<std::int64_t>(v.GetInt64())};
  if (v.IsNumber()) return {SFSDataType::Double, v.GetDouble()};
  if (v.IsString()) return {SFSDataType::UtfString, std::pmr::string(v.GetString(), v.GetStringLength())};
  if (v.IsArray()) {
    auto array = SFSArray::NewInstance();
    for (const auto& item : v.GetArray()) array->Add(FromPlain(item));
    return {SFSDataType::SFSArray, array};
  }
  // Only objects get this far. One with "bytes" as its single member and a string in it stands for
  // a byte array: {"bytes": "0aff"} gives the bytes 10 and 255. With a second member it stays an
  // ordinary object.
  if (v.MemberCount() == 1 && v.HasMember("bytes") && v["bytes"].IsString()) {
    return {SFSDataType::ByteArray, Bytes(FromHex(v["bytes"].GetString()))};
  }
  auto object = SFSObject::NewInstance();
  for (const auto& member : v.GetObject()) {
    const std::string key(member.name.GetString(), member.name.GetStringLength());
    if (key.size() > 255) Bad("key longer than 255 bytes");
    object->Put(key, FromPlain(member.value));
  }
  return {SFSDataType::SFSObject, object};
}

SFSObjectPtr ObjectFromPlainJson(std::string_view text) {
  const auto doc = Parse(text);
  if (!doc.IsObject()) Bad("expected a JSON object");
  auto value = FromPlain(doc);
  // The "bytes" form is also a JSON object and passes the first check, so the converted type has
  // to be tested before the variant is read as an object.
  if (value.Type() != SFSDataType::SFSObject) Bad("expected a JSON object, not a byte array");
  return std::get<SFSObjectPtr>(value.Data());
}

// Accept reports failure for NaN and infinity, which these writers refuse although Parse can read
// them; that becomes an exception, so no partial text is returned.
std::string Write(const Value& value, bool pretty) {
  rapidjson::StringBuffer buffer;
  bool ok;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 1);
    ok = value.Accept(writer);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ok = value.Accept(writer);
  }
  if (!ok) Bad("value cannot be written as JSON");
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The length is passed along, so the text needs no terminating zero. Full precision makes a
// printed double read back as the same bits; RapidJSON's faster default may be off in the last
// digit. Anything but whitespace after the first value is an error.
rapidjson::Document Parse(std::string_view text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  if (doc.HasParseError()) {
    Bad(std::string("bad JSON at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
        rapidjson::GetParseError_En(doc.GetParseError()));
  }
  return doc;
}

// Two lower-case digits a byte, high half first and without separators: 0x2F gives "2f". FromHex
// reverses it.
std::string ToHex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Accepts both letter cases and skips whitespace anywhere, even between the two digits of a byte:
// "1 2" gives 0x12. Empty input gives no bytes.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting, since 0 is
  // a valid digit.
  int high = -1;
  for (char c : hex) {
    int nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else Bad(std::string("not a hex digit: '") + c + "'");
    if (high < 0) {
      high = nibble;
    } else {
      // For "4a" the waiting digit is 4 and the new one 10, so 4 << 4 | 10 gives 74.
      out.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  // A digit still waiting at the end has no partner, so "4a F" throws instead of dropping the F.
  if (high >= 0) Bad("odd number of hex digits");
  return out;
}

}  // namespace velmora::sfs2x::json
