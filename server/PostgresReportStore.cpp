/*
 * Keeps reports in PostgreSQL through a pool of libpq connections; each call borrows one through a
 * Lease, waiting while all are in use and the pool is full. open() makes the first connection,
 * brings the schema up to date, and only then prepares the upload statement; every later
 * connection prepares it as it connects. setPin, importPackages, removeDevice and removeBefore run
 * in one transaction that ends by deleting packages with no reports and no pin and bumping the
 * change counter. Failures are logged to stderr and returned as an empty optional.
 */
#include "server/PostgresReportStore.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace pellox {

namespace {

// The upload's statement, prepared once per connection: it is planned once, not per report.
// One statement, so one round trip: the report, the package's count and the change counter move
// together or not at all, and a report another process made first is a no-op.
constexpr const char* AddReport = "add_report";
// Each CTE feeds the next. A report that conflicts leaves added empty, so neither the package
// count nor the counter moves; a new one upserts its package with count 1 or adds 1 to it. The
// final row gives reports added and counters bumped, each 0 or 1.
constexpr const char* AddReportSql =
    "WITH added AS (INSERT INTO reports (package, device, first_seen) VALUES ($1, $2, $3) "
    "ON CONFLICT DO NOTHING RETURNING package), "
    "counted AS (INSERT INTO packages (name, warns) SELECT package, 1 FROM added "
    "ON CONFLICT (name) DO UPDATE SET warns = packages.warns + 1 RETURNING 1), "
    "bumped AS (UPDATE changes SET counter = counter + 1 WHERE id = 1 "
    "AND EXISTS (SELECT 1 FROM counted) RETURNING 1) "
    "SELECT (SELECT count(*) FROM added), (SELECT count(*) FROM bumped)";

// Serialises migrations of every process that opens the database at the same time.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(7343203551)";

// Commands give COMMAND_OK and queries TUPLES_OK; any other status counts as failure.
bool succeeded(const pg_result* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Parses a cell's text as base 10; an SQL NULL reads as empty text and so as 0.
std::int64_t integerAt(const pg_result* result, int row, int column) {
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

}  // namespace

// Lets Result own a pg_result, which is cleared when the Result goes.
void PostgresReportStore::ResultDeleter::operator()(pg_result* result) const {
    PQclear(result);
}

// A connection borrowed from the pool for one call, given back when it goes.
class PostgresReportStore::Lease {
public:
    // Waits under m_mutex until a connection is idle or the pool has room; idle connections are
    // reused last-returned first.
    explicit Lease(PostgresReportStore& store) : m_store(store) {
        std::unique_lock lock(store.m_mutex);
        store.m_returned.wait(
            lock, [&] { return !store.m_idle.empty() || store.m_open < store.m_maxConnections; });
        if (!store.m_idle.empty()) {
            m_conn = store.m_idle.back();
            store.m_idle.pop_back();
            return;
        }
        // The slot is counted before unlocking, so concurrent leases cannot open more than
        // m_maxConnections, and the connect, which blocks on the network, runs outside the lock.
        ++store.m_open;
        lock.unlock();
        const auto connected = store.connect();
        m_conn = connected ? *connected : nullptr;
        // A failed connect gives the slot back and wakes one waiter; this lease then holds null,
        // which callers check through get().
        if (!m_conn) {
            std::fprintf(stderr, "pellox-api-server: postgresql: %s\n", connected.error().c_str());
            lock.lock();
            --store.m_open;
            store.m_returned.notify_one();
        }
    }
    ~Lease() {
        if (!m_conn) return;
        // A connection lost mid-call is reconnected now rather than failing its next user.
        if (PQstatus(m_conn) != CONNECTION_OK) {
            // PQreset reconnects the same pg_conn, and prepared statements do not survive a new
            // session, so they are prepared again.
            PQreset(m_conn);
            m_store.prepare(m_conn);
        }
        std::lock_guard lock(m_store.m_mutex);
        m_store.m_idle.push_back(m_conn);
        m_store.m_returned.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pg_conn* get() const { return m_conn; }

private:
    PostgresReportStore& m_store;
    pg_conn* m_conn = nullptr;
};

pellox::Result<std::unique_ptr<PostgresReportStore>> PostgresReportStore::open(
    const std::string& url, int connections) {
    using Opened = pellox::Result<std::unique_ptr<PostgresReportStore>>;
    // A connection count below 1 becomes 1, so the pool always has room for one connection.
    std::unique_ptr<PostgresReportStore> store(
        new PostgresReportStore(url, connections < 1 ? 1 : connections));
    const auto connected = store->connect();
    if (!connected) return Opened::failure(connected.error());
    pg_conn* first = *connected;
    // The first connection is put in the idle list with m_open at 1, so migrate()'s lease reuses
    // it instead of connecting. m_migrated is still false, so nothing was prepared against a
    // schema that may not exist yet.
    store->m_idle.push_back(first);
    store->m_open = 1;
    if (const Status migrated = store->migrate(); !migrated)
        return Opened::failure(migrated.error());
    // Statements are prepared on the schema, so only now; later connections at their start.
    store->m_migrated = true;
    if (!store->prepare(first))
        return Opened::failure(std::string("preparing statements: ") + PQerrorMessage(first));
    return Opened(std::move(store));
}

PostgresReportStore::PostgresReportStore(std::string url, int connections)
    : m_url(std::move(url)), m_maxConnections(static_cast<std::size_t>(connections)) {}

PostgresReportStore::~PostgresReportStore() {
    for (pg_conn* conn : m_idle) PQfinish(conn);
}

pellox::Result<pg_conn*> PostgresReportStore::connect() const {
    using Connected = pellox::Result<pg_conn*>;
    pg_conn* conn = PQconnectdb(m_url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string error = PQerrorMessage(conn);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        PQfinish(conn);
        return Connected::failure(error);
    }
    // Notices ("relation already exists, skipping") are not worth a log line each.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // After migration each new connection prepares the upload statement at once, because prepared
    // statements belong to the session that made them.
    if (m_migrated && !prepare(conn)) {
        const std::string error = std::string("preparing statements: ") + PQerrorMessage(conn);
        PQfinish(conn);
        return Connected::failure(error);
    }
    return Connected(conn);
}

bool PostgresReportStore::prepare(pg_conn* conn) const {
    if (PQstatus(conn) != CONNECTION_OK) return false;
    // Three parameters, with their types left for the server to infer from the statement.
    Result result(PQprepare(conn, AddReport, AddReportSql, 3, nullptr));
    return succeeded(result.get());
}

std::optional<PostgresReportStore::Result> PostgresReportStore::query(
    const std::string& sql, const std::vector<std::string>& params) {
    // A single statement runs in autocommit, with no BEGIN or COMMIT.
    return transaction({{sql, params}});
}

std::optional<PostgresReportStore::Result> PostgresReportStore::transaction(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& statements) {
    auto results = transactionResults(statements);
    if (!results) return std::nullopt;
    // Only the last statement's result is returned; the others are cleared along with the vector.
    return std::move(results->back());
}

std::optional<std::vector<PostgresReportStore::Result>> PostgresReportStore::transactionResults(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& statements) {
    Lease lease(*this);
    pg_conn* conn = lease.get();
    if (!conn) return std::nullopt;
    // One statement commits on its own; two or more are wrapped in BEGIN and COMMIT, so they apply
    // together or not at all.
    const bool wrapped = statements.size() > 1;
    auto run = [conn](const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        // Parameters are sent as text (null formats and lengths) and results come back as text,
        // which integerAt parses.
        return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
    };
    if (wrapped && !succeeded(run("BEGIN", {}).get())) {
        std::fprintf(stderr, "pellox-api-server: postgresql: BEGIN: %s", PQerrorMessage(conn));
        return std::nullopt;
    }
    std::vector<Result> results;
    for (const auto& [sql, params] : statements) {
        results.push_back(run(sql, params));
        if (!succeeded(results.back().get())) {
            // The error is printed before ROLLBACK, while the connection's message still belongs
            // to the failing statement.
            std::fprintf(stderr, "pellox-api-server: postgresql: %s: %s", sql.c_str(),
                         PQerrorMessage(conn));
            if (wrapped) run("ROLLBACK", {});
            return std::nullopt;
        }
    }
    if (wrapped && !succeeded(run("COMMIT", {}).get())) {
        std::fprintf(stderr, "pellox-api-server: postgresql: COMMIT: %s", PQerrorMessage(conn));
        return std::nullopt;
    }
    return results;
}

Status PostgresReportStore::migrate() {
    // Runs every step in one transaction that holds a transaction-scoped advisory lock, so a
    // second process opening the database at the same moment waits, then reads the version the
    // first one committed.
    Lease lease(*this);
    pg_conn* conn = lease.get();
    auto run = [conn](const std::string& sql) { return Result(PQexec(conn, sql.c_str())); };
    auto fail = [&](const std::string& what) {
        // The error text is taken before ROLLBACK, which would replace the connection's message.
        std::string error = what + ": " + PQerrorMessage(conn);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        run("ROLLBACK");
        return Status::failure(error);
    };
    if (!succeeded(run("BEGIN").get())) return fail("BEGIN");
    if (!succeeded(run(MigrationLock).get())) return fail("locking the schema");
    if (!succeeded(
            run("CREATE TABLE IF NOT EXISTS pellox_schema (version INTEGER NOT NULL)").get()))
        return fail("creating the schema table");
    // An empty table gives 0, so a fresh database runs every step.
    Result current = run("SELECT coalesce(max(version), 0) FROM pellox_schema");
    if (!succeeded(current.get())) return fail("reading the schema version");
    const std::int64_t version = integerAt(current.get(), 0, 0);
    const auto& steps = migrations();
    // A recorded version above the number of known steps leaves the database untouched and fails
    // the open.
    if (version > static_cast<std::int64_t>(steps.size())) {
        run("ROLLBACK");
        return Status::failure("the database has schema version " + std::to_string(version) +
                               ", newer than this server knows");
    }
    // Example: version 2 with 4 steps runs steps[2] and steps[3] and records versions 3 and 4; a
    // version equal to the step count runs nothing.
    for (std::size_t i = static_cast<std::size_t>(version); i < steps.size(); ++i) {
        for (const std::string& sql : steps[i]) {
            if (!succeeded(run(sql).get())) return fail(sql);
        }
        const std::string record =
            "INSERT INTO pellox_schema (version) VALUES (" + std::to_string(i + 1) + ")";
        if (!succeeded(run(record).get())) return fail(record);
    }
    if (!succeeded(run("COMMIT").get())) return fail("COMMIT");
    return success();
}

std::optional<bool> PostgresReportStore::addReport(const std::string& package,
                                                   const std::string& device, std::int64_t time) {
    Lease lease(*this);
    pg_conn* conn = lease.get();
    if (!conn) return std::nullopt;
    const std::string when = std::to_string(time);
    const char* values[] = {package.c_str(), device.c_str(), when.c_str()};
    // Runs the statement prepared on this connection, with the time sent as decimal text.
    Result result(PQexecPrepared(conn, AddReport, 3, values, nullptr, nullptr, 0));
    if (!succeeded(result.get())) {
        std::fprintf(stderr, "pellox-api-server: postgresql: adding a report: %s",
                     PQerrorMessage(conn));
        return std::nullopt;
    }
    // true when the report was new, false when it conflicted with a stored one.
    return integerAt(result.get(), 0, 0) == 1;
}

std::optional<std::int64_t> PostgresReportStore::importPackages(
    const std::vector<ImportedPackage>& packages, std::int64_t time) {
    const std::string when = std::to_string(time);
    std::vector<std::pair<std::string, std::vector<std::string>>> statements;
    for (const ImportedPackage& package : packages) {
        for (const std::string& device : package.devices) {
            // These go through PQexecParams with the same SQL, not through the prepared statement.
            statements.push_back({AddReportSql, {package.name, device, when}});
        }
        // As in setPin: an unpinned package names NULL in the statement.
        if (package.pin) {
            statements.push_back(
                {"INSERT INTO packages (name, warns, pinned_flag) VALUES ($1, 0, $2::integer) "
                 "ON CONFLICT (name) DO UPDATE SET pinned_flag = excluded.pinned_flag",
                 {package.name, std::to_string(*package.pin)}});
        } else {
            statements.push_back(
                {"UPDATE packages SET pinned_flag = NULL WHERE name = $1", {package.name}});
        }
    }
    // Runs after every pin change, so an unpinned package with no reports is removed while a
    // pinned one with none stays.
    statements.push_back({"DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL", {}});
    // The counter is bumped even when nothing changed.
    statements.push_back({"UPDATE changes SET counter = counter + 1 WHERE id = 1", {}});
    // Always wrapped in a transaction: there are at least the two statements above.
    auto results = transactionResults(statements);
    if (!results) return std::nullopt;
    std::int64_t added = 0;
    std::size_t index = 0;
    // Results follow the order of the statements: for each package, one per device and then one
    // for the pin, which ++index skips. Example: A with 2 devices and B with 1 give results 0 and
    // 1 for A, 2 for A's pin, 3 for B and 4 for B's pin, so added sums 0, 1 and 3.
    for (const ImportedPackage& package : packages) {
        for (std::size_t i = 0; i < package.devices.size(); ++i)
            added += integerAt((*results)[index++].get(), 0, 0);
        ++index;
    }
    return added;
}

std::optional<std::int64_t> PostgresReportStore::changeCounter() {
    auto result = query("SELECT counter FROM changes WHERE id = 1", {});
    // A missing changes row gives nothing rather than 0.
    if (!result || PQntuples(result->get()) != 1) return std::nullopt;
    return integerAt(result->get(), 0, 0);
}

// Expects the columns name, warns and pinned_flag in that order; a NULL pin stays nullopt.
std::optional<std::vector<PackageRow>> PostgresReportStore::rows(const Result& result) const {
    std::vector<PackageRow> out;
    const int count = PQntuples(result.get());
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PackageRow row{PQgetvalue(result.get(), i, 0), integerAt(result.get(), i, 1), std::nullopt};
        if (!PQgetisnull(result.get(), i, 2))
            row.pinned = static_cast<int>(integerAt(result.get(), i, 2));
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<std::vector<PackageRow>> PostgresReportStore::pinnedPackages() {
    auto result = query(
        "SELECT name, warns, pinned_flag FROM packages WHERE pinned_flag IS NOT NULL "
        "ORDER BY name",
        {});
    if (!result) return std::nullopt;
    return rows(*result);
}

// Pinned packages are left out, equal counts are ordered by name, and limit is sent as a text
// parameter.
std::optional<std::vector<PackageRow>> PostgresReportStore::topReported(std::int64_t limit) {
    auto result = query(
        "SELECT name, warns, pinned_flag FROM packages WHERE pinned_flag IS NULL AND warns > 0 "
        "ORDER BY warns DESC, name LIMIT $1",
        {std::to_string(limit)});
    if (!result) return std::nullopt;
    return rows(*result);
}

bool PostgresReportStore::setPin(const std::string& package, std::optional<int> flag) {
    // libpq sends a parameter as SQL NULL only through a null pointer, so the unpinned case
    // names NULL in the statement instead.
    const std::string pin =
        flag ? "INSERT INTO packages (name, warns, pinned_flag) VALUES ($1, 0, $2::integer) "
               "ON CONFLICT (name) DO UPDATE SET pinned_flag = excluded.pinned_flag"
             : "UPDATE packages SET pinned_flag = NULL WHERE name = $1";
    std::vector<std::string> params{package};
    // The pin goes as $2, present only when flag is set, to match the upsert's two parameters.
    if (flag) params.push_back(std::to_string(*flag));
    // Pinning a package with no reports inserts it with count 0; unpinning one with no reports
    // lets the delete that follows remove it.
    return transaction({{pin, params},
                        {"DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL", {}},
                        {"UPDATE changes SET counter = counter + 1 WHERE id = 1", {}}})
        .has_value();
}

// condition is pasted into the SQL and refers to value as $1; the value itself is sent as a
// parameter.
std::optional<std::int64_t> PostgresReportStore::removeWhere(const std::string& condition,
                                                             const std::string& value) {
    // The reports go and their packages' counts fall by as many in one statement; packages left
    // with no report and no pin go after it, in the same transaction.
    const std::string remove = "WITH gone AS (DELETE FROM reports WHERE " + condition +
                               " RETURNING package), "
                               "lowered AS (UPDATE packages SET warns = packages.warns - g.n FROM "
                               "(SELECT package, count(*) AS n FROM gone GROUP BY package) g "
                               "WHERE packages.name = g.package RETURNING 1) "
                               "SELECT (SELECT count(*) FROM gone), (SELECT count(*) FROM lowered)";
    // Example: a device with 3 reports over 2 packages leaves gone with 3 rows and g with 2
    // groups; each package's count falls by its share, and the next statement removes any package
    // left at 0 without a pin.
    auto results =
        transactionResults({{remove, {value}},
                            {"DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL", {}},
                            {"UPDATE changes SET counter = counter + 1 WHERE id = 1", {}}});
    if (!results) return std::nullopt;
    // The number of reports removed, from the first cell of the first statement's row.
    return integerAt(results->front().get(), 0, 0);
}

std::optional<std::int64_t> PostgresReportStore::removeDevice(const std::string& device) {
    return removeWhere("device = $1", device);
}

std::optional<std::int64_t> PostgresReportStore::removeBefore(std::int64_t time) {
    // The comparison is strict, so reports first seen at exactly time stay.
    return removeWhere("first_seen < $1::bigint", std::to_string(time));
}

std::optional<StoreStats> PostgresReportStore::stats() {
    auto result = query(
        "SELECT (SELECT count(*) FROM packages), (SELECT count(*) FROM reports), "
        "(SELECT count(DISTINCT device) FROM reports), "
        "(SELECT count(*) FROM packages WHERE pinned_flag IS NOT NULL), "
        "(SELECT counter FROM changes WHERE id = 1)",
        {});
    if (!result) return std::nullopt;
    const pg_result* r = result->get();
    // Five cells of one row, in the order selected: packages, reports, distinct devices, pinned
    // packages and the change counter.
    return StoreStats{integerAt(r, 0, 0), integerAt(r, 0, 1), integerAt(r, 0, 2),
                      integerAt(r, 0, 3), integerAt(r, 0, 4)};
}

}  // namespace pellox
