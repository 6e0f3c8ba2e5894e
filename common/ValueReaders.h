#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Value.h"

namespace pellox {

// Typed reads with a fallback: every stored record is loosely typed, and a reader that finds a
// value missing or of another type uses its default instead. Booleans, integers and reals all count
// as numbers (a real is truncated toward zero and clamped to 64 bits).

std::int64_t toInteger(const Value* value, std::int64_t fallback = 0);
std::int64_t toInteger(const std::optional<Value>& value, std::int64_t fallback = 0);
// Numbers only: non-zero is true.
bool toBool(const Value* value, bool fallback = false);
bool toBool(const std::optional<Value>& value, bool fallback = false);
std::string toString(const Value* value, std::string_view fallback = {});
std::string toString(const std::optional<Value>& value, std::string_view fallback = {});
std::optional<DateTime> toDate(const Value* value);
std::optional<DateTime> toDate(const std::optional<Value>& value);
// A list's dictionary elements, in order; other elements and non-lists give nothing.
std::vector<Dictionary> toDictionaryArray(const Value* value);
std::vector<Dictionary> toDictionaryArray(const std::optional<Value>& value);
// A list's string elements, in order; other elements and non-lists give nothing.
std::vector<std::string> toStringArray(const Value* value);
std::vector<std::string> toStringArray(const std::optional<Value>& value);

// The same reads on one field of a record.
const Value* field(const Dictionary& record, std::string_view key);
std::int64_t integerField(const Dictionary& record, std::string_view key,
                          std::int64_t fallback = 0);
bool boolField(const Dictionary& record, std::string_view key, bool fallback = false);
std::string stringField(const Dictionary& record, std::string_view key,
                        std::string_view fallback = {});
std::optional<DateTime> dateField(const Dictionary& record, std::string_view key);

}  // namespace pellox
