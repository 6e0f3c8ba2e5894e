// The desktop app's costs: its cold start to the window's first drawn frame, whatever screen it
// shows, and to the window's first mapping, each beside a bare Qt window's in the same run (and
// launch by launch in turn with it), and one 5-second beat of the overview against a running
// battery service beside the service calls that beat makes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppWindow.h"
#include "app/client/NewestAverages.h"
#include "app/client/pelloxServerController.h"
#include "app/overview/OverviewModel.h"
#include "app/overview/pelloxViewController.h"
#include "common/PreferenceKeys.h"
#include "platform/IpcCenter.h"
#include "platform/PowerSource.h"
#include "service/pelloxServer.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace pellox {
namespace {

// A battery folder in the sysfs layout, discharging.
void writeBattery(const std::filesystem::path& root) {
    const auto bat = root / "BAT0";
    std::filesystem::create_directories(bat);
    const std::pair<const char*, const char*> files[] = {
        {"type", "Battery"},        {"status", "Discharging"},   {"present", "1"},
        {"charge_now", "3100000"},  {"charge_full", "4600000"},  {"charge_full_design", "5000000"},
        {"current_now", "-420000"}, {"voltage_now", "11900000"}, {"temp", "312"},
        {"cycle_count", "121"},
    };
    for (const auto& [name, value] : files) std::ofstream(bat / name) << value << "\n";
}

// A service with a realistic domain: a month of averages and a few culprits, all posted.
struct RunningService {
    test::TempDir dir;
    PelloxServerOptions options;
    std::unique_ptr<PowerSource> power;
    std::unique_ptr<pelloxServer> service;

    RunningService() {
        writeBattery(dir / "power");
        power = PowerSource::sysfs(dir / "power");
        options.ipc.folder = dir / "run" / "pellox";
        options.store.folder = dir / "state";
        options.powerSource = power.get();
        service = std::make_unique<pelloxServer>(options);
        const auto client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, options.ipc));
        Array averages;
        for (int i = 0; i < 120; ++i) {
            averages.push_back(Value(Dictionary{
                {"time", Value(DateTime(std::chrono::seconds(1'700'000'000 + i * 21600)))},
                {"drain", Value(-180 - i % 40)}}));
        }
        client->setObject(PrefKey::DrainAvarageLog, Value(averages));
        Array culprits;
        for (int i = 0; i < 8; ++i) {
            culprits.push_back(
                Value(Dictionary{{"culrpit", Value("com.example.tweak" + std::to_string(i))},
                                 {"posted", Value(true)}}));
        }
        client->setObject(PrefKey::CulpritLog, Value(culprits));
        client->setBool(PrefKey::PrivacyPolicy, 1);
    }
};

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The calls one beat makes to the service (OverviewModel::loopyThings()), and nothing else.
void BM_BeatServiceCallsOnly(benchmark::State& state) {
    RunningService running;
    const auto client = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, running.options.ipc));
    for (auto _ : state) {
        // Only the newest averages, as the beat asks for them, never the whole log.
        const std::optional<Value> statistics = client->printThePellox();
        benchmark::DoNotOptimize(NewestAverages::fetch(*client, statistics));
        benchmark::DoNotOptimize(client->getObject(PrefKey::IdleDetection));
        benchmark::DoNotOptimize(client->getBool(PrefKey::PrivacyPolicy));
        client->synchronize();
        benchmark::DoNotOptimize(client->getObject(PrefKey::CulpritLog));
    }
}
BENCHMARK(BM_BeatServiceCallsOnly)->Unit(benchmark::kMillisecond);

// One beat of the shown overview: refresh, culprit check, the six cards refilled and painted.
void BM_OverviewBeat(benchmark::State& state) {
    application();
    RunningService running;
    const auto client = pelloxServerController::overIpc(
        IpcCenter::named(pelloxServerController::ServiceName, running.options.ipc));
    AppWindow::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    options.presentSegues = false;
    AppWindow window(*client, options);
    window.overviewModel().stopTimer();
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.overviewModel().loopyThings();
        window.repaint();
    }
}
BENCHMARK(BM_OverviewBeat)->Unit(benchmark::kMillisecond);

// Starts `program` with `args` and the environment plus `extra`, and waits for it to exit.
int runToExit(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extra) {
    // `extra` replaces variables of the same name: a child reads the first one it finds.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStorage{program};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every start draws on Qt's offscreen platform, into folders of the run's own.
std::vector<std::string> startEnvironment(const std::filesystem::path& dir) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    env.push_back("XDG_STATE_HOME=" + (dir / "state").string());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.push_back(std::string(name) + "=" + (dir / "home").string());
    // Nothing listens on the discard port: the update check fails at once.
    env.push_back("PELLOX_API_BASE_URL=http://127.0.0.1:9");
    return env;
}

// The baseline: a bare Qt window, to its first frame (0) or its first mapping (1).
void BM_BlankQtWindowStart(benchmark::State& state) {
    test::TempDir dir;
    const std::vector<std::string> env = startEnvironment(dir.path());
    const std::vector<std::string> args =
        state.range(0) ? std::vector<std::string>{"--map"} : std::vector<std::string>{};
    for (auto _ : state) {
        if (runToExit(PELLOX_BLANK_WINDOW, args, env) != 0) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_BlankQtWindowStart)
    ->ArgName("mapped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The app against a running service with the policy accepted, to its window's first drawn frame
// (0) or its first mapping (1).
void BM_AppColdStart(benchmark::State& state) {
    RunningService running;
    const std::vector<std::string> env = startEnvironment(running.dir.path());
    const std::string option =
        state.range(0) ? "--quit-after-first-map" : "--quit-after-first-paint";
    for (auto _ : state) {
        if (runToExit(PELLOX_APP, {option}, env) != 0) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_AppColdStart)
    ->ArgName("mapped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The same two starts in turn, launch after launch, so that both meet the same moment of a noisy
// machine: the time is the app's, and "ratio" is the app's total over the bare window's.
void BM_AppStartBesideBlankWindow(benchmark::State& state) {
    RunningService running;
    const std::vector<std::string> appEnv = startEnvironment(running.dir.path());
    test::TempDir blankDir;
    const std::vector<std::string> blankEnv = startEnvironment(blankDir.path());
    const bool mapped = state.range(0) != 0;
    const std::vector<std::string> appArgs = {mapped ? "--quit-after-first-map"
                                                     : "--quit-after-first-paint"};
    const std::vector<std::string> blankArgs =
        mapped ? std::vector<std::string>{"--map"} : std::vector<std::string>{};
    using Clock = std::chrono::steady_clock;
    auto timed = [](const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, bool& ok) {
        const auto start = Clock::now();
        ok = ok && runToExit(program, args, env) == 0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double app = 0, blank = 0;
    bool ok = true;
    bool blankFirst = true;
    for (auto _ : state) {
        // Each goes first every other time, so that neither gains from following the other.
        if (blankFirst) blank += timed(PELLOX_BLANK_WINDOW, blankArgs, blankEnv, ok);
        const double one = timed(PELLOX_APP, appArgs, appEnv, ok);
        if (!blankFirst) blank += timed(PELLOX_BLANK_WINDOW, blankArgs, blankEnv, ok);
        blankFirst = !blankFirst;
        app += one;
        state.SetIterationTime(one);
    }
    if (!ok) state.SkipWithError("failed");
    state.counters["blank_ms"] = 1000 * blank / double(state.iterations());
    state.counters["ratio"] = blank > 0 ? app / blank : 0;
}
BENCHMARK(BM_AppStartBesideBlankWindow)
    ->ArgName("mapped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
}  // namespace pellox

BENCHMARK_MAIN();
