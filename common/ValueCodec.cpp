/*
 * Turns a Value into its tagged byte form and reads that form back, strictly, from bytes of
 * unknown origin. Encoding is a recursive walk (encodeInto, encodeDictionary) that appends varints
 * and raw bytes to the caller's buffer; FieldWriter and ListWriter write parts of a dictionary or
 * list straight into that buffer. Decoding goes through Decoder, a bounds-checked cursor that
 * keeps the first error: value() builds a Value, while skip() only checks. ListWriter, ListChecker
 * and ListReader use skip() to check list elements, and only then does CheckedCursor read those
 * bytes with no checks at all, so bytes must pass a check before a cursor is given them.
 */
#include "common/ValueCodec.h"

#include "common/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace pellox {

namespace {

// The first byte of every tagged value. A boolean is its tag alone, with no payload, so it takes
// one byte.
enum Tag : std::uint8_t {
    TagFalse = 0x01,
    TagTrue = 0x02,
    TagInteger = 0x03,
    TagReal = 0x04,
    TagString = 0x05,
    TagDate = 0x06,
    TagData = 0x07,
    TagArray = 0x08,
    TagDictionary = 0x09,
};

// Seven bits per byte, lowest first, with the high bit set on every byte but the last. For
// example, 300 is written as 0xAC 0x02 (44 with the high bit set, then 2). A 64-bit value takes at
// most ten bytes.
void putVarint(Data& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Maps signed values of small magnitude to small unsigned ones (0→0, -1→1, 1→2, -2→3), so that
// they stay short as varints. `v >> 63` is all ones for a negative value and zero otherwise.
std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// The inverse of zigzag(). For example, 3 gives (3 >> 1) ^ -1, which is ~1, which is -2.
std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// A real's eight bytes, little-endian IEEE.
double realAt(const std::uint8_t* p) {
    // The value is built from the bytes one at a time, so the result is the same on any host byte
    // order. memcpy then reinterprets the bits as a double.
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Varints of up to eight bytes (a date takes eight) read from one 64-bit load, with no loop: a
// long log holds one per record.
constexpr bool WordVarints = std::endian::native == std::endian::little;

// memcpy allows an unaligned load. It reads eight bytes, so every caller first makes sure that
// eight remain.
std::uint64_t loadWord(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// How many bytes the varint whose first eight bytes `word` holds takes; 0 when more than eight.
unsigned varintLength(std::uint64_t word) {
    // A byte with its high bit clear ends the varint. `~word & mask` sets bit 7 of each such byte,
    // and the lowest of those bits gives the length. For example, a varint ending in byte 2 gives
    // bit 23, and 23 / 8 + 1 = 3. This relies on byte 0 being the low byte, which holds only where
    // WordVarints is true.
    const std::uint64_t ends = ~word & 0x8080808080808080ull;
    return ends ? static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1 : 0;
}

// The value of a varint of `length` bytes (1 to 8), the low bytes of `word`: each byte's seven
// bits moved together, pairs, then fours, then the two halves.
std::uint64_t varintValue(std::uint64_t word, unsigned length) {
    // Clears the bytes past the varint (all eight are kept when length is 8), then the
    // continuation bits. Take 0xAC 0x02: the word becomes 0x022C, and the first merge gives
    // (0x0200 >> 1) | 0x2C = 0x012C = 300. Eight bytes carry only 56 bits, so nothing overflows.
    if (length < 8) word &= (std::uint64_t{1} << (8 * length)) - 1;
    word &= 0x7f7f7f7f7f7f7f7full;
    word = ((word & 0x7f007f007f007f00ull) >> 1) | (word & 0x007f007f007f007full);
    word = ((word & 0x3fff00003fff0000ull) >> 2) | (word & 0x00003fff00003fffull);
    word = ((word & 0x0fffffff00000000ull) >> 4) | (word & 0x000000000fffffffull);
    return word;
}

// A varint length, then the bytes copied into `out`. Dictionary keys always go this way and never
// into spans.
void putBytes(Data& out, const void* p, std::size_t n) {
    putVarint(out, n);
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

using Spans = ValueCodec::Spans;

// The bytes of a string or data: in `out`, or left where they are when `spans` takes them.
void putContent(Data& out, const void* p, std::size_t n, Spans* spans) {
    // With the default minSize of 0, every string and data, even an empty one, is left out. A
    // span's `at` is out.size() just after its length, so it counts only the bytes actually
    // written and none that earlier spans left out.
    if (!spans || n < spans->minSize) return putBytes(out, p, n);
    putVarint(out, n);
    spans->list.push_back({out.size(), static_cast<const std::uint8_t*>(p), n});
}

// Declared ahead, since encodeInto and encodeDictionary call each other.
void encodeDictionary(Data& out, const Dictionary& d, Spans* spans);

// `spans` is passed down to every nested value, so left-out strings can sit at any depth.
void encodeInto(Data& out, const Value& v, Spans* spans = nullptr) {
    switch (v.type()) {
        case Value::Type::Boolean:
            out.push_back(*v.boolean() ? TagTrue : TagFalse);
            break;
        case Value::Type::Integer:
            out.push_back(TagInteger);
            putVarint(out, zigzag(*v.integer()));
            break;
        case Value::Type::Real: {
            out.push_back(TagReal);
            std::uint64_t bits;
            // The bits are written lowest byte first whatever the host order, which is the order
            // realAt() reads back.
            std::memcpy(&bits, v.real(), 8);
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            break;
        }
        case Value::Type::String:
            out.push_back(TagString);
            putContent(out, v.string()->data(), v.string()->size(), spans);
            break;
        case Value::Type::Date:
            out.push_back(TagDate);
            // count() is the signed microsecond count, so a date before the epoch is a negative
            // number sent through zigzag.
            putVarint(out, zigzag(v.date()->time_since_epoch().count()));
            break;
        case Value::Type::Bytes:
            out.push_back(TagData);
            putContent(out, v.data()->data(), v.data()->size(), spans);
            break;
        case Value::Type::List:
            out.push_back(TagArray);
            // The count, then each element as a full tagged value.
            putVarint(out, v.array()->size());
            for (const Value& e : *v.array()) encodeInto(out, e, spans);
            break;
        case Value::Type::Map:
            // Kept as a separate function so that FieldWriter can encode a Dictionary without
            // first wrapping it in a Value.
            encodeDictionary(out, *v.dictionary(), spans);
            break;
    }
}

void encodeDictionary(Data& out, const Dictionary& d, Spans* spans) {
    out.push_back(TagDictionary);
    putVarint(out, d.size());
    // Keys come out in the map's sorted order. The decoder accepts any order and rejects only
    // duplicates.
    for (const auto& [k, e] : d) {
        putBytes(out, k.data(), k.size());
        encodeInto(out, e, spans);
    }
}

// Reads the bytes from m_p up to m_end. Every reading method returns false on failure and leaves
// m_p wherever it stopped, so a decoder is not used again after a failure; error() holds the
// reason.
class Decoder {
public:
    Decoder(const std::uint8_t* p, std::size_t n) : m_p(p), m_end(p + n) {}

    bool value(Value& out, int depth) {
        // decode() starts at depth 1, and each element or entry of a list or dictionary adds one,
        // so at most MaxDepth levels are accepted.
        if (depth > ValueCodec::MaxDepth) return fail("nesting deeper than 64 levels");
        std::uint8_t tag;
        if (!byte(tag)) return false;
        switch (tag) {
            case TagFalse:
                out = Value(false);
                return true;
            case TagTrue:
                out = Value(true);
                return true;
            case TagInteger: {
                std::uint64_t v;
                if (!varint(v)) return false;
                out = Value(unzigzag(v));
                return true;
            }
            case TagReal: {
                // Checked before realAt() reads the eight bytes.
                if (remaining() < 8) return fail("truncated real");
                out = Value(realAt(m_p));
                m_p += 8;
                return true;
            }
            case TagString: {
                std::string s;
                if (!utf8(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case TagDate: {
                std::uint64_t v;
                if (!varint(v)) return false;
                out = Value(DateTime(std::chrono::microseconds(unzigzag(v))));
                return true;
            }
            case TagData: {
                std::size_t n;
                if (!length(n)) return false;
                // length() has already bounded `n` by the bytes that remain, so this copy stays
                // inside the input.
                out = Value(Data(m_p, m_p + n));
                m_p += n;
                return true;
            }
            case TagArray: {
                std::size_t n;
                // Every element takes at least one byte, which bounds the count before reserving.
                if (!length(n)) return false;
                Array a;
                a.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // The element is built in place inside the array. On failure the partial array
                    // is dropped and `out` is left as it was, since containers assign `out` only
                    // once they succeed.
                    a.emplace_back();
                    if (!value(a.back(), depth + 1)) return false;
                }
                out = Value(std::move(a));
                return true;
            }
            case TagDictionary: {
                std::size_t n;
                if (!length(n)) return false;
                Dictionary d;
                for (std::size_t i = 0; i < n; ++i) {
                    std::string key;
                    if (!utf8(key)) return false;
                    Value v;
                    if (!value(v, depth + 1)) return false;
                    // A repeated key is an error here, not a first-value-wins rule.
                    if (!d.emplace(std::move(key), std::move(v)).second)
                        return fail("duplicate key");
                }
                out = Value(std::move(d));
                return true;
            }
            default:
                // Any byte outside the Tag values, zero included.
                return fail("unknown tag " + std::to_string(tag));
        }
    }

    // What value() checks, without building the value.
    bool skip(int depth) {
        if (depth > ValueCodec::MaxDepth) return fail("nesting deeper than 64 levels");
        std::uint8_t tag;
        if (!byte(tag)) return false;
        switch (tag) {
            case TagFalse:
            case TagTrue:
                return true;
            case TagInteger:
            case TagDate: {
                std::uint64_t v;
                return varint(v);
            }
            case TagReal:
                if (remaining() < 8) return fail("truncated real");
                m_p += 8;
                return true;
            case TagString: {
                std::string_view s;
                // Only a view is taken, so the string is checked without being copied.
                return utf8View(s);
            }
            case TagData: {
                std::size_t n;
                if (!length(n)) return false;
                m_p += n;
                return true;
            }
            case TagArray: {
                std::size_t n;
                if (!length(n)) return false;
                for (std::size_t i = 0; i < n; ++i)
                    if (!skip(depth + 1)) return false;
                return true;
            }
            case TagDictionary: {
                std::size_t n;
                if (!length(n)) return false;
                // Up to FewKeys entries are checked for duplicates by direct comparison on the
                // stack; larger maps are sorted instead.
                return n <= FewKeys ? skipFewEntries(n, depth) : skipManyEntries(n, depth);
            }
            default:
                return fail("unknown tag " + std::to_string(tag));
        }
    }

    // Records have a few keys: each compared with those before it, on the stack, left
    // uninitialised since a long log checks one such record per element.
    static constexpr std::size_t FewKeys = 16;
    bool skipFewEntries(std::size_t n, int depth) {
        // Only the first `i` slots are ever read. The caller passes n ≤ FewKeys, so every index
        // stays in range.
        const char* keys[FewKeys];
        std::size_t sizes[FewKeys];
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view key;
            if (!utf8View(key)) return false;
            // Each key is compared with every key before it, which for 16 keys is at most 120
            // comparisons.
            for (std::size_t j = 0; j < i; ++j)
                if (sizes[j] == key.size() && std::memcmp(keys[j], key.data(), key.size()) == 0)
                    return fail("duplicate key");
            // These point into the input bytes, which stay in place for the whole check.
            keys[i] = key.data();
            sizes[i] = key.size();
            // A record's values are mostly numbers and dates: no call for those.
            if (depth < ValueCodec::MaxDepth && m_p != m_end &&
                (*m_p == TagInteger || *m_p == TagDate)) {
                ++m_p;
                std::uint64_t v;
                if (!varint(v)) return false;
            } else if (!skip(depth + 1)) {
                return false;
            }
        }
        return true;
    }
    // A big map's keys sorted, then compared with their neighbours.
    bool skipManyEntries(std::size_t n, int depth) {
        // length() has bounded `n` by the bytes left, so this reserve is bounded too.
        std::vector<std::string_view> keys;
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view key;
            if (!utf8View(key)) return false;
            keys.push_back(key);
            if (!skip(depth + 1)) return false;
        }
        // After sorting, equal keys sit next to each other, so one pass finds any duplicate, in
        // O(n log n) overall.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return fail("duplicate key");
        return true;
    }

    // Used by ListWriter, ListChecker and soleFieldAt() to find where an item begins, counted from
    // the start of the input.
    const std::uint8_t* position() const { return m_p; }
    bool text(std::string_view& s) { return utf8View(s); }
    // A varint whose bounds the caller checks.
    bool number(std::uint64_t& v) { return varint(v); }
    // A length or count, which can never exceed the bytes left.
    [[gnu::always_inline]] bool length(std::size_t& n) {
        std::uint64_t v;
        if (!varint(v)) return false;
        // Because the value is bounded by remaining(), the cast to size_t below cannot truncate.
        if (v > remaining()) return fail("length past the end of the input");
        n = static_cast<std::size_t>(v);
        return true;
    }

    bool atEnd() const { return m_p == m_end; }
    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    [[gnu::always_inline]] bool byte(std::uint8_t& b) {
        if (m_p == m_end) return fail("truncated input");
        b = *m_p++;
        return true;
    }
    bool fail(std::string why) {
        // Only the first failure's message is kept. Later failures return false without replacing
        // it.
        if (m_error.empty()) m_error = std::move(why);
        return false;
    }
    const std::string& error() const { return m_error; }

private:
    [[gnu::always_inline]] bool varint(std::uint64_t& v) {
        // Most counts, lengths and small integers take one byte.
        if (m_p != m_end && *m_p < 0x80) {
            // A byte below 0x80 is a whole varint by itself. A lone zero byte is therefore zero,
            // not an overlong form.
            v = *m_p++;
            return true;
        }
        return longVarint(v);
    }
    bool longVarint(std::uint64_t& v) {
        // The single-load path needs eight readable bytes.
        if (WordVarints && remaining() >= 8) {
            const std::uint64_t word = loadWord(m_p);
            // n is 0 when no byte among the first eight ends the varint. The value then needs nine
            // or ten bytes, and the loops below read it.
            if (const unsigned n = varintLength(word)) {
                // The first byte went on, so a zero last byte is an overlong form.
                if (n > 1 && m_p[n - 1] == 0) return fail("overlong varint");
                v = varintValue(word, n);
                m_p += n;
                return true;
            }
        }
        // With room for the longest form, no byte needs its own bounds check.
        if (remaining() >= 10) {
            const std::uint8_t* p = m_p;
            v = 0;
            // Nine bytes at shifts 0 to 56 carry 63 bits. Only the tenth byte is left, and it may
            // hold only bit 63.
            for (int shift = 0; shift < 63; shift += 7) {
                const std::uint8_t b = *p++;
                v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
                if (!(b & 0x80)) {
                    // The first byte went on, so a zero here is an overlong form.
                    if (b == 0) return fail("overlong varint");
                    m_p = p;
                    return true;
                }
            }
            const std::uint8_t last = *p++;
            if (last > 1) return fail("varint overflows 64 bits");
            if (last == 0) return fail("overlong varint");
            v |= std::uint64_t{1} << 63;
            m_p = p;
            return true;
        }
        // Fewer than ten bytes remain, so every byte goes through byte(), which fails with
        // "truncated input" at the end.
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b;
            if (!byte(b)) return false;
            // The tenth byte may carry only the top bit; a zero last byte would be an overlong
            // form.
            if (shift == 63 && b > 1) return fail("varint overflows 64 bits");
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                // The `shift > 0` condition lets a one-byte zero pass as the value 0.
                if (b == 0 && shift > 0) return fail("overlong varint");
                return true;
            }
        }
        return fail("varint overflows 64 bits");
    }
    [[gnu::always_inline]] bool utf8View(std::string_view& s) {
        std::size_t n;
        if (!length(n)) return false;
        // The view points into the input, so it is valid only as long as the input is.
        s = {reinterpret_cast<const char*>(m_p), n};
        // Keys and most texts are plain ASCII, checked here without a call.
        std::size_t i = 0;
        while (i < n && m_p[i] < 0x80) ++i;
        // ASCII bytes are whole characters by themselves, so the text is valid exactly when the
        // part from its first non-ASCII byte is valid.
        if (i < n && !isValidUtf8(s.substr(i))) return fail("invalid UTF-8");
        m_p += n;
        return true;
    }
    bool utf8(std::string& s) {
        std::size_t n;
        if (!length(n)) return false;
        // The whole text is checked before anything is copied into `s`.
        if (!isValidUtf8({reinterpret_cast<const char*>(m_p), n})) return fail("invalid UTF-8");
        s.assign(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return true;
    }

    const std::uint8_t* m_p;
    const std::uint8_t* m_end;
    std::string m_error;
};

}  // namespace

// One version byte, then the tagged value.
Data ValueCodec::encode(const Value& value) {
    Data out;
    encodeAppend(out, value);
    return out;
}

void ValueCodec::encodeAppend(Data& out, const Value& value) {
    out.push_back(FormatVersion);
    encodeInto(out, value);
}

void ValueCodec::encodeTaggedAppend(Data& out, const Value& value) {
    encodeInto(out, value);
}

// Writes the header up front. The decoder reads exactly `count` entries, so the caller must make
// exactly that many field() or key() calls.
ValueCodec::FieldWriter::FieldWriter(Data& out, std::size_t count, Spans* spans)
    : m_out(out), m_spans(spans) {
    m_out.push_back(FormatVersion);
    m_out.push_back(TagDictionary);
    putVarint(m_out, count);
}

void ValueCodec::FieldWriter::field(std::string_view key, const Value& value) {
    // The key goes in whole; only the value's strings and data can go to spans.
    putBytes(m_out, key.data(), key.size());
    encodeInto(m_out, value, m_spans);
}

// Encodes the map where it is, with no Value built around it.
void ValueCodec::FieldWriter::field(std::string_view key, const Dictionary& value) {
    putBytes(m_out, key.data(), key.size());
    encodeDictionary(m_out, value, m_spans);
}

void ValueCodec::FieldWriter::key(std::string_view key) {
    // Exactly one tagged value must follow, for example one from encodeTaggedAppend().
    putBytes(m_out, key.data(), key.size());
}

namespace {
// The tag and the largest count a list's header can hold.
constexpr std::size_t ListHeaderRoom = 1 + 10;
}  // namespace

// Eleven bytes are kept for the header, to be filled in by finish(). Because m_at is an offset
// into `out`, the bytes before it must stay in place until then.
ValueCodec::ListWriter::ListWriter(Data& out)
    : m_out(out), m_at(out.size()), m_headerSize(ListHeaderRoom) {
    m_out.resize(m_at + ListHeaderRoom);
}

// For example, an expected count of 300 gives a three-byte header: the tag and a two-byte varint.
ValueCodec::ListWriter::ListWriter(Data& out, std::uint64_t expectedCount)
    : m_out(out), m_at(out.size()) {
    m_out.push_back(TagArray);
    putVarint(m_out, expectedCount);
    m_headerSize = m_out.size() - m_at;
}

bool ValueCodec::ListWriter::appendElementsOf(const std::uint8_t* bytes, std::size_t size) {
    Decoder d(bytes, size);
    std::uint8_t version = 0, tag = 0;
    std::size_t count = 0;
    // length() also bounds the count by the bytes that follow.
    if (!d.byte(version) || version != FormatVersion || !d.byte(tag) || tag != TagArray ||
        !d.length(count))
        return false;
    const std::uint8_t* elements = d.position();
    // Elements sit one level below a list, as they do in the list they join.
    for (std::size_t i = 0; i < count; ++i)
        if (!d.skip(2)) return false;
    // Anything after the last element is refused. Since every check comes before the insert, a
    // refused list leaves `out` untouched.
    if (!d.atEnd()) return false;
    // Only the element bytes are copied; the version and list header are left behind.
    m_out.insert(m_out.end(), elements, bytes + size);
    m_count += count;
    return true;
}

// Writes the real header over the room kept for it. Take a room of 11 and a count of 300: the
// header is 3 bytes, so the 8 bytes at the end of the room are erased and the header is copied to
// m_at. If the expected count was 5 (one varint byte) and 300 elements came, one byte is inserted
// instead.
void ValueCodec::ListWriter::finish() {
    Data header;
    header.push_back(TagArray);
    putVarint(header, m_count);
    // A header of another size than the room kept for it: the elements move to fit it.
    const auto end = m_out.begin() + static_cast<std::ptrdiff_t>(m_at + m_headerSize);
    if (header.size() < m_headerSize)
        m_out.erase(end - static_cast<std::ptrdiff_t>(m_headerSize - header.size()), end);
    else if (header.size() > m_headerSize)
        m_out.insert(end, header.size() - m_headerSize, 0);
    m_headerSize = header.size();
    std::copy(header.begin(), header.end(), m_out.begin() + static_cast<std::ptrdiff_t>(m_at));
}

// Nothing past the key is read, so the field's value is not checked here. Take a one-field map
// with key "id": the version, tag, count and key-length bytes, plus the two key bytes, give offset
// 6.
std::optional<std::size_t> ValueCodec::soleFieldAt(const std::uint8_t* bytes, std::size_t size,
                                                   std::string_view key) {
    Decoder d(bytes, size);
    std::uint8_t version = 0, tag = 0;
    std::size_t count = 0;
    std::string_view k;
    if (!d.byte(version) || version != FormatVersion || !d.byte(tag) || tag != TagDictionary ||
        !d.length(count) || count != 1 || !d.text(k) || k != key)
        return std::nullopt;
    return static_cast<std::size_t>(d.position() - bytes);
}

void ValueCodec::ListChecker::take(const std::uint8_t* bytes, std::size_t have, std::size_t size) {
    // Whole and Refused are final states: later calls change nothing.
    if (m_state == State::Whole || m_state == State::Refused) return;
    // On the first call `size` is recorded. A cut-off header sets m_retryAt to at least 1, so
    // later calls do not record it again.
    if (m_at == 0 && m_retryAt == 0) m_size = size;
    // The total must not change between calls, and the bytes here may not shrink below what is
    // already checked.
    if (size != m_size || have > size || have < m_at) {
        m_state = State::Refused;
        return;
    }
    const bool all = have == size;
    // Short of all the bytes, a cut-off element is not read again until enough new bytes have
    // come.
    if (!all && have < m_retryAt) return;
    // What is cut off at the end waits for more bytes; once all are here, it is refused.
    auto cutOff = [&](std::size_t from) {
        if (all) {
            m_state = State::Refused;
        } else {
            // For example, an element starting at 1000 with 1500 bytes here is tried again at
            // 2001, once its part so far has about doubled. A long element is therefore read only
            // a logarithmic number of times.
            m_retryAt = from + 2 * (have - from) + 1;
        }
    };
    // Resumes at the last element boundary. `offset()` turns the decoder's position back into an
    // offset from `bytes`.
    Decoder d(bytes + m_at, have - m_at);
    auto offset = [&] { return static_cast<std::size_t>(d.position() - bytes); };
    if (m_state == State::Header) {
        std::uint8_t tag = 0;
        std::uint64_t count = 0;
        // The count is checked against the bytes to come, not those here so far.
        if (!d.byte(tag) || !d.number(count)) return cutOff(0);
        // Every element takes at least one byte, so a count above the bytes still to come can
        // never be met.
        if (tag != TagArray || count > size - offset()) {
            m_state = State::Refused;
            return;
        }
        m_count = m_left = static_cast<std::size_t>(count);
        m_at = m_elementsAt = offset();
        m_blocks.reserve(m_count / ListReader::BlockSize + 1);
        m_state = State::Elements;
    }
    for (; m_left > 0; --m_left) {
        const std::size_t start = offset();
        // Any failure, whether from truncation or from bad bytes, waits for more bytes. Only once
        // all the bytes are here does cutOff() refuse.
        if (!d.skip(2)) return cutOff(start);
        // `start` is an offset from `bytes`, so this is the element's tag.
        if (bytes[start] != TagDictionary) m_allDictionaries = false;
        // Records the start offset of elements 0, BlockSize, 2·BlockSize and so on, counted from
        // the tagged value.
        if ((m_count - m_left) % ListReader::BlockSize == 0) m_blocks.push_back(start);
        // Moves forward only after a whole element, so the next call resumes at an element
        // boundary.
        m_at = offset();
    }
    // Once every element is checked, any byte left over, whether here or still to come, would
    // trail the list.
    if (m_at == size)
        m_state = State::Whole;
    else
        m_state = State::Refused;  // bytes after the list
}

// A block counts as checked only when all its elements are. With 10000 elements checked, 2 blocks
// are; once Whole, the short last block counts too.
std::size_t ValueCodec::ListChecker::checkedBlocks() const {
    switch (m_state) {
        case State::Whole:
            return m_blocks.size();
        case State::Elements:
            return (m_count - m_left) / ListReader::BlockSize;
        default:
            return 0;
    }
}

namespace {

// Block `index` of a checked list whose tagged value is at `value`, its blocks starting at the
// offsets `starts` and its checked bytes ending at `end`.
ValueCodec::ListBlock blockAt(const std::uint8_t* value, const std::uint8_t* end,
                              const std::vector<std::size_t>& starts, std::size_t count,
                              std::size_t index) {
    // For example, with a count of 10000, block 2 holds elements 8192 up to 10000.
    const std::size_t first = index * ValueCodec::ListReader::BlockSize;
    return {ValueCodec::CheckedCursor(value + starts[index], end), first,
            std::min(first + ValueCodec::ListReader::BlockSize, count)};
}

}  // namespace

ValueCodec::ListBlock ValueCodec::ListChecker::block(const std::uint8_t* bytes,
                                                     std::size_t index) const {
    // The cursor may go no further than m_at, the end of the checked bytes.
    return blockAt(bytes, bytes + m_at, m_blocks, m_count, index);
}

ValueCodec::ListReader::ListReader(const std::uint8_t* bytes, std::size_t size) {
    ListChecker checked;
    // The checker gets every byte in one call. With empty input or a different version byte it is
    // never given anything, so isList() stays false.
    if (size > 0 && bytes[0] == FormatVersion) checked.take(bytes + 1, size - 1, size - 1);
    adopt(bytes, size, checked);
}

ValueCodec::ListReader::ListReader(const std::uint8_t* bytes, std::size_t size,
                                   const ListChecker& checked) {
    // Only the size and the version byte are compared with what the checker saw, so the bytes must
    // be the ones it took.
    if (checked.tookWhole(bytes, size)) {
        adopt(bytes, size, checked);
        m_takenFromChecker = true;
    } else {
        *this = ListReader(bytes, size);
    }
}

void ValueCodec::ListReader::adopt(const std::uint8_t* bytes, std::size_t size,
                                   const ListChecker& checked) {
    // Set even when the bytes are refused. In that case m_ok stays false and the count stays 0.
    m_end = bytes + size;
    if (!checked.isList()) return;
    // The checker's offsets count from the tagged value, which starts after the version byte.
    m_value = bytes + 1;
    m_elementsAt = checked.m_elementsAt;
    m_blocks = checked.m_blocks;
    m_count = checked.m_count;
    m_allDictionaries = checked.m_allDictionaries;
    m_ok = true;
}

ValueCodec::CheckedCursor ValueCodec::ListReader::elements() const {
    return CheckedCursor(m_value + m_elementsAt, m_end);
}

ValueCodec::ListBlock ValueCodec::ListReader::block(std::size_t index) const {
    return blockAt(m_value, m_end, m_blocks, m_count, index);
}

// The bytes were checked already, so there are no bounds or overlong checks. The single load still
// needs eight bytes before m_end.
[[gnu::always_inline]] inline std::uint64_t ValueCodec::CheckedCursor::varint() {
    if (*m_p < 0x80) return *m_p++;
    if (WordVarints && m_end - m_p >= 8) {
        const std::uint64_t word = loadWord(m_p);
        if (const unsigned n = varintLength(word)) {
            m_p += n;
            return varintValue(word, n);
        }
    }
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *m_p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

ValueCodec::CheckedCursor::Kind ValueCodec::CheckedCursor::next(Value& scalar, std::size_t& count) {
    // Any tag other than those named is read as a dictionary, since checked bytes hold only known
    // tags. Strings are copied without a UTF-8 check, for the same reason.
    switch (*m_p++) {
        case TagFalse:
            scalar = Value(false);
            return Kind::Scalar;
        case TagTrue:
            scalar = Value(true);
            return Kind::Scalar;
        case TagInteger:
            scalar = Value(unzigzag(varint()));
            return Kind::Scalar;
        case TagReal:
            scalar = Value(realAt(m_p));
            m_p += 8;
            return Kind::Scalar;
        case TagString: {
            const auto n = static_cast<std::size_t>(varint());
            scalar = Value(std::string(reinterpret_cast<const char*>(m_p), n));
            m_p += n;
            return Kind::Scalar;
        }
        case TagDate:
            scalar = Value(DateTime(std::chrono::microseconds(unzigzag(varint()))));
            return Kind::Scalar;
        case TagData: {
            const auto n = static_cast<std::size_t>(varint());
            scalar = Value(Data(m_p, m_p + n));
            m_p += n;
            return Kind::Scalar;
        }
        case TagArray:
            // The caller then reads `count` items; for a dictionary, each item is key() followed
            // by its value.
            count = static_cast<std::size_t>(varint());
            return Kind::List;
        default:
            count = static_cast<std::size_t>(varint());
            return Kind::Dictionary;
    }
}

bool ValueCodec::CheckedCursor::nextNumber(std::int64_t& number, bool& date) {
    // The tag is only looked at, not consumed, when the item is not a number.
    if (*m_p != TagInteger && *m_p != TagDate) return false;
    date = *m_p++ == TagDate;
    number = unzigzag(varint());
    return true;
}

std::string_view ValueCodec::CheckedCursor::key() {
    const auto n = static_cast<std::size_t>(varint());
    // A view into the checked bytes, valid for as long as they are.
    const std::string_view k(reinterpret_cast<const char*>(m_p), n);
    m_p += n;
    return k;
}

// Recursive: a list or dictionary is stepped over one element or entry at a time.
void ValueCodec::CheckedCursor::skip() {
    switch (*m_p++) {
        case TagFalse:
        case TagTrue:
            return;
        case TagInteger:
        case TagDate:
            varint();
            return;
        case TagReal:
            m_p += 8;
            return;
        case TagString:
        case TagData:
            m_p += varint();
            return;
        case TagArray:
            for (auto n = varint(); n > 0; --n) skip();
            return;
        default:
            for (auto n = varint(); n > 0; --n) {
                key();
                skip();
            }
            return;
    }
}

Result<Value> ValueCodec::decode(const std::uint8_t* bytes, std::size_t size) {
    Decoder d(bytes, size);
    std::uint8_t version;
    // Empty input gets its own message, before the version byte is looked at.
    if (!d.byte(version)) return Result<Value>::failure("empty input");
    if (version != FormatVersion)
        return Result<Value>::failure("unknown format version " + std::to_string(version));
    Value v;
    // The outermost value is at depth 1.
    if (!d.value(v, 1)) return Result<Value>::failure(d.error());
    // A value followed by anything else is refused, so one input holds exactly one value.
    if (!d.atEnd()) return Result<Value>::failure("trailing bytes after the value");
    return v;
}

}  // namespace pellox
