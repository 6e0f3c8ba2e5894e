#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/EncodedValue.h"
#include "common/Result.h"
#include "common/Value.h"
#include "common/ValueCodec.h"

namespace pellox {

// A typed JSON form of a Value, for people and scripts: print() then parse() gives back the same
// value, type and all, for every value.
//
// true and false are booleans; a number without fraction or exponent is an integer (64-bit), one
// with either is a real ("1.0"); strings, lists and dictionaries are JSON's own. The types JSON
// lacks are objects with one member whose key begins with "$":
//   {"$date":"2026-12-15T10:00:00.250000Z"}  a date, UTC, to the microsecond
//   {"$data":"AAEC"}                         bytes, in base64
//   {"$real":"nan"}                          a real JSON has no number for: nan, inf or -inf
// A dictionary key that begins with "$" is written with one more "$" in front, so {"$$date":1}
// is the dictionary whose one key is "$date"; a key with a single "$" that is no tag is an error.
//
// The parser takes outside text: strict JSON (no comments, no trailing commas, no duplicate keys,
// valid UTF-8, paired surrogates), nested no deeper than the value codec carries, and null
// rejected because no value stands for it. Errors name the byte offset.
class ValueJson {
public:
    static constexpr std::string_view DateTag = "$date";
    static constexpr std::string_view DataTag = "$data";
    static constexpr std::string_view RealTag = "$real";

    // One line, no spaces, dictionary keys in their stored (sorted) order.
    static std::string print(const Value& value);
    // The same text appended to `out`, for a caller that assembles a larger text in one buffer.
    static void append(std::string& out, const Value& value);
    // The same text written to `out` as it is made, never whole in memory.
    static void print(std::ostream& out, const Value& value);
    // The same text for the value `encoded` holds (ValueCodec's bytes); a long list is decoded
    // one element at a time as it is printed. False, with nothing written, when it does not
    // decode. `checked`: what checked the list as it arrived, so that it is not checked again.
    // `madeAhead`: the text printBlock() made of the list's first blocks as it arrived, used
    // only when `checked` took the whole list.
    static bool printEncoded(std::ostream& out, const EncodedValue& encoded,
                             const ValueCodec::ListChecker* checked = nullptr,
                             const std::vector<std::string_view>& madeAhead = {});
    // A block of a list's elements as printEncoded() prints it, to be made ahead
    // (ListTextAhead).
    static void printBlock(ValueCodec::ListBlock block, std::string& out);
    static Result<Value> parse(std::string_view text);
};

}  // namespace pellox
