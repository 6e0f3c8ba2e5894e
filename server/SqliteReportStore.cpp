/*
 * Keeps culprit reports and per-package tallies in one SQLite connection, which every query and
 * write takes m_mutex to use. Writes go through transaction(), which begins with BEGIN IMMEDIATE
 * and rolls back as soon as a step inside returns false, so a tally and its reports change
 * together. Each new report adds one to its package's warns, removals subtract their count, and
 * writes that can leave a package with no warns and no pin delete it. Committed writes also add
 * one to the counter in row 1 of changes. open() sets the journal and sync modes and brings the
 * schema up to date before it hands out a store.
 */
#include "server/SqliteReportStore.h"

#include <sqlite3.h>

#include <cstdio>

namespace pellox {

// A prepared statement, finalised when it goes.
class SqliteReportStore::Statement {
public:
    // A failed prepare leaves m_stmt null; step then reports SQLITE_ERROR, so callers see the
    // failure at their first step, and sqlite3_finalize on null does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the
        // binding; the explicit size keeps embedded NULs.
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int index, std::int64_t value) {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement& null(int index) {
        sqlite3_bind_null(m_stmt, index);
        return *this;
    }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // Makes the statement ready to step again with new bindings.
    Statement& reset() {
        // A statement that has stepped must be reset before it steps again, and clearing the
        // bindings keeps one row's values from carrying over to the next.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return *this;
    }
    std::int64_t column(int index) const { return sqlite3_column_int64(m_stmt, index); }
    bool isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }
    // The length comes from sqlite3_column_bytes rather than the first NUL; a NULL column gives an
    // empty string.
    std::string columnText(int index) const {
        const auto* text = sqlite3_column_text(m_stmt, index);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, index)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

Result<std::unique_ptr<SqliteReportStore>> SqliteReportStore::open(
    const std::filesystem::path& file) {
    using Opened = Result<std::unique_ptr<SqliteReportStore>>;
    sqlite3* db = nullptr;
    // NOMUTEX opens the connection without SQLite's own serialisation, which is why m_mutex must
    // guard every use.
    const int rc =
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; its message is then the more
        // specific one, and the handle is closed either way.
        const std::string error =
            file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return Opened::failure(error);
    }
    // From here the store owns the handle, so every later failure return closes the database
    // through the destructor; the busy timeout then waits up to 10 seconds for another
    // connection's lock.
    std::unique_ptr<SqliteReportStore> store(new SqliteReportStore(db));
    sqlite3_busy_timeout(db, 10000);
    Status migrated = success();
    // An empty reason from migrate means SQLite's current message describes the failure.
    if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=FULL") ||
        !(migrated = store->migrate())) {
        return Opened::failure(migrated.error().empty() ? file.string() + ": " + sqlite3_errmsg(db)
                                                        : migrated.error());
    }
    return Opened(std::move(store));
}

SqliteReportStore::SqliteReportStore(sqlite3* db) : m_db(db) {}

SqliteReportStore::~SqliteReportStore() {
    sqlite3_close(m_db);
}

void SqliteReportStore::logError(const char* what) const {
    std::fprintf(stderr, "pellox-api-server: sqlite: %s: %s\n", what, sqlite3_errmsg(m_db));
}

bool SqliteReportStore::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    logError(sql);
    return false;
}

template <typename Body>
bool SqliteReportStore::transaction(Body&& body) {
    // IMMEDIATE takes the write lock at once, so with the busy timeout a competing writer waits
    // here instead of failing part way through the body.
    if (!exec("BEGIN IMMEDIATE")) return false;
    if (body() && exec("COMMIT")) return true;
    // Reached when the body or COMMIT fails; the rollback's own result is ignored because false is
    // returned regardless.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

Status SqliteReportStore::migrate() {
    std::lock_guard lock(m_mutex);
    std::int64_t version = 0;
    const auto& steps = migrations();
    const bool ok = transaction([&] {
        if (!exec("CREATE TABLE IF NOT EXISTS pellox_schema (version INTEGER NOT NULL)"))
            return false;
        Statement current(m_db, "SELECT coalesce(max(version), 0) FROM pellox_schema");
        if (current.step() != SQLITE_ROW) return false;
        version = current.column(0);
        // A recorded version beyond the known steps means a newer server migrated this file;
        // stopping here keeps this one off a schema it does not understand.
        if (version > static_cast<std::int64_t>(steps.size())) return false;
        // steps[i] takes the schema to version i + 1: version 2 with 4 steps runs steps[2] and
        // steps[3] and records 3 and 4, all in one transaction.
        for (std::size_t i = static_cast<std::size_t>(version); i < steps.size(); ++i) {
            for (const std::string& sql : steps[i]) {
                if (!exec(sql.c_str())) return false;
            }
            Statement record(m_db, "INSERT INTO pellox_schema (version) VALUES (?)");
            if (record.integer(1, static_cast<std::int64_t>(i + 1)).step() != SQLITE_DONE)
                return false;
        }
        return true;
    });
    if (ok) return success();
    if (version > static_cast<std::int64_t>(steps.size())) {
        return Status::failure("the database has schema version " + std::to_string(version) +
                               ", newer than this server knows");
    }
    return Status::failure("");
}

std::optional<bool> SqliteReportStore::addReport(const std::string& package,
                                                 const std::string& device, std::int64_t time) {
    std::lock_guard lock(m_mutex);
    bool added = false;
    const bool ok = transaction([&] {
        Statement insert(m_db,
                         "INSERT INTO reports (package, device, first_seen) VALUES (?, ?, ?) "
                         "ON CONFLICT DO NOTHING");
        // A report that conflicts with an existing row is skipped without error; sqlite3_changes
        // then reads 0, so the result is false (a duplicate) rather than nullopt (a failure).
        if (insert.text(1, package).text(2, device).integer(3, time).step() != SQLITE_DONE)
            return false;
        added = sqlite3_changes(m_db) == 1;
        if (!added) return true;
        // Only a new report raises warns, creating the package with 1 when it has no row, and
        // bumps the change counter.
        Statement count(m_db,
                        "INSERT INTO packages (name, warns) VALUES (?, 1) ON CONFLICT (name) "
                        "DO UPDATE SET warns = warns + 1");
        Statement bump(m_db, "UPDATE changes SET counter = counter + 1 WHERE id = 1");
        return count.text(1, package).step() == SQLITE_DONE && bump.step() == SQLITE_DONE;
    });
    if (!ok) return std::nullopt;
    return added;
}

std::optional<std::int64_t> SqliteReportStore::importPackages(
    const std::vector<ImportedPackage>& packages, std::int64_t time) {
    std::lock_guard lock(m_mutex);
    std::int64_t added = 0;
    const bool ok = transaction([&] {
        Statement insert(m_db,
                         "INSERT INTO reports (package, device, first_seen) VALUES (?, ?, ?) "
                         "ON CONFLICT DO NOTHING");
        Statement count(m_db,
                        "INSERT INTO packages (name, warns) VALUES (?, 1) ON CONFLICT (name) "
                        "DO UPDATE SET warns = warns + 1");
        // Creates the package with warns 0 when it has no row; excluded.pinned_flag is the bound
        // value, so binding NULL unpins.
        Statement pin(m_db,
                      "INSERT INTO packages (name, warns, pinned_flag) VALUES (?, 0, ?) "
                      "ON CONFLICT (name) DO UPDATE SET pinned_flag = excluded.pinned_flag");
        for (const ImportedPackage& package : packages) {
            for (const std::string& device : package.devices) {
                // Prepared once and reset for each row; a device already reported for this package
                // is skipped and not counted in added.
                if (insert.reset().text(1, package.name).text(2, device).integer(3, time).step() !=
                    SQLITE_DONE)
                    return false;
                if (sqlite3_changes(m_db) != 1) continue;
                ++added;
                if (count.reset().text(1, package.name).step() != SQLITE_DONE) return false;
            }
            pin.reset().text(1, package.name);
            // An entry without a pin clears any earlier pin on that package.
            if (package.pin) {
                pin.integer(2, *package.pin);
            } else {
                pin.null(2);
            }
            if (pin.step() != SQLITE_DONE) return false;
        }
        Statement bump(m_db, "UPDATE changes SET counter = counter + 1 WHERE id = 1");
        // Runs after every pin is set, so a package left with no warns and no pin is removed; the
        // counter rises once per import even when nothing changed.
        return exec("DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL") &&
               bump.step() == SQLITE_DONE;
    });
    if (!ok) return std::nullopt;
    return added;
}

std::optional<std::int64_t> SqliteReportStore::changeCounter() {
    std::lock_guard lock(m_mutex);
    Statement read(m_db, "SELECT counter FROM changes WHERE id = 1");
    if (read.step() != SQLITE_ROW) {
        logError("reading the change counter");
        return std::nullopt;
    }
    return read.column(0);
}

std::optional<std::vector<PackageRow>> SqliteReportStore::rows(const char* sql,
                                                               std::optional<std::int64_t> bind) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db, sql);
    if (bind) query.integer(1, *bind);
    std::vector<PackageRow> out;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
        // Column 2 is pinned_flag; NULL leaves pinned empty, meaning unpinned.
        PackageRow row{query.columnText(0), query.column(1), std::nullopt};
        if (!query.isNull(2)) row.pinned = static_cast<int>(query.column(2));
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        logError(sql);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<PackageRow>> SqliteReportStore::pinnedPackages() {
    return rows(
        "SELECT name, warns, pinned_flag FROM packages WHERE pinned_flag IS NOT NULL "
        "ORDER BY name",
        std::nullopt);
}

// Unpinned packages with at least one warn, most warned first and ties broken by name, at most
// limit rows.
std::optional<std::vector<PackageRow>> SqliteReportStore::topReported(std::int64_t limit) {
    return rows(
        "SELECT name, warns, pinned_flag FROM packages WHERE pinned_flag IS NULL AND warns > 0 "
        "ORDER BY warns DESC, name LIMIT ?",
        limit);
}

// Clearing a pin on a package with no warns deletes it in the same transaction.
bool SqliteReportStore::setPin(const std::string& package, std::optional<int> flag) {
    std::lock_guard lock(m_mutex);
    return transaction([&] {
        Statement pin(m_db,
                      "INSERT INTO packages (name, warns, pinned_flag) VALUES (?, 0, ?) "
                      "ON CONFLICT (name) DO UPDATE SET pinned_flag = excluded.pinned_flag");
        pin.text(1, package);
        if (flag) {
            pin.integer(2, *flag);
        } else {
            pin.null(2);
        }
        Statement bump(m_db, "UPDATE changes SET counter = counter + 1 WHERE id = 1");
        return pin.step() == SQLITE_DONE &&
               exec("DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL") &&
               bump.step() == SQLITE_DONE;
    });
}

std::optional<std::int64_t> SqliteReportStore::removeWhere(const char* column, const char* op,
                                                           const std::string& value,
                                                           std::int64_t number, bool byText) {
    std::lock_guard lock(m_mutex);
    std::int64_t removed = 0;
    // column and op are literals from the two callers below, and the value is always bound; the
    // clause appears twice in lower (two placeholders, same value) and once in remove.
    const std::string where = std::string(column) + " " + op + " ?";
    const bool ok = transaction([&] {
        // Lowers warns by the reports about to go before deleting them, since the subquery counts
        // those rows: a package with 3 reports, 2 of them matching, drops to 1.
        const std::string count =
            "UPDATE packages SET warns = warns - (SELECT count(*) FROM "
            "reports r WHERE r.package = packages.name AND r." +
            where + ") WHERE name IN (SELECT package FROM reports WHERE " + where + ")";
        Statement lower(m_db, count.c_str());
        Statement remove(m_db, ("DELETE FROM reports WHERE " + where).c_str());
        for (Statement* s : {&lower, &remove}) {
            if (byText) {
                s->text(1, value);
                if (s == &lower) s->text(2, value);
            } else {
                s->integer(1, number);
                if (s == &lower) s->integer(2, number);
            }
        }
        if (lower.step() != SQLITE_DONE || remove.step() != SQLITE_DONE) return false;
        // Read straight after remove's step, so it counts deleted reports, not changed packages.
        removed = sqlite3_changes(m_db);
        Statement bump(m_db, "UPDATE changes SET counter = counter + 1 WHERE id = 1");
        return exec("DELETE FROM packages WHERE warns <= 0 AND pinned_flag IS NULL") &&
               bump.step() == SQLITE_DONE;
    });
    if (!ok) return std::nullopt;
    return removed;
}

std::optional<std::int64_t> SqliteReportStore::removeDevice(const std::string& device) {
    return removeWhere("device", "=", device, 0, true);
}

std::optional<std::int64_t> SqliteReportStore::removeBefore(std::int64_t time) {
    // Reports first seen strictly before time; the text value is unused.
    return removeWhere("first_seen", "<", {}, time, false);
}

std::optional<StoreStats> SqliteReportStore::stats() {
    std::lock_guard lock(m_mutex);
    Statement query(m_db,
                    "SELECT (SELECT count(*) FROM packages), (SELECT count(*) FROM reports), "
                    "(SELECT count(DISTINCT device) FROM reports), "
                    "(SELECT count(*) FROM packages WHERE pinned_flag IS NOT NULL), "
                    "(SELECT counter FROM changes WHERE id = 1)");
    if (query.step() != SQLITE_ROW) {
        logError("statistics");
        return std::nullopt;
    }
    return StoreStats{query.column(0), query.column(1), query.column(2), query.column(3),
                      query.column(4)};
}

}  // namespace pellox
