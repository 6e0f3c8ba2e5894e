/*
 * Turns a Value into a typed JSON text and reads such text back. Printing runs through
 * ValuePrinter with JsonForm as its form. JsonForm supplies the punctuation and writes the types
 * JSON lacks (bytes, dates, non-finite reals) as one-member tagged objects. It also gives a
 * dictionary key that begins with "$" one more "$". Encoded values and long lists are printed
 * straight from ValueCodec bytes. Parsing is a recursive-descent Parser over a string_view; it
 * keeps one byte position and the first error, and turns a leading tagged member back into the
 * value it stands for.
 */
#include "common/ValueJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "common/DateFormat.h"
#include "common/PieceWriter.h"
#include "common/Quote.h"
#include "common/Utf8.h"
#include "common/ValueCodec.h"
#include "common/ValuePrinter.h"

namespace pellox {

namespace {

// Index 0 to 63 gives the character for one 6-bit group; base64Digit below is its inverse.
constexpr char Base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become a 24-bit number cut into four 6-bit indices, high bits first. The
// reserve is the padded length, for example 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string base64(const Data& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += Base64Alphabet[(n >> 18) & 63];
        out += Base64Alphabet[(n >> 12) & 63];
        out += Base64Alphabet[(n >> 6) & 63];
        out += Base64Alphabet[n & 63];
    }
    // A tail of one byte gives two characters and "=="; a tail of two bytes gives three characters
    // and "=". An empty input gives an empty text.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += Base64Alphabet[(n >> 18) & 63];
        out += Base64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? Base64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Returns -1 for "=" and for any character outside the alphabet, which fromBase64 takes as
// failure.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard alphabet with padding, nothing else (no line breaks, no URL alphabet).
std::optional<Data> fromBase64(std::string_view text) {
    // Only whole groups of four are accepted; an empty text decodes to empty bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted only in the last group. A "=" in any earlier group reaches
        // base64Digit and fails there.
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // One "=" in the third place with a digit after it, as in "ab=c", is rejected.
        if (pad == 1 && text[i + 2] == '=') return std::nullopt;
        std::uint32_t n = 0;
        // Only the non-padding characters are read, shifted by 18, 12, 6 and 0 bits into n.
        for (int j = 0; j < 4 - pad; ++j) {
            const int d = base64Digit(text[i + j]);
            if (d < 0) return std::nullopt;
            n |= static_cast<std::uint32_t>(d) << (18 - 6 * j);
        }
        // Two "=" leave one byte, one "=" leaves two, and none leaves three.
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

// Writes {"tag":"text"}, with both strings quoted by appendQuoted.
void printTagged(std::string& out, std::string_view tag, std::string_view text) {
    out += '{';
    appendQuoted(out, tag);
    out += ':';
    appendQuoted(out, text);
    out += '}';
}

// NaN and the infinities have no JSON number, so they go out as {"$real":"nan"}, "inf" or "-inf",
// which the parser's tagged() reads back.
void printReal(std::string& out, double d) {
    if (std::isnan(d)) return printTagged(out, ValueJson::RealTag, "nan");
    if (std::isinf(d)) return printTagged(out, ValueJson::RealTag, d > 0 ? "inf" : "-inf");
    // The shortest digits that read back to the same double.
    char buf[64];
    // to_chars with no format or precision gives the shortest text that reads back to the same
    // double.
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    const std::string_view digits(buf, static_cast<std::size_t>(result.ptr - buf));
    out += digits;
    // Without a point or an exponent it would read back as an integer.
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The Form that ValuePrinter walks with. It has only static members, so the printer's calls
// resolve at compile time.
struct JsonForm {
    static constexpr std::string_view ListOpen = "[", ListClose = "]";
    static constexpr std::string_view MapOpen = "{", MapClose = "}", EmptyMap = "{}";
    static constexpr std::string_view Separator = ",", KeySeparator = ":";

    // A key "$date" is written "$$date"; the parser's object() strips the one extra "$".
    static void key(std::string& out, std::string_view k) {
        // Keys that could be read as a tag get one more "$".
        if (!k.empty() && k[0] == '$')
            appendQuoted(out, "$" + std::string(k));
        else
            appendQuoted(out, k);
    }

    // 24 bytes hold the longest int64 text, the 20 characters of its minimum.
    static void integer(std::string& out, std::int64_t n) {
        char buf[24];
        const auto result = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, result.ptr);
    }

    // Writes a date as {"$date":"..."}, the tag that the parser's tagged() turns back into a date.
    static void date(std::string& out, DateTime when) {
        // {"$date":"..."}: the tag and the date need no escaping.
        out += "{\"$date\":\"";
        DateFormat::appendIso8601Exact(out, when);
        out += "\"}";
    }

    // The entry-value flag is unused, since JSON writes an entry's value like any other. Lists and
    // dictionaries never arrive here, because ValuePrinter walks them itself.
    static void scalar(std::string& out, const Value& v, bool) {
        switch (v.type()) {
            case Value::Type::Boolean:
                out += *v.boolean() ? "true" : "false";
                break;
            case Value::Type::Integer:
                integer(out, *v.integer());
                break;
            case Value::Type::Real:
                printReal(out, *v.real());
                break;
            case Value::Type::String:
                appendQuoted(out, *v.string());
                break;
            case Value::Type::Date:
                date(out, *v.date());
                break;
            case Value::Type::Bytes:
                printTagged(out, ValueJson::DataTag, base64(*v.data()));
                break;
            case Value::Type::List:
            case Value::Type::Map:
                break;
        }
    }
};

using Printer = ValuePrinter<JsonForm>;

// Reads strict JSON into a Value. m_pos only moves forward, and each method reports failure by
// returning false after fail() has stored the message.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Whitespace may surround the one value; anything else left over is an error. Depth starts at
    // 1.
    Result<Value> document() {
        Value v;
        skipSpace();
        if (!value(v, 1)) return Result<Value>::failure(m_error);
        skipSpace();
        if (m_pos != m_text.size()) {
            fail("text after the value");
            return Result<Value>::failure(m_error);
        }
        return v;
    }

private:
    // Chooses the parse by the first character. `depth` grows by one for each list or dictionary
    // level.
    bool value(Value& out, int depth) {
        // The same bound as the value codec's, which could not carry a deeper value anyway.
        if (depth > ValueCodec::MaxDepth) {
            return fail("nested deeper than " + std::to_string(ValueCodec::MaxDepth) + " levels");
        }
        if (m_pos >= m_text.size()) return fail("a value is missing");
        switch (m_text[m_pos]) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case 't':
                if (!word("true")) return false;
                out = Value(true);
                return true;
            case 'f':
                if (!word("false")) return false;
                out = Value(false);
                return true;
            case 'n':
                if (!word("null")) return false;
                // The error points back at the "n" of null.
                return fail("null has no stored form", m_pos - 4);
            default:
                // Any other first character, "+" included, goes to number(), which reports "not a
                // value" when no digit follows.
                return number(out);
        }
    }

    // Entered on "[". An element is added first and then filled in place. A trailing comma leads
    // value() to meet "]" and fail as "not a value".
    bool array(Value& out, int depth) {
        ++m_pos;
        Array a;
        skipSpace();
        if (peek(']')) {
            ++m_pos;
            out = Value(std::move(a));
            return true;
        }
        for (;;) {
            skipSpace();
            a.emplace_back();
            if (!value(a.back(), depth + 1)) return false;
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            if (peek(']')) {
                ++m_pos;
                out = Value(std::move(a));
                return true;
            }
            return fail("expected , or ]");
        }
    }

    // Entered on "{". A tagged object is accepted only as the first member, and tagged() then
    // requires it to be the only one.
    bool object(Value& out, int depth) {
        ++m_pos;
        Dictionary d;
        skipSpace();
        if (peek('}')) {
            ++m_pos;
            out = Value(std::move(d));
            return true;
        }
        // `first` records whether this member is the first, which is the only place a tag may
        // stand.
        for (bool first = true;; first = false) {
            skipSpace();
            const std::size_t keyAt = m_pos;
            if (!peek('"')) return fail("expected a key in double quotes");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (!peek(':')) return fail("expected :");
            ++m_pos;
            skipSpace();
            // A key with one "$" that is not followed by a second: {"$date":"..."} goes to
            // tagged(). {"a":1,"$date":"..."} and {"$x":1} are errors reported at the key.
            if (!key.empty() && key[0] == '$' && (key.size() < 2 || key[1] != '$')) {
                if (!first || !isTag(key)) {
                    return fail("\"" + key + "\" is no type tag; a dictionary key that begins " +
                                    "with \"$\" is written with one more \"$\" (\"$" + key + "\")",
                                keyAt);
                }
                // tagged() consumes the closing brace and leaves the tagged value in place of a
                // dictionary.
                return tagged(key, out);
            }
            // An escaped key such as "$$date" is stored as "$date".
            if (!key.empty() && key[0] == '$') key.erase(0, 1);
            Value v;
            if (!value(v, depth + 1)) return false;
            // Duplicates are found after unescaping, and the error points at the second key.
            if (!d.emplace(std::move(key), std::move(v)).second) {
                return fail("duplicate key", keyAt);
            }
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            if (peek('}')) {
                ++m_pos;
                out = Value(std::move(d));
                return true;
            }
            return fail("expected , or }");
        }
    }

    static bool isTag(std::string_view key) {
        return key == ValueJson::DateTag || key == ValueJson::DataTag || key == ValueJson::RealTag;
    }

    // The rest of {"$tag": "text"}, from the text on.
    bool tagged(const std::string& tag, Value& out) {
        // Entered just after the ":" of a tag key; textAt marks where the text should begin.
        const std::size_t textAt = m_pos;
        std::string text;
        // If string() fails, it has already stored its own error, and this fail() leaves that
        // error as it is.
        if (!peek('"') || !string(text)) return fail("\"" + tag + "\" wants a text", textAt);
        if (tag == ValueJson::DateTag) {
            auto date = DateFormat::parseIso8601(text);
            if (!date) {
                return fail("not a date like 2026-12-15T10:00:00Z or 2026-12-15T10:00:00.250Z",
                            textAt);
            }
            out = Value(*date);
        } else if (tag == ValueJson::DataTag) {
            auto bytes = fromBase64(text);
            if (!bytes) return fail("not base64", textAt);
            out = Value(std::move(*bytes));
        } else if (text == "nan") {
            out = Value(std::nan(""));
        } else if (text == "inf" || text == "-inf") {
            out = Value(text == "inf" ? HUGE_VAL : -HUGE_VAL);
        } else {
            return fail("\"$real\" stands for nan, inf or -inf only", textAt);
        }
        skipSpace();
        // A second member, as in {"$date":"...","x":1}, is an error here.
        if (!peek('}')) return fail("a \"" + tag + "\" object has no other members");
        ++m_pos;
        return true;
    }

    // Entered on the opening quote. `start` is kept so that an unterminated or invalid string is
    // reported where it began.
    bool string(std::string& out) {
        const std::size_t start = m_pos++;
        for (;;) {
            if (m_pos >= m_text.size()) return fail("unterminated string", start);
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                break;
            }
            // Raw bytes below 0x20 are rejected. Bytes from 0x80 up are copied and checked
            // together at the end.
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("control character in a string; write it as an escape");
            }
            if (c != '\\') {
                out += c;
                ++m_pos;
                continue;
            }
            // A backslash as the last byte of the text leaves the string unterminated.
            if (++m_pos >= m_text.size()) return fail("unterminated string", start);
            const char e = m_text[m_pos++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!unicodeEscape(out)) return false;
                    break;
                default:
                    // The error points back at the backslash.
                    return fail("unknown escape", m_pos - 2);
            }
        }
        // Checks the decoded text as a whole, so raw bytes and escapes are held to the same UTF-8
        // rule.
        if (!isValidUtf8(out)) return fail("invalid UTF-8 in a string", start);
        return true;
    }

    // After "\u": four hex digits, and a second escape for the low half of a surrogate pair.
    bool unicodeEscape(std::string& out) {
        const std::size_t at = m_pos - 2;
        std::uint32_t cp = 0;
        if (!hex4(cp)) return fail("\\u wants four hex digits", at);
        // A low half with no high half before it is rejected.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("unpaired surrogate", at);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_text.substr(m_pos, 2) != "\\u") return fail("unpaired surrogate", at);
            m_pos += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate", at);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    bool hex4(std::uint32_t& out) {
        // m_pos never passes the text's end, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            // m_pos moves past a bad digit too, but every caller fails the parse when false comes
            // back.
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // JSON's grammar first, so that from_chars sees only what JSON allows.
    bool number(Value& out) {
        const std::size_t start = m_pos;
        auto digitsHere = [&] {
            const std::size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') ++m_pos;
            return m_pos - from;
        };
        // Only a minus sign is allowed, as JSON's grammar has no plus.
        if (peek('-')) ++m_pos;
        const std::size_t intStart = m_pos;
        const std::size_t intDigits = digitsHere();
        if (intDigits == 0) return fail("not a value", start);
        // "0" and "-0" pass, while "01" is rejected. "-0" without a fraction is the integer 0.
        if (intDigits > 1 && m_text[intStart] == '0') return fail("leading zero", start);
        bool isReal = false;
        if (peek('.')) {
            ++m_pos;
            isReal = true;
            if (digitsHere() == 0) return fail("a digit must follow the decimal point", start);
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            isReal = true;
            if (peek('+') || peek('-')) ++m_pos;
            if (digitsHere() == 0) return fail("a digit must follow the exponent", start);
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        // Without a point or an exponent the text must fit int64. "9223372036854775808" fails here
        // and is not read as a real.
        if (!isReal) {
            std::int64_t i = 0;
            const auto r = std::from_chars(first, last, i);
            if (r.ec != std::errc() || r.ptr != last) {
                return fail("integer out of the 64-bit range (write a real with a decimal point)",
                            start);
            }
            out = Value(i);
            return true;
        }
        double d = 0;
        // A real beyond double's range, such as "1e400", makes from_chars report out of range.
        const auto r = std::from_chars(first, last, d);
        if (r.ec != std::errc() || r.ptr != last) return fail("number out of range", start);
        out = Value(d);
        return true;
    }

    bool word(std::string_view w) {
        // substr stops at the text's end, so a short tail such as "tru" compares unequal and
        // fails.
        if (m_text.substr(m_pos, w.size()) != w) return fail("not a value");
        m_pos += w.size();
        return true;
    }

    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    // Only JSON's four whitespace characters are skipped.
    void skipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    bool fail(std::string why) { return fail(std::move(why), m_pos); }
    // Only the first error is kept, because callers unwinding after a failure may call fail()
    // again with a vaguer message. The text reads, for example, "at byte 5: duplicate key".
    bool fail(std::string why, std::size_t at) {
        if (m_error.empty()) m_error = "at byte " + std::to_string(at) + ": " + why;
        return false;
    }

    // A view into the caller's text, which must outlive the Parser; parse() keeps both within one
    // call.
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

// The printer is given no stream, so the whole text is built in `out` and returned.
std::string ValueJson::print(const Value& value) {
    std::string out;
    Printer{{out}}.print(value);
    return out;
}

void ValueJson::append(std::string& out, const Value& value) {
    Printer{{out}}.print(value);
}

// Text is handed to the stream as the walk goes. finish() after the walk hands on the last of it.
void ValueJson::print(std::ostream& stream, const Value& value) {
    std::string out;
    Printer printer{{out, &stream}};
    out.reserve(2 * PieceWriter::PieceSize);
    printer.print(value);
    printer.finish();
}

bool ValueJson::printEncoded(std::ostream& stream, const EncodedValue& encoded,
                             const ValueCodec::ListChecker* checked,
                             const std::vector<std::string_view>& madeAhead) {
    // When a checker is given, the reader takes the list as that checker saw it, so its bytes are
    // not checked a second time.
    const ValueCodec::ListReader list =
        checked ? ValueCodec::ListReader(encoded.data(), encoded.size(), *checked)
                : ValueCodec::ListReader(encoded.data(), encoded.size());
    // A value that is not a list is decoded whole and printed. A failed decode returns false
    // before any text is made.
    if (!list.isList()) {
        auto value = ValueCodec::decode(encoded.data(), encoded.size());
        if (!value) return false;
        print(stream, *value);
        return true;
    }
    std::string out;
    Printer printer{{out, &stream}};
    out.reserve(2 * PieceWriter::PieceSize);
    // A list is printed straight from its bytes. madeAhead is passed on, and ValuePrinter uses it
    // only when the list came from the checker.
    printer.print(list, madeAhead);
    printer.finish();
    return true;
}

// Makes the text of one block just as printEncoded() would, separator included unless the block
// starts at element 0.
void ValueJson::printBlock(ValueCodec::ListBlock block, std::string& out) {
    Printer{{out}}.printBlock(block);
}

Result<Value> ValueJson::parse(std::string_view text) {
    return Parser(text).document();
}

}  // namespace pellox
