/*
 * Tests ValueCodec's binary form of Value trees. It covers copy-on-write sharing in Value
 * containers, exact round trips of each kind of value, and the helpers that build or check encoded
 * bytes in pieces: FieldWriter, encodeAppend, ListWriter, ListReader and ListChecker. Each
 * piecewise test compares its bytes or its verdict with what the one-shot encode,
 * encodeTaggedAppend or decode give for the whole value, so those serve as the reference.
 * Rejection tests feed malformed or too-deep bytes and expect an error with a message. A seeded
 * fuzz loop checks that mutated input either fails to decode or round-trips unchanged.
 */
#include "common/ValueCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "common/DateFormat.h"
#include "common/EncodedValue.h"
#include "common/ValueJson.h"
#include "common/ValueReaders.h"

namespace pellox {
namespace {

// Builds a DateTime from a count of microseconds, so cases can name exact instants, negatives and
// the int64 extremes included.
DateTime at(std::int64_t micros) {
    return DateTime(std::chrono::microseconds(micros));
}

// A mixed value reused as a round-trip case, a fuzz seed and list elements: two records (a time, a
// negative integer, a string with trailing tabs, a boolean), an empty array and dictionary, bytes
// including 0 and 255, a real, and a string of multibyte UTF-8 ending in a four-byte character.
Value sampleRecord() {
    Dictionary average{{"time", Value(at(1'765'000'000'123'456))}, {"drain", Value(-150)}};
    Dictionary culprit{{"time", Value(at(-5))},
                       {"culrpit", Value("com.example.tweak\t\t")},
                       {"posted", Value(true)}};
    return Value(Array{Value(average), Value(culprit), Value(Array{}), Value(Dictionary{}),
                       Value(Data{0, 1, 255}), Value(2.5), Value("çà ✓ 𝄞")});
}

// Copying a Value shares its container until mutableArray or mutableDictionary is called on the
// copy; only then does the copy get elements of its own.
TEST(Value, CopiesShareElementsUntilOneIsChanged) {
    const Value original(Array{Value(1), Value(Dictionary{{"drain", Value(-5)}})});
    Value copy = original;
    EXPECT_EQ(copy.array(), original.array());  // shared, not copied

    // Both changes go through the copy's mutable accessors, one of them on a nested dictionary, so
    // the check below also needs the inner dictionary detached from the original, not just the
    // outer array.
    copy.mutableArray()->push_back(Value(3));
    (*copy.mutableArray())[1].mutableDictionary()->insert_or_assign("drain", Value(-6));
    EXPECT_EQ(original, Value(Array{Value(1), Value(Dictionary{{"drain", Value(-5)}})}));
    EXPECT_EQ(copy.array()->size(), 3u);
    EXPECT_EQ(integerField(*(*copy.array())[1].dictionary(), "drain"), -6);

    // A moved-to Value keeps the three elements the copy had after its changes.
    Value moved = std::move(copy);
    EXPECT_EQ(moved.array()->size(), 3u);
    // Asking a non-array Value for a mutable array gives nullptr instead of turning it into an
    // array.
    EXPECT_EQ(Value(1).mutableArray(), nullptr);
}

// Each case is an edge a codec could lose: integer extremes, negative zero, infinity, NaN, an
// empty string, a string with an embedded NUL (length given explicitly so it is not cut at the
// NUL), the epoch and the minimum DateTime, empty bytes, and the mixed record.
TEST(ValueCodec, RoundTripKeepsEveryTypeAndValueExactly) {
    const Value cases[] = {
        Value(false),
        Value(true),
        Value(0),
        Value(-1),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(-0.0),
        Value(std::numeric_limits<double>::infinity()),
        Value(std::nan("")),
        Value(""),
        Value(std::string("nul\0inside", 10)),
        Value(at(0)),
        Value(at(std::numeric_limits<std::int64_t>::min())),
        Value(Data{}),
        sampleRecord(),
    };
    for (const Value& v : cases) {
        const Data bytes = ValueCodec::encode(v);
        // Every encoding starts with the format version byte ahead of the value.
        ASSERT_EQ(bytes.at(0), ValueCodec::FormatVersion);
        auto decoded = ValueCodec::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << describe(v) << ": " << decoded.error();
        EXPECT_EQ(*decoded, v) << describe(v);
        // Equality is checked together with the type, so a value that compared equal but came back
        // as another kind still fails.
        EXPECT_EQ(decoded->type(), v.type()) << describe(v);
    }
}

// The pieces a frame is built from give the bytes of the whole, after whatever went before.
TEST(ValueCodec, FieldsAndAppendGiveTheBytesOfTheWhole) {
    // The dictionary FieldWriter is expected to produce. Its "a" field nests sampleRecord, so a
    // field's value can be a deep container.
    const Dictionary arguments{{"key", Value("Blob")}, {"object", sampleRecord()}};
    const Value whole(Dictionary{{"a", Value(arguments)}, {"m", Value("setObject:")}});
    // Two bytes already in the buffer; the decode below skips them, so the writer must append
    // after them and leave them untouched.
    Data out{0xAA, 0xBB};
    {
        // The writer lives in its own block, so whatever it does when destroyed has happened
        // before the bytes are decoded.
        ValueCodec::FieldWriter fields(out, 2);
        fields.field("m", Value("setObject:"));  // out of order: decoding does not mind
        fields.field("a", arguments);
    }
    // Decoding from offset 2 means FieldWriter wrote a whole encoding, version byte included,
    // after the prefix.
    auto decoded = ValueCodec::decode(out.data() + 2, out.size() - 2);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, whole);

    // Dropping FieldWriter's output but keeping the prefix lets encodeAppend be compared with
    // encode on the bytes it adds.
    out.resize(2);
    ValueCodec::encodeAppend(out, whole);
    EXPECT_EQ(Data(out.begin() + 2, out.end()), ValueCodec::encode(whole));
}

// The integer counts as level 1 and each loop pass wraps it in one more array: nested(1) is 1 and
// nested(3) is [[1]].
Value nested(int depth) {
    Value v(1);
    for (int i = 1; i < depth; ++i) v = Value(Array{v});
    return v;
}

// With nested() counting the innermost scalar as a level, MaxDepth levels decode and MaxDepth + 1
// are refused with a message that mentions nesting.
TEST(ValueCodec, NestingUpToTheLimitDecodesAndOneMoreIsRejected) {
    EXPECT_TRUE(ValueCodec::decode(ValueCodec::encode(nested(ValueCodec::MaxDepth))).ok());
    auto tooDeep = ValueCodec::decode(ValueCodec::encode(nested(ValueCodec::MaxDepth + 1)));
    EXPECT_FALSE(tooDeep.ok());
    EXPECT_NE(tooDeep.error().find("nesting"), std::string::npos) << tooDeep.error();
}

// The first byte of each input is the format version slot; every case breaks one rule. Only a
// non-empty message is required, not its wording.
TEST(ValueCodec, RejectsMalformedInput) {
    struct Case {
        const char* what;
        Data bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"unknown version", {2, 0x01}},
        {"no value", {1}},
        {"unknown tag", {1, 0x7F}},
        {"trailing byte", {1, 0x01, 0x00}},
        {"truncated real", {1, 0x04, 0, 0, 0}},
        {"truncated varint", {1, 0x03, 0x80}},
        {"overlong varint", {1, 0x03, 0x80, 0x00}},
        {"varint past 64 bits",
         {1, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
        {"string longer than input", {1, 0x05, 0x05, 'a', 'b'}},
        {"huge array count", {1, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"array shorter than count", {1, 0x08, 0x02, 0x01}},
        {"bad continuation byte", {1, 0x05, 0x02, 0xC3, 0x41}},
        {"overlong UTF-8", {1, 0x05, 0x02, 0xC0, 0xAF}},
        {"UTF-16 surrogate", {1, 0x05, 0x03, 0xED, 0xA0, 0x80}},
        {"past U+10FFFF", {1, 0x05, 0x04, 0xF4, 0x90, 0x80, 0x80}},
        {"invalid UTF-8 key", {1, 0x09, 0x01, 0x01, 0xFF, 0x01}},
        {"duplicate key", {1, 0x09, 0x02, 0x01, 'k', 0x01, 0x01, 'k', 0x02}},
    };
    for (const Case& c : cases) {
        auto decoded = ValueCodec::decode(c.bytes);
        // Checked on every case, so decode must report failure rather than return a partial value.
        EXPECT_FALSE(decoded.ok()) << c.what;
        EXPECT_FALSE(decoded.error().empty()) << c.what;
    }
}

// A list assembled from encoded pieces has the bytes of the whole list encoded at once, whatever
// the pieces' sizes (the count's varint grows from one byte to two at 128), and whatever count
// the writer was told up front, right or wrong.
TEST(ValueCodec, ListWriterJoinsEncodedListsIntoTheWholeList) {
    // 300 elements cycling through a record, an integer and a non-ASCII string, so pieces differ
    // in size and content.
    Array all;
    for (int i = 0; i < 300; ++i)
        all.push_back(i % 3 == 0   ? sampleRecord()
                      : i % 3 == 1 ? Value(i)
                                   : Value("é" + std::to_string(i)));
    // A count of 0 sends no pieces at all, so finish alone must produce the empty list; pieces of
    // 300 send every element at once.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{100}, std::size_t{128}, std::size_t{300}}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{127},
                                  std::size_t{128}, std::size_t{300}}) {
            // Told nothing, the true count, 0 or 200; the last two are wrong for most counts, yet
            // the output must still carry the real count.
            for (std::optional<std::uint64_t> told :
                 {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(count),
                  std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(200)}) {
                // The 0xAA byte checks that the writer appends after existing bytes instead of
                // replacing them.
                Data out{0xAA};
                // Held in an optional because it is built by one of two constructors depending on
                // told.
                std::optional<ValueCodec::ListWriter> list;
                if (told)
                    list.emplace(out, *told);
                else
                    list.emplace(out);
                // Slices [from, min(count, from + piece)): for example, 127 elements in pieces of
                // 100 give one slice of 100 and one of 27.
                for (std::size_t from = 0; from < count; from += piece) {
                    const auto first = all.begin() + static_cast<std::ptrdiff_t>(from);
                    const auto last =
                        all.begin() + static_cast<std::ptrdiff_t>(std::min(count, from + piece));
                    // Each piece is a complete encoding of a list, version byte and all;
                    // appendElementsOf takes only its elements.
                    const Data bytes = ValueCodec::encode(Value(Array(first, last)));
                    ASSERT_TRUE(list->appendElementsOf(bytes.data(), bytes.size()));
                }
                // finish is called before the comparison, since the count may only be settled once
                // all pieces are in.
                list->finish();
                Data expected{0xAA};
                // The reference is the one-shot encoding of the first count elements, written
                // after the same 0xAA prefix.
                ValueCodec::encodeTaggedAppend(
                    expected,
                    Value(Array(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count))));
                EXPECT_EQ(out, expected)
                    << "pieces of " << piece << ", " << count << " elements, told "
                    << (told ? std::to_string(*told) : "none");
            }
        }
    }
}

// A piece is taken only when decode() would take it as a list; a refused one leaves nothing.
TEST(ValueCodec, ListWriterRefusesWhatDecodeRefuses) {
    // Pieces that must not be taken: an encoded integer rather than a list, a wrong version, and a
    // list whose only element is MaxDepth levels deep, one level over the limit.
    std::vector<std::pair<std::string, Data>> refused = {
        {"no list", ValueCodec::encode(Value(1))},
        {"unknown version", {2, 0x08, 0x00}},
        {"nested too deep", ValueCodec::encode(Value(Array{nested(ValueCodec::MaxDepth)}))},
    };
    // A number one level too deep, as the value of a record's field.
    Value deepRecord(1);
    // Dictionaries wrapped around the integer up to MaxDepth levels; the list around it adds the
    // level that breaks the limit.
    for (int i = 1; i < ValueCodec::MaxDepth; ++i)
        deepRecord = Value(Dictionary{{"k", deepRecord}});
    refused.emplace_back("a record's number too deep",
                         ValueCodec::encode(Value(Array{deepRecord})));
    // The malformed values of decode()'s own cases, each as the one element of a list.
    for (const Data& element : std::vector<Data>{{0x7F},
                                                 {0x01, 0x00},
                                                 {0x04, 0, 0, 0},
                                                 {0x03, 0x80},
                                                 {0x03, 0x80, 0x00},
                                                 {0x05, 0x05, 'a', 'b'},
                                                 {0x08, 0x02, 0x01},
                                                 {0x05, 0x02, 0xC3, 0x41},
                                                 {0x05, 0x03, 0xED, 0xA0, 0x80},
                                                 {0x09, 0x01, 0x01, 0xFF, 0x01},
                                                 {0x09, 0x02, 0x01, 'k', 0x01, 0x01, 'k', 0x02}}) {
        // The prefix makes a one-element list, so each malformed element is reached only after a
        // valid list header.
        Data bytes{1, 0x08, 0x01};
        bytes.insert(bytes.end(), element.begin(), element.end());
        // Named by index, counted from the entries already in the vector.
        refused.emplace_back("element " + std::to_string(refused.size()), bytes);
    }
    // A duplicate among many keys.
    Data many{1, 0x08, 0x01, 0x09, 20};
    for (int i = 0; i < 20; ++i)
        many.insert(many.end(), {0x01, static_cast<std::uint8_t>('a' + i % 19), 0x01});
    refused.emplace_back("duplicate among 20 keys", many);

    for (const auto& [what, bytes] : refused) {
        // Confirms decode itself does not accept these bytes as a list, so the writer is held to
        // decode's verdict.
        EXPECT_FALSE(ValueCodec::decode(bytes).ok() && ValueCodec::decode(bytes)->array()) << what;
        Data out{0xAA};
        ValueCodec::ListWriter list(out);
        const Data good = ValueCodec::encode(Value(Array{Value(1)}));
        // A good element is taken first, so the refused piece must leave those bytes exactly as
        // they were.
        ASSERT_TRUE(list.appendElementsOf(good.data(), good.size()));
        EXPECT_FALSE(list.appendElementsOf(bytes.data(), bytes.size())) << what;
        list.finish();
        Data expected{0xAA};
        ValueCodec::encodeTaggedAppend(expected, Value(Array{Value(1)}));
        // After finish the output must be the one-element list alone: the refused piece leaves no
        // bytes and does not change the count.
        EXPECT_EQ(out, expected) << what;
    }
    // Exactly MaxDepth levels, one element wrapped in a list, which must still be taken.
    const Data deepest = ValueCodec::encode(Value(Array{nested(ValueCodec::MaxDepth - 1)}));
    Data out;
    EXPECT_TRUE(ValueCodec::ListWriter(out).appendElementsOf(deepest.data(), deepest.size()));
}

// A varint is read one way when eight bytes follow it and another at the very end of the input:
// both give the same numbers, at every length, and refuse the same overlong forms.
TEST(ValueCodec, VarintsOfEveryLengthReadAlikeWithRoomAfterThemOrNone) {
    // The ends of the int64 range plus small values of both signs; the loop adds values around
    // every power of two from 2^6 to 2^62.
    std::vector<std::int64_t> numbers = {0,
                                         1,
                                         -1,
                                         63,
                                         -64,
                                         64,
                                         std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max()};
    for (int bits = 6; bits < 63; ++bits) {
        const std::int64_t p = std::int64_t{1} << bits;
        numbers.insert(numbers.end(), {p - 1, p, p + 1, -p, -p - 1});
    }
    // Placed after a value so that eight or more bytes follow it, as the comment above requires.
    const Value padding("eight bytes or more of room");
    for (const std::int64_t n : numbers) {
        // Each number is tried both as an integer and as a DateTime in microseconds.
        const Value values[] = {Value(n), Value(DateTime(std::chrono::microseconds(n)))};
        for (const Value& v : values) {
            const Value roomy(Array{v, padding});
            // Alone or as the only element of an array, the value ends the input; in roomy the
            // padding follows it, so both read paths are covered.
            const Value wholes[] = {v, Value(Array{v}), roomy};
            for (const Value& whole : wholes) {
                const Data bytes = ValueCodec::encode(whole);
                auto decoded = ValueCodec::decode(bytes);
                ASSERT_TRUE(decoded.ok()) << n << ": " << decoded.error();
                EXPECT_EQ(*decoded, whole) << n;
                // The checked cursor reads them as decoding does.
                std::ostringstream printed;
                // printEncoded reads the bytes without decoding them into a Value, and its text
                // must match print of the value itself.
                ASSERT_TRUE(ValueJson::printEncoded(printed, EncodedValue(Data(bytes))));
                EXPECT_EQ(printed.str(), ValueJson::print(whole)) << n;
            }
        }
    }
    // A two-element list whose first element uses decode's overlong form stretched from 2 to 10
    // bytes: length - 1 continuation bytes, then a final zero.
    for (std::size_t length = 2; length <= 10; ++length) {
        Data overlong{1, 0x08, 0x02, 0x03};
        overlong.insert(overlong.end(), length - 1, 0x80);
        overlong.push_back(0x00);
        const Data room = ValueCodec::encode(padding);
        // The padding's encoding without its version byte becomes the second element, so the
        // overlong varint is refused even with room after it.
        overlong.insert(overlong.end(), room.begin() + 1, room.end());
        EXPECT_FALSE(ValueCodec::decode(overlong).ok()) << length << " bytes";
        // ListReader must refuse every length too, just as decode does.
        EXPECT_FALSE(ValueCodec::ListReader(overlong.data(), overlong.size()).isList()) << length;
    }
}

// A list checked as its bytes arrive, in pieces of any size and wherever they lie, gets the
// verdict of the whole, and what checked it as it came reads it as the whole does.
TEST(ValueCodec, AListCheckedAsItArrivesGetsTheVerdictOfTheWhole) {
    // 2 × BlockSize + 5 records make the list span two full blocks of ListReader and a remainder.
    Array records;
    for (int i = 0; i < 2 * static_cast<int>(ValueCodec::ListReader::BlockSize) + 5; ++i)
        records.push_back(Value(
            Dictionary{{"drain", Value(-i)}, {"time", Value(DateTime(std::chrono::seconds(i)))}}));
    const Data good = ValueCodec::encode(Value(records));
    Data badInTheMiddle = good;
    badInTheMiddle[good.size() / 2] = 0x7F;  // no tag, whatever byte it hit
    // A 300000-byte string, so one element is split across many pieces at every tested size except
    // the last.
    Data longString = ValueCodec::encode(Value(Array{Value(std::string(300000, 's')), Value(1)}));
    Data cut = longString;
    cut.pop_back();
    Data trailing = good;
    trailing.push_back(0x01);
    struct Case {
        const char* what;
        Data bytes;
    };
    const Case cases[] = {{"records", good},
                          {"a record damaged", badInTheMiddle},
                          {"a long string", longString},
                          {"cut short", cut},
                          {"a byte after the list", trailing},
                          {"no list", ValueCodec::encode(Value(7))},
                          {"a count past the end", {1, 0x08, 0x7F, 0x01}},
                          {"nothing after the version", {1}}};
    for (const Case& c : cases) {
        // The reference verdict, read from the complete bytes, version included.
        const ValueCodec::ListReader whole(c.bytes.data(), c.bytes.size());
        // The checker is fed the bytes after the version byte.
        const Data tagged(c.bytes.begin() + 1, c.bytes.end());
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{4096}, tagged.size() + 1}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            ValueCodec::ListChecker checker;
            // Somewhere else every other time, as a growing receive buffer may be.
            const Data places[] = {tagged, tagged};
            // have grows by piece up to the total. take gets the start of the buffer, the bytes
            // valid so far and the final size: 10 bytes in pieces of 7 give take(p, 7, 10), then
            // take(q, 10, 10).
            for (std::size_t have = 0, step = 0;; ++step) {
                have = std::min(tagged.size(), have + piece);
                checker.take(places[step % 2].data(), have, tagged.size());
                if (have == tagged.size()) break;
            }
            EXPECT_EQ(checker.isList(), whole.isList());
            // A reader given the checker must agree with the whole-input reader on every count it
            // reports, not just on whether the bytes form a list.
            const ValueCodec::ListReader checked(c.bytes.data(), c.bytes.size(), checker);
            ASSERT_EQ(checked.isList(), whole.isList());
            EXPECT_EQ(checked.size(), whole.size());
            EXPECT_EQ(checked.blocks(), whole.blocks());
            EXPECT_EQ(checked.allDictionaries(), whole.allDictionaries());
            // Printing with the checker is tried once per case, only for lists, and must match
            // printing the decoded value.
            if (piece == 4096 && whole.isList()) {
                std::ostringstream printed;
                ASSERT_TRUE(
                    ValueJson::printEncoded(printed, EncodedValue(Data(c.bytes)), &checker));
                EXPECT_EQ(printed.str(), ValueJson::print(*ValueCodec::decode(c.bytes)));
            }
        }
    }
    // A checker given other bytes than it checked is not taken at its word.
    ValueCodec::ListChecker checker;
    // The checker has seen good's bytes; trailing has one extra byte and cut comes from another
    // list, and neither may inherit its verdict.
    checker.take(good.data() + 1, good.size() - 1, good.size() - 1);
    ASSERT_TRUE(checker.isList());
    EXPECT_FALSE(ValueCodec::ListReader(trailing.data(), trailing.size(), checker).isList());
    EXPECT_FALSE(ValueCodec::ListReader(cut.data(), cut.size(), checker).isList());
}

// Mutated encodings and random bytes must only ever give a value or an error. Whatever decodes
// must survive a second round trip unchanged.
TEST(ValueCodec, SurvivesMutatedAndRandomInput) {
    // A fixed seed, so a failing round can be reproduced.
    std::mt19937 random(20261215);
    const Data seed = ValueCodec::encode(sampleRecord());
    const Data deep = ValueCodec::encode(nested(ValueCodec::MaxDepth));
    int decodedCount = 0;
    // Rounds cycle by round % 4: 0 and 1 edit an encoding, 2 cuts the seed short, 3 writes random
    // bytes.
    for (int round = 0; round < 40000; ++round) {
        Data input;
        switch (round % 4) {
            case 0:
            case 1: {
                // Rounds ≡ 0 or 1 mod 8 edit sampleRecord's encoding; rounds ≡ 4 or 5 edit the
                // MaxDepth-deep one, where small edits can push past the limit.
                input = round % 8 < 4 ? seed : deep;
                // One to four edits, each replacing a byte, flipping one bit, deleting a byte or
                // inserting one. The loop stops early if deletions empty the input.
                const int edits = 1 + static_cast<int>(random() % 4);
                for (int e = 0; e < edits && !input.empty(); ++e) {
                    const std::size_t at = random() % input.size();
                    switch (random() % 4) {
                        case 0:
                            input[at] = static_cast<std::uint8_t>(random());
                            break;
                        case 1:
                            input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                            break;
                        case 2:
                            input.erase(input.begin() + static_cast<long>(at));
                            break;
                        case 3:
                            input.insert(input.begin() + static_cast<long>(at),
                                         static_cast<std::uint8_t>(random()));
                    }
                }
                break;
            }
            case 2:
                // random() % size gives a prefix from empty up to one byte short of the whole
                // seed.
                input.assign(seed.begin(),
                             seed.begin() + static_cast<long>(random() % seed.size()));
                break;
            case 3:
                // Up to 63 random bytes, with the first set to the version so most inputs get past
                // the version check.
                input.resize(random() % 64);
                for (auto& b : input) b = static_cast<std::uint8_t>(random());
                if (!input.empty()) input[0] = ValueCodec::FormatVersion;
                break;
        }
        auto decoded = ValueCodec::decode(input);
        if (!decoded.ok()) continue;
        ++decodedCount;
        // Anything that decodes must encode again and decode to an equal value.
        auto again = ValueCodec::decode(ValueCodec::encode(*decoded));
        ASSERT_TRUE(again.ok()) << again.error();
        ASSERT_EQ(*again, *decoded);
    }
    // Some mutations (a changed digit, a changed letter) stay valid; most do not.
    EXPECT_GT(decodedCount, 0);
}

}  // namespace
}  // namespace pellox
