#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "server/ReportStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pellox {

// Reports in one SQLite file (WAL mode; several processes may open it, writers wait for each
// other). One connection, used by one thread at a time.
class SqliteReportStore final : public ReportStore {
public:
    static Result<std::unique_ptr<SqliteReportStore>> open(const std::filesystem::path& file);
    ~SqliteReportStore() override;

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

private:
    class Statement;
    explicit SqliteReportStore(sqlite3* db);
    // On failure the reason when it is known, else an empty message (SQLite's own is current).
    Status migrate();
    bool exec(const char* sql);
    // Runs `body` in one write transaction; false (rolled back) when it or the commit fails.
    template <typename Body>
    bool transaction(Body&& body);
    std::optional<std::vector<PackageRow>> rows(const char* sql, std::optional<std::int64_t> bind);
    std::optional<std::int64_t> removeWhere(const char* column, const char* op,
                                            const std::string& value, std::int64_t number,
                                            bool byText);
    void logError(const char* what) const;

    sqlite3* m_db;
    std::mutex m_mutex;  // one user of m_db at a time
};

}  // namespace pellox
