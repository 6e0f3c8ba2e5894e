#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // What print() writes for the list `list` reads, straight from its checked bytes.
    void print(const ValueCodec::ListReader& list) {
        ValueCodec::CheckedCursor cursor = list.elements();
        out += Form::ListOpen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += Form::Separator;
            print(cursor);
            handOn();
        }
        out += Form::ListClose;
    }

private:
    // Plain fields, so that an array of them on the stack costs nothing to set up.
    struct Entry {
        const char* key;
        std::size_t keySize;
        const std::uint8_t* value;
        std::string_view keyView() const { return {key, keySize}; }
    };

    void print(ValueCodec::CheckedCursor& cursor, bool entryValue = false) {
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
                    handOn();
                }
                out += Form::ListClose;
                return;
            case ValueCodec::CheckedCursor::Kind::Dictionary:
                printEntries(cursor, count);
                return;
        }
    }

    // In key order, as a decoded dictionary prints; the encoder wrote them in that order, so
    // they are sorted only when some other writer did not.
    void printEntries(ValueCodec::CheckedCursor& cursor, std::size_t count) {
        if (count == 0) {
            out += Form::EmptyMap;
            return;
        }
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
        const auto byKey = [](const Entry& a, const Entry& b) { return a.keyView() < b.keyView(); };
        if (!std::is_sorted(entries, entries + count, byKey))
            std::sort(entries, entries + count, byKey);
        out += Form::MapOpen;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out += Form::Separator;
            Form::key(out, entries[i].keyView());
            out += Form::KeySeparator;
            cursor.moveTo(entries[i].value);
            print(cursor, true);
            handOn();
        }
        out += Form::MapClose;
        cursor.moveTo(end);
    }
};

}  // namespace pellox
