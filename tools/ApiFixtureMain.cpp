// pellox-api-fixture: the product API server and the package index, played from fixture files on
// loopback for tests and the demo.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "tools/ApiFixtureServer.h"

namespace {

// Printed whole for --help and after every argument error.
constexpr std::string_view usage =
    "usage: pellox-api-fixture --root DIR --log FILE [options]\n"
    "\n"
    "Serves, on 127.0.0.1 only:\n"
    "  GET /v1/update        DIR/update.json\n"
    "  GET /v1/post/<id>     DIR/post.json\n"
    "  GET /V1/policy        DIR/policy.md\n"
    "  GET /V1/tweaks/       DIR/tweaks.json\n"
    "  GET /db/package/<id>  DIR/package/<id>.json, else DIR/package.json\n"
    "A missing file answers 404. Every request is appended to FILE as one JSON line\n"
    "{\"method\", \"path\" (as sent, still percent-encoded), \"headers\"}.\n"
    "\n"
    "Options:\n"
    "  --port N        port to bind (default 0: any free port)\n"
    "  --delay-ms N    wait N milliseconds before answering\n"
    "  --status N      answer with status N\n"
    "  --broken-body   cut the body in half and end it with bytes no decoder accepts\n"
    "  --only PREFIX   apply the three faults above only to paths starting with PREFIX\n"
    "The bound port is printed on standard output as the first line. SIGINT or SIGTERM stop.\n";

// Accepts only a whole decimal number from 0 to 1,000,000 with nothing after it; "", "12x" and
// "-1" all fail.
bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1'000'000) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string log;
    int port = 0;
    pellox::ApiFixtureFaults faults;
    // An option that takes a value needs a following argument; a value that fails to parse or is
    // out of range (a port of 70000, a status of 99) falls through to the error branch and exits
    // with 2.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int number = 0;
        // --help exits at once with 0, whatever other arguments came before it.
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        } else if (arg == "--root" && hasValue) {
            root = argv[++i];
        } else if (arg == "--log" && hasValue) {
            log = argv[++i];
        } else if (arg == "--port" && hasValue && parseInt(argv[++i], number) && number < 65536) {
            port = number;
        } else if (arg == "--delay-ms" && hasValue && parseInt(argv[++i], number)) {
            faults.delay = std::chrono::milliseconds(number);
        } else if (arg == "--status" && hasValue && parseInt(argv[++i], number) && number >= 100 &&
                   number < 600) {
            faults.status = number;
        } else if (arg == "--broken-body") {
            faults.brokenBody = true;
        } else if (arg == "--only" && hasValue) {
            faults.onlyPrefix = argv[++i];
        } else {
            std::cerr << "pellox-api-fixture: bad argument: " << arg << "\n" << usage;
            return 2;
        }
    }
    // Both the fixture folder and the log file are required.
    if (root.empty() || log.empty()) {
        std::cerr << usage;
        return 2;
    }

    // The signals are taken by one waiting thread, so that stopping never runs in a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any other thread exists, so every thread started later inherits the mask and
    // SIGINT or SIGTERM reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    pellox::ApiFixtureServer server(root, log, faults);
    // A negative return means the port could not be bound.
    const int bound = server.bind(port);
    if (bound < 0) {
        std::cerr << "pellox-api-fixture: cannot bind 127.0.0.1:" << port << "\n";
        return 1;
    }
    // std::endl flushes, so a parent reading standard output sees the port at once.
    std::cout << bound << std::endl;

    // Detached: once listen returns after stop, main returns and the process ends without joining
    // this thread.
    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    waiter.detach();
    return server.listen() ? 0 : 1;
}
