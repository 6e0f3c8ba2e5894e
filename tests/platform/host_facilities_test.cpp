/*
 * Tests that shared() gives the machine's facilities until setShared installs a host's own, and
 * gives the machine's again after setShared(nullptr).
 */
#include "platform/HostFacilities.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/ManualClock.h"
#include "platform/ProcessRunner.h"

namespace pellox {
namespace {

TEST(HostFacilitiesTest, TheMachinesStandUntilTheHostGivesItsOwnAndAfterItTakesThemBack) {
    const HostFacilities& machine = HostFacilities::machine();
    EXPECT_EQ(&HostFacilities::shared(), &machine);
    EXPECT_EQ(machine.clock, &Clock::system());
    EXPECT_EQ(machine.processRunner, &ProcessRunner::system());
    EXPECT_TRUE(machine.powerSource && machine.session && machine.poster);
    EXPECT_EQ(machine.packageTool, "/usr/bin/dpkg");
    EXPECT_FALSE(machine.packageList);

    ManualClock clock;
    // A copy of the machine's set with only the clock and package list changed. setShared takes
    // its address, so host stays in scope until it is reset below.
    HostFacilities host = machine;
    host.clock = &clock;
    host.packageList = "/sim/selections";
    HostFacilities::setShared(&host);
    EXPECT_EQ(HostFacilities::shared().clock, &clock);
    EXPECT_EQ(HostFacilities::shared().packageList, "/sim/selections");

    HostFacilities::setShared(nullptr);
    EXPECT_EQ(&HostFacilities::shared(), &machine);
}

}  // namespace
}  // namespace pellox
