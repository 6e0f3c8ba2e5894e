#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Value.h"

namespace pellox {

class pelloxServerController;

// The command-line client of the battery service: parses the arguments, talks through `client`
// and writes its results to `out`, its complaints to `err`; confirmations are read from `in`.
// The battery's figures, state, identity and absence all come from the service, as the app's do.
class Pelloxctl {
public:
    enum Exit { Ok = 0, Unreachable = 1, NotStored = 1, Usage = 2, Declined = 3 };

    // The most `set KEY json -` reads from standard input: more than get --json prints for the
    // longest log the service can reply with.
    static constexpr std::size_t MaxJsonInput = 1024 * 1024 * 1024;

    Pelloxctl(pelloxServerController& client, std::istream& in, std::ostream& out,
              std::ostream& err);

    // `arguments` without the program name; global options are already taken out.
    int run(const std::vector<std::string>& arguments);

    static const char* helpText();

private:
    int stats();
    int get(const std::string& key, bool json);
    int set(const std::string& key, const std::string& type, const std::string& value);
    // Reads `key` back after a write and fails unless it holds `expected`.
    int confirmStored(const std::string& key, const Value& expected, const std::string& why = {});
    int exportText();
    // The change journal, the rises with their suspects, and the idle drain per kernel.
    int changes(const std::vector<std::string>& options);
    int rises(const std::vector<std::string>& options);
    int kernels(const std::vector<std::string>& options);
    // Each counted sleep: how long, the drain, mode and wake source, and an abnormal one's
    // suspects.
    int sleeps(const std::vector<std::string>& options);
    // The whole value of `key` into `value`; otherwise the exit status that says why not.
    std::optional<int> fetchWhole(std::string_view key, Value& value);
    int wipe(bool confirmed);
    int restart(bool confirmed);

    bool reachable();
    int unreachable();
    // No value of `key` came, for the reason `why`: said as it is when the service runs.
    int cannotRead(const std::string& key, const std::string& why);
    int usage(const std::string& message);
    bool confirm(const std::string& question);

    pelloxServerController& m_client;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};

}  // namespace pellox
