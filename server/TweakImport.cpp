#include "server/TweakImport.h"

#include <set>

#include "common/ApiProtocol.h"
#include "common/Value.h"
#include "common/ValueJson.h"
#include "server/DeviceHasher.h"
#include "server/PackageName.h"
#include "server/TweakListCache.h"

namespace pellox {
namespace {

// One record of the array: "Bundleid" a string, "flag" an integer from 1 to 5, "warns" an
// integer; other members are ignored. Nothing, with the reason in `error`, otherwise.
std::optional<TweakImport::Entry> entryOf(const Value& record, std::size_t index,
                                          std::string& error) {
    const std::string where = "record " + std::to_string(index + 1) + ": ";
    const Dictionary* members = record.dictionary();
    if (!members) {
        error = where + "expected an object";
        return std::nullopt;
    }
    auto member = [members](std::string_view name) -> const Value* {
        const auto it = members->find(name);
        return it == members->end() ? nullptr : &it->second;
    };
    const Value* name = member(ApiProtocol::TweakMember::Bundleid);
    const Value* flag = member(ApiProtocol::TweakMember::Flag);
    const Value* warns = member(ApiProtocol::TweakMember::Warns);
    if (!name || !flag || !warns) {
        error = where + "expected the members \"Bundleid\", \"flag\" and \"warns\"";
        return std::nullopt;
    }
    if (!name->string() || !flag->integer() || !warns->integer()) {
        error = where + "expected a string as \"Bundleid\" and integers as \"flag\" and \"warns\"";
        return std::nullopt;
    }
    if (*flag->integer() < 1 || *flag->integer() > 5) {
        error = where + "expected a flag from 1 to 5";
        return std::nullopt;
    }
    return TweakImport::Entry{*name->string(), static_cast<int>(*flag->integer()),
                              *warns->integer()};
}

}  // namespace

std::optional<std::vector<TweakImport::Entry>> TweakImport::parse(std::string_view json,
                                                                  std::string& error) {
    if (json.size() > MaxBytes) {
        error = "larger than " + std::to_string(MaxBytes) + " bytes";
        return std::nullopt;
    }
    const Result<Value> parsed = ValueJson::parse(json);
    if (!parsed) {
        error = parsed.error();
        return std::nullopt;
    }
    const Array* records = parsed->array();
    if (!records) {
        error = "expected a JSON array";
        return std::nullopt;
    }
    std::vector<Entry> entries;
    entries.reserve(records->size());
    for (std::size_t i = 0; i < records->size(); ++i) {
        auto entry = entryOf((*records)[i], i, error);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    std::set<std::string_view> names;
    std::int64_t reports = 0;
    for (const Entry& entry : entries) {
        if (auto why = PackageName::refusal(entry.bundleId)) {
            error = "\"" + entry.bundleId + "\": " + *why;
            return std::nullopt;
        }
        if (!names.insert(entry.bundleId).second) {
            error = "\"" + entry.bundleId + "\" comes twice";
            return std::nullopt;
        }
        if (entry.warns < 0 || entry.warns > MaxWarns) {
            error =
                "\"" + entry.bundleId + "\": warns must be from 0 to " + std::to_string(MaxWarns);
            return std::nullopt;
        }
        if ((reports += entry.warns) > MaxReports) {
            error = "more than " + std::to_string(MaxReports) + " reports in all";
            return std::nullopt;
        }
    }
    return entries;
}

std::vector<ImportedPackage> TweakImport::packages(const std::vector<Entry>& entries,
                                                   const DeviceHasher& hasher,
                                                   std::int64_t moderateDevices,
                                                   std::int64_t severeDevices) {
    std::vector<ImportedPackage> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        ImportedPackage package{entry.bundleId, {}, std::nullopt};
        package.devices.reserve(static_cast<std::size_t>(entry.warns));
        for (std::int64_t i = 1; i <= entry.warns; ++i)
            package.devices.push_back(hasher.hash(syntheticDevice(entry.bundleId, i)));
        const PackageRow unpinned{entry.bundleId, entry.warns, std::nullopt};
        const bool listedSo =
            entry.warns > 0 &&
            TweakListCache::flagFor(unpinned, moderateDevices, severeDevices) == entry.flag;
        if (!listedSo) package.pin = entry.flag;
        out.push_back(std::move(package));
    }
    return out;
}

std::string TweakImport::syntheticDevice(std::string_view package, std::int64_t index) {
    return "imported:" + std::string(package) + ":" + std::to_string(index);
}

}  // namespace pellox
