#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ChangeRecord.h"

namespace pellox {

// How far the journal has read dpkg's log: the file (by inode, which survives renaming), the
// offset just past the last whole line taken from it, and a hash of the file's first bytes (up to
// the offset, at most 256), which tells a file truncated and written again from the one it was;
// with the file's modification time then, so that an unchanged log costs one stat().
struct DpkgLogCursor {
    std::uint64_t inode = 0;
    std::uint64_t offset = 0;
    std::uint64_t head = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch

    bool operator==(const DpkgLogCursor&) const = default;
};

// The package changes dpkg has logged, read incrementally from /var/log/dpkg.log (or a folder's
// copy of it). Each read takes only whole lines, so a line dpkg is still writing is taken at the
// next read; it follows the log through logrotate's renaming and through truncation; and it reads
// by offset, not by time, so a clock set back loses nothing. A missing log gives no changes.
class DpkgLog {
public:
    explicit DpkgLog(std::filesystem::path log);

    struct Read {
        std::vector<ChangeRecord> changes;  // oldest first, as logged
        DpkgLogCursor cursor;               // where the next read starts
    };

    // The changes logged after `cursor`. Without one (the first start), the rotated logs too:
    // "dpkg.log.N.gz" … "dpkg.log.2.gz", "dpkg.log.1", then "dpkg.log".
    Read readSince(const std::optional<DpkgLogCursor>& cursor) const;

    // One log line: "2026-12-14 09:12:01 upgrade mesa-vulkan-drivers:amd64 22.3.6-1 23.1.0-1".
    // Only install, upgrade and remove lines are changes (a purge follows a remove, or removes
    // only configuration; a reinstall of the same version changes nothing). The package's
    // architecture is dropped from its name; the time is the log's local time.
    static std::optional<ChangeRecord> parseLine(std::string_view line);

private:
    std::filesystem::path m_log;
};

}  // namespace pellox
