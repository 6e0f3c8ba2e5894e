// The connection caps: who is let in, and which idle connection makes room.

#include <gtest/gtest.h>

#include <map>

#include "server/ConnectionLimits.h"

namespace pellox {
namespace {

// One step: a connection `name` opens from `address` (expecting `evicted`, or a refusal), or an
// open one becomes busy or idle, or closes.
struct Step {
    enum Kind { Open, Busy, Idle, Close } kind;
    const char* name;
    const char* address;
    std::vector<const char*> evicted;
    bool refused = false;
};

TEST(ConnectionLimitsTest, TheOldestIdleConnectionMakesRoomAndBusyOnesAreNeverClosed) {
    // At most 4 in all, 2 per address.
    // clang-format off
    const Step steps[] = {
        {Step::Open,  "a1", "10.0.0.1", {}},
        {Step::Open,  "a2", "10.0.0.1", {}},
        {Step::Open,  "a3", "10.0.0.1", {"a1"}},          // the address's oldest idle goes
        {Step::Busy,  "a2", nullptr,    {}},
        {Step::Busy,  "a3", nullptr,    {}},
        {Step::Open,  "a4", "10.0.0.1", {}, true},        // both of its connections are busy
        {Step::Open,  "b1", "10.0.0.2", {}},
        {Step::Open,  "c1", "10.0.0.3", {}},
        {Step::Idle,  "a2", nullptr,    {}},              // idle again: now the newest idle
        {Step::Open,  "d1", "10.0.0.4", {"b1"}},          // the oldest idle of all goes
        {Step::Busy,  "c1", nullptr,    {}},
        {Step::Busy,  "d1", nullptr,    {}},
        {Step::Open,  "e1", "10.0.0.5", {"a2"}},
        {Step::Busy,  "e1", nullptr,    {}},
        {Step::Open,  "f1", "10.0.0.6", {}, true},        // every one busy: refused
        {Step::Close, "c1", nullptr,    {}},
        {Step::Open,  "f1", "10.0.0.6", {}},
    };
    // clang-format on
    ConnectionLimits limits(4, 2);
    std::map<std::string, ConnectionLimits::Id> ids;
    std::map<ConnectionLimits::Id, std::string> names;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.kind == Step::Open) {
            const auto admission = limits.admit(step.address);
            ASSERT_EQ(!admission, step.refused);
            if (!admission) continue;
            std::vector<std::string> evicted;
            for (const auto id : admission->evicted) evicted.push_back(names.at(id));
            EXPECT_EQ(evicted, std::vector<std::string>(step.evicted.begin(), step.evicted.end()));
            ids[step.name] = admission->id;
            names[admission->id] = step.name;
        } else if (step.kind == Step::Close) {
            limits.remove(ids.at(step.name));
        } else {
            limits.setIdle(ids.at(step.name), step.kind == Step::Idle);
        }
        EXPECT_LE(limits.count(), 4u);
    }
    EXPECT_EQ(limits.count(), 4u);
}

}  // namespace
}  // namespace pellox
