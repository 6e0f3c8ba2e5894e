/*
 * Typed reads over the loosely typed Value. Each reader takes a pointer, where null means missing,
 * checks which kind the value holds, and returns its default when the kind does not fit. The
 * overloads taking an optional go through ptr to the same pointer readers. field looks a key up in
 * a Dictionary, and each *Field reader chains that lookup into the matching reader.
 */
#include "common/ValueReaders.h"

#include <cmath>
#include <limits>

namespace pellox {

namespace {
// Turns an empty optional into null, so the optional overloads share the pointer readers' handling
// of a missing value.
const Value* ptr(const std::optional<Value>& v) {
    return v ? &*v : nullptr;
}
}  // namespace

std::int64_t toInteger(const Value* value, std::int64_t fallback) {
    if (!value) return fallback;
    // Kinds are tried in order: integer, then boolean, then real. A string, date, list or
    // dictionary falls through to the fallback.
    if (const auto* i = value->integer()) return *i;
    if (const auto* b = value->boolean()) return *b ? 1 : 0;
    if (const auto* r = value->real()) {
        // NaN has no integer value, so it reads like a missing value.
        if (std::isnan(*r)) return fallback;
        // 2^63 is exactly representable; anything at or past it clamps.
        constexpr double limit = 9223372036854775808.0;
        // Infinities clamp as well: +inf gives INT64_MAX and -inf gives INT64_MIN. -2^63 itself is
        // not below -limit, so it passes to the cast, which yields INT64_MIN exactly.
        if (*r >= limit) return std::numeric_limits<std::int64_t>::max();
        if (*r < -limit) return std::numeric_limits<std::int64_t>::min();
        // Truncation goes toward zero, not downward: 3.9 gives 3 and -2.7 gives -2.
        return static_cast<std::int64_t>(std::trunc(*r));
    }
    return fallback;
}

std::int64_t toInteger(const std::optional<Value>& value, std::int64_t fallback) {
    return toInteger(ptr(value), fallback);
}

bool toBool(const Value* value, bool fallback) {
    if (!value) return fallback;
    if (const auto* b = value->boolean()) return *b;
    if (const auto* i = value->integer()) return *i != 0;
    // -0.0 compares equal to 0.0 and reads false; NaN compares unequal and reads true.
    if (const auto* r = value->real()) return *r != 0.0;
    return fallback;
}

bool toBool(const std::optional<Value>& value, bool fallback) {
    return toBool(ptr(value), fallback);
}

std::string toString(const Value* value, std::string_view fallback) {
    // Only a string value counts; numbers are not turned into text.
    if (value && value->string()) return *value->string();
    return std::string(fallback);
}

std::string toString(const std::optional<Value>& value, std::string_view fallback) {
    return toString(ptr(value), fallback);
}

std::optional<DateTime> toDate(const Value* value) {
    if (value && value->date()) return *value->date();
    return std::nullopt;
}

std::optional<DateTime> toDate(const std::optional<Value>& value) {
    return toDate(ptr(value));
}

std::vector<Dictionary> toDictionaryArray(const Value* value) {
    std::vector<Dictionary> out;
    // A missing value or a non-list gives an empty vector.
    if (!value || !value->array()) return out;
    // Room is reserved for every element, though only the dictionaries are kept.
    out.reserve(value->array()->size());
    for (const Value& e : *value->array())
        if (const auto* d = e.dictionary()) out.push_back(*d);
    return out;
}

std::vector<Dictionary> toDictionaryArray(const std::optional<Value>& value) {
    return toDictionaryArray(ptr(value));
}

std::vector<std::string> toStringArray(const Value* value) {
    std::vector<std::string> out;
    if (!value || !value->array()) return out;
    out.reserve(value->array()->size());
    for (const Value& e : *value->array())
        if (const auto* s = e.string()) out.push_back(*s);
    return out;
}

std::vector<std::string> toStringArray(const std::optional<Value>& value) {
    return toStringArray(ptr(value));
}

const Value* field(const Dictionary& record, std::string_view key) {
    auto it = record.find(key);
    // The pointer points into `record` and is usable only while that record lives unchanged; null
    // when the key is absent, which every reader turns into its fallback.
    return it == record.end() ? nullptr : &it->second;
}

std::int64_t integerField(const Dictionary& record, std::string_view key, std::int64_t fallback) {
    return toInteger(field(record, key), fallback);
}

bool boolField(const Dictionary& record, std::string_view key, bool fallback) {
    return toBool(field(record, key), fallback);
}

std::string stringField(const Dictionary& record, std::string_view key, std::string_view fallback) {
    return toString(field(record, key), fallback);
}

std::optional<DateTime> dateField(const Dictionary& record, std::string_view key) {
    return toDate(field(record, key));
}

}  // namespace pellox
