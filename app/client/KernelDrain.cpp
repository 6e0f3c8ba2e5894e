/*
 * Joins two logs by time and reduces them to one summary per kernel release. The kernel log is
 * read first into a map from time to kernel name; each drain average then looks up its own time
 * there and is filed under that kernel, the groups keeping the order in which their first average
 * came. Each group's drains are kept aside until the end, where its median is worked out.
 * toValue() turns one summary into a dictionary.
 */
#include "app/client/KernelDrain.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/PreferenceKeys.h"
#include "common/ValueReaders.h"

namespace pellox {

std::vector<KernelDrain> KernelDrain::of(const Value& averages, const Value& kernels) {
    // A later kernel entry with the same time replaces an earlier one.
    std::map<DateTime, std::string> kernelAt;
    if (const Array* list = kernels.array())
        for (const Value& entry : *list)
            if (const Dictionary* record = entry.dictionary())
                if (auto time = dateField(*record, RecordKey::Time))
                    kernelAt[*time] = stringField(*record, RecordKey::Kernel);

    std::vector<KernelDrain> result;
    std::vector<std::vector<std::int64_t>> drains;
    std::unordered_map<std::string, std::size_t> index;
    if (const Array* list = averages.array())
        for (const Value& entry : *list) {
            const Dictionary* record = entry.dictionary();
            const std::optional<DateTime> time = record ? dateField(*record, RecordKey::Time) : std::nullopt;
            const auto kernel = time ? kernelAt.find(*time) : kernelAt.end();
            // An average is skipped if it has no readable time, if no kernel was logged at exactly
            // that time, or if the kernel name is empty.
            if (kernel == kernelAt.end() || kernel->second.empty()) continue;
            // index maps a kernel name to its position in both result and drains; the two grow
            // together, so that position is the same in each.
            auto [at, added] = index.try_emplace(kernel->second, result.size());
            if (added) {
                result.push_back({kernel->second, 0, 0, *time, *time});
                drains.emplace_back();
            }
            KernelDrain& k = result[at->second];
            k.firstSeen = std::min(k.firstSeen, *time);
            k.lastSeen = std::max(k.lastSeen, *time);
            drains[at->second].push_back(integerField(*record, RecordKey::Drain));
        }
    for (std::size_t i = 0; i < result.size(); ++i) {
        std::vector<std::int64_t>& d = drains[i];
        result[i].count = d.size();
        const std::size_t middle = d.size() / 2;
        // nth_element puts the middle-ranked drain at middle, with only smaller or equal ones
        // before it; each group holds at least one drain, so d[middle] exists.
        std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(middle), d.end());
        std::int64_t median = d[middle];
        if (d.size() % 2 == 0) {
            // The mean of the two middle ones, rounded toward zero as the averages are.
            const std::int64_t lower = *std::max_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(middle));
            median = (lower + median) / 2;
        }
        result[i].medianDrain = median;
    }
    return result;
}

Value KernelDrain::toValue() const {
    return Value(makeDictionary({{"kernel", Value(kernel)},
                                 {"median", Value(medianDrain)},
                                 {"count", Value(static_cast<std::int64_t>(count))},
                                 {"first", Value(firstSeen)},
                                 {"last", Value(lastSeen)}}));
}

}  // namespace pellox
