#include "app/client/NewestAverages.h"

#include <cstdint>

#include "app/client/OverviewFigures.h"
#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"

namespace pellox {

namespace {

// More averages than a century of one-minute periods holds.
constexpr std::size_t MaxAverages = std::size_t{1} << 36;

}  // namespace

std::optional<Value> NewestAverages::fetch(pelloxServerController& service,
                                           const std::optional<Value>& statistics) {
    const auto s = BatteryStatistics::fromReply(statistics);
    const std::int32_t current = s ? s->current : 0;
    std::size_t count = First;
    for (;;) {
        std::optional<Value> averages = service.getNewest(PrefKey::DrainAvarageLog, count);
        const Array* list = averages ? averages->array() : nullptr;
        // A list shorter than asked is the whole log; a longer one comes from a service that
        // does not count, and the bound ends the widening whatever the service answers.
        if (!list || list->size() != count || count > MaxAverages ||
            OverviewFigures::loggedRate(averages, current))
            return averages;
        count *= 16;
    }
}

}  // namespace pellox
