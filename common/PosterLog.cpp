/*
 * Builds and reads the poster's log lines: line() joins each name=value field with tabs and
 * escapes the value through appendEscaped, and parse() splits on tabs and undoes that escaping
 * through unescaped, so a value holding tabs or line breaks comes back whole.
 */
#include "common/PosterLog.h"

namespace pellox {

namespace {

void appendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing after it and is kept as it is; after any other
        // backslash, t, n and r become their control characters and anything else stands for
        // itself, so two backslashes read as one.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

std::string PosterLog::line(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '\t';
        out += name;
        out += '=';
        appendEscaped(out, value);
    }
    out += '\n';
    return out;
}

std::map<std::string, std::string, std::less<>> PosterLog::parse(std::string_view line) {
    std::map<std::string, std::string, std::less<>> fields;
    while (!line.empty()) {
        const std::size_t tab = line.find('\t');
        const std::string_view field = line.substr(0, tab);
        // Only the first '=' splits, so "a=b=c" gives name a and value "b=c"; emplace keeps the
        // first of two fields with the same name.
        if (const std::size_t eq = field.find('='); eq != std::string_view::npos)
            fields.emplace(std::string(field.substr(0, eq)), unescaped(field.substr(eq + 1)));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

}  // namespace pellox
