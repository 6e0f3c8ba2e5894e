#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ReportStore.h"

namespace pellox {

class DeviceHasher;

// A database of known drainers brought into the store, in the form the server lists it: a JSON
// array of {"Bundleid", "flag", "warns"} (other members are ignored). Each package gets `warns`
// synthetic devices, so that its count is a count of distinct devices like any other and real
// reports add to it; its flag is pinned only where the thresholds would not give it.
class TweakImport {
public:
    struct Entry {
        std::string bundleId;
        int flag = 5;
        std::int64_t warns = 0;
    };

    static constexpr std::size_t MaxBytes = 16 * 1024 * 1024;
    static constexpr std::int64_t MaxWarns = 100'000;
    static constexpr std::int64_t MaxReports = 2'000'000;

    // The entries of `json`; the reason instead when it is not such an array,
    // a name is one the server would refuse or comes twice, a flag is not 1 to 5, or a count is
    // negative or over the bounds above.
    static Result<std::vector<Entry>> parse(std::string_view json);

    // The store's rows for `entries`: the synthetic devices hashed as the server hashes real
    // ones, and a pin where the thresholds would not list the package with its flag (a flag
    // other than theirs, or no report to list it by).
    static std::vector<ImportedPackage> packages(const std::vector<Entry>& entries,
                                                 const DeviceHasher& hasher,
                                                 std::int64_t moderateDevices,
                                                 std::int64_t severeDevices);

    // The identifier of the `index`-th synthetic device of `package`. The app's identifiers are
    // 32 hexadecimal digits; these hold a ':' and the package's name, so they can never be one.
    static std::string syntheticDevice(std::string_view package, std::int64_t index);
};

}  // namespace pellox
