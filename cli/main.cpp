/*
 * Entry point of the command-line tool. It takes an optional leading "--timeout MS" pair off the
 * arguments and builds an IPC client for the battery service with that reply timeout. It then
 * passes the remaining arguments and the standard streams to Pelloxctl, and the value of run
 * becomes the exit status.
 */
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/client/pelloxServerController.h"
#include "cli/Pelloxctl.h"
#include "platform/IpcCenter.h"

int main(int argc, char** argv) {
    using pellox::Pelloxctl;
    using pellox::pelloxServerController;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    pellox::IpcOptions options;
    // The timeout is recognised only as the first two arguments, so "--timeout 500 x" runs x with
    // a 500 ms reply timeout.
    if (arguments.size() >= 2 && arguments[0] == "--timeout") {
        int ms = 0;
        try {
            ms = std::stoi(arguments[1]);
        } catch (...) {
            // std::stoi throws on text without a leading number and on overflow, and both cases
            // then fall to the usage error below.
            ms = -1;
        }
        if (ms <= 0) {
            std::cerr << "pelloxctl: --timeout wants a positive number of milliseconds\n"
                         "Try 'pelloxctl --help'.\n";
            return Pelloxctl::Usage;
        }
        options.replyTimeout = std::chrono::milliseconds(ms);
        // The pair is removed so that Pelloxctl never sees the option.
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const auto client = pelloxServerController::overIpc(
        pellox::IpcCenter::named(pelloxServerController::ServiceName, options));
    Pelloxctl ctl(*client, std::cin, std::cout, std::cerr);
    return ctl.run(arguments);
}
