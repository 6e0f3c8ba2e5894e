#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "host/SimulationTicks.h"

namespace pellox {
namespace {

using Outcome = SimulationTicks::Outcome;

// Both ends, as the simulation and the host it started hold them.
struct Ends {
    Ends() {
        std::optional<SimulationTicks> pair = SimulationTicks::create();
        EXPECT_TRUE(pair);
        host.emplace(SimulationTicks::adopt(::dup(pair->hostFd())));
        pair->closeHostEnd();
        simulation.emplace(std::move(*pair));
    }
    std::optional<SimulationTicks> simulation;
    std::optional<SimulationTicks> host;
};

const DateTime At = DateTime(std::chrono::seconds(1'796'112'000)) + std::chrono::minutes(5);

TEST(SimulationTicksTest, EachTickCarriesItsTimeAndEndsWhenTheHostIsDone) {
    Ends ends;
    std::vector<DateTime> seen;
    std::thread host([&] {
        while (std::optional<DateTime> when = ends.host->next(-1)) {
            seen.push_back(*when);
            ends.host->done();
        }
    });
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::Done);
    EXPECT_EQ(ends.simulation->tick(At + std::chrono::minutes(10), -1), Outcome::Done);
    // Once the simulation is gone, the host's wait ends.
    ends.simulation.reset();
    host.join();
    EXPECT_EQ(seen, (std::vector<DateTime>{At, At + std::chrono::minutes(10)}));
}

TEST(SimulationTicksTest, HostThatEndsDuringAReadingIsGone) {
    Ends ends;
    std::thread host([&] {
        EXPECT_TRUE(ends.host->next(-1));
        ends.host.reset();  // ends without answering
    });
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::HostGone);
    host.join();
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::HostGone);
}

TEST(SimulationTicksTest, StopCutsEitherWaitShort) {
    Ends ends;
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    // A host that never answers, and a host that is never ticked.
    EXPECT_EQ(ends.simulation->tick(At, stop[0]), Outcome::Stopped);
    Ends idle;
    EXPECT_FALSE(idle.host->next(stop[0]));
    ::close(stop[0]);
    ::close(stop[1]);
}

}  // namespace
}  // namespace pellox
