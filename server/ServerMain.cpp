// pellox-api-server: the product's API server.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "common/Result.h"
#include "server/ApiServer.h"
#include "server/ReportStore.h"
#include "server/ServerConfig.h"

namespace {

using pellox::Result;

constexpr std::string_view usage =
    "Usage: pellox-api-server --listen HOST:PORT --database URL --config FILE "
    "[--tls-cert FILE --tls-key FILE]\n"
    "Serve the Pellox API: update check, culprit reports, the list of known drainers and the\n"
    "privacy policy.\n"
    "\n"
    "Options:\n"
    "  --listen HOST:PORT     address to serve on; port 0 picks a free one\n"
    "  --database URL         sqlite:PATH, or postgresql://... (libpq connection URL)\n"
    "  --config FILE          settings: hash_key, policy_file, the update reply, thresholds,\n"
    "                         list bounds, rate limits, time-outs, connection caps, retention\n"
    "  --tls-cert FILE        serve HTTPS with this certificate chain (PEM); with --tls-key\n"
    "  --tls-key FILE         the certificate's private key (PEM); without both, plain HTTP,\n"
    "                         meant for behind a reverse proxy\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "The bound port is printed on standard output as the first line. SIGINT or SIGTERM stop.\n";

// A Markdown policy larger than this is surely not the policy.
constexpr std::size_t MaxPolicyBytes = 1024 * 1024;

// Prints under the program's name on standard error and gives exit code 1, so callers can write
// return fail(...).
int fail(const std::string& message) {
    std::cerr << "pellox-api-server: " << message << '\n';
    return 1;
}

struct CommandLine {
    std::string listen, database, configFile, tlsCert, tlsKey;
};

// The options, or the exit code when the program is to end at once (help, version, a misuse).
std::variant<CommandLine, int> parseCommandLine(int argc, char** argv) {
    CommandLine line;
    // Options are taken in order, and the first of help, version or a misuse ends the parse; a
    // repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Moves i past the value it takes; false when the option is the last argument, which leads
        // to the usage on standard error and exit code 2.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--listen") {
            ok = value(line.listen);
        } else if (arg == "--database") {
            ok = value(line.database);
        } else if (arg == "--config") {
            ok = value(line.configFile);
        } else if (arg == "--tls-cert") {
            ok = value(line.tlsCert);
        } else if (arg == "--tls-key") {
            ok = value(line.tlsKey);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "pellox-api-server " PELLOX_VERSION "\n";
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << usage;
            return 2;
        }
    }
    if (line.listen.empty() || line.database.empty() || line.configFile.empty()) {
        std::cerr << usage;
        return 2;
    }
    return line;
}

struct Endpoint {
    std::string host;
    int port = 0;
};

// HOST:PORT, the host of an IPv6 address in brackets.
Result<Endpoint> parseListen(const std::string& listen) {
    // The last colon splits host from port, so an IPv6 host keeps its own colons: "[::1]:8080"
    // gives host "[::1]" and port 8080.
    const auto colon = listen.rfind(':');
    int port = -1;
    if (colon != std::string::npos) {
        char* end = nullptr;
        // The port text must convert up to the terminator and lie within 0..65535; an empty port,
        // "80x", no colon or "70000" leave port at -1.
        const long value = std::strtol(listen.c_str() + colon + 1, &end, 10);
        if (end != listen.c_str() + colon + 1 && *end == '\0' && value >= 0 && value <= 65535)
            port = static_cast<int>(value);
    }
    if (port < 0)
        return Result<Endpoint>::failure("--listen wants HOST:PORT, not \"" + listen + "\"");
    std::string host = listen.substr(0, colon);
    // Only brackets around something are removed: "[::1]" becomes "::1", while "[]" stays.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return Endpoint{host, port};
}

Result<std::string> readPolicy(const pellox::ServerConfig& config) {
    const std::string where =
        config.origin("policy_file") + ": policy_file " + config.policyFile.string();
    std::ifstream in(config.policyFile, std::ios::binary);
    if (!in) return Result<std::string>::failure(where + ": the policy cannot be read");
    // Reads the whole file as bytes; the size limit applies to what was read.
    std::string policy(std::istreambuf_iterator<char>(in), {});
    if (policy.size() > MaxPolicyBytes) return Result<std::string>::failure(where + ": too large");
    return policy;
}

// SIGINT and SIGTERM: blocked in every thread from construction on (so construct it before any
// thread starts), and taken by one thread of its own, so that the server's threads never see them.
class StopSignals {
public:
    // Blocks the two only in the calling thread; threads created later inherit the mask, hence the
    // rule on construction order.
    StopSignals() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() { finish(); }

    // Calls `onStop` on the waiting thread when a signal comes.
    void watch(std::function<void()> onStop) {
        // sigwait works because this thread inherits the blocked mask; the flag is set before
        // onStop runs.
        m_waiter = std::thread([this, onStop = std::move(onStop)] {
            int signal = 0;
            sigwait(&m_signals, &signal);
            m_received = true;
            onStop();
        });
    }
    // Ends the wait (by a signal of our own when none came) and joins the waiting thread.
    void finish() {
        if (!m_waiter.joinable()) return;
        // The waiter's sigwait takes this SIGTERM too, so it sets m_received and calls onStop as
        // for an outside signal, and the join does not hang.
        if (!m_received) pthread_kill(m_waiter.native_handle(), SIGTERM);
        m_waiter.join();
    }
    bool received() const { return m_received; }

private:
    sigset_t m_signals;
    std::atomic<bool> m_received{false};
    std::thread m_waiter;
};

// Removes the reports past the retention time at start and then daily, on a thread of its own,
// for as long as it exists. Does nothing when reports are kept for ever.
class RetentionSweep {
public:
    // The thread holds store and config by reference, so both must outlive this object; with
    // retentionDays 0 or less no thread starts and the destructor returns at once.
    RetentionSweep(pellox::ReportStore& store, const pellox::ServerConfig& config) {
        if (config.retentionDays > 0)
            m_thread = std::thread([this, &store, &config] { run(store, config); });
    }
    RetentionSweep(const RetentionSweep&) = delete;
    RetentionSweep& operator=(const RetentionSweep&) = delete;
    ~RetentionSweep() {
        if (!m_thread.joinable()) return;
        {
            // Set under the mutex so the sweep cannot miss it between checking the predicate and
            // sleeping.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // Waits out a removal in progress, since run holds the mutex while removing.
        m_thread.join();
    }

private:
    void run(pellox::ReportStore& store, const pellox::ServerConfig& config) {
        std::unique_lock lock(m_mutex);
        do {
            // Runs once at start; wait_for then gives false after 24 hours, so the loop sweeps
            // again, or true once m_stop is set. A failed removal is simply tried again the next
            // day.
            const auto removed = store.removeBefore(config.retentionCutoff());
            if (removed && *removed > 0)
                std::cerr << "pellox-api-server: removed " << *removed
                          << " reports past the retention time\n";
        } while (!m_wake.wait_for(lock, std::chrono::hours(24), [this] { return m_stop; }));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parseCommandLine(argc, argv);
    // Help, version and a misuse have already printed; the int is their exit code.
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.tlsCert.empty() != line.tlsKey.empty())
        return fail("--tls-cert and --tls-key go together");
    const auto endpoint = parseListen(line.listen);
    if (!endpoint) return fail(endpoint.error());

    auto loaded = pellox::ServerConfig::load(line.configFile);
    if (!loaded) return fail(loaded.error());
    pellox::ServerConfig config = std::move(loaded).value();
    // The command-line TLS paths replace those in the loaded config, empty ones included.
    config.tlsCert = line.tlsCert;
    config.tlsKey = line.tlsKey;
    auto policy = readPolicy(config);
    if (!policy) return fail(policy.error());
    auto store = pellox::ReportStore::open(line.database, static_cast<int>(config.threads));
    if (!store) return fail("database " + line.database + ": " + store.error());

    // Made before the server and the retention sweep so that any thread they start inherits the
    // blocked SIGINT and SIGTERM.
    StopSignals signals;
    pellox::ApiServer server(config, **store, std::move(policy).value());
    if (const auto valid = server.valid(); !valid) return fail(valid.error());
    // Negative means failure, described by errno; otherwise it is the port actually bound, the
    // system's choice when port 0 was asked for.
    const int bound = server.bind(endpoint->host, endpoint->port);
    if (bound < 0) return fail("cannot listen on " + line.listen + ": " + std::strerror(errno));
    // std::endl flushes, so a process reading standard output learns the port before serving
    // begins.
    std::cout << bound << std::endl;

    // A signal that arrives before this stays pending while blocked, and sigwait still takes it.
    signals.watch([&server] { server.stop(); });
    // Declared after the store and config, so it is destroyed, and its thread joined, before them.
    const RetentionSweep retention(**store, config);
    const bool served = server.listen();
    // Joins the signal thread while the server it may stop still exists.
    signals.finish();
    return served || signals.received() ? 0 : 1;
}
