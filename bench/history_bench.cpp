// What a long history costs: a recorder sample (plain and period-closing) and the overview's beat
// (with nothing changed, and right after a recorder commit), with 1k, 10k, 100k and 1M averages
// stored and a drain log of one period, beside the bare floors they stand on (a small SQLite
// commit, one service round trip), all in one run. CPU is the whole process's, so the service's
// connection threads count. Each size's database is built once and then grows by what the samples
// add. Also the service's memory after one whole read of the longest log.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <fstream>
#include <map>
#include <memory>

#include "app/client/ExportText.h"
#include "app/client/pelloxServerController.h"
#include "app/net/ApiClient.h"
#include "app/overview/OverviewModel.h"
#include "bench/BareCommit.h"
#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "common/ValueJson.h"
#include "platform/IpcCenter.h"
#include "platform/ManualClock.h"
#include "platform/PowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "recorder/PelloxManager.h"
#include "service/pelloxServer.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

// One averaging period of samples, one every 30 seconds over six hours.
constexpr int DrainLogSize = 720;

Array drainLog() {
    Array list;
    for (int i = 0; i < DrainLogSize; ++i) list.push_back(Value(-100 - i % 20));
    return list;
}

// A folder with a discharging battery and a domain holding `averages` averages.
struct History {
    test::TempDir dir;
    ManualClock clock{DateTime(std::chrono::seconds(1'800'000'000))};
    std::unique_ptr<PowerSource> power;

    explicit History(int averages) {
        const auto bat = dir / "power" / "BAT0";
        std::filesystem::create_directories(bat);
        const std::pair<const char*, const char*> files[] = {
            {"type", "Battery"},
            {"status", "Discharging"},
            {"present", "1"},
            {"charge_now", "3100000"},
            {"charge_full", "4600000"},
            {"charge_full_design", "5000000"},
            {"current_now", "-420000"},
            {"voltage_now", "11900000"},
            {"temp", "312"},
            {"cycle_count", "121"},
        };
        for (const auto& [name, value] : files) std::ofstream(bat / name) << value << "\n";
        power = PowerSource::sysfs(dir / "power");

        auto store = open();
        {
            Array log;
            log.reserve(static_cast<std::size_t>(averages));
            const DateTime first = clock.now() - std::chrono::hours(6) * averages;
            for (int i = 0; i < averages; ++i)
                log.push_back(Value(
                    makeDictionary({{RecordKey::Time, Value(first + std::chrono::hours(6) * i)},
                                    {RecordKey::Drain, Value(-110 - i % 7)}})));
            store->setObject(PrefKey::DrainAvarageLog, Value(std::move(log)));
        }
        Array culprits;
        for (int i = 0; i < 8; ++i)
            culprits.push_back(Value(makeDictionary(
                {{RecordKey::Culprit, Value("com.example.tweak" + std::to_string(i))},
                 {RecordKey::Posted, Value(true)}})));
        store->setObject(PrefKey::CulpritLog, Value(std::move(culprits)));
        store->setObject(PrefKey::DrainLog, Value(drainLog()));
        store->setObject(PrefKey::PelloxLogStarted, Value(clock.now() - std::chrono::hours(1)));
        store->setObject(PrefKey::DailyReportStarted, Value(clock.now()));
        store->setBool(PrefKey::PrivacyPolicy, true);
        store->synchronize();
    }

    std::unique_ptr<PreferenceStore> open() {
        return PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{dir / "state"});
    }
    RecorderOptions recorder() {
        RecorderOptions o;
        o.openStore = [this] { return open(); };
        o.powerSource = power.get();
        o.clock = &clock;
        o.processRunner = &ProcessRunner::system();
        return o;
    }
    std::int64_t fileBytes() const {
        std::error_code ec;
        std::int64_t total = 0;
        for (const char* name : {"preferences.db", "preferences.db-wal"}) {
            const auto size = std::filesystem::file_size(dir / "state" / name, ec);
            if (!ec) total += static_cast<std::int64_t>(size);
        }
        return total;
    }
};

// Built once per size, kept for the whole run.
History& history(int averages) {
    static std::map<int, std::unique_ptr<History>> built;
    auto& h = built[averages];
    if (!h) h = std::make_unique<History>(averages);
    return *h;
}

void appendSample(PreferenceStore& store) {
    store.update(PrefKey::DrainLog, [](std::optional<Value> current) -> std::optional<Value> {
        Array list;
        if (current && current->array()) list = std::move(*current->mutableArray());
        list.push_back(Value(-123));
        return Value(std::move(list));
    });
}

void BM_PlainSample(benchmark::State& state) {
    History& h = history(static_cast<int>(state.range(0)));
    auto other = h.open();
    PelloxManager manager(h.recorder());
    std::int64_t n = 0;
    for (auto _ : state) {
        if (++n % 512 == 0) {
            // Keep the drain log about one period long, as a process other than the recorder.
            state.PauseTiming();
            other->setObject(PrefKey::DrainLog, Value(drainLog()));
            other->synchronize();
            state.ResumeTiming();
        }
        manager.PelloxRecord();
    }
    state.counters["db_bytes"] = static_cast<double>(h.fileBytes());
}

void BM_ClosingSample(benchmark::State& state) {
    History& h = history(static_cast<int>(state.range(0)));
    auto other = h.open();
    PelloxManager manager(h.recorder());
    for (auto _ : state) {
        state.PauseTiming();
        other->setObject(PrefKey::DrainLog, Value(drainLog()));
        other->setObject(PrefKey::PelloxLogStarted, Value(h.clock.now() - std::chrono::hours(7)));
        other->synchronize();
        state.ResumeTiming();
        manager.PelloxRecord();
    }
    state.counters["db_bytes"] = static_cast<double>(h.fileBytes());
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "history_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// The service on a size's domain, and the app's client of it. Its socket is where pelloxctl
// looks with `run` as its runtime folder.
struct Service {
    test::TempDir run;
    PelloxServerOptions options;
    std::unique_ptr<pelloxServer> server;
    std::unique_ptr<pelloxServerController> client;

    explicit Service(History& h) {
        options.ipc.folder = run / "pellox";
        options.store.folder = h.dir / "state";
        options.powerSource = h.power.get();
        options.clock = &h.clock;
        server = std::make_unique<pelloxServer>(options);
        client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, options.ipc));
    }
};

// One beat of the overview's rules: statistics, the averages it needs, the culprit check.
void overviewBeat(benchmark::State& state, bool afterCommit) {
    application();
    History& h = history(static_cast<int>(state.range(0)));
    Service service(h);
    ApiClient api(*service.client, QStringLiteral("http://127.0.0.1:9"));
    OverviewModel model(*service.client, api, {});
    model.loopyThings();
    auto recorder = h.open();
    for (auto _ : state) {
        if (afterCommit) {
            state.PauseTiming();
            appendSample(*recorder);
            state.ResumeTiming();
        }
        model.loopyThings();
    }
    state.counters["db_bytes"] = static_cast<double>(h.fileBytes());
}

void BM_OverviewBeat(benchmark::State& state) {
    overviewBeat(state, false);
}
void BM_OverviewBeatAfterCommit(benchmark::State& state) {
    overviewBeat(state, true);
}

// The whole log read back through the service, as pelloxctl get and export do.
void BM_ReadWholeLog(benchmark::State& state) {
    History& h = history(static_cast<int>(state.range(0)));
    Service service(h);
    // Decoding and encoding a million entries takes longer than the default two seconds.
    IpcOptions patient = service.options.ipc;
    patient.replyTimeout = std::chrono::seconds(60);
    const auto client = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, patient));
    std::size_t entries = 0;
    for (auto _ : state) {
        auto log = client->fetchObject(PrefKey::DrainAvarageLog);
        if (!log || !*log || !(*log)->array()) {
            state.SkipWithError(log ? "no list" : log.error().c_str());
            break;
        }
        entries = (*log)->array()->size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// The resident size of this process, in MB.
double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// Runs `arguments` (the program found on PATH) with `environment`, its output thrown away; its
// exit status.
int runQuietly(std::vector<std::string> arguments, std::vector<std::string> environment) {
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs pelloxctl with `arguments` against the service whose sockets are in `runtime`/pellox.
int pelloxctl(const std::filesystem::path& runtime, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {PELLOXCTL, "--timeout", "120000"});
    return runQuietly(std::move(arguments), {"XDG_RUNTIME_DIR=" + runtime.string()});
}

// The service's memory after pelloxctl read the whole log once, beside the same service before
// (after a beat's newest averages): a decoded log is not kept once its reply is out. The service
// runs in this process; pelloxctl is a process of its own, so only the service's memory counts.
void BM_ServiceMemoryAfterWholeRead(benchmark::State& state) {
    Service service(history(static_cast<int>(state.range(0))));
    // What building the history left free in this process is not the service's.
    ::malloc_trim(0);
    double before = 0, after = 0;
    for (auto _ : state) {
        if (pelloxctl(service.run.path(), {"stats"}) != 0) state.SkipWithError("stats failed");
        before = residentMegabytes();
        if (pelloxctl(service.run.path(),
                      {"get", "--json", std::string(PrefKey::DrainAvarageLog)}) != 0)
            state.SkipWithError("get failed");
        after = residentMegabytes();
    }
    state.counters["rss_MB_before"] = before;
    state.counters["rss_MB_after_read"] = after;
}

// The whole of pelloxctl get --json DrainAvarageLog and of pelloxctl export, from the request to
// the last byte written to /dev/null, against the service in this process; wall time, since most
// of the work is pelloxctl's own. Beside it, the floors: the same stored bytes read by the sqlite3
// shell, a process writing them to /dev/null as pelloxctl does, and by SQLite's C API alone.
void wholeLogCommand(benchmark::State& state, std::vector<std::string> arguments) {
    Service service(history(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        if (pelloxctl(service.run.path(), arguments) != 0) {
            state.SkipWithError("pelloxctl failed");
            break;
        }
    }
}

void BM_PelloxctlGetJsonWholeLog(benchmark::State& state) {
    wholeLogCommand(state, {"get", "--json", std::string(PrefKey::DrainAvarageLog)});
}

void BM_PelloxctlExport(benchmark::State& state) {
    wholeLogCommand(state, {"export"});
}

// The same stored bytes read by the sqlite3 shell and written to /dev/null, as pelloxctl writes
// its text: a process started, the database opened, every chunk read and written out.
void BM_Sqlite3ShellReadLogChunks(benchmark::State& state) {
    History& h = history(static_cast<int>(state.range(0)));
    const std::string query = "SELECT value FROM list_chunks WHERE domain='" +
                              std::string(PrefKey::Domain) + "' AND key='" +
                              std::string(PrefKey::DrainAvarageLog) + "' ORDER BY chunk";
    for (auto _ : state) {
        if (runQuietly(
                {"sqlite3", "-readonly", (h.dir / "state" / "preferences.db").string(), query},
                {}) != 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
            break;
        }
    }
}

// Every stored chunk of the log read with the SQLite C API, from opening the database on.
void BM_BareSqliteReadLogChunks(benchmark::State& state) {
    History& h = history(static_cast<int>(state.range(0)));
    const std::string path = (h.dir / "state" / "preferences.db").string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "SELECT value FROM list_chunks WHERE domain=?1 AND key=?2 "
                               "ORDER BY chunk",
                               -1, &select, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close(db);
            break;
        }
        sqlite3_bind_text(select, 1, PrefKey::Domain.data(),
                          static_cast<int>(PrefKey::Domain.size()), SQLITE_STATIC);
        sqlite3_bind_text(select, 2, PrefKey::DrainAvarageLog.data(),
                          static_cast<int>(PrefKey::DrainAvarageLog.size()), SQLITE_STATIC);
        bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The client's half of pelloxctl get --json and export: the log's bytes as a reply brings them,
// checked and printed to a file.
Value printedLog(int averages) {
    Array log;
    log.reserve(static_cast<std::size_t>(averages));
    const DateTime first = DateTime(std::chrono::seconds(1'600'000'000));
    for (int i = 0; i < averages; ++i)
        log.push_back(
            Value(makeDictionary({{RecordKey::Time, Value(first + std::chrono::hours(6) * i)},
                                  {RecordKey::Drain, Value(-110 - i % 7)}})));
    return Value(std::move(log));
}

void BM_PrintLogJson(benchmark::State& state) {
    const EncodedValue log(ValueCodec::encode(printedLog(static_cast<int>(state.range(0)))));
    std::ofstream out("/dev/null");
    for (auto _ : state) {
        if (!ValueJson::printEncoded(out, log)) state.SkipWithError("does not decode");
        out << '\n';
    }
}

void BM_PrintLogExport(benchmark::State& state) {
    const Data log = ValueCodec::encode(printedLog(static_cast<int>(state.range(0))));
    const std::optional<Value> empty = Value(Array{});
    std::ofstream out("/dev/null");
    for (auto _ : state) {
        const ValueCodec::ListReader averages(log.data(), log.size());
        writeExportText(out, averages, empty, empty, std::nullopt, std::nullopt, std::nullopt);
        out << '\n';
    }
}

// Floor of every sample: one small row upserted and committed durably, as the store sets SQLite.
void BM_BareSqliteSmallCommit(benchmark::State& state) {
    test::TempDir dir;
    BareCommit bare(dir / "bare.db");
    const std::string bytes(3000, 'x');
    for (auto _ : state) {
        if (!bare.write(bytes.data(), bytes.size())) state.SkipWithError("commit failed");
    }
}

// Floor of every beat call: one getBool: through the client and the service.
void BM_ServiceRoundTrip(benchmark::State& state) {
    History& h = history(1000);
    Service service(h);
    for (auto _ : state) benchmark::DoNotOptimize(service.client->getBool(PrefKey::PrivacyPolicy));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("averages")->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_BareSqliteSmallCommit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ServiceRoundTrip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainSample)->Apply(sizes);
BENCHMARK(BM_ClosingSample)->Apply(sizes);
BENCHMARK(BM_OverviewBeat)->Apply(sizes);
BENCHMARK(BM_OverviewBeatAfterCommit)->Apply(sizes);
BENCHMARK(BM_ReadWholeLog)->Apply(sizes);
BENCHMARK(BM_ServiceMemoryAfterWholeRead)
    ->ArgName("averages")
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellReadLogChunks)
    ->ArgName("averages")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareSqliteReadLogChunks)
    ->ArgName("averages")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PelloxctlGetJsonWholeLog)
    ->ArgName("averages")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PelloxctlExport)
    ->ArgName("averages")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PrintLogJson)->ArgName("averages")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLogExport)->ArgName("averages")->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellox

BENCHMARK_MAIN();
