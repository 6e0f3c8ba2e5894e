/*
 * Tests SimulationTicks, the channel over which a simulation hands its host one tick at a time and
 * waits for the host to finish it. The simulation calls tick with a time, an optional kind and a
 * stop descriptor, and gets Done, HostGone or Stopped. The host calls next to receive a tick or
 * nothing, then done to release the simulation. -1 is passed where no stop is wanted.
 */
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
    // The host end is duplicated into its own object and then closed in the pair, so the two sides
    // close on their own and dropping either one is seen by the other.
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

// An arbitrary fixed tick time; only equality with it matters.
const DateTime At = DateTime(std::chrono::seconds(1'796'112'000)) + std::chrono::minutes(5);

TEST(SimulationTicksTest, EachTickCarriesItsTimeAndKindAndEndsWhenTheHostIsDone) {
    using Kind = SimulationTicks::Kind;
    Ends ends;
    std::vector<std::pair<DateTime, Kind>> seen;
    std::thread host([&] {
        // next(-1) waits until a tick comes or the simulation's end closes, when it returns
        // nothing and the loop ends; done answers each tick so that tick can return Done.
        while (std::optional<SimulationTicks::Tick> tick = ends.host->next(-1)) {
            seen.emplace_back(tick->at, tick->kind);
            ends.host->done();
        }
    });
    const DateTime later = At + std::chrono::minutes(10);
    const DateTime woke = At + std::chrono::hours(8);
    // A tick given no kind is a Reading.
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::Done);
    EXPECT_EQ(ends.simulation->tick(later, -1, Kind::WillSleep), Outcome::Done);
    EXPECT_EQ(ends.simulation->tick(woke, -1, Kind::DidWake), Outcome::Done);
    // Once the simulation is gone, the host's wait ends.
    ends.simulation.reset();
    host.join();
    EXPECT_EQ(seen, (std::vector<std::pair<DateTime, Kind>>{
                        {At, Kind::Reading}, {later, Kind::WillSleep}, {woke, Kind::DidWake}}));
}

TEST(SimulationTicksTest, HostThatEndsDuringAReadingIsGone) {
    Ends ends;
    std::thread host([&] {
        EXPECT_TRUE(ends.host->next(-1));
        ends.host.reset();  // ends without answering
    });
    // The host end closed without calling done, so the waiting tick reports HostGone, and so does
    // every later tick.
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::HostGone);
    host.join();
    EXPECT_EQ(ends.simulation->tick(At, -1), Outcome::HostGone);
}

TEST(SimulationTicksTest, StopCutsEitherWaitShort) {
    Ends ends;
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    // A byte already in the pipe makes its read end readable, which both tick and next take as a
    // stop.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    // A host that never answers, and a host that is never ticked.
    EXPECT_EQ(ends.simulation->tick(At, stop[0]), Outcome::Stopped);
    Ends idle;
    // With the stop already signalled, next returns nothing instead of waiting for a tick that
    // never comes.
    EXPECT_FALSE(idle.host->next(stop[0]));
    ::close(stop[0]);
    ::close(stop[1]);
}

}  // namespace
}  // namespace pellox
