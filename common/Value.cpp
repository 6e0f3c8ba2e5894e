/*
 * Gives Value its equality, copy-on-write access to shared lists and maps, shared empty
 * containers, and describe(), which prints a value through ValuePrinter with DescribedForm
 * supplying the brackets, separators and scalar texts.
 */
#include "common/Value.h"

#include <cmath>
#include <cstdio>

#include "common/DateFormat.h"
#include "common/Quote.h"
#include "common/ValuePrinter.h"

namespace pellox {

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Real:
            // NaNs count as equal so that a round trip compares equal.
            return *a.real() == *b.real() || (std::isnan(*a.real()) && std::isnan(*b.real()));
        case Value::Type::List:
            // Two values holding the same container are equal without walking it; otherwise the
            // elements are compared.
            return a.array() == b.array() || *a.array() == *b.array();
        case Value::Type::Map:
            return a.dictionary() == b.dictionary() || *a.dictionary() == *b.dictionary();
        default:
            return a.m_v == b.m_v;
    }
}

Array* Value::mutableArray() {
    auto* shared = std::get_if<ArrayPtr>(&m_v);
    if (!shared) return nullptr;
    // A null pointer becomes a fresh empty container, and one with any other owner is copied
    // first, so writing through the returned pointer never changes what the other owners see.
    if (!*shared)
        *shared = std::make_shared<Array>();
    else if (shared->use_count() > 1)
        *shared = std::make_shared<Array>(**shared);
    return shared->get();
}

Dictionary* Value::mutableDictionary() {
    auto* shared = std::get_if<DictionaryPtr>(&m_v);
    if (!shared) return nullptr;
    if (!*shared)
        *shared = std::make_shared<Dictionary>();
    else if (shared->use_count() > 1)
        *shared = std::make_shared<Dictionary>(**shared);
    return shared->get();
}

// One static instance, built on first use, so a reference to it stays valid for the rest of the
// program.
const Array& Value::emptyArray() {
    static const Array empty;
    return empty;
}

const Dictionary& Value::emptyDictionary() {
    static const Dictionary empty;
    return empty;
}

namespace {

// describe(): JSON-like, readable rather than exact.
struct DescribedForm {
    static constexpr std::string_view ListOpen = "[", ListClose = "]";
    static constexpr std::string_view MapOpen = "{", MapClose = "}", EmptyMap = "{}";
    static constexpr std::string_view Separator = ", ", KeySeparator = ": ";

    static void key(std::string& out, std::string_view k) { appendQuoted(out, k); }

    // Only scalars are written here; lists and maps add nothing, and the bool parameter is
    // ignored.
    static void scalar(std::string& out, const Value& v, bool) {
        switch (v.type()) {
            case Value::Type::Boolean:
                out += *v.boolean() ? "true" : "false";
                break;
            case Value::Type::Integer:
                out += std::to_string(*v.integer());
                break;
            case Value::Type::Real: {
                char buf[32];
                // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
                // 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", *v.real());
                out += buf;
                break;
            }
            case Value::Type::String:
                appendQuoted(out, *v.string());
                break;
            case Value::Type::Date:
                out += DateFormat::iso8601(*v.date());
                break;
            case Value::Type::Bytes:
                // Bytes show only their count, such as "<16 bytes>", never their content.
                out += "<" + std::to_string(v.data()->size()) + " bytes>";
                break;
            case Value::Type::List:
            case Value::Type::Map:
                break;
        }
    }
};

}  // namespace

Dictionary makeDictionary(std::initializer_list<std::pair<std::string_view, Value>> fields) {
    Dictionary result;
    for (const auto& [key, value] : fields) result.emplace(key, value);
    return result;
}

std::string describe(const Value& value) {
    std::string out;
    ValuePrinter<DescribedForm>{{out}}.print(value);
    return out;
}

}  // namespace pellox
