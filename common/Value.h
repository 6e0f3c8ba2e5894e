#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pellox {

class Value;

// Dates keep microseconds since the Unix epoch; everything the system shows prints to the second.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// One property-list value: what the preference store keeps and what crosses the IPC socket.
// Absence is never a Value; it is an empty std::optional<Value> wherever a value may be missing.
//
// Lists and dictionaries are shared between copies until one of them is changed through
// mutableArray() or mutableDictionary(), so handing out a copy of a long log costs nothing.
class Value {
public:
    // In the order of the alternatives below. Bytes, List and Map are the kinds that hold a Data,
    // an Array and a Dictionary; named apart from those types so that neither hides the other.
    enum class Type { Boolean, Integer, Real, String, Date, Bytes, List, Map };

    // A default value is the boolean false, so that containers of values can be resized.
    Value() : m_v(false) {}
    Value(bool b) : m_v(b) {}
    template <typename I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I i) : m_v(static_cast<std::int64_t>(i)) {}
    Value(double d) : m_v(d) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(DateTime d) : m_v(d) {}
    Value(pellox::Data d) : m_v(std::move(d)) {}
    Value(pellox::Array a) : m_v(std::make_shared<pellox::Array>(std::move(a))) {}
    Value(pellox::Dictionary d) : m_v(std::make_shared<pellox::Dictionary>(std::move(d))) {}

    Type type() const { return static_cast<Type>(m_v.index()); }

    // Each accessor gives the value when it has that type, and nullptr otherwise.
    const bool* boolean() const { return std::get_if<bool>(&m_v); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_v); }
    const double* real() const { return std::get_if<double>(&m_v); }
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const DateTime* date() const { return std::get_if<DateTime>(&m_v); }
    const pellox::Data* data() const { return std::get_if<pellox::Data>(&m_v); }
    const pellox::Array* array() const {
        auto* shared = std::get_if<ArrayPtr>(&m_v);
        return shared ? (*shared ? shared->get() : &emptyArray()) : nullptr;
    }
    const pellox::Dictionary* dictionary() const {
        auto* shared = std::get_if<DictionaryPtr>(&m_v);
        return shared ? (*shared ? shared->get() : &emptyDictionary()) : nullptr;
    }
    // For changing a list or dictionary in place: this copy gets its own elements first when it
    // shares them with another.
    pellox::Array* mutableArray();
    pellox::Dictionary* mutableDictionary();

    // Booleans, integers and reals are all numbers, as the values sent between processes are.
    bool isNumber() const {
        return type() == Type::Boolean || type() == Type::Integer || type() == Type::Real;
    }

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    // A moved-from list or dictionary reads as empty.
    static const pellox::Array& emptyArray();
    static const pellox::Dictionary& emptyDictionary();

    using ArrayPtr = std::shared_ptr<pellox::Array>;
    using DictionaryPtr = std::shared_ptr<pellox::Dictionary>;
    std::variant<bool, std::int64_t, double, std::string, DateTime, pellox::Data, ArrayPtr,
                 DictionaryPtr>
        m_v;
};

// A dictionary from fields named by constants ({RecordKey::Time, value}), which std::map's own
// list initialisation cannot take, since a std::string_view does not turn into a key implicitly.
// A repeated key keeps its first value.
Dictionary makeDictionary(std::initializer_list<std::pair<std::string_view, Value>> fields);

// A readable rendering for messages, logs and the command-line client (dates in ISO 8601, UTC).
std::string describe(const Value& value);

}  // namespace pellox
