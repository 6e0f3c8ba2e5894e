// One recorder sample with realistic logs ("DrainLog" 2,000 samples, "DrainAvarageLog" 10,000
// averages), beside the bare store work the same sample needs, in the same run; and the host's
// sample with its wait for the next, with the sleep watch and without it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "bench/BareCommit.h"
#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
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
        // As old as a battery's folder in sysfs, which the kernel made at boot.
        const struct timespec boot[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, bat.c_str(), boot, 0);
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

// The host's plain sample as the host runs it: the change journal on (a machine folder with
// dpkg's log and the sleep mode), the drain log about one period long, nothing else to do.
void BM_HostPlainSample(benchmark::State& state) {
    Bench b;
    const auto machine = b.dir / "machine";
    std::filesystem::create_directories(machine / "var/log");
    std::filesystem::create_directories(machine / "sys/power");
    std::ofstream(machine / "var/log/dpkg.log")
        << "2026-12-01 10:00:00 status installed libfoo:amd64 1.0-1\n";
    std::ofstream(machine / "sys/power/mem_sleep") << "s2idle [deep]\n";
    b.reset(false);
    RecorderOptions options = b.options();
    options.machineRoot = machine;
    PelloxManager manager(options);
    const auto other = b.open();
    manager.PelloxRecord();  // the journal's first look
    std::int64_t n = 0;
    for (auto _ : state) {
        if (++n % 512 == 0) {
            state.PauseTiming();
            other->setObject(PrefKey::DrainLog, Value(b.drainLog));
            other->synchronize();
            state.ResumeTiming();
        }
        manager.PelloxRecord();
    }
}

// The bare work of that sample: the battery files that exist read once each (open, read,
// close), and the drain log's last chunk (as the store keeps a long list: the elements past the
// last multiple of 256) written as one row in one durable commit, with SQLite set as the store
// sets it (WAL, synchronous=FULL).
void BM_BareSample(benchmark::State& state) {
    Bench b;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(b.dir / "power" / "BAT0"))
        files.push_back(entry.path());
    BareCommit bare(b.dir / "bare.db");
    const Data bytes = ValueCodec::encode(
        Value(Array(b.drainLog.begin() + DrainLogSize / 256 * 256, b.drainLog.end())));
    for (auto _ : state) {
        for (const auto& file : files) {
            char buffer[256];
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
        if (!bare.write(bytes.data(), bytes.size())) state.SkipWithError("commit failed");
    }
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
BENCHMARK(BM_BareSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPlainSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostSample)->ArgName("watch")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pellox

BENCHMARK_MAIN();
