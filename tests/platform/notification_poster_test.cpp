/*
 * Checks that a NotificationPoster loaded from a library hands on every field of a Notification,
 * and that a library that is absent or cannot be loaded makes post do nothing and print nothing.
 * The test poster library appends one tab-separated line per post to the given log file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/NotificationPoster.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NotificationPosterTest, PostsEveryParameterThroughTheLibrary) {
    test::TempDir dir;
    const auto log = dir / "posts";
    Notification n;
    n.title = "Report";
    n.message = "Your current average is -150mA and is increased by 150%";
    n.userInfo = {{"", ""}};
    n.delay = 1.0;
    n.bundleIdentifier = "com.orvane.pellox";
    n.identifier = "0c1d2e3f-0000-4000-8000-000000000001";
    NotificationPoster::library(PELLOX_TEST_POSTER, log)->post(n);
    // The same Notification is reused, so the second post repeats the first one's fields plus
    // these four. The first line shows their unset forms: badgeCount=0, soundName=(none),
    // repeats=0 and silent=0, with the delay printed to three decimals.
    n.soundName = "chime";
    n.repeats = true;
    n.silent = true;
    n.badgeCount = 3;
    // A second poster on the same log adds to it rather than replacing it, so the log holds two
    // lines in post order.
    NotificationPoster::library(PELLOX_TEST_POSTER, log)->post(n);
    EXPECT_EQ(readAll(log),
              "title=Report\tmessage=Your current average is -150mA and is increased by "
              "150%\tuserInfo=[]=[]\tbadgeCount=0\tsoundName=(none)\tdelay=1.000\trepeats=0\t"
              "bundleIdentifier=com.orvane.pellox\tidentifier=0c1d2e3f-0000-4000-8000-"
              "000000000001\tsilent=0\n"
              "title=Report\tmessage=Your current average is -150mA and is increased by "
              "150%\tuserInfo=[]=[]\tbadgeCount=3\tsoundName=chime\tdelay=1.000\trepeats=1\t"
              "bundleIdentifier=com.orvane.pellox\tidentifier=0c1d2e3f-0000-4000-8000-"
              "000000000001\tsilent=1\n");
}

TEST(NotificationPosterTest, MissingOrUnloadableLibrarySkipsThePostSilently) {
    test::TempDir dir;
    std::ofstream(dir / "garbage.so") << "not a library";
    // Three paths with no usable poster: a file that does not exist, a text file in place of a
    // library, and a bare file name with no folder.
    for (const std::filesystem::path& path :
         {dir / "absent.so", dir / "garbage.so",
          std::filesystem::path("libpellox-freedesktop-poster.so")}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        Notification n;
        n.title = "t";
        NotificationPoster::library(path)->post(n);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
}  // namespace pellox
