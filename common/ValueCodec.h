#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Result.h"
#include "common/Value.h"

namespace pellox {

// Our compact binary form of a Value, used by the preference store and the IPC frames.
//
// Layout: one format-version byte, then one tagged value. Integers are zigzag varints (signed
// 64-bit), reals 8 bytes IEEE little-endian, dates zigzag varint microseconds since the Unix
// epoch, strings and data a varint length then the bytes, arrays and dictionaries a varint count
// then their elements (a dictionary's key is a varint length and UTF-8 bytes).
//
// The decoder takes outside bytes: it is strict (no trailing bytes, no overlong varints, no
// duplicate keys, valid UTF-8 only), bounded (nesting depth, every length and count checked
// against the bytes that remain before anything is allocated) and answers bad input with an error.
class ValueCodec {
public:
    static constexpr std::uint8_t FormatVersion = 1;
    static constexpr int MaxDepth = 64;

    static Data encode(const Value& value);
    static Result<Value> decode(const std::uint8_t* bytes, std::size_t size);
    static Result<Value> decode(const Data& bytes) { return decode(bytes.data(), bytes.size()); }
    static Result<Value> decode(std::string_view bytes) {
        return decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

}  // namespace pellox
