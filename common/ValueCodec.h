#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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
    // Appends what encode() returns to `out`, so that one buffer serves many values and the bytes
    // can follow a header of the caller's.
    static void encodeAppend(Data& out, const Value& value);
    // Appends the tagged value alone, without the format-version byte: a value inside a frame
    // whose version byte was written already (FieldWriter::valueOf).
    static void encodeTaggedAppend(Data& out, const Value& value);
    class FieldWriter;
    class ListWriter;
    class ListChecker;
    class ListReader;
    class CheckedCursor;
    struct ListBlock;
    // Where the value of a dictionary's one field `key` begins in its encoding, without decoding
    // it; the value takes the rest of the bytes. Absent for anything else.
    static std::optional<std::size_t> soleFieldAt(const std::uint8_t* bytes, std::size_t size,
                                                  std::string_view key);

    // Where an encoding left out the bytes of a big string or data, to be sent from where they
    // lie rather than copied: they belong at offset `at` of the encoded bytes.
    struct Span {
        std::size_t at;
        const std::uint8_t* bytes;
        std::size_t size;
    };
    // The strings and data of at least `minSize` bytes an encoding left out, in order.
    struct Spans {
        std::size_t minSize = 0;
        std::vector<Span> list;
    };
    static Result<Value> decode(const std::uint8_t* bytes, std::size_t size);
    static Result<Value> decode(const Data& bytes) { return decode(bytes.data(), bytes.size()); }
    static Result<Value> decode(std::string_view bytes) {
        return decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

// Appends what encode() returns for a dictionary, one field at a time, so that a value kept
// elsewhere is encoded where it is rather than copied into a map first. Give exactly `count`
// fields, with distinct keys; the order is free, as decoding does not depend on it. With `spans`,
// the bytes of big strings and data stay out of `out` and are listed there instead; they must
// outlive the spans.
class ValueCodec::FieldWriter {
public:
    FieldWriter(Data& out, std::size_t count, Spans* spans = nullptr);
    void field(std::string_view key, const Value& value);
    void field(std::string_view key, const Dictionary& value);
    // Writes the key of a field whose value the caller appends itself, as one tagged value.
    void key(std::string_view key);

private:
    Data& m_out;
    Spans* m_spans;
};

// Appends one list, as a tagged value, made of the elements of lists already encoded (with their
// version byte), such as the chunks a long list is stored in, without decoding them into values:
// each is checked as strictly as decode() checks, and its element bytes are copied as they are.
class ValueCodec::ListWriter {
public:
    explicit ListWriter(Data& out);
    // With the count the list will have, when the caller knows it, its header is written at once
    // and finish() moves no bytes. A count that turns out wrong still gives the right header.
    ListWriter(Data& out, std::uint64_t expectedCount);
    // False, with nothing appended, when `bytes` is not one strictly encoded list.
    bool appendElementsOf(const std::uint8_t* bytes, std::size_t size);
    // Writes the list's count; call once, after the last appendElementsOf().
    void finish();
    // How many elements were appended so far.
    std::uint64_t count() const { return m_count; }

private:
    Data& m_out;
    std::size_t m_at;
    std::size_t m_headerSize;
    std::uint64_t m_count = 0;
};

// Checks one encoded list as its bytes arrive, an element at a time, as strictly as decode()
// checks: a long reply is then checked while the rest of it is still on its way. It takes the
// tagged value (ValueCodec's form after its version byte).
class ValueCodec::ListChecker {
public:
    // The first `have` of the `size` bytes the value takes are at `bytes`. They may lie
    // elsewhere from one call to the next, but the bytes themselves must not change.
    void take(const std::uint8_t* bytes, std::size_t have, std::size_t size);
    // Whether all the bytes came and are one list that decodes.
    bool isList() const { return m_state == State::Whole; }
    // How many of the list's blocks (ListReader::BlockSize elements each, the last maybe fewer)
    // are checked to their end so far.
    std::size_t checkedBlocks() const;
    // Checked block `index` of the list at `bytes`, the bytes take() was given last.
    ListBlock block(const std::uint8_t* bytes, std::size_t index) const;

private:
    friend class ListReader;
    // Whether the list at `bytes`, with its version byte before it, is the one this took whole.
    bool tookWhole(const std::uint8_t* bytes, std::size_t size) const {
        return isList() && size == m_size + 1 && bytes[0] == FormatVersion;
    }
    enum class State { Header, Elements, Whole, Refused };
    State m_state = State::Header;
    std::size_t m_size = 0;
    // Checked up to here; an element cut off at the end is checked again once there are about
    // twice as many of its bytes, so that a long one is not read again for every piece.
    std::size_t m_at = 0;
    std::size_t m_retryAt = 0;
    std::size_t m_count = 0;
    std::size_t m_left = 0;
    std::size_t m_elementsAt = 0;
    std::vector<std::size_t> m_blocks;
    bool m_allDictionaries = true;
};

// The elements of one encoded list (with its version byte), decoded one at a time, so that a long
// list is never whole in memory as values. The bytes are checked whole first, as strictly as
// decode() checks them: a list that does not decode gives no elements at all.
class ValueCodec::ListReader {
public:
    // `bytes` must outlive the reader.
    ListReader(const std::uint8_t* bytes, std::size_t size);
    // The list `checked` took whole as it arrived, now at `bytes` with its version byte before
    // it: not checked again. Anything else is checked here, as by the other constructor.
    ListReader(const std::uint8_t* bytes, std::size_t size, const ListChecker& checked);
    // False when the bytes are no list that decodes.
    bool isList() const { return m_ok; }
    std::size_t size() const { return m_count; }
    // Whether every element is a dictionary.
    bool allDictionaries() const { return m_allDictionaries; }
    // The elements, read one item at a time without a Value built for each.
    CheckedCursor elements() const;
    // The elements in blocks of BlockSize (the last one may hold fewer), each of which can be
    // read on its own: a long list is printed by more than one thread this way.
    static constexpr std::size_t BlockSize = 4096;
    std::size_t blocks() const { return m_blocks.size(); }
    ListBlock block(std::size_t index) const;
    // Whether the list is the one a ListChecker took whole as it arrived: its blocks are the
    // checker's, and text made of those (ListTextAhead) is this list's.
    bool takenFromChecker() const { return m_takenFromChecker; }

private:
    void adopt(const std::uint8_t* bytes, std::size_t size, const ListChecker& checked);

    // The tagged value, and where its elements and its blocks start in it.
    const std::uint8_t* m_value = nullptr;
    std::size_t m_elementsAt = 0;
    std::vector<std::size_t> m_blocks;
    const std::uint8_t* m_end = nullptr;
    std::size_t m_count = 0;
    bool m_ok = false;
    bool m_allDictionaries = true;
    bool m_takenFromChecker = false;
};

// Reads encoded bytes that were checked already (a ListReader's elements), one item at a time:
// a scalar as a Value, a list or dictionary as its count, its items following. A long log is
// printed this way with no Value made for its records, their keys or their maps.
class ValueCodec::CheckedCursor {
public:
    enum class Kind { Scalar, List, Dictionary };

    // At `at`, in checked bytes that end at `end`.
    CheckedCursor(const std::uint8_t* at, const std::uint8_t* end) : m_p(at), m_end(end) {}
    // The next item: a scalar into `scalar`; for a list or dictionary, how many elements or
    // entries follow into `count` (an entry is key() then its value).
    Kind next(Value& scalar, std::size_t& count);
    // The next item when it is an integer or a date, read with no Value made for it: true, with
    // `number` (a date's microseconds since the epoch) and `date` set. Otherwise false, and
    // nothing read.
    bool nextNumber(std::int64_t& number, bool& date);
    // A dictionary entry's key, which comes before its value.
    std::string_view key();
    // Steps over the next item, whatever it holds.
    void skip();
    const std::uint8_t* position() const { return m_p; }
    void moveTo(const std::uint8_t* at) { m_p = at; }

private:
    std::uint64_t varint();
    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
};

// Elements `first` to `end` - 1 of a checked list, read from `cursor`, which stands at the first.
struct ValueCodec::ListBlock {
    CheckedCursor cursor;
    std::size_t first;
    std::size_t end;
};

}  // namespace pellox
