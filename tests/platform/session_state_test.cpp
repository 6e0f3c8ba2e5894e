#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/SessionState.h"

namespace pellox {
namespace {

TEST(SessionStateTest, WithoutABusTheSessionIsUnlockedWithNoAppInFront) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellox-test-bus", 1);
    auto session = SessionState::logind();
    EXPECT_FALSE(session->locked());
    EXPECT_FALSE(session->appInFront());
}

}  // namespace
}  // namespace pellox
