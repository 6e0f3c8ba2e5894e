#include "platform/DpkgLog.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

namespace pellox {

namespace {

constexpr std::string_view NoVersion = "<none>";
constexpr std::uint64_t HeadBytes = 256;

// FNV-1a: a cheap fingerprint, not a defence against anyone.
std::uint64_t fingerprint(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

// Splits off the next field separated by spaces.
std::string_view nextField(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

bool readNumber(std::string_view text, int& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// "2026-12-14" "09:12:01" in the machine's local time, as dpkg writes it.
std::optional<DateTime> parseLocalTime(std::string_view day, std::string_view clock) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
    std::tm tm{};
    if (!readNumber(day.substr(0, 4), tm.tm_year) || !readNumber(day.substr(5, 2), tm.tm_mon) ||
        !readNumber(day.substr(8, 2), tm.tm_mday) || !readNumber(clock.substr(0, 2), tm.tm_hour) ||
        !readNumber(clock.substr(3, 2), tm.tm_min) || !readNumber(clock.substr(6, 2), tm.tm_sec))
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::tm given = tm;
    const std::time_t seconds = std::mktime(&tm);
    // mktime() carries an impossible day into the next month: no such line is dpkg's.
    if (seconds == static_cast<std::time_t>(-1) || tm.tm_mday != given.tm_mday ||
        tm.tm_mon != given.tm_mon)
        return std::nullopt;
    return DateTime(std::chrono::seconds(seconds));
}

std::optional<std::uint64_t> inodeOf(const std::filesystem::path& path, std::uint64_t* size,
                                     std::int64_t* modified = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    if (modified) *modified = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    return static_cast<std::uint64_t>(st.st_ino);
}

// The file's bytes from `offset`, at most `limit` of them; empty when it cannot be read.
std::string readFrom(const std::filesystem::path& path, std::uint64_t offset,
                     std::uint64_t limit = UINT64_MAX) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    if (limit == UINT64_MAX)
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::uint64_t headOf(const std::filesystem::path& path, std::uint64_t offset) {
    return fingerprint(readFrom(path, 0, std::min(offset, HeadBytes)));
}

std::string readGzip(const std::filesystem::path& path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return text;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

// The changes in the whole lines of `text`; returns how many bytes those lines take.
std::size_t takeLines(std::string_view text, std::vector<ChangeRecord>& changes) {
    std::size_t taken = 0;
    for (std::size_t end; (end = text.find('\n', taken)) != std::string_view::npos; taken = end + 1)
        if (auto change = DpkgLog::parseLine(text.substr(taken, end - taken)))
            changes.push_back(std::move(*change));
    return taken;
}

// The rotated logs beside `log`, oldest first: "dpkg.log.N.gz" down to "dpkg.log.1".
std::vector<std::filesystem::path> rotatedLogs(const std::filesystem::path& log) {
    std::vector<std::pair<int, std::filesystem::path>> found;
    const std::string prefix = log.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(log.parent_path(), error)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view number = std::string_view(name).substr(prefix.size());
        if (number.size() > 3 && number.substr(number.size() - 3) == ".gz")
            number.remove_suffix(3);
        int n = 0;
        if (readNumber(number, n) && n > 0) found.emplace_back(n, entry.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::filesystem::path> paths;
    for (auto& [n, path] : found) paths.push_back(std::move(path));
    return paths;
}

}  // namespace

DpkgLog::DpkgLog(std::filesystem::path log) : m_log(std::move(log)) {}

std::optional<ChangeRecord> DpkgLog::parseLine(std::string_view line) {
    std::string_view rest = line;
    const std::string_view day = nextField(rest);
    const std::string_view clock = nextField(rest);
    const std::string_view action = nextField(rest);
    std::string_view package = nextField(rest);
    const std::string_view from = nextField(rest);
    const std::string_view to = nextField(rest);
    if (to.empty() || !nextField(rest).empty()) return std::nullopt;

    std::string_view kind;
    if (action == "install") kind = ChangeKind::Installed;
    else if (action == "upgrade") kind = ChangeKind::Upgraded;
    else if (action == "remove") kind = ChangeKind::Removed;
    else return std::nullopt;
    if (from == to) return std::nullopt;
    // "install" of a package whose configuration stayed behind names the old version.
    if (kind == ChangeKind::Installed && from != NoVersion) kind = ChangeKind::Upgraded;

    const std::optional<DateTime> time = parseLocalTime(day, clock);
    if (!time || package.empty()) return std::nullopt;
    package = package.substr(0, package.find(':'));
    return ChangeRecord{*time, std::string(kind), std::string(package),
                        from == NoVersion ? std::string() : std::string(from),
                        to == NoVersion ? std::string() : std::string(to)};
}

DpkgLog::Read DpkgLog::readSince(const std::optional<DpkgLogCursor>& cursor) const {
    Read read;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    const std::optional<std::uint64_t> inode = inodeOf(m_log, &size, &modified);

    std::uint64_t offset = 0;
    bool finishedRotated = false;
    if (!cursor) {
        for (const std::filesystem::path& rotated : rotatedLogs(m_log)) {
            const std::string text = rotated.extension() == ".gz" ? readGzip(rotated) : readFrom(rotated, 0);
            takeLines(text, read.changes);
        }
    } else if (inode && *inode == cursor->inode) {
        // Same file: go on from the cursor, or from its start when it was truncated (shorter
        // now, or begun again with other lines).
        // Nothing new costs one stat(): the journal looks at every battery update.
        if (size == cursor->offset && modified == cursor->modified) {
            read.cursor = *cursor;
            return read;
        }
        if (size > cursor->offset && headOf(m_log, cursor->offset) == cursor->head)
            offset = cursor->offset;
    } else {
        // Renamed away by logrotate since the last read: finish the old file first, found by
        // its inode among the rotated ones that are not compressed yet.
        for (const std::filesystem::path& rotated : rotatedLogs(m_log)) {
            std::uint64_t rotatedSize = 0;
            if (rotated.extension() == ".gz" || inodeOf(rotated, &rotatedSize) != cursor->inode)
                continue;
            if (rotatedSize > cursor->offset) {
                const std::string text = readFrom(rotated, cursor->offset);
                takeLines(text, read.changes);
                // A last line the rotation cut short is complete as it stands: nothing follows it.
                const std::size_t end = text.rfind('\n');
                const std::string_view tail = std::string_view(text).substr(end == std::string::npos ? 0 : end + 1);
                if (auto change = parseLine(tail)) read.changes.push_back(std::move(*change));
            }
            finishedRotated = true;
            break;
        }
    }
    if (!inode) {
        // No log (yet): a renamed one just finished is done with, so the next read starts the
        // new log from its start; otherwise the place is kept for when it comes back.
        read.cursor = finishedRotated || !cursor ? DpkgLogCursor{} : *cursor;
        return read;
    }
    const std::string text = readFrom(m_log, offset);
    const std::uint64_t end = offset + takeLines(text, read.changes);
    read.cursor = DpkgLogCursor{*inode, end, headOf(m_log, end), modified};
    return read;
}

}  // namespace pellox
