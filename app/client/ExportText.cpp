#include "app/client/ExportText.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "common/DateFormat.h"
#include "common/PieceWriter.h"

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

void printQuoted(std::string& out, const std::string& s) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* escape = nullptr;
        switch (s[i]) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                continue;
        }
        // The plain text up to here in one piece.
        out.append(s, run, i - run);
        out += escape;
        run = i + 1;
    }
    out.append(s, run, std::string::npos);
    out += '"';
}

struct Printer : PieceWriter {
    // Strings are quoted as elements of a list and written as they are as values of an entry.
    void print(const Value& v, bool quoteStrings) {
        switch (v.type()) {
            case Value::Type::Boolean:
                out += *v.boolean() ? "1" : "0";
                break;
            case Value::Type::Integer: {
                char buf[24];
                auto result = std::to_chars(buf, buf + sizeof buf, *v.integer());
                out.append(buf, result.ptr);
                break;
            }
            case Value::Type::Real: {
                // The shortest form that reads back to the same number.
                char buf[64];
                auto result = std::to_chars(buf, buf + sizeof buf, *v.real());
                out.append(buf, result.ptr);
                break;
            }
            case Value::Type::String:
                if (quoteStrings) {
                    printQuoted(out, *v.string());
                } else {
                    out += *v.string();
                }
                break;
            case Value::Type::Date:
                appendExportDate(out, *v.date());
                break;
            case Value::Type::Bytes:
                out += std::to_string(v.data()->size()) + " bytes";
                break;
            case Value::Type::List: {
                out += '[';
                bool first = true;
                for (const Value& e : *v.array()) {
                    if (!first) out += ", ";
                    first = false;
                    print(e, true);
                    handOn();
                }
                out += ']';
                break;
            }
            case Value::Type::Map: {
                if (v.dictionary()->empty()) {
                    out += "[:]";
                    break;
                }
                out += '[';
                bool first = true;
                for (const auto& [k, e] : *v.dictionary()) {
                    if (!first) out += ", ";
                    first = false;
                    printQuoted(out, k);
                    out += ": ";
                    print(e, false);
                }
                out += ']';
                break;
            }
        }
    }

    // A log is printed only when it is a list of entries; anything else is an empty list.
    void printLog(const std::optional<Value>& log) {
        const Array* entries = log ? log->array() : nullptr;
        if (!entries) {
            out += "[]";
            return;
        }
        for (const Value& e : *entries) {
            if (!e.dictionary()) {
                out += "[]";
                return;
            }
        }
        print(*log, true);
    }

    void printTweakList(const std::optional<Value>& list) {
        const Array* entries = list ? list->array() : nullptr;
        if (!entries) {
            out += "[]";
            return;
        }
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
        print(Value(std::move(cleaned)), true);
    }

    void printAll(const std::optional<Value>& drainAverageLog,
                  const std::optional<Value>& culpritLog, const std::optional<Value>& tweakList) {
        out += "Drain Average Log: ";
        printLog(drainAverageLog);
        out += ", Culprit Tweaks: ";
        printLog(culpritLog);
        out += ", Tweak List: ";
        printTweakList(tweakList);
    }
};

}  // namespace

std::string exportDateText(DateTime when) {
    std::string out;
    appendExportDate(out, when);
    return out;
}

std::string buildExportText(const std::optional<Value>& drainAverageLog,
                            const std::optional<Value>& culpritLog,
                            const std::optional<Value>& tweakList) {
    std::string out;
    Printer{{out}}.printAll(drainAverageLog, culpritLog, tweakList);
    return out;
}

void writeExportText(std::ostream& stream, const std::optional<Value>& drainAverageLog,
                     const std::optional<Value>& culpritLog,
                     const std::optional<Value>& tweakList) {
    std::string out;
    Printer printer{{out, &stream}};
    out.reserve(2 * PieceWriter::PieceSize);
    printer.printAll(drainAverageLog, culpritLog, tweakList);
    printer.finish();
}

}  // namespace pellox
