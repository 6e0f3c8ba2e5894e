// One recorder sample with realistic logs ("DrainLog" 2,000 samples, "DrainAvarageLog" 10,000
// averages), beside the bare store work the same sample needs, in the same run; and the host's
// sample with its wait for the next, with the sleep watch and without it.
#include <benchmark/benchmark.h>

#include <fstream>

#include "common/PreferenceKeys.h"
#include "platform/ManualClock.h"
#include "platform/PowerSource.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRunner.h"
#include "platform/SleepSignals.h"
#include "platform/TerminationSignals.h"
#include "recorder/PelloxManager.h"
#include "tests/support/BusStandIns.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

constexpr int DrainLogSize = 2000;
constexpr int AverageLogSize = 10000;

struct Bench {
    test::TempDir dir;
    ManualClock clock;
    std::unique_ptr<PowerSource> power = PowerSource::sysfs(dir / "power");
    Array drainLog;
    Array averageLog;

    Bench() {
        const auto bat = dir / "power" / "BAT0";
        std::filesystem::create_directories(bat);
        const std::pair<const char*, const char*> files[] = {
            {"type", "Battery"},         {"status", "Discharging"},
            {"current_now", "110000"},   {"charge_now", "3000000"},
            {"charge_full", "4600000"},  {"charge_full_design", "5000000"},
            {"cycle_count", "120"},      {"temp", "300"},
            {"voltage_now", "11800000"},
        };
        for (const auto& [name, content] : files) std::ofstream(bat / name) << content << "\n";
        for (int i = 0; i < DrainLogSize; ++i) drainLog.push_back(Value(-100 - i % 20));
        for (int i = 0; i < AverageLogSize; ++i)
            averageLog.push_back(
                Value(Dictionary{{"time", Value(clock.now())}, {"drain", Value(-110 - i % 7)}}));
    }
    std::unique_ptr<PreferenceStore> open() {
        return PreferenceStore::open(PrefKey::Domain, PreferenceStoreOptions{dir / "state"});
    }
    // The logs as a sample finds them; `closing` makes the sample end its averaging period.
    void reset(bool closing) {
        auto s = open();
        s->setObject(PrefKey::DrainLog, Value(drainLog));
        s->setObject(PrefKey::DrainAvarageLog, Value(averageLog));
        s->setObject(
            PrefKey::PelloxLogStarted,
            Value(clock.now() - (closing ? std::chrono::hours(7) : std::chrono::hours(1))));
        s->setObject(PrefKey::DailyReportStarted, Value(clock.now()));
        s->synchronize();
    }
    RecorderOptions options() {
        RecorderOptions o;
        o.openStore = [this] { return open(); };
        o.powerSource = power.get();
        o.clock = &clock;
        o.processRunner = &ProcessRunner::system();
        return o;
    }
};

void BM_PelloxRecord(benchmark::State& state) {
    const bool closing = state.range(0) != 0;
    Bench b;
    PelloxManager manager(b.options());
    for (auto _ : state) {
        state.PauseTiming();
        b.reset(closing);
        state.ResumeTiming();
        manager.PelloxRecord();
    }
}

// The store work of the same sample, done directly: like the recorder, one handle kept from
// sample to sample, each log's new element appended as a chunk, the newest average read alone;
// none of the recorder's own work (battery reading, arithmetic, records).
void BM_BareStoreCommits(benchmark::State& state) {
    const bool closing = state.range(0) != 0;
    Bench b;
    PelloxManager manager(b.options());  // the same defaults in the store
    const std::unique_ptr<PreferenceStore> s = b.open();
    for (auto _ : state) {
        state.PauseTiming();
        b.reset(closing);
        state.ResumeTiming();
        s->append(PrefKey::DrainLog, Value(-110));
        benchmark::DoNotOptimize(s->object(PrefKey::PelloxLogStarted));
        benchmark::DoNotOptimize(s->object(PrefKey::DailyReportStarted));
        benchmark::DoNotOptimize(s->object(PrefKey::AverageTime));
        benchmark::DoNotOptimize(s->boolean(PrefKey::DailyReport));
        if (closing) {
            s->removeObject(PrefKey::PelloxLogStarted);
            benchmark::DoNotOptimize(s->object(PrefKey::DrainLog));
            s->removeObject(PrefKey::DrainLog);
            s->synchronize();
            benchmark::DoNotOptimize(s->newest(PrefKey::DrainAvarageLog, 1));
            benchmark::DoNotOptimize(s->object(PrefKey::DrainSensitivity));
            s->setBool(PrefKey::IncreaseSinceLastCheck, false);
            s->append(PrefKey::DrainAvarageLog,
                      Value(Dictionary{{"time", Value(b.clock.now())}, {"drain", Value(-110)}}));
        }
        s->synchronize();
    }
}

// The battery reading inside every sample, for the breakdown.
void BM_PowerSourceRead(benchmark::State& state) {
    Bench b;
    for (auto _ : state) benchmark::DoNotOptimize(b.power->read());
}

// The host's sample: the recorder's, then the wait for the next one, which with the sleep watch
// polls logind's connection beside the stop signal (its lock held, nothing announced) and
// without it waits for the stop signal alone. The wait is the shortest there is, so that what is
// measured is what the wait costs, not the time it waits.
void BM_HostSample(benchmark::State& state) {
    const bool watched = state.range(0) != 0;
    static TerminationSignals signals;
    Bench b;
    std::filesystem::create_directories(b.dir / "bus");
    test::PrivateBus bus(b.dir / "bus");
    test::LogindStandIn logind;
    std::unique_ptr<SleepSignals> watch;
    const SleepSignals::Handler handler = [](SleepSignals::Event) {};
    if (watched) {
        if (!bus.start() || !logind.start(bus.address())) return state.SkipWithError("no bus");
        LogindSleepOptions options;
        options.systemBus = bus.address();
        watch = SleepSignals::logind(options);
        for (int i = 0; i < 1000 && logind.heldCount() == 0; ++i)
            watch->waitFor(std::chrono::milliseconds(10), signals.fd(), handler);
        if (logind.heldCount() == 0) return state.SkipWithError("no lock");
    }
    b.reset(false);
    PelloxManager manager(b.options());
    for (auto _ : state) {
        manager.PelloxRecord();
        if (watch)
            watch->waitFor(std::chrono::microseconds(1), signals.fd(), handler);
        else
            signals.waitFor(std::chrono::microseconds(1));
    }
}

BENCHMARK(BM_PowerSourceRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareStoreCommits)->ArgName("closing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PelloxRecord)->ArgName("closing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostSample)->ArgName("watch")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pellox

BENCHMARK_MAIN();
