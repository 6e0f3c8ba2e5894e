// pellox-api-server: the product's API server.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "server/ApiServer.h"
#include "server/ReportStore.h"
#include "server/ServerConfig.h"

namespace {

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

int fail(const std::string& message) {
    std::cerr << "pellox-api-server: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen, database, configFile, tlsCert, tlsKey;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--listen") {
            ok = value(listen);
        } else if (arg == "--database") {
            ok = value(database);
        } else if (arg == "--config") {
            ok = value(configFile);
        } else if (arg == "--tls-cert") {
            ok = value(tlsCert);
        } else if (arg == "--tls-key") {
            ok = value(tlsKey);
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
    if (listen.empty() || database.empty() || configFile.empty()) {
        std::cerr << usage;
        return 2;
    }
    if (tlsCert.empty() != tlsKey.empty()) return fail("--tls-cert and --tls-key go together");
    const auto colon = listen.rfind(':');
    int port = -1;
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(listen.c_str() + colon + 1, &end, 10);
        if (end != listen.c_str() + colon + 1 && *end == '\0' && value >= 0 && value <= 65535)
            port = static_cast<int>(value);
    }
    if (port < 0) return fail("--listen wants HOST:PORT, not \"" + listen + "\"");
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);

    std::string error;
    auto config = pellox::ServerConfig::load(configFile, error);
    if (!config) return fail(error);
    config->tlsCert = tlsCert;
    config->tlsKey = tlsKey;
    std::ifstream policyIn(config->policyFile, std::ios::binary);
    if (!policyIn)
        return fail(config->origin("policy_file") + ": policy_file " + config->policyFile.string() +
                    ": the policy cannot be read");
    std::string policy(std::istreambuf_iterator<char>(policyIn), {});
    if (policy.size() > MaxPolicyBytes)
        return fail(config->origin("policy_file") + ": policy_file " + config->policyFile.string() +
                    ": too large");

    auto store = pellox::ReportStore::open(database, static_cast<int>(config->threads), error);
    if (!store) return fail("database " + database + ": " + error);

    // Signals are taken by one thread of their own, so that the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    pellox::ApiServer server(*config, *store, std::move(policy));
    if (!server.valid(error)) return fail(error);
    const int bound = server.bind(host, port);
    if (bound < 0) return fail("cannot listen on " + listen + ": " + std::strerror(errno));
    std::cout << bound << std::endl;

    std::atomic<bool> stopping{false};
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        stopping = true;
        server.stop();
    });
    // Old reports go at start and then daily, while the server runs.
    std::thread retention;
    std::mutex retentionMutex;
    std::condition_variable retentionWake;
    bool retentionStop = false;
    if (config->retentionDays > 0) {
        retention = std::thread([&] {
            std::unique_lock lock(retentionMutex);
            do {
                const auto cutoff = std::chrono::system_clock::now() -
                                    std::chrono::hours(24) * config->retentionDays;
                const auto removed = store->removeBefore(
                    std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch())
                        .count());
                if (removed && *removed > 0)
                    std::cerr << "pellox-api-server: removed " << *removed
                              << " reports past the retention time\n";
            } while (!retentionWake.wait_for(lock, std::chrono::hours(24),
                                             [&] { return retentionStop; }));
        });
    }
    const bool served = server.listen();
    if (!stopping) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (retention.joinable()) {
        {
            std::lock_guard lock(retentionMutex);
            retentionStop = true;
        }
        retentionWake.notify_all();
        retention.join();
    }
    return served || stopping ? 0 : 1;
}
