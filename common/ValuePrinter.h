#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ParallelText.h"
#include "common/PieceWriter.h"
#include "common/Value.h"
#include "common/ValueCodec.h"

namespace pellox {

// The one walk through a value that every printed form shares: lists and dictionaries, their
// separators, and the hand-over of long text in pieces. `Form` says how each part looks:
//   ListOpen, ListClose, MapOpen, MapClose, EmptyMap, Separator, KeySeparator: string_views
//   key(out, key): a dictionary key (a string_view)
//   scalar(out, value, entryValue): any value that is no list or dictionary; `entryValue` is
//   true for the value of a dictionary entry, which a form may write differently.
//   integer(out, number), date(out, when): what scalar() writes for those, called with no Value
//   made when printing from encoded bytes, where a log's records are mostly numbers and dates.
// A static form keeps the walk as fast as a printer written out for one form alone.
template <typename Form>
struct ValuePrinter : PieceWriter {
    void print(const Value& v, bool entryValue = false) {
        switch (v.type()) {
            case Value::Type::List: {
                out += Form::ListOpen;
                bool first = true;
                for (const Value& e : *v.array()) {
                    if (!first) out += Form::Separator;
                    first = false;
                    print(e);
                    handOn();
                }
                out += Form::ListClose;
                break;
            }
            case Value::Type::Map: {
                const Dictionary& entries = *v.dictionary();
                if (entries.empty()) {
                    out += Form::EmptyMap;
                    break;
                }
                out += Form::MapOpen;
                bool first = true;
                for (const auto& [k, e] : entries) {
                    if (!first) out += Form::Separator;
                    first = false;
                    Form::key(out, k);
                    out += Form::KeySeparator;
                    print(e, true);
                    handOn();
                }
                out += Form::MapClose;
                break;
            }
            default:
                Form::scalar(out, v, entryValue);
        }
    }

    // What print() writes for the list `list` reads, straight from its checked bytes. Written
    // to a stream, a list of several blocks is printed by two threads, a block at a time, after
    // the text of its first blocks when that was made ahead (`made`, from printBlock() of the
    // checker's blocks, used only for a list taken from that checker).
    void print(const ValueCodec::ListReader& list, const std::vector<std::string_view>& made = {}) {
        if (stream && list.blocks() > 1) {
            out += Form::ListOpen;
            finish();
            auto make = [&list](std::size_t b, std::string& text) {
                ValuePrinter printer{{text}};
                printer.printBlock(list.block(b));
            };
            ParallelText::write(*stream, list.blocks(), make,
                                list.takenFromChecker() ? made : std::vector<std::string_view>());
            out += Form::ListClose;
            return;
        }
        ValueCodec::CheckedCursor cursor = list.elements();
        out += Form::ListOpen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += Form::Separator;
            print(cursor);
            handOn();
        }
        out += Form::ListClose;
    }

    // A block of a list's elements, with the separator before it when it is not the first.
    void printBlock(ValueCodec::ListBlock block) {
        for (std::size_t i = block.first; i < block.end; ++i) {
            if (i) out += Form::Separator;
            print(block.cursor);
        }
    }

    // The encoded walk's own state and steps; public only so that printers stay aggregates.
    // Plain fields, so that an array of them on the stack costs nothing to set up.
    struct Entry {
        const char* key;
        std::size_t keySize;
        const std::uint8_t* value;
        std::string_view keyView() const { return {key, keySize}; }
        // Byte order, as std::string orders a dictionary's keys; most differ in their first.
        static bool before(const Entry& a, const Entry& b) {
            const std::size_t n = std::min(a.keySize, b.keySize);
            for (std::size_t i = 0; i < n; ++i)
                if (a.key[i] != b.key[i])
                    return static_cast<unsigned char>(a.key[i]) <
                           static_cast<unsigned char>(b.key[i]);
            return a.keySize < b.keySize;
        }
    };

    // Held while a dictionary's entries are printed in the order they came: the text may yet
    // be taken back, so none of it is handed on.
    int m_holding = 0;
    // The last keys written, each as its text and the separator after it: a log's records share
    // their few keys, which are then quoted once.
    struct WrittenKey {
        std::string key, text;
    };
    static constexpr std::size_t KeysKept = 8;
    WrittenKey m_keys[KeysKept] = {};
    std::size_t m_nextKey = 0;

    void handOnUnlessHeld() {
        if (!m_holding) handOn();
    }

    // Keys are a few bytes long: compared here rather than through a call.
    static bool sameText(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    void writeKey(std::string_view key) {
        for (const WrittenKey& k : m_keys) {
            if (!k.text.empty() && sameText(k.key, key)) {
                out += k.text;
                return;
            }
        }
        WrittenKey& k = m_keys[m_nextKey++ % KeysKept];
        k.key.assign(key);
        k.text.clear();
        Form::key(k.text, key);
        k.text += Form::KeySeparator;
        out += k.text;
    }

    void print(ValueCodec::CheckedCursor& cursor, bool entryValue = false) {
        std::int64_t number = 0;
        bool date = false;
        if (cursor.nextNumber(number, date)) {
            if (date)
                Form::date(out, DateTime(std::chrono::microseconds(number)));
            else
                Form::integer(out, number);
            return;
        }
        Value scalar;
        std::size_t count = 0;
        switch (cursor.next(scalar, count)) {
            case ValueCodec::CheckedCursor::Kind::Scalar:
                Form::scalar(out, scalar, entryValue);
                return;
            case ValueCodec::CheckedCursor::Kind::List:
                out += Form::ListOpen;
                for (std::size_t i = 0; i < count; ++i) {
                    if (i) out += Form::Separator;
                    print(cursor);
                    handOnUnlessHeld();
                }
                out += Form::ListClose;
                return;
            case ValueCodec::CheckedCursor::Kind::Dictionary:
                printEntries(cursor, count);
                return;
        }
    }

    // In key order, as a decoded dictionary prints. The encoder wrote them in that order, so
    // they are printed as they come; only when a key comes out of order is that text taken back
    // and the entries sorted first.
    void printEntries(ValueCodec::CheckedCursor& cursor, std::size_t count) {
        if (count == 0) {
            out += Form::EmptyMap;
            return;
        }
        const std::uint8_t* start = cursor.position();
        const std::size_t mark = out.size();
        ++m_holding;
        out += Form::MapOpen;
        Entry previous{};
        bool inOrder = true;
        for (std::size_t i = 0; i < count && inOrder; ++i) {
            const std::string_view key = cursor.key();
            const Entry current{key.data(), key.size(), nullptr};
            if (i && !Entry::before(previous, current)) {
                inOrder = false;
                break;
            }
            previous = current;
            if (i) out += Form::Separator;
            writeKey(key);
            print(cursor, true);
        }
        --m_holding;
        if (inOrder) {
            out += Form::MapClose;
            return;
        }
        out.resize(mark);
        cursor.moveTo(start);
        printSortedEntries(cursor, count);
    }

    void printSortedEntries(ValueCodec::CheckedCursor& cursor, std::size_t count) {
        constexpr std::size_t Few = 16;
        Entry few[Few];
        std::vector<Entry> many;
        Entry* entries = few;
        if (count > Few) {
            many.resize(count);
            entries = many.data();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view key = cursor.key();
            entries[i] = {key.data(), key.size(), cursor.position()};
            cursor.skip();
        }
        const std::uint8_t* end = cursor.position();
        std::sort(entries, entries + count, Entry::before);
        out += Form::MapOpen;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out += Form::Separator;
            writeKey(entries[i].keyView());
            cursor.moveTo(entries[i].value);
            print(cursor, true);
            handOnUnlessHeld();
        }
        out += Form::MapClose;
        cursor.moveTo(end);
    }
};

}  // namespace pellox
