// The API server on loopback: uploads per second beside a bare insert of the same row, and the
// tweak list's latency beside cpp-httplib serving a static body of the same size, with 10k, 100k
// and 1M stored reports, on SQLite and (run under pg_virtualenv) on PostgreSQL.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "server/ApiServer.h"
#include "server/ReportStore.h"
#include "tests/support/TempDir.h"

using namespace pellox;

namespace {

enum Backend { Sqlite, Postgres };

std::string bulkSql(Backend backend, long reports) {
    const std::string n = std::to_string(reports - 1);
    // Ten devices per package; the packages' counts follow from the reports.
    const std::string rows =
        backend == Postgres
            ? "SELECT 'pkg-' || lpad((i / 10)::text, 7, '0'), lpad((i % 10)::text, 64, '0'), "
              "1700000000 FROM generate_series(0, " +
                  n + ") AS g(i)"
            : "SELECT printf('pkg-%07d', i / 10), printf('%064d', i % 10), 1700000000 FROM "
              "(WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                  n + ") SELECT i FROM s)";
    return std::string(backend == Sqlite ? "PRAGMA cache_size=-400000;" : "") +
           "BEGIN; INSERT INTO reports (package, device, first_seen) " + rows +
           "; INSERT INTO packages (name, warns) SELECT package, count(*) FROM reports GROUP BY "
           "package; UPDATE changes SET counter = counter + 1 WHERE id = 1; COMMIT;";
}

// One server on its own database with `reports` stored reports, and a connection of its own
// for the bare inserts.
struct Site {
    test::TempDir dir;
    std::unique_ptr<ReportStore> store;
    std::unique_ptr<ApiServer> server;
    std::thread thread;
    int port = -1;
    sqlite3* sqlite = nullptr;
    PGconn* pg = nullptr;
    std::string error;

    Site(Backend backend, long reports) {
        std::string url;
        if (backend == Sqlite) {
            url = "sqlite:" + (dir / "reports.db").string();
        } else {
            PGconn* admin = PQconnectdb("postgresql://");
            if (PQstatus(admin) != CONNECTION_OK) {
                error = "no PostgreSQL: run this under pg_virtualenv";
                PQfinish(admin);
                return;
            }
            const std::string name = "bench_" + std::to_string(reports);
            PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + name).c_str()));
            PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
            PQfinish(admin);
            url = "postgresql:///" + name;
        }
        store = ReportStore::open(url, 8, error);
        if (!store) return;
        if (backend == Sqlite) {
            sqlite3_open((dir / "reports.db").c_str(), &sqlite);
            sqlite3_busy_timeout(sqlite, 10000);
            sqlite3_exec(sqlite, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
            if (sqlite3_exec(sqlite, bulkSql(backend, reports).c_str(), nullptr, nullptr,
                             nullptr) != SQLITE_OK)
                error = sqlite3_errmsg(sqlite);
        } else {
            pg = PQconnectdb(url.c_str());
            PGresult* r = PQexec(pg, bulkSql(backend, reports).c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQerrorMessage(pg);
            PQclear(r);
        }
        ServerConfig config;
        config.hashKey = std::string(32, 'k');
        config.devicePostsPerMinute = 0;
        config.addressRequestsPerMinute = 0;
        server = std::make_unique<ApiServer>(config, *store, "policy");
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->listen(); });
    }
    ~Site() {
        if (server) server->stop();
        if (thread.joinable()) thread.join();
        sqlite3_close(sqlite);
        PQfinish(pg);
    }

    // The report row an upload writes, written straight to the database in its own transaction.
    bool bareInsert(const std::string& package, const std::string& device) {
        static const char* sql =
            "INSERT INTO reports (package, device, first_seen) VALUES ($1, $2, 1700000000)";
        if (sqlite) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(sqlite,
                               "INSERT INTO reports (package, device, first_seen) VALUES "
                               "(?1, ?2, 1700000000)",
                               -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, package.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, device.c_str(), -1, SQLITE_STATIC);
            const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_finalize(stmt);
            return ok;
        }
        const char* values[] = {package.c_str(), device.c_str()};
        PGresult* r = PQexecParams(pg, sql, 2, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    }
};

Site& site(Backend backend, long reports) {
    static std::map<std::pair<Backend, long>, std::unique_ptr<Site>> sites;
    auto& slot = sites[{backend, reports}];
    if (!slot) slot = std::make_unique<Site>(backend, reports);
    return *slot;
}

std::atomic<long> unique{0};

void BM_Upload(benchmark::State& state) {
    Site& s = site(Backend(state.range(0)), state.range(1));
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        const long k = unique++;
        auto result = client.Get("/v1/post/new-" + std::to_string(k),
                                 {{"Authorization", "device-" + std::to_string(k)}});
        if (!result || result->status != 200) return state.SkipWithError("upload failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// The cheapest route, a fixed reply: what the HTTP exchange alone costs.
void BM_UpdateReply(benchmark::State& state) {
    Site& s = site(Backend(state.range(0)), state.range(1));
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto result = client.Get("/v1/update");
        if (!result || result->status != 200) return state.SkipWithError("update failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareInsert(benchmark::State& state) {
    Site& s = site(Backend(state.range(0)), state.range(1));
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    const std::string device(64, 'b');
    for (auto _ : state) {
        if (!s.bareInsert("bare-" + std::to_string(unique++), device))
            return state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TweakList(benchmark::State& state) {
    Site& s = site(Backend(state.range(0)), state.range(1));
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = client.Get("/V1/tweaks/");
        if (!result || result->status != 200) return state.SkipWithError("list failed");
        bytes = result->body.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetLabel(std::to_string(bytes) + " B");
}

// Baseline: cpp-httplib serving a static body as large as the list of the same size.
void BM_StaticBody(benchmark::State& state) {
    Site& s = site(Backend(state.range(0)), state.range(1));
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    auto list = httplib::Client("127.0.0.1", s.port).Get("/V1/tweaks/");
    if (!list) return state.SkipWithError("list failed");
    const std::string body(list->body.size(), 'x');
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get("/static", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto result = client.Get("/static");
        if (!result) break;
    }
    server.stop();
    thread.join();
    state.SetBytesProcessed(static_cast<int64_t>(body.size()) * state.iterations());
    state.SetLabel(std::to_string(body.size()) + " B");
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"postgres", "reports"});
    for (int backend : {Sqlite, Postgres})
        for (long reports : {10'000L, 100'000L, 1'000'000L}) b->Args({backend, reports});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_BareInsert)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_Upload)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_UpdateReply)->Apply(sizes)->Iterations(2000);
BENCHMARK(BM_StaticBody)->Apply(sizes)->Iterations(200);
BENCHMARK(BM_TweakList)->Apply(sizes)->Iterations(200);
BENCHMARK_MAIN();
