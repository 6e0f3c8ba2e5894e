#include "app/client/ExportText.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "common/DateFormat.h"

namespace pellox {

namespace {

void printQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Strings are quoted as elements of a list and written as they are as values of an entry.
void print(std::string& out, const Value& v, bool quoteStrings) {
    switch (v.type()) {
        case Value::Type::Boolean:
            out += *v.boolean() ? "1" : "0";
            break;
        case Value::Type::Integer:
            out += std::to_string(*v.integer());
            break;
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
            out += exportDateText(*v.date());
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
                print(out, e, true);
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
                print(out, e, false);
            }
            out += ']';
            break;
        }
    }
}

// A log is printed only when it is a list of entries; anything else is an empty list.
std::string printedLog(const std::optional<Value>& log) {
    const Array* entries = log ? log->array() : nullptr;
    if (!entries) return "[]";
    for (const Value& e : *entries) {
        if (!e.dictionary()) return "[]";
    }
    std::string out;
    print(out, *log, true);
    return out;
}

std::string printedTweakList(const std::optional<Value>& list) {
    const Array* entries = list ? list->array() : nullptr;
    if (!entries) return "[]";
    Array cleaned;
    for (const Value& e : *entries) {
        if (!e.string()) return "[]";
        // The system's own packages say nothing about a drain.
        if (e.string()->find("gsc.") != std::string::npos) continue;
        std::string s;
        for (char c : *e.string()) {
            if (c != '\t') s += c;
        }
        cleaned.emplace_back(std::move(s));
    }
    std::string out;
    print(out, Value(std::move(cleaned)), true);
    return out;
}

}  // namespace

std::string exportDateText(DateTime when) {
    return DateFormat::utc(when, "%Y-%m-%d %H:%M:%S +0000");
}

std::string buildExportText(const std::optional<Value>& drainAverageLog,
                            const std::optional<Value>& culpritLog,
                            const std::optional<Value>& tweakList) {
    return "Drain Average Log: " + printedLog(drainAverageLog) +
           ", Culprit Tweaks: " + printedLog(culpritLog) +
           ", Tweak List: " + printedTweakList(tweakList);
}

}  // namespace pellox
