/*
 * Chooses a report store from the scheme prefix of a database URL, and keeps the one list of
 * schema migrations that both back ends apply. A URL starting with "sqlite:" goes to the SQLite
 * store with only its path after the prefix. A PostgreSQL URL goes whole, with the connection
 * bound, to the PostgreSQL store. Any other URL fails with a message naming the accepted forms.
 */
#include "server/ReportStore.h"

#include "server/PostgresReportStore.h"
#include "server/SqliteReportStore.h"

namespace pellox {

const std::vector<std::vector<std::string>>& ReportStore::migrations() {
    // Built once, on the first call, as a function-local static; its only step creates the whole
    // schema as version 1 and seeds the single changes row, id 1, with counter 0.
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

Result<std::unique_ptr<ReportStore>> ReportStore::open(const std::string& url, int connections) {
    using Opened = Result<std::unique_ptr<ReportStore>>;
    constexpr std::string_view sqlite = "sqlite:";
    // A prefix test: compare from position 0 over the prefix's length, so "sqlite:/var/db/reports"
    // opens "/var/db/reports".
    if (url.compare(0, sqlite.size(), sqlite) == 0) {
        auto store = SqliteReportStore::open(url.substr(sqlite.size()));
        if (!store) return Opened::failure(store.error());
        // The derived store's unique_ptr converts to one owning it as a ReportStore.
        return Opened(std::move(store).value());
    }
    // rfind from position 0 can only match at the start, so this is also a prefix test; libpq
    // receives the URL with its scheme.
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        auto store = PostgresReportStore::open(url, connections);
        if (!store) return Opened::failure(store.error());
        return Opened(std::move(store).value());
    }
    return Opened::failure("the database must be \"sqlite:PATH\" or a \"postgresql://\" URL");
}

}  // namespace pellox
