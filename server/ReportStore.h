#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"

namespace pellox {

// One package of the database: how many distinct devices reported it, and the flag an
// administrator pinned, if any.
struct PackageRow {
    std::string name;
    std::int64_t warns = 0;
    std::optional<int> pinned;
};

// Reports brought in at once, by pellox-api-admin's import: the hashes of the devices that
// reported `name`, and the flag to pin on it (none: the thresholds decide).
struct ImportedPackage {
    std::string name;
    std::vector<std::string> devices;
    std::optional<int> pin;
};

struct StoreStats {
    std::int64_t packages = 0;
    std::int64_t reports = 0;
    std::int64_t devices = 0;
    std::int64_t pinned = 0;
    std::int64_t changes = 0;
};

// Where reports are kept: one schema for every back end, brought up to date when opened, so
// several server processes (and the administration command) may share one database. Every change
// that can alter the published list also raises a change counter in the same transaction, which
// the list's cache reads to notice changes made by other processes. Operations return nothing
// (and log why) when the database fails. Safe to call from any thread.
class ReportStore {
public:
    virtual ~ReportStore() = default;
    ReportStore() = default;
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    // "sqlite:PATH", or a PostgreSQL URL ("postgresql://..." or "postgres://...") for libpq;
    // `connections` bounds the PostgreSQL connections. Runs the migrations. On failure the
    // reason.
    static Result<std::unique_ptr<ReportStore>> open(const std::string& url, int connections);

    // Records that the device with hash `device` reported `package`, first at `time` (seconds
    // since the epoch). True when this device had not reported the package before (its warns
    // grew by one), false when it had.
    virtual std::optional<bool> addReport(const std::string& package, const std::string& device,
                                          std::int64_t time) = 0;
    // In one transaction, every package's reports (first at `time`; a device that reported the
    // package before counts once, as with addReport) and its pin, set or removed. Gives how many
    // reports were new; when the database fails, nothing, and nothing changed.
    virtual std::optional<std::int64_t> importPackages(const std::vector<ImportedPackage>& packages,
                                                       std::int64_t time) = 0;
    virtual std::optional<std::int64_t> changeCounter() = 0;
    // The packages with a pinned flag, by name.
    virtual std::optional<std::vector<PackageRow>> pinnedPackages() = 0;
    // Up to `limit` packages without a pinned flag, most warns first, then by name.
    virtual std::optional<std::vector<PackageRow>> topReported(std::int64_t limit) = 0;
    // Pins `flag` on `package` (which need not have been reported), or removes the pin.
    virtual bool setPin(const std::string& package, std::optional<int> flag) = 0;
    // Removes every report of the device with hash `device`; gives how many were removed.
    virtual std::optional<std::int64_t> removeDevice(const std::string& device) = 0;
    // Removes every report first made before `time`; gives how many were removed.
    virtual std::optional<std::int64_t> removeBefore(std::int64_t time) = 0;
    virtual std::optional<StoreStats> stats() = 0;
    // How many operations the store can carry out at once (its connections).
    virtual std::size_t parallelism() const { return 1; }

protected:
    // The schema, one statement per step, the same text for every back end; the position of a
    // step (from 1) is the schema version it brings.
    static const std::vector<std::vector<std::string>>& migrations();
};

}  // namespace pellox
