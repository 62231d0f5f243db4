#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmora::engine {

class Value;
using ValueVector = std::vector<Value>;
// Keys sorted, so iteration order is the same on every run.
using ValueMap = std::map<std::string, Value>;

// A property-list value: the dictionary reader's output.
class Value {
public:
    enum class Type { NONE, BOOLEAN, INTEGER, DOUBLE, STRING, VECTOR, MAP };

    Value() = default;
    Value(bool v) : v_(v) {}
    Value(int v) : v_(static_cast<long long>(v)) {}
    Value(long long v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(ValueVector v) : v_(std::move(v)) {}
    Value(ValueMap v) : v_(std::move(v)) {}

    Type getType() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return getType() == Type::NONE; }

    // Conversions in the loose way property lists are read: numbers from strings, strings from
    // numbers, false/0/empty for what does not convert.
    bool asBool() const;
    int asInt() const;
    long long asInt64() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;
    // Empty containers for values of another type.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    ValueVector& asValueVector();
    ValueMap& asValueMap();

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, long long, double, std::string, ValueVector, ValueMap> v_;
};

}  // namespace velmora::engine
