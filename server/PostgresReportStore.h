#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/ReportStore.h"

struct pg_conn;
struct pg_result;

namespace pellox {

// Reports in a PostgreSQL database through libpq, shared by any number of server processes:
// each change is one statement or one transaction, duplicates are resolved by the database
// (INSERT ... ON CONFLICT), and migrations run under an advisory lock. A pool of up to
// `connections` connections serves the server's threads; a broken connection is reset on its
// next use.
class PostgresReportStore final : public ReportStore {
public:
    static pellox::Result<std::unique_ptr<PostgresReportStore>> open(const std::string& url,
                                                                     int connections);
    ~PostgresReportStore() override;

    std::optional<bool> addReport(const std::string& package, const std::string& device,
                                  std::int64_t time) override;
    std::optional<std::int64_t> importPackages(const std::vector<ImportedPackage>& packages,
                                               std::int64_t time) override;
    std::optional<std::int64_t> changeCounter() override;
    std::optional<std::vector<PackageRow>> pinnedPackages() override;
    std::optional<std::vector<PackageRow>> topReported(std::int64_t limit) override;
    bool setPin(const std::string& package, std::optional<int> flag) override;
    std::optional<std::int64_t> removeDevice(const std::string& device) override;
    std::optional<std::int64_t> removeBefore(std::int64_t time) override;
    std::optional<StoreStats> stats() override;
    std::size_t parallelism() const override { return m_maxConnections; }

private:
    struct ResultDeleter {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;
    class Lease;

    PostgresReportStore(std::string url, int connections);
    pellox::Result<pg_conn*> connect() const;
    bool prepare(pg_conn* conn) const;
    Status migrate();
    // Runs `sql` with text parameters on a pooled connection; nothing (logged) on failure.
    std::optional<Result> query(const std::string& sql, const std::vector<std::string>& params);
    // Runs the statements in one transaction; the result of the last one.
    std::optional<Result> transaction(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& statements);
    std::optional<std::vector<Result>> transactionResults(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& statements);
    std::optional<std::int64_t> removeWhere(const std::string& condition, const std::string& value);
    std::optional<std::vector<PackageRow>> rows(const Result& result) const;

    std::string m_url;
    std::size_t m_maxConnections;
    bool m_migrated = false;  // set once at open, before any other thread runs
    std::mutex m_mutex;       // guards m_idle and m_open
    std::condition_variable m_returned;
    std::vector<pg_conn*> m_idle;
    std::size_t m_open = 0;
};

}  // namespace pellox
