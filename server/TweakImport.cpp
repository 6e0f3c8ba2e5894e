#include "server/TweakImport.h"

#include <cctype>
#include <set>

#include "server/DeviceHasher.h"
#include "server/PackageName.h"
#include "server/TweakListCache.h"

namespace pellox {
namespace {

// A strict reader of the little JSON the import takes: one array of flat objects whose members
// are strings, integers, booleans or null. Anything else is an error with its byte offset.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::optional<std::vector<TweakImport::Entry>> entries(std::string& error) {
        std::vector<TweakImport::Entry> out;
        if (!expect('[')) return failed(error, "a JSON array");
        if (peek() == ']') {
            ++m_pos;
        } else {
            do {
                auto entry = object();
                if (!entry) return failed(error, m_wanted);
                out.push_back(std::move(*entry));
            } while (expect(','));
            if (!expect(']')) return failed(error, "',' or ']'");
        }
        if (peek() != '\0') return failed(error, "the end of the file");
        return out;
    }

private:
    struct Scalar {
        std::optional<std::string> text;
        std::optional<std::int64_t> integer;
    };

    std::optional<std::vector<TweakImport::Entry>> failed(std::string& error,
                                                          const std::string& wanted) const {
        error = "at byte " + std::to_string(m_pos) + ": expected " + wanted;
        return std::nullopt;
    }
    char peek() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    bool expect(char c) {
        if (peek() != c) return false;
        ++m_pos;
        return true;
    }

    std::optional<TweakImport::Entry> object() {
        m_wanted = "an object";
        if (!expect('{')) return std::nullopt;
        TweakImport::Entry entry;
        std::set<std::string> seen;
        if (expect('}')) return missing(seen, entry);
        do {
            m_wanted = "a member name";
            auto name = string();
            if (!name) return std::nullopt;
            m_wanted = "':'";
            if (!expect(':')) return std::nullopt;
            auto value = scalar();
            if (!value) return std::nullopt;
            if (!seen.insert(*name).second) {
                m_wanted = "no second \"" + *name + "\"";
                return std::nullopt;
            }
            m_wanted = "a string as \"Bundleid\" and integers as \"flag\" and \"warns\"";
            if (*name == "Bundleid") {
                if (!value->text) return std::nullopt;
                entry.bundleId = *value->text;
            } else if (*name == "flag" || *name == "warns") {
                if (!value->integer) return std::nullopt;
                if (*name == "flag") {
                    if (*value->integer < 1 || *value->integer > 5) {
                        m_wanted = "a flag from 1 to 5";
                        return std::nullopt;
                    }
                    entry.flag = static_cast<int>(*value->integer);
                } else {
                    entry.warns = *value->integer;
                }
            }
        } while (expect(','));
        m_wanted = "',' or '}'";
        if (!expect('}')) return std::nullopt;
        return missing(seen, entry);
    }
    std::optional<TweakImport::Entry> missing(const std::set<std::string>& seen,
                                              TweakImport::Entry& entry) {
        for (const char* name : {"Bundleid", "flag", "warns"}) {
            if (!seen.count(name)) {
                m_wanted = std::string("a member \"") + name + "\" in every object";
                return std::nullopt;
            }
        }
        return std::move(entry);
    }

    std::optional<Scalar> scalar() {
        m_wanted = "a string, an integer, true, false or null";
        const char c = peek();
        if (c == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            return Scalar{std::move(text), std::nullopt};
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = m_pos;
            if (c == '-') ++m_pos;
            std::int64_t value = 0;
            std::size_t digits = 0;
            while (m_pos < m_text.size() &&
                   std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                if (++digits > 15) return std::nullopt;
                value = value * 10 + (m_text[m_pos++] - '0');
            }
            if (digits == 0) return std::nullopt;
            if (m_pos < m_text.size() &&
                (m_text[m_pos] == '.' || m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
                m_pos = start;
                return std::nullopt;
            }
            return Scalar{std::nullopt, m_text[start] == '-' ? -value : value};
        }
        for (std::string_view word : {"true", "false", "null"}) {
            if (m_text.substr(m_pos, word.size()) == word) {
                m_pos += word.size();
                return Scalar{};
            }
        }
        return std::nullopt;
    }

    // A string. \", \\ and \/ are unescaped; other escapes are kept as written, since no
    // package name (the only string the import keeps) can hold them and the name check refuses
    // them.
    std::optional<std::string> string() {
        if (!expect('"')) return std::nullopt;
        std::string out;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) return std::nullopt;
            const char escaped = m_text[m_pos++];
            if (escaped != '"' && escaped != '\\' && escaped != '/') out += '\\';
            out += escaped;
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_wanted;
};

}  // namespace

std::optional<std::vector<TweakImport::Entry>> TweakImport::parse(std::string_view json,
                                                                  std::string& error) {
    if (json.size() > MaxBytes) {
        error = "larger than " + std::to_string(MaxBytes) + " bytes";
        return std::nullopt;
    }
    auto entries = Reader(json).entries(error);
    if (!entries) return std::nullopt;
    std::set<std::string_view> names;
    std::int64_t reports = 0;
    for (const Entry& entry : *entries) {
        if (auto why = PackageName::refusal(entry.bundleId)) {
            error = "\"" + entry.bundleId + "\": " + *why;
            return std::nullopt;
        }
        if (!names.insert(entry.bundleId).second) {
            error = "\"" + entry.bundleId + "\" comes twice";
            return std::nullopt;
        }
        if (entry.warns < 0 || entry.warns > MaxWarns) {
            error =
                "\"" + entry.bundleId + "\": warns must be from 0 to " + std::to_string(MaxWarns);
            return std::nullopt;
        }
        if ((reports += entry.warns) > MaxReports) {
            error = "more than " + std::to_string(MaxReports) + " reports in all";
            return std::nullopt;
        }
    }
    return entries;
}

std::vector<ImportedPackage> TweakImport::packages(const std::vector<Entry>& entries,
                                                   const DeviceHasher& hasher,
                                                   std::int64_t moderateDevices,
                                                   std::int64_t severeDevices) {
    std::vector<ImportedPackage> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        ImportedPackage package{entry.bundleId, {}, std::nullopt};
        package.devices.reserve(static_cast<std::size_t>(entry.warns));
        for (std::int64_t i = 1; i <= entry.warns; ++i)
            package.devices.push_back(hasher.hash(syntheticDevice(entry.bundleId, i)));
        const PackageRow unpinned{entry.bundleId, entry.warns, std::nullopt};
        const bool listedSo =
            entry.warns > 0 &&
            TweakListCache::flagFor(unpinned, moderateDevices, severeDevices) == entry.flag;
        if (!listedSo) package.pin = entry.flag;
        out.push_back(std::move(package));
    }
    return out;
}

std::string TweakImport::syntheticDevice(std::string_view package, std::int64_t index) {
    return "imported:" + std::string(package) + ":" + std::to_string(index);
}

}  // namespace pellox
