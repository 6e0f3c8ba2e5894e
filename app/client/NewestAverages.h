#pragma once

#include <cstddef>
#include <optional>

#include "common/Value.h"

namespace pellox {

class pelloxServerController;

// The newest averages of the drain log, as many as the overview's rate needs: the app's beat and
// `pelloxctl stats` give the answer the whole log would give without fetching a history kept for
// years.
class NewestAverages {
public:
    // How many a fetch asks for first.
    static constexpr std::size_t First = 16;

    // The rate comes from the newest averages; an older one matters only while none of the newer
    // gives a rate, so the fetch asks for a few and widens only then. `statistics` is the
    // service's statistics reply, whose current decides which averages give a rate.
    static std::optional<Value> fetch(pelloxServerController& service,
                                      const std::optional<Value>& statistics);
};

}  // namespace pellox
