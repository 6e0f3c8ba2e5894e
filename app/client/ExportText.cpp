/*
 * Turns the app's logs into one export text. The drain averages, culprit log and tweak list always
 * appear; the change and rise logs appear together when either holds entries, and the sleep log
 * appears when it does. Printer, a ValuePrinter shaped by ExportForm, writes each log into a
 * string. buildExportText returns that string whole, while writeExportText passes it to a stream
 * in pieces through writeAll. The second writeExportText takes the averages as an encoded list,
 * with text already made for its first blocks. appendExportLogBlock prints one such block by the
 * same rules.
 */
#include "app/client/ExportText.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "common/DateFormat.h"
#include "common/Quote.h"
#include "common/ValuePrinter.h"

namespace pellox {

namespace {

void appendExportDate(std::string& out, DateTime when) {
    // A date per entry in a long log: the usual years without strftime.
    if (DateFormat::appendUtcSeconds(out, when, ' ')) {
        out += " +0000";
        return;
    }
    out += DateFormat::utc(when, "%Y-%m-%d %H:%M:%S +0000");
}

// Dictionaries in brackets, strings quoted in lists and bare as the values of entries.
struct ExportForm {
    static constexpr std::string_view ListOpen = "[", ListClose = "]";
    // Maps and lists both use brackets; an empty map prints as [:], which tells it apart from an
    // empty list [].
    static constexpr std::string_view MapOpen = "[", MapClose = "]", EmptyMap = "[:]";
    static constexpr std::string_view Separator = ", ", KeySeparator = ": ";

    static void key(std::string& out, std::string_view k) {
        // Keys are always quoted, with control characters kept as they are.
        appendQuoted(out, k, ControlCharacters::Kept);
    }

    static void integer(std::string& out, std::int64_t n) {
        // 24 characters hold any signed 64-bit integer (at most 20), so to_chars has room for
        // every value.
        char buf[24];
        auto result = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, result.ptr);
    }

    static void date(std::string& out, DateTime when) { appendExportDate(out, when); }

    // entryValue is true for the value of a dictionary entry, where a string goes out bare; inside
    // a list the string is quoted. Booleans print as 1 or 0, and bytes only as their count, e.g.
    // 12 bytes; lists and maps add nothing here.
    static void scalar(std::string& out, const Value& v, bool entryValue) {
        switch (v.type()) {
            case Value::Type::Boolean:
                out += *v.boolean() ? "1" : "0";
                break;
            case Value::Type::Integer:
                integer(out, *v.integer());
                break;
            case Value::Type::Real: {
                // The shortest form that reads back to the same number.
                char buf[64];
                auto result = std::to_chars(buf, buf + sizeof buf, *v.real());
                out.append(buf, result.ptr);
                break;
            }
            case Value::Type::String:
                if (entryValue)
                    out += *v.string();
                else
                    appendQuoted(out, *v.string(), ControlCharacters::Kept);
                break;
            case Value::Type::Date:
                date(out, *v.date());
                break;
            case Value::Type::Bytes:
                out += std::to_string(v.data()->size()) + " bytes";
                break;
            case Value::Type::List:
            case Value::Type::Map:
                break;
        }
    }
};

// The averages as an encoded list, with the text of its first blocks when made ahead.
struct AveragesAhead {
    const ValueCodec::ListReader& list;
    const std::vector<std::string_view>& madeAhead;
};

struct Printer : ValuePrinter<ExportForm> {
    // A log is printed only when it is a list of entries; anything else is an empty list.
    void printLog(const std::optional<Value>& log) {
        // A missing log, or one that is not a list, prints as [].
        const Array* entries = log ? log->array() : nullptr;
        if (!entries) {
            out += "[]";
            return;
        }
        // Every entry is checked before anything is printed, so one non-dictionary entry leaves
        // only [] and no partial output.
        for (const Value& e : *entries) {
            if (!e.dictionary()) {
                out += "[]";
                return;
            }
        }
        print(*log);
    }

    void printLog(const AveragesAhead& log) {
        // The same rules applied to the encoded list, checked without decoding it into values.
        if (!log.list.isList() || !log.list.allDictionaries()) {
            out += "[]";
            return;
        }
        print(log.list, log.madeAhead);
    }

    void printTweakList(const std::optional<Value>& list) {
        const Array* entries = list ? list->array() : nullptr;
        if (!entries) {
            out += "[]";
            return;
        }
        // Any non-string entry abandons the cleaned list and prints []; entries containing the
        // substring are dropped, and tab characters are removed from the rest, e.g. "a\tb" becomes
        // "ab".
        Array cleaned;
        for (const Value& e : *entries) {
            if (!e.string()) {
                out += "[]";
                return;
            }
            // The system's own packages say nothing about a drain.
            if (e.string()->find("gsc.") != std::string::npos) continue;
            std::string s;
            for (char c : *e.string()) {
                if (c != '\t') s += c;
            }
            cleaned.emplace_back(std::move(s));
        }
        print(Value(std::move(cleaned)));
    }

    // `DrainAverageLog`: an optional value, or AveragesAhead.
    template <typename DrainAverageLog>
    void printAll(DrainAverageLog& drainAverageLog, const std::optional<Value>& culpritLog,
                  const std::optional<Value>& tweakList, const std::optional<Value>& changeLog,
                  const std::optional<Value>& riseLog, const std::optional<Value>& sleepLog) {
        out += "Drain Average Log: ";
        printLog(drainAverageLog);
        out += ", Culprit Tweaks: ";
        printLog(culpritLog);
        out += ", Tweak List: ";
        printTweakList(tweakList);
        // Only a journal that noted something: without one the text stays as it always was.
        auto holds = [](const std::optional<Value>& log) {
            return log && log->array() && !log->array()->empty();
        };
        // The change and rise logs go out as a pair: when either holds entries both are printed,
        // and an absent one prints as [].
        if (holds(changeLog) || holds(riseLog)) {
            out += ", Change Log: ";
            printLog(changeLog);
            out += ", Rise Log: ";
            printLog(riseLog);
        }
        if (holds(sleepLog)) {
            out += ", Sleep Log: ";
            printLog(sleepLog);
        }
    }
};

// The text handed to `stream` in pieces as it is made, the averages in either form.
template <typename DrainAverageLog>
void writeAll(std::ostream& stream, const DrainAverageLog& drainAverageLog,
              const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList,
              const std::optional<Value>& changeLog, const std::optional<Value>& riseLog,
              const std::optional<Value>& sleepLog) {
    std::string out;
    // Printer appends to out and hands it to the stream in pieces; room for two pieces is reserved
    // up front.
    Printer printer{{{out, &stream}}};
    out.reserve(2 * PieceWriter::PieceSize);
    printer.printAll(drainAverageLog, culpritLog, tweakList, changeLog, riseLog, sleepLog);
    printer.finish();
}

}  // namespace

std::string exportDateText(DateTime when) {
    std::string out;
    appendExportDate(out, when);
    return out;
}

std::string buildExportText(const std::optional<Value>& drainAverageLog,
                            const std::optional<Value>& culpritLog,
                            const std::optional<Value>& tweakList,
                            const std::optional<Value>& changeLog,
                            const std::optional<Value>& riseLog,
                            const std::optional<Value>& sleepLog) {
    std::string out;
    // With no stream, the whole text collects in out and is returned.
    Printer{{{out}}}.printAll(drainAverageLog, culpritLog, tweakList, changeLog, riseLog, sleepLog);
    return out;
}

void writeExportText(std::ostream& stream, const std::optional<Value>& drainAverageLog,
                     const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList,
                     const std::optional<Value>& changeLog, const std::optional<Value>& riseLog,
                     const std::optional<Value>& sleepLog) {
    writeAll(stream, drainAverageLog, culpritLog, tweakList, changeLog, riseLog, sleepLog);
}

void writeExportText(std::ostream& stream, const ValueCodec::ListReader& drainAverageLog,
                     const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList,
                     const std::optional<Value>& changeLog, const std::optional<Value>& riseLog,
                     const std::optional<Value>& sleepLog,
                     const std::vector<std::string_view>& averagesMadeAhead) {
    writeAll(stream, AveragesAhead{drainAverageLog, averagesMadeAhead}, culpritLog, tweakList,
             changeLog, riseLog, sleepLog);
}

void appendExportLogBlock(ValueCodec::ListBlock block, std::string& out) {
    // Prints one block of the encoded averages by the same rules, appended to out, so a caller can
    // make the text of the first blocks ahead of time.
    Printer{{{out}}}.printBlock(block);
}

}  // namespace pellox
