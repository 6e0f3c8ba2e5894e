#include "server/ReportStore.h"

#include "server/PostgresReportStore.h"
#include "server/SqliteReportStore.h"

namespace pellox {

const std::vector<std::vector<std::string>>& ReportStore::migrations() {
    static const std::vector<std::vector<std::string>> steps{
        {
            "CREATE TABLE packages (name TEXT PRIMARY KEY, warns BIGINT NOT NULL DEFAULT 0, "
            "pinned_flag INTEGER)",
            "CREATE INDEX packages_by_warns ON packages (warns DESC, name)",
            "CREATE TABLE reports (package TEXT NOT NULL, device TEXT NOT NULL, "
            "first_seen BIGINT NOT NULL, PRIMARY KEY (package, device))",
            "CREATE INDEX reports_by_device ON reports (device)",
            "CREATE INDEX reports_by_time ON reports (first_seen)",
            "CREATE TABLE changes (id INTEGER PRIMARY KEY, counter BIGINT NOT NULL)",
            "INSERT INTO changes (id, counter) VALUES (1, 0)",
        },
    };
    return steps;
}

std::unique_ptr<ReportStore> ReportStore::open(const std::string& url, int connections,
                                               std::string& error) {
    constexpr std::string_view sqlite = "sqlite:";
    if (url.compare(0, sqlite.size(), sqlite) == 0) {
        return SqliteReportStore::open(url.substr(sqlite.size()), error);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return PostgresReportStore::open(url, connections, error);
    }
    error = "the database must be \"sqlite:PATH\" or a \"postgresql://\" URL";
    return nullptr;
}

}  // namespace pellox
