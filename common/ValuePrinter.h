#pragma once

#include <string>
#include <string_view>

#include "common/PieceWriter.h"
#include "common/Value.h"
#include "common/ValueCodec.h"

namespace pellox {

// The one walk through a value that every printed form shares: lists and dictionaries, their
// separators, and the hand-over of long text in pieces. `Form` says how each part looks:
//   ListOpen, ListClose, MapOpen, MapClose, EmptyMap, Separator, KeySeparator: string_views
//   key(out, key): a dictionary key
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

    // What print() writes for the list `list` reads, one element decoded at a time.
    void print(ValueCodec::ListReader& list) {
        out += Form::ListOpen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += Form::Separator;
            print(list.next());
            handOn();
        }
        out += Form::ListClose;
    }
};

}  // namespace pellox
