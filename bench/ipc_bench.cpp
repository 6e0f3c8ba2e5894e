// A getBool: round trip through the IPC facility and through the whole service, beside a raw
// Unix-socket ping-pong of the same message sizes, and big values beside the same bytes sent
// raw, all in one run.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/client/pelloxServerController.h"
#include "common/PreferenceKeys.h"
#include "common/ValueCodec.h"
#include "platform/IpcCenter.h"
#include "service/pelloxServer.h"
#include "tests/support/TempDir.h"

namespace pellox {
namespace {

const Dictionary Arguments{{"forKey", Value("oledMode")}};

// The frames the facility sends for this call: 4 bytes of length and the encoded map.
std::size_t requestSize() {
    Dictionary request{{"m", Value("getBool:")}, {"r", Value(true)}, {"a", Value(Arguments)}};
    return 4 + ValueCodec::encode(Value(request)).size();
}
std::size_t replySize() {
    return 4 + ValueCodec::encode(Value(Dictionary{{"v", Value(1)}})).size();
}

bool readExactly(int fd, char* buf, std::size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, buf, n);
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A socket pair whose far end answers each request of `in` bytes with `out` bytes, on a thread of
// its own: the raw baselines.
class RawEcho {
public:
    RawEcho(std::size_t in, std::size_t out) : m_request(in, 'q'), m_reply(out, '\0') {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds);
        m_echo = std::thread([this, in, out] {
            std::string request(in, '\0'), reply(out, 'r');
            while (readExactly(m_fds[1], request.data(), in)) {
                if (::write(m_fds[1], reply.data(), out) != static_cast<ssize_t>(out)) break;
            }
        });
    }
    ~RawEcho() {
        ::shutdown(m_fds[0], SHUT_RDWR);
        m_echo.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    RawEcho(const RawEcho&) = delete;
    RawEcho& operator=(const RawEcho&) = delete;

    // One request out, however many writes it takes, and its answer back; false when the echo
    // side went away.
    bool exchange() {
        for (std::size_t sent = 0; sent < m_request.size();) {
            const ssize_t n = ::write(m_fds[0], m_request.data() + sent, m_request.size() - sent);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return readExactly(m_fds[0], m_reply.data(), m_reply.size());
    }

private:
    int m_fds[2] = {-1, -1};
    std::string m_request, m_reply;
    std::thread m_echo;
};

void BM_RawSocketPingPong(benchmark::State& state) {
    const std::size_t in = requestSize(), out = replySize();
    RawEcho echo(in, out);
    for (auto _ : state) {
        if (!echo.exchange()) {
            state.SkipWithError("the echo side went away");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(in) + " B out, " + std::to_string(out) + " B back");
}
BENCHMARK(BM_RawSocketPingPong)->UseRealTime();

// A big value one way and a short answer back, the raw baseline of BM_IpcBigValue.
void BM_RawSocketBigValue(benchmark::State& state) {
    RawEcho sink(static_cast<std::size_t>(state.range(0)), replySize());
    for (auto _ : state) sink.exchange();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawSocketBigValue)->Arg(64 << 10)->Arg(1 << 20)->Arg(3 << 20)->UseRealTime();

// A setObject:-sized call that the kernel delivers in many pieces.
void BM_IpcBigValue(benchmark::State& state) {
    test::TempDir dir;
    IpcOptions options;
    options.folder = dir.path();
    auto server = IpcCenter::named("com.pellox.bench", options);
    server->registerOperation("setObject:",
                              [](const std::optional<Dictionary>&) { return Value(true); });
    if (!server->runServer().ok()) state.SkipWithError("no server");
    auto client = IpcCenter::named("com.pellox.bench", options);
    // Held as the call takes it, so that no copy of the value is made per call.
    const std::optional<Dictionary> arguments = Dictionary{
        {"key", Value("Blob")}, {"object", Value(Data(static_cast<std::size_t>(state.range(0))))}};
    for (auto _ : state) benchmark::DoNotOptimize(client->call("setObject:", arguments));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IpcBigValue)->Arg(64 << 10)->Arg(1 << 20)->Arg(3 << 20)->UseRealTime();

// The facility alone: a server whose handler answers at once, and its client.
class BareFacility {
public:
    BareFacility() {
        IpcOptions options;
        options.folder = m_dir.path();
        m_server = IpcCenter::named("com.pellox.bench", options);
        m_server->registerOperation("getBool:",
                                    [](const std::optional<Dictionary>&) { return Value(1); });
        m_running = m_server->runServer().ok();
        m_client = IpcCenter::named("com.pellox.bench", options);
    }
    bool running() const { return m_running; }
    void getBool() { benchmark::DoNotOptimize(m_client->call("getBool:", Arguments)); }

private:
    test::TempDir m_dir;
    std::unique_ptr<IpcCenter> m_server, m_client;
    bool m_running = false;
};

// The whole road: the app's client, the service, its store synchronisation and read.
class WholeService {
public:
    WholeService() {
        m_options.ipc.folder = m_dir / "run";
        m_options.store.folder = m_dir / "state";
        m_service = std::make_unique<pelloxServer>(m_options);
        m_client = pelloxServerController::overIpc(
            IpcCenter::named(pelloxServerController::ServiceName, m_options.ipc));
        m_client->setBool(PrefKey::OledMode, 1);
    }
    void getBool() { benchmark::DoNotOptimize(m_client->getBool(PrefKey::OledMode)); }

private:
    test::TempDir m_dir;
    PelloxServerOptions m_options;
    std::unique_ptr<pelloxServer> m_service;
    std::unique_ptr<pelloxServerController> m_client;
};

void BM_IpcGetBool(benchmark::State& state) {
    BareFacility facility;
    if (!facility.running()) state.SkipWithError("no server");
    for (auto _ : state) facility.getBool();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IpcGetBool)->UseRealTime();

void BM_ServiceGetBool(benchmark::State& state) {
    WholeService service;
    for (auto _ : state) service.getBool();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceGetBool)->UseRealTime();

// `call` and the raw ping-pong in turn, a batch of each per iteration, so that both meet the same
// moment of a noisy machine: the time is a batch of `call`s, "us" one of them, "raw_us" one
// ping-pong, and "ratio" the calls' total over the ping-pongs'.
template <typename Call>
void besideRawPingPong(benchmark::State& state, Call call) {
    RawEcho echo(requestSize(), replySize());
    constexpr int Batch = 500;
    using Clock = std::chrono::steady_clock;
    double ours = 0, raw = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < Batch; ++i) echo.exchange();
        const auto between = Clock::now();
        for (int i = 0; i < Batch; ++i) call();
        const double one = std::chrono::duration<double>(Clock::now() - between).count();
        raw += std::chrono::duration<double>(between - start).count();
        ours += one;
        state.SetIterationTime(one);
    }
    state.counters["us"] = 1e6 * ours / double(state.iterations() * Batch);
    state.counters["raw_us"] = 1e6 * raw / double(state.iterations() * Batch);
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}

void BM_IpcGetBoolBesideRawPingPong(benchmark::State& state) {
    BareFacility facility;
    if (!facility.running()) state.SkipWithError("no server");
    besideRawPingPong(state, [&] { facility.getBool(); });
}
BENCHMARK(BM_IpcGetBoolBesideRawPingPong)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ServiceGetBoolBesideRawPingPong(benchmark::State& state) {
    WholeService service;
    besideRawPingPong(state, [&] { service.getBool(); });
}
BENCHMARK(BM_ServiceGetBoolBesideRawPingPong)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellox

BENCHMARK_MAIN();
