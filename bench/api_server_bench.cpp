// The API server on loopback under wrk (2 threads, 64 connections, a few seconds per run), each
// figure beside a baseline measured in the same run:
//   - the tweak list at 10k and 100k packages beside nginx serving a file of the same bytes
//     (goal: at least 0.8x nginx's requests per second, at most 2x its 99th percentile);
//   - uploads from distinct devices beside a bare prepared INSERT of the same row, on SQLite
//     and, run under pg_virtualenv, on PostgreSQL (goal: at most 2x the insert's time);
//   - the update check's 99th percentile while 2,000 idle connections are held, beside its
//     value with none (goal: at most 2x).
// The figures are counters of single iterations; ratios are given as goals read them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "server/ApiServer.h"
#include "server/ReportStore.h"
#include "server/TweakListCache.h"
#include "tests/support/TempDir.h"

// Passed to the spawned wrk and nginx so they run with this process's environment.
extern char** environ;

using namespace pellox;

namespace {

// Also the benchmark argument of the upload run: Arg(Sqlite) is 0 and Arg(Postgres) is 1, cast
// back with Backend(state.range(0)).
enum Backend { Sqlite, Postgres };
// Length of each wrk run and of the bare inserts, so server and baseline are measured over the
// same span.
constexpr int RunSeconds = 3;

// A loopback port nobody listens on now.
int freePort() {
    // Binding to port 0 lets the kernel choose a free port; getsockname reads it back and the
    // socket is closed so nginx can bind it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Gives -1 on refusal, which the callers use to poll until a server listens or to stop holding
    // connections.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs `argv` to its end; its standard output.
std::optional<std::string> run(std::vector<std::string> argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid, so a child with more output than the pipe holds cannot
    // block forever.
    while (spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A nonzero exit or a death by signal yields nothing, so a failed wrk never gives figures.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

struct WrkResult {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    long errors = 0;
};

// Turns wrk's latency into milliseconds: "850.00" with "us" gives 0.85, "1.20" with "s" gives
// 1200, and "ms" is kept.
double milliseconds(const std::string& number, const std::string& unit) {
    const double value = std::stod(number);
    if (unit == "us") return value / 1000;
    if (unit == "s") return value * 1000;
    return value;
}

// wrk at 2 threads against `url`; nothing when wrk is missing or failed.
std::optional<WrkResult> wrk(const std::string& url, int connections,
                             const std::string& script = {},
                             const std::string& scriptArgument = {}) {
    // A run with one connection uses one thread, keeping connections at least as many as threads.
    const int threads = std::min(2, connections);
    std::vector<std::string> argv{"wrk",
                                  "-t" + std::to_string(threads),
                                  "-c" + std::to_string(connections),
                                  "-d" + std::to_string(RunSeconds) + "s",
                                  "--latency",
                                  "--timeout",
                                  "10s"};
    // The script goes before the URL and its argument after "--", where wrk hands it to the
    // script's init(args).
    if (!script.empty()) argv.insert(argv.end(), {"-s", script});
    argv.push_back(url);
    if (!scriptArgument.empty()) argv.insert(argv.end(), {"--", scriptArgument});
    const auto out = run(argv);
    if (!out) return std::nullopt;
    WrkResult result;
    std::smatch m;
    if (!std::regex_search(*out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        return std::nullopt;
    result.requestsPerSecond = std::stod(m[1]);
    // The whole output goes to standard error when wrk saw failures, so their kind can be read.
    if (out->find("Non-2xx") != std::string::npos ||
        out->find("Socket errors") != std::string::npos)
        std::cerr << *out;
    // The 99% line of the latency table printed because of --latency, such as "    99%    1.23ms".
    if (!std::regex_search(*out, m, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s)\b)")))
        return std::nullopt;
    result.p99Ms = milliseconds(m[1], m[2]);
    // Failed responses and all four kinds of socket error are summed; the callers skip the run on
    // any nonzero total.
    if (std::regex_search(*out, m, std::regex(R"(Non-2xx or 3xx responses: (\d+))")))
        result.errors += std::stol(m[1]);
    if (std::regex_search(
            *out, m,
            std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        result.errors += std::stol(m[1]) + std::stol(m[2]) + std::stol(m[3]) + std::stol(m[4]);
    return result;
}

// nginx (Debian's nginx-light) on a free loopback port, one worker like the server's one event
// loop, serving `body` at /V1/tweaks/ from a file.
class Nginx {
public:
    explicit Nginx(const std::string& body) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // nginx starts.
        std::ofstream(m_dir / "tweaks.json", std::ios::binary) << body;
        m_port = freePort();
        // With daemon and master process off, nginx stays one foreground process whose pid is
        // m_pid, so SIGTERM and waitpid in the destructor reach it; pid, logs and temporary bodies
        // all stay in the temporary directory.
        std::ofstream(m_dir / "nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << (m_dir / "nginx.pid").string() << ";\n"
            << "error_log " << (m_dir / "error.log").string() << ";\n"
            << "events { worker_connections 4096; }\n"
            << "http {\n  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n"
            << "  keepalive_requests 1000000;\n  default_type application/json;\n"
            << "  client_body_temp_path " << m_dir.path().string() << ";\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << ";\n"
            << "    root " << m_dir.path().string() << ";\n"
            << "    location = /V1/tweaks/ { try_files /tweaks.json =404; }\n  }\n}\n";
        std::vector<std::string> argv{"/usr/sbin/nginx", "-p", m_dir.path().string(), "-c",
                                      (m_dir / "nginx.conf").string()};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        // Polls for up to 200 times 25 ms, five seconds, until the port accepts; ready() stays
        // false otherwise.
        for (int i = 0; i < 200; ++i) {
            const int fd = connectTo(m_port);
            if (fd >= 0) {
                ::close(fd);
                m_ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~Nginx() {
        // No process to stop when the spawn failed.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    test::TempDir m_dir;
    pid_t m_pid = 0;
    int m_port = 0;
    bool m_ready = false;
};

// One server on its own database, in this process on a thread of its own.
struct Site {
    test::TempDir dir;
    Backend backend;
    std::string url;
    std::unique_ptr<ReportStore> store;
    std::unique_ptr<ApiServer> server;
    std::thread thread;
    int port = -1;
    std::string error;

    Site(Backend b, long packages) : backend(b) {
        if (backend == Sqlite) {
            url = "sqlite:" + (dir / "reports.db").string();
        } else {
            // An empty connection URL takes host, user and port from the environment.
            PGconn* admin = PQconnectdb("postgresql://");
            if (PQstatus(admin) != CONNECTION_OK) {
                error = "no PostgreSQL: run this under pg_virtualenv";
                PQfinish(admin);
                return;
            }
            // One database per package count, dropped first so rows from an earlier run are gone.
            const std::string name = "bench_" + std::to_string(packages);
            PQclear(PQexec(admin, ("DROP DATABASE IF EXISTS " + name).c_str()));
            PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
            PQfinish(admin);
            url = "postgresql:///" + name;
        }
        auto opened = ReportStore::open(url, 8);
        if (!opened) {
            error = opened.error();
            return;
        }
        store = std::move(opened).value();
        // Rows are filled by SQL beside the store; on failure `error` is set and no server is
        // started.
        if (packages > 0 && !sql(fillSql(packages))) return;
        ServerConfig config;
        config.hashKey = std::string(32, 'k');
        config.devicePostsPerMinute = 0;
        config.addressRequestsPerMinute = 0;
        config.listLimit = 1'000'000;
        config.listMaxBytes = ServerConfig::AppReplyLimit;
        config.keepAliveS = 60;  // the idle connections stay for the whole run
        config.maxConnectionsPerAddress = 10'000;
        server = std::make_unique<ApiServer>(config, *store, "policy");
        // Port 0 lets the server take any free port; the one bound is kept for the URLs.
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->listen(); });
    }
    ~Site() {
        // Stopped before the join, since the thread is inside listen().
        if (server) server->stop();
        if (thread.joinable()) thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::string fillSql(long packages) const {
        const std::string n = std::to_string(packages);
        // For 3 packages the rows are lib-drain-0000001 to lib-drain-0000003 with warns 2, 3 and
        // 4; warns cycle through 1 to 1000, as 1 + i % 1000 gives 1 at i = 1000.
        const std::string rows =
            backend == Postgres
                ? "SELECT 'lib-drain-' || lpad(i::text, 7, '0'), 1 + i % 1000 FROM "
                  "generate_series(1, " +
                      n + ") AS g(i)"
                : "SELECT printf('lib-drain-%07d', i), 1 + i % 1000 FROM (WITH RECURSIVE "
                  "s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                      n + ") SELECT i FROM s)";
        // The package rows and the counter row with id 1 change in one transaction.
        return "BEGIN; INSERT INTO packages (name, warns) " + rows +
               "; UPDATE changes SET counter = counter + 1 WHERE id = 1; COMMIT;";
    }

    bool sql(const std::string& statements) {
        if (backend == Sqlite) {
            sqlite3* db = nullptr;
            sqlite3_open((dir / "reports.db").c_str(), &db);
            // A connection of its own beside the store's; the ten-second busy timeout waits out
            // the store's locks instead of failing.
            sqlite3_busy_timeout(db, 10000);
            const bool ok =
                sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            if (!ok) error = sqlite3_errmsg(db);
            sqlite3_close(db);
            return ok;
        }
        PGconn* pg = PQconnectdb(url.c_str());
        // One simple query may hold several statements; the status checked is that of the last.
        PGresult* r = PQexec(pg, statements.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) error = PQerrorMessage(pg);
        PQclear(r);
        PQfinish(pg);
        return ok;
    }

    // Bare prepared INSERTs of the row an upload writes, each in its own transaction, on one
    // connection of the store's own settings, for `seconds`; inserts per second.
    double bareInserts(double seconds) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::duration<double>(seconds);
        long count = 0;
        // Every insert uses the same device; the package name differs, so each row is new.
        const std::string device(64, 'b');
        if (backend == Sqlite) {
            sqlite3* db = nullptr;
            sqlite3_open((dir / "reports.db").c_str(), &db);
            sqlite3_busy_timeout(db, 10000);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr,
                         nullptr);
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO reports (package, device, first_seen) VALUES "
                               "(?1, ?2, 1700000000)",
                               -1, &stmt, nullptr);
            // Without an explicit BEGIN each step commits on its own, one transaction per insert;
            // the loop stops at the deadline or the first failure, so `count` holds only
            // successes.
            while (std::chrono::steady_clock::now() < until) {
                const std::string package = "bare-" + std::to_string(count);
                // The package string dies at the end of each pass, so it is copied; the device
                // string outlives the statement and is not.
                sqlite3_bind_text(stmt, 1, package.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 2, device.c_str(), -1, SQLITE_STATIC);
                if (sqlite3_step(stmt) != SQLITE_DONE) break;
                sqlite3_reset(stmt);
                ++count;
            }
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        } else {
            PGconn* pg = PQconnectdb(url.c_str());
            PQclear(PQprepare(pg, "bare",
                              "INSERT INTO reports (package, device, first_seen) VALUES "
                              "($1, $2, 1700000000)",
                              2, nullptr));
            while (std::chrono::steady_clock::now() < until) {
                const std::string package = "bare-" + std::to_string(count);
                const char* values[] = {package.c_str(), device.c_str()};
                PGresult* r = PQexecPrepared(pg, "bare", 2, values, nullptr, nullptr, 0);
                const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
                if (!ok) break;
                ++count;
            }
            PQfinish(pg);
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The elapsed time includes opening and preparing, so the rate is slightly understated:
        // 6,000 inserts over 3.0 s give 2,000 per second.
        return static_cast<double>(count) / elapsed;
    }
};

// The list at `packages` packages from the server and from nginx, the same bytes.
void BM_TweakListBesideNginx(benchmark::State& state) {
    Site site(Sqlite, state.range(0));
    if (!site.error.empty()) return state.SkipWithError(site.error.c_str());
    // The exact bytes the server sends, fetched once through a plain socket.
    std::string body;
    {
        const int fd = connectTo(site.port);
        const std::string request =
            "GET /V1/tweaks/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        if (fd < 0 || ::write(fd, request.data(), request.size()) < 0)
            return state.SkipWithError("no list");
        std::string reply;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, std::size_t(n));
        ::close(fd);
        const auto end = reply.find("\r\n\r\n");
        // The reply must start with a 200 status and contain the blank line ending the headers;
        // everything after it is the body nginx will serve.
        if (reply.rfind("HTTP/1.1 200", 0) != 0 || end == std::string::npos)
            return state.SkipWithError("no list");
        body = reply.substr(end + 4);
    }
    Nginx nginx(body);
    if (!nginx.ready()) return state.SkipWithError("nginx did not start (install nginx-light)");
    // One iteration runs both wrk passes back to back, so server and nginx face the same machine
    // load.
    for (auto _ : state) {
        const auto ours = wrk(site.base() + "/V1/tweaks/", 64);
        const auto theirs =
            wrk("http://127.0.0.1:" + std::to_string(nginx.port()) + "/V1/tweaks/", 64);
        if (!ours || !theirs || ours->errors || theirs->errors)
            return state.SkipWithError("wrk failed (install wrk)");
        state.counters["server_rps"] = ours->requestsPerSecond;
        state.counters["nginx_rps"] = theirs->requestsPerSecond;
        // For example 40,000 against 50,000 requests per second gives 0.8.
        state.counters["rps_x_nginx"] = ours->requestsPerSecond / theirs->requestsPerSecond;
        state.counters["server_p99_ms"] = ours->p99Ms;
        state.counters["nginx_p99_ms"] = theirs->p99Ms;
        state.counters["p99_x_nginx"] = ours->p99Ms / theirs->p99Ms;
    }
    state.SetLabel(std::to_string(body.size()) + " B");
}

// The list's rows from memory, a change at every look, so that only the rendering is measured.
class RowsInMemory final : public ReportStore {
public:
    std::vector<PackageRow> rows;
    std::int64_t counter = 0;

    std::optional<bool> addReport(const std::string&, const std::string&, std::int64_t) override {
        return std::nullopt;
    }
    std::optional<std::int64_t> importPackages(const std::vector<ImportedPackage>&,
                                               std::int64_t) override {
        return std::nullopt;
    }
    std::optional<std::int64_t> changeCounter() override { return ++counter; }
    std::optional<std::vector<PackageRow>> pinnedPackages() override {
        return std::vector<PackageRow>{};
    }
    std::optional<std::vector<PackageRow>> topReported(std::int64_t limit) override {
        // Capped at the rows present: a limit of 1,000,000 over 20,000 rows returns all 20,000.
        return std::vector<PackageRow>(
            rows.begin(), rows.begin() + std::min<std::int64_t>(limit, std::int64_t(rows.size())));
    }
    bool setPin(const std::string&, std::optional<int>) override { return false; }
    std::optional<std::int64_t> removeDevice(const std::string&) override { return std::nullopt; }
    std::optional<std::int64_t> removeBefore(std::int64_t) override { return std::nullopt; }
    std::optional<StoreStats> stats() override { return std::nullopt; }
};

// The list of `packages` rows rendered, beside the same rows copied and joined into the same
// bytes by hand (the least any rendering must do).
void BM_TweakListRender(benchmark::State& state) {
    RowsInMemory store;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        store.rows.push_back({"com.example.package" + std::to_string(i), state.range(0) - i, {}});
    TweakListCache::Options options;
    // A zero refresh interval leaves the cache no wait between renders.
    options.refreshInterval = std::chrono::milliseconds(0);
    TweakListCache cache(store, options);
    auto joined = [&store] {
        const auto rows = store.topReported(std::int64_t(store.rows.size()));
        std::string out = "[";
        for (const PackageRow& row : *rows) {
            if (out.size() > 1) out += ',';
            // The same JSON shape and flag computation as the cache's output, built by plain
            // string concatenation.
            out += "{\"Bundleid\":\"" + row.name +
                   "\",\"flag\":" + std::to_string(TweakListCache::flagFor(row, 10, 50)) +
                   ",\"warns\":" + std::to_string(row.warns) + "}";
        }
        return out + "]";
    };
    // The two must give identical bytes, or the comparison would not measure the same work and the
    // run is skipped.
    if (!cache.body() || *cache.body() != joined()) return state.SkipWithError("other bytes");
    // The thread's processor time: the machine may be shared.
    auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        // Each timing is averaged over 20 calls: 400 ms of processor time over 20 rounds gives 20
        // ms per render.
        constexpr int Rounds = 20;
        const double start = cpuMs();
        for (int i = 0; i < Rounds; ++i) benchmark::DoNotOptimize(cache.body());
        const double rendered = cpuMs();
        for (int i = 0; i < Rounds; ++i) benchmark::DoNotOptimize(joined());
        const double end = cpuMs();
        const double renderMs = (rendered - start) / Rounds;
        const double joinMs = (end - rendered) / Rounds;
        state.counters["render_ms"] = renderMs;
        state.counters["join_ms"] = joinMs;
        state.counters["render_x_join"] = renderMs / joinMs;
    }
}

// Uploads from distinct devices (each request a new package and device) beside bare inserts.
void BM_UploadBesideInsert(benchmark::State& state) {
    // The argument 0 or 1 picks the backend; no packages are filled, as uploads add their own.
    Site site(Backend(state.range(0)), 0);
    if (!site.error.empty()) return state.SkipWithError(site.error.c_str());
    test::TempDir dir;
    const std::string script = (dir / "upload.lua").string();
    // setup() numbers wrk's threads, init() takes the run tag and request() counts per thread, so
    // every request carries a new key: thread 2's 17th request of the "many" run asks for
    // /v1/post/pkg-many-2-17 as device-many-2-17; the two tags keep the runs' keys apart.
    std::ofstream(script) << R"(
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end
local run = ""
function init(args)
  run = args[1]
end
local n = 0
function request()
  n = n + 1
  local key = run .. "-" .. id .. "-" .. n
  return wrk.format("GET", "/v1/post/pkg-" .. key, {["Authorization"] = "device-" .. key})
end
)";
    for (auto _ : state) {
        // 64 clients at once, and one client at a time as the bare inserts are made.
        const auto uploads = wrk(site.base() + "/", 64, script, "many");
        // One connection at a time matches the bare inserts, which also run on a single
        // connection.
        const auto single = wrk(site.base() + "/", 1, script, "one");
        if (!uploads || !single || uploads->errors || single->errors)
            return state.SkipWithError("wrk failed (install wrk)");
        // Run after both wrk passes, not beside them, so the two do not compete.
        const double inserts = site.bareInserts(RunSeconds);
        state.counters["uploads_per_s"] = uploads->requestsPerSecond;
        state.counters["uploads_1_client_per_s"] = single->requestsPerSecond;
        state.counters["inserts_per_s"] = inserts;
        // Inserts per second over single-client uploads per second is the time of one upload over
        // one insert: 2,000 against 500 gives 4.
        state.counters["time_x_insert"] = inserts / single->requestsPerSecond;
        state.counters["upload_p99_ms"] = uploads->p99Ms;
    }
}

// The update check with 2,000 idle connections held open beside it, and with none.
void BM_RequestBesideIdleConnections(benchmark::State& state) {
    Site site(Sqlite, 0);
    if (!site.error.empty()) return state.SkipWithError(site.error.c_str());
    const std::string url = site.base() + "/v1/update";
    for (auto _ : state) {
        // The unloaded figure comes first, before any idle connection is held.
        const auto unloaded = wrk(url, 64);
        std::vector<int> idle;
        // Stops at the first refused connection; the shortfall is checked only after all are
        // closed.
        for (int i = 0; i < 2000; ++i) {
            const int fd = connectTo(site.port);
            if (fd < 0) break;
            idle.push_back(fd);
        }
        // One request answered on a connection made after them: the server has accepted all
        // of them (its queue of new connections is first in, first out).
        const int probe = connectTo(site.port);
        const std::string request = "GET /v1/update HTTP/1.1\r\nHost: x\r\n\r\n";
        // Only whether any reply arrives matters, so one read into a small buffer is enough.
        char reply[512];
        const bool answered = probe >= 0 && ::write(probe, request.data(), request.size()) > 0 &&
                              ::read(probe, reply, sizeof reply) > 0;
        ::close(probe);
        // Without an answer on the probe the loaded run is not made and the iteration is skipped
        // below.
        const auto loaded = answered ? wrk(url, 64) : std::nullopt;
        // The idle connections are closed before any early return, so no descriptor outlives the
        // iteration.
        for (const int fd : idle) ::close(fd);
        if (idle.size() < 2000) return state.SkipWithError("could not hold 2,000 connections");
        if (!unloaded || !loaded || unloaded->errors || loaded->errors)
            return state.SkipWithError("wrk failed (install wrk)");
        state.counters["p99_ms"] = loaded->p99Ms;
        state.counters["unloaded_p99_ms"] = unloaded->p99Ms;
        // Above 1 when held connections slow the check: 3 ms against 1.5 ms gives 2.
        state.counters["p99_x_unloaded"] = loaded->p99Ms / unloaded->p99Ms;
        state.counters["rps"] = loaded->requestsPerSecond;
        state.counters["unloaded_rps"] = unloaded->requestsPerSecond;
    }
}

}  // namespace

// One iteration each, since every iteration holds several seconds-long wrk runs; Unit only sets
// how times are shown.
BENCHMARK(BM_TweakListBesideNginx)
    ->ArgName("packages")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// Three iterations, each averaging 20 renders and 20 joins of 20,000 rows.
BENCHMARK(BM_TweakListRender)
    ->ArgName("packages")
    ->Arg(20'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// The argument named postgres is 0 for SQLite and 1 for PostgreSQL.
BENCHMARK(BM_UploadBesideInsert)
    ->ArgName("postgres")
    ->Arg(Sqlite)
    ->Arg(Postgres)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RequestBesideIdleConnections)->Iterations(1)->Unit(benchmark::kSecond);
// Supplies main(), which parses the benchmark flags and runs every registration above.
BENCHMARK_MAIN();
