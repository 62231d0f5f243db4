/*
 * Converts a stored variant to whatever type the caller asks for, falling back to false, zero or
 * empty instead of failing. Each conversion switches on getType, which is the variant's index, so
 * the Type enum must list its names in the same order as the variant's alternatives.
 */
#include "platform/engine/Value.h"

#include <charconv>
#include <cstdlib>

namespace velmora::engine {

namespace {
// Shared empties that the const container getters can return by reference without creating a
// temporary.
const ValueVector emptyVector;
const ValueMap emptyMap;
}  // namespace

bool Value::asBool() const {
    switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_);
    case Type::INTEGER: return std::get<long long>(v_) != 0;
    case Type::DOUBLE: return std::get<double>(v_) != 0;
    case Type::STRING: {
        const auto& s = std::get<std::string>(v_);
        // Only these three texts are false; "no" and "0.0" are true.
        return !(s.empty() || s == "0" || s == "false");
    }
    default: return false;
    }
}

long long Value::asInt64() const {
    switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? 1 : 0;
    case Type::INTEGER: return std::get<long long>(v_);
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    case Type::DOUBLE: return static_cast<long long>(std::get<double>(v_));
    // Reads the leading number, so "12px" gives 12 and "abc" gives 0.
    case Type::STRING: return std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10);
    default: return 0;
    }
}

int Value::asInt() const { return static_cast<int>(asInt64()); }

double Value::asDouble() const {
    switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? 1 : 0;
    case Type::INTEGER: return static_cast<double>(std::get<long long>(v_));
    case Type::DOUBLE: return std::get<double>(v_);
    case Type::STRING: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0;
    }
}

float Value::asFloat() const { return static_cast<float>(asDouble()); }

std::string Value::asString() const {
    switch (getType()) {
    case Type::BOOLEAN: return std::get<bool>(v_) ? "true" : "false";
    case Type::INTEGER: return std::to_string(std::get<long long>(v_));
    case Type::DOUBLE: {
        // Shortest text that reads back as the same number: 0.1, not 0.10000000000000001.
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    case Type::STRING: return std::get<std::string>(v_);
    default: return {};
    }
}

const ValueVector& Value::asValueVector() const {
    return getType() == Type::VECTOR ? std::get<ValueVector>(v_) : emptyVector;
}
const ValueMap& Value::asValueMap() const { return getType() == Type::MAP ? std::get<ValueMap>(v_) : emptyMap; }

// Unlike the const version, this turns a value of another type into an empty vector, discarding
// what it held, so callers can start filling it straight away.
ValueVector& Value::asValueVector() {
    if (getType() != Type::VECTOR) v_ = ValueVector{};
    return std::get<ValueVector>(v_);
}
ValueMap& Value::asValueMap() {
    if (getType() != Type::MAP) v_ = ValueMap{};
    return std::get<ValueMap>(v_);
}

}  // namespace velmora::engine
