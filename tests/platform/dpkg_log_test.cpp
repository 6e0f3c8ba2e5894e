/*
 * Tests that DpkgLog turns single dpkg log lines into change records and follows the log across
 * reads through a cursor. Each readSince returns the changes plus a cursor. Passing that cursor
 * back yields only what was written since, even after logrotate renames or compresses the file,
 * after truncation in place, after the clock goes back, or while the log is missing. SetUp fixes
 * the time zone so local log times can be compared with UTC instants, and the fixture writes plain
 * and gzip files into a temporary folder beside dpkg.log.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/DateFormat.h"
#include "platform/DpkgLog.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

class DpkgLogTest : public testing::Test {
protected:
    void SetUp() override {
        // The log's times are local: read them in a zone the expectations can name.
        setenv("TZ", "UTC", 1);
        // tzset makes the C library read TZ again; without it, the setenv above may not change how
        // later time conversions read the log's local times.
        tzset();
    }

    void append(const std::filesystem::path& file, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so each append
        // is on disk before the next read. Append mode lets a test finish a half-written line in a
        // later step.
        std::ofstream(file, std::ios::binary | std::ios::app) << text;
    }
    void writeGzip(const std::filesystem::path& file, const std::string& text) {
        // Writes the text as one gzip stream, standing for a compressed rotated log that a first
        // read must open; gzclose completes the stream.
        gzFile out = gzopen(file.c_str(), "wb");
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
        gzclose(out);
    }
    // The journal's view of a read: "kind name from>to" per change.
    static std::vector<std::string> names(const DpkgLog::Read& read) {
        std::vector<std::string> out;
        // An install has an empty from, e.g. "installed tlp >1.5.0-2"; a removal has an empty to,
        // e.g. "removed power-profiles-daemon 0.12-1>".
        for (const ChangeRecord& c : read.changes) out.push_back(c.kind + " " + c.name + " " + c.from + ">" + c.to);
        return out;
    }

    test::TempDir dir;
    // Rotated files are named from this path: dpkg.log.1, then dpkg.log.2.gz and on, in the same
    // folder.
    std::filesystem::path log = dir / "dpkg.log";
};

TEST_F(DpkgLogTest, ReadsEachKindOfLineAsDpkgWritesIt) {
    struct Case {
        const char* line;
        const char* expected;  // "kind name from>to", or "" for no change
    };
    // Only install, upgrade and remove lines with two differing versions give a change, and an
    // install with an old version counts as an upgrade. Purge, same-version upgrade, status,
    // configure and startup lines give nothing, as do a time without seconds, the impossible date
    // 2026-13-45, a line missing its new version, and an empty line.
    const Case cases[] = {
        {"2026-12-14 09:12:01 install tlp:all <none> 1.5.0-2", "installed tlp >1.5.0-2"},
        {"2026-12-14 09:12:02 upgrade mesa-vulkan-drivers:amd64 22.3.6-1 23.1.0-1",
         "upgraded mesa-vulkan-drivers 22.3.6-1>23.1.0-1"},
        {"2026-12-14 09:12:03 remove power-profiles-daemon:amd64 0.12-1 <none>",
         "removed power-profiles-daemon 0.12-1>"},
        // Configuration left from an earlier removal: the old version comes back as an upgrade.
        {"2026-12-14 09:12:04 install thermald:amd64 2.5.1-1 2.5.2-1", "upgraded thermald 2.5.1-1>2.5.2-1"},
        {"2026-12-14 09:12:05 purge power-profiles-daemon:amd64 0.12-1 <none>", ""},
        {"2026-12-14 09:12:06 upgrade bash:amd64 5.2.15-2 5.2.15-2", ""},
        {"2026-12-14 09:12:07 status installed tlp:all 1.5.0-2", ""},
        {"2026-12-14 09:12:08 configure tlp:all 1.5.0-2 <none>", ""},
        {"2026-12-14 09:12:09 startup packages configure", ""},
        {"2026-12-14 09:12 upgrade bash:amd64 1 2", ""},
        {"2026-13-45 09:12:09 upgrade bash:amd64 1 2", ""},
        {"2026-12-14 09:12:10 upgrade bash:amd64 5.2", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::optional<ChangeRecord> change = DpkgLog::parseLine(c.line);
        const std::string got = change ? change->kind + " " + change->name + " " + change->from + ">" + change->to : "";
        EXPECT_EQ(got, c.expected) << c.line;
    }
    // Because SetUp chose UTC, the local 09:12:01 in the line is the instant 09:12:01Z.
    EXPECT_EQ(DpkgLog::parseLine("2026-12-14 09:12:01 install tlp:all <none> 1.5.0-2")->time,
              *DateFormat::parseIso8601("2026-12-14T09:12:01Z"));
}

TEST_F(DpkgLogTest, FirstStartReadsTheRotatedLogsOldestFirstAndLeavesAHalfWrittenLine) {
    writeGzip(dir / "dpkg.log.3.gz", "2026-09-01 10:00:00 install a:amd64 <none> 1\n");
    writeGzip(dir / "dpkg.log.2.gz", "2026-10-01 10:00:00 install b:amd64 <none> 1\n");
    append(dir / "dpkg.log.1", "2026-11-01 10:00:00 install c:amd64 <none> 1\n");
    append(log, "2026-12-01 10:00:00 install d:amd64 <none> 1\n2026-12-01 10:00:01 upgrade d:amd64 1 ");

    // With no cursor, the read starts at the oldest archive, dpkg.log.3.gz, and moves toward
    // dpkg.log, so a, b, c, d come out in that order. The trailing "upgrade d:amd64 1 " has no
    // newline yet and is not reported.
    const DpkgLog::Read first = DpkgLog(log).readSince(std::nullopt);
    EXPECT_EQ(names(first), (std::vector<std::string>{"installed a >1", "installed b >1",
                                                      "installed c >1", "installed d >1"}));

    // dpkg finishes the line: the next read takes it, and only it.
    append(log, "2\n");
    // The first cursor stands at the start of the unfinished line, so once "2\n" completes it,
    // that upgrade alone comes back.
    const DpkgLog::Read second = DpkgLog(log).readSince(first.cursor);
    EXPECT_EQ(names(second), std::vector<std::string>{"upgraded d 1>2"});
    // A cursor at the end of the log yields no changes.
    EXPECT_TRUE(DpkgLog(log).readSince(second.cursor).changes.empty());
}

TEST_F(DpkgLogTest, FollowsTheLogThroughRotationAndTruncation) {
    append(log, "2026-12-01 10:00:00 install a:amd64 <none> 1\n");
    DpkgLog::Read read = DpkgLog(log).readSince(std::nullopt);

    // More lines, then logrotate renames the log; read once before dpkg starts a new one.
    append(log, "2026-12-01 10:00:01 upgrade a:amd64 1 2\n2026-12-01 10:00:02 remove a:amd64 2 <none>");
    // After the rename no dpkg.log exists; the read finds the new lines in dpkg.log.1. Its last
    // line, the remove, is reported though it has no newline, since the renamed file no longer
    // grows.
    std::filesystem::rename(log, dir / "dpkg.log.1");
    read = DpkgLog(log).readSince(read.cursor);
    EXPECT_EQ(names(read), (std::vector<std::string>{"upgraded a 1>2", "removed a 2>"}));
    append(log, "2026-12-02 10:00:00 install b:amd64 <none> 1\n");
    read = DpkgLog(log).readSince(read.cursor);
    // The cursor now follows the newly begun dpkg.log rather than the renamed file.
    EXPECT_EQ(names(read), std::vector<std::string>{"installed b >1"});

    // Renamed again with new lines in it, and the next log already begun.
    append(log, "2026-12-02 10:00:01 install c:amd64 <none> 1\n");
    std::filesystem::rename(dir / "dpkg.log.1", dir / "dpkg.log.2");
    std::filesystem::rename(log, dir / "dpkg.log.1");
    append(log, "2026-12-03 10:00:00 install d:amd64 <none> 1\n");
    // The cursor's file is now dpkg.log.1 and gained line c after the last read. Line c is read
    // from it first, and then line d from the new log.
    read = DpkgLog(log).readSince(read.cursor);
    EXPECT_EQ(names(read), (std::vector<std::string>{"installed c >1", "installed d >1"}));

    // Truncated in place: read again from its start.
    std::filesystem::resize_file(log, 0);
    append(log, "2026-12-04 10:00:00 install e:amd64 <none> 1\n");
    // As it would be a clock tick later: the file system's clock is coarser than this test.
    std::filesystem::last_write_time(log, std::filesystem::last_write_time(log) + std::chrono::seconds(1));
    read = DpkgLog(log).readSince(read.cursor);
    EXPECT_EQ(names(read), std::vector<std::string>{"installed e >1"});
}

// Reading goes by position in the file, not by timestamp: a line dated days before the previous
// one is still reported.
TEST_F(DpkgLogTest, AClockSetBackLosesNothingAndAMissingLogKeepsItsPlace) {
    append(log, "2026-12-05 10:00:00 install a:amd64 <none> 1\n");
    DpkgLog::Read read = DpkgLog(log).readSince(std::nullopt);
    append(log, "2026-12-01 08:00:00 upgrade a:amd64 1 2\n");
    read = DpkgLog(log).readSince(read.cursor);
    EXPECT_EQ(names(read), std::vector<std::string>{"upgraded a 1>2"});

    const DpkgLogCursor before = read.cursor;
    std::filesystem::remove(log);
    // With the log removed, the read reports nothing and hands back the same cursor, so a later
    // read resumes where it stood.
    read = DpkgLog(log).readSince(before);
    EXPECT_TRUE(read.changes.empty());
    EXPECT_EQ(read.cursor, before);
    // A folder that does not exist, read with no cursor, gives an empty result rather than a
    // failure.
    EXPECT_TRUE(DpkgLog(dir / "absent" / "dpkg.log").readSince(std::nullopt).changes.empty());
}

TEST(ChangeRecordTest, KeepsOnlyTheMembersItHas) {
    // Fields in order: time, kind, name, from and to. from is empty here, as for an install.
    const ChangeRecord record{*DateFormat::parseIso8601("2026-12-14T09:12:01Z"), "installed", "tlp", "", "1.5"};
    const Value value = record.toValue();
    ASSERT_TRUE(value.dictionary());
    // An empty from is left out of the dictionary rather than stored as an empty string, and
    // fromValue still restores the equal record.
    EXPECT_EQ(value.dictionary()->count("from"), 0u);
    EXPECT_EQ(ChangeRecord::fromValue(value), record);
    EXPECT_FALSE(ChangeRecord::fromValue(Value("installed")));
    // A value that is not a dictionary, and a dictionary holding only a kind, both give no record.
    EXPECT_FALSE(ChangeRecord::fromValue(Value(makeDictionary({{"kind", Value("kernel")}}))));
}

}  // namespace
}  // namespace pellox
