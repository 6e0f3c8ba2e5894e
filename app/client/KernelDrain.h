#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Value.h"

namespace pellox {

// The idle drain of each kernel release the averages were taken under: what booting the old
// kernel and comparing would show, without doing it.
struct KernelDrain {
    std::string kernel;
    std::int64_t medianDrain = 0;  // mA, the median of its averages (negative while discharging)
    std::size_t count = 0;
    DateTime firstSeen{};
    DateTime lastSeen{};

    // From the averages (DrainAvarageLog) and the kernel beside each (AverageKernelLog), joined
    // by their time; averages without a kernel (taken before it was noted) count for none. In
    // the order each release was first seen.
    static std::vector<KernelDrain> of(const Value& averages, const Value& kernels);

    // {"kernel", "median", "count", "first", "last"}
    Value toValue() const;
};

}  // namespace pellox
