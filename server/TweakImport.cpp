/*
 * Turns a JSON array of package records into checked entries and then into rows for the report
 * store. parse checks the size, the shape and each record first, then names, duplicates and warn
 * totals, and fails on the first problem with its reason. packages turns each entry's warns into
 * that many hashed synthetic devices and pins the entry's flag only where the list would not
 * derive it from the warns alone.
 */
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
// integer; other members are ignored. The reason otherwise.
Result<TweakImport::Entry> entryOf(const Value& record, std::size_t index) {
    using Read = Result<TweakImport::Entry>;
    // Records are numbered from 1 in messages, so the first element is "record 1".
    const std::string where = "record " + std::to_string(index + 1) + ": ";
    const Dictionary* members = record.dictionary();
    if (!members) {
        return Read::failure(where + "expected an object");
    }
    auto member = [members](std::string_view name) -> const Value* {
        const auto it = members->find(name);
        return it == members->end() ? nullptr : &it->second;
    };
    const Value* name = member(ApiProtocol::TweakMember::Bundleid);
    const Value* flag = member(ApiProtocol::TweakMember::Flag);
    const Value* warns = member(ApiProtocol::TweakMember::Warns);
    if (!name || !flag || !warns) {
        return Read::failure(where + "expected the members \"Bundleid\", \"flag\" and \"warns\"");
    }
    if (!name->string() || !flag->integer() || !warns->integer()) {
        return Read::failure(
            where + "expected a string as \"Bundleid\" and integers as \"flag\" and \"warns\"");
    }
    if (*flag->integer() < 1 || *flag->integer() > 5) {
        return Read::failure(where + "expected a flag from 1 to 5");
    }
    return TweakImport::Entry{*name->string(), static_cast<int>(*flag->integer()),
                              *warns->integer()};
}

}  // namespace

Result<std::vector<TweakImport::Entry>> TweakImport::parse(std::string_view json) {
    using Parsed = Result<std::vector<Entry>>;
    // Checked before parsing, so an oversized body is never parsed.
    if (json.size() > MaxBytes) {
        return Parsed::failure("larger than " + std::to_string(MaxBytes) + " bytes");
    }
    const Result<Value> parsed = ValueJson::parse(json);
    if (!parsed) {
        return Parsed::failure(parsed.error());
    }
    const Array* records = parsed->array();
    if (!records) {
        return Parsed::failure("expected a JSON array");
    }
    std::vector<Entry> entries;
    entries.reserve(records->size());
    for (std::size_t i = 0; i < records->size(); ++i) {
        auto entry = entryOf((*records)[i], i);
        if (!entry) return Parsed::failure(entry.error());
        entries.push_back(std::move(entry).value());
    }
    // The views point into entries, which is complete and no longer grows, so they stay valid.
    std::set<std::string_view> names;
    std::int64_t reports = 0;
    for (const Entry& entry : entries) {
        if (auto why = PackageName::refusal(entry.bundleId)) {
            return Parsed::failure("\"" + entry.bundleId + "\": " + *why);
        }
        if (!names.insert(entry.bundleId).second) {
            return Parsed::failure("\"" + entry.bundleId + "\" comes twice");
        }
        if (entry.warns < 0 || entry.warns > MaxWarns) {
            return Parsed::failure("\"" + entry.bundleId + "\": warns must be from 0 to " +
                                   std::to_string(MaxWarns));
        }
        // Each warns is already bounded by MaxWarns, and the running sum stops at the first entry
        // that takes it past MaxReports.
        if ((reports += entry.warns) > MaxReports) {
            return Parsed::failure("more than " + std::to_string(MaxReports) + " reports in all");
        }
    }
    return Parsed(std::move(entries));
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
        // Device names are numbered 1 to warns and depend only on the package and the index, so
        // importing the same entry again gives the same hashes, which the store skips as existing
        // reports.
        for (std::int64_t i = 1; i <= entry.warns; ++i)
            package.devices.push_back(hasher.hash(syntheticDevice(entry.bundleId, i)));
        const PackageRow unpinned{entry.bundleId, entry.warns, std::nullopt};
        // warns 0 always pins. Otherwise a pin is set only when the flag the list would compute
        // from warns and the two device thresholds differs from the given one, and no pin makes
        // the import clear an earlier one.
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
