#pragma once

#include "server/ReportStore.h"

namespace pellox::test {

// A store that holds nothing and answers every call at once: no list rows, no change, failures
// for what would write. Tests derive from it and override only what they play.
class StubReportStore : public ReportStore {
public:
    std::optional<bool> addReport(const std::string&, const std::string&, std::int64_t) override {
        return std::nullopt;
    }
    std::optional<std::int64_t> importPackages(const std::vector<ImportedPackage>&,
                                               std::int64_t) override {
        return std::nullopt;
    }
    std::optional<std::int64_t> changeCounter() override { return 0; }
    std::optional<std::vector<PackageRow>> pinnedPackages() override {
        return std::vector<PackageRow>{};
    }
    std::optional<std::vector<PackageRow>> topReported(std::int64_t) override {
        return std::vector<PackageRow>{};
    }
    bool setPin(const std::string&, std::optional<int>) override { return false; }
    std::optional<std::int64_t> removeDevice(const std::string&) override { return std::nullopt; }
    std::optional<std::int64_t> removeBefore(std::int64_t) override { return std::nullopt; }
    std::optional<StoreStats> stats() override { return std::nullopt; }
};

}  // namespace pellox::test
