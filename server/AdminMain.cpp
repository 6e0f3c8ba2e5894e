// pellox-api-admin: looks after the API server's database.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/DeviceHasher.h"
#include "server/PackageName.h"
#include "server/ReportStore.h"
#include "server/ServerConfig.h"
#include "server/TweakImport.h"
#include "server/TweakListCache.h"

namespace {

// Printed to stdout for --help, and to stderr with exit code 2 on a misuse or an unknown command.
constexpr std::string_view usage =
    "Usage: pellox-api-admin --database URL [--config FILE] COMMAND [ARGUMENT]...\n"
    "Look after the database of the Pellox API server.\n"
    "\n"
    "Options:\n"
    "  --database URL         sqlite:PATH, or postgresql://... (libpq connection URL)\n"
    "  --config FILE          the server's settings: the hash key, retention_days and the\n"
    "                         thresholds of the list's flags\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Commands:\n"
    "  list [COUNT]           the most reported packages (default 50), pinned ones first:\n"
    "                         name, warns, flag, and \"pinned\" for a pinned flag\n"
    "  pin PACKAGE FLAG       pin FLAG (1 to 5) on PACKAGE; 1 and 4 keep it out of the list\n"
    "  unpin PACKAGE          let the thresholds decide PACKAGE's flag again\n"
    "  stats                  counts of packages, reports, devices and pins\n"
    "  remove-device ID       remove every report of the device identifier ID (needs\n"
    "                         --config, whose hash_key the server uses)\n"
    "  prune                  remove reports older than retention_days (needs --config)\n"
    "  import FILE            add a database of known drainers, a JSON array of\n"
    "                         {\"Bundleid\", \"flag\", \"warns\"} (needs --config): \"warns\"\n"
    "                         synthetic devices per package, and the flag pinned where the\n"
    "                         thresholds would not give it, unpinned where they do; all or\n"
    "                         nothing, and importing it again adds nothing\n"
    "\n"
    "Running servers see every change within their refresh_ms.\n";

// Each failure is one prefixed line on stderr, and it ends the program with exit code 1.
int fail(const std::string& message) {
    std::cerr << "pellox-api-admin: " << message << '\n';
    return 1;
}

// Takes only a whole decimal string within [min, max]. For example, "12x", "1e3" and "" are
// refused, and `out` is left untouched on refusal. strtoll skips leading whitespace, so " 5" is
// accepted. An overflowing value saturates and then fails the max check.
bool parseCount(const std::string& text, long long min, long long max, long long& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

struct CommandLine {
    std::string database, configFile;
    std::vector<std::string> command;  // the verb and its arguments
};

// The options, or the exit code when the program is to end at once (help, version, a misuse).
std::variant<CommandLine, int> parseCommandLine(int argc, char** argv) {
    // Options may come anywhere. Any other argument, unknown options included, joins the command.
    // So does a --database or --config given last without a value. A repeated option keeps its
    // last value.
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--database" || arg == "--config") && i + 1 < argc) {
            (arg == "--database" ? line.database : line.configFile) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            // --help and --version end at once with code 0, whatever else was given.
            std::cout << usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "pellox-api-admin " PELLOX_VERSION "\n";
            return 0;
        } else {
            line.command.emplace_back(arg);
        }
    }
    // Exit code 2 when the database or the command is missing.
    if (line.database.empty() || line.command.empty()) {
        std::cerr << usage;
        return 2;
    }
    return line;
}

// What every command works on.
struct Admin {
    // Every command shares one store.
    pellox::ReportStore& store;
    // Only with --config; `settings` holds the defaults without it.
    const std::optional<pellox::ServerConfig>& config;
    // The list's flag thresholds come from here, so `list` works without --config.
    const pellox::ServerConfig& settings;
};
using Arguments = std::vector<std::string>;

int listPackages(const Admin& admin, const Arguments& arguments) {
    long long count = 50;
    // A count, when given, must be from 0 to 100,000,000.
    if (arguments.size() == 1 && !parseCount(arguments[0], 0, 100'000'000, count))
        return fail("list wants a count");
    // Both queries run before anything is printed, so a read failure prints no partial list.
    auto pinned = admin.store.pinnedPackages();
    auto top = admin.store.topReported(count);
    if (!pinned || !top) return fail("the database cannot be read");
    // Tab-separated fields: the name, the warns, the flag that flagFor derives with the settings'
    // thresholds, and "pinned" when the row is pinned.
    auto print = [&](const pellox::PackageRow& row) {
        std::cout << row.name << '\t' << row.warns << '\t'
                  << pellox::TweakListCache::flagFor(row, admin.settings.moderateDevices,
                                                     admin.settings.severeDevices)
                  << (row.pinned ? "\tpinned" : "") << '\n';
    };
    for (const auto& row : *pinned) print(row);
    for (const auto& row : *top) print(row);
    return 0;
}

int pinFlag(const Admin& admin, const Arguments& arguments) {
    // The name is checked before the flag, and a refused name reports its reason. commandFor has
    // already required exactly two arguments.
    if (auto why = pellox::PackageName::refusal(arguments[0])) return fail(*why);
    long long flag = 0;
    if (!parseCount(arguments[1], 1, 5, flag)) return fail("a flag is a number from 1 to 5");
    return admin.store.setPin(arguments[0], static_cast<int>(flag)) ? 0 : fail("pin failed");
}

int unpinFlag(const Admin& admin, const Arguments& arguments) {
    // The package name is not checked here. Passing no flag clears the pin.
    return admin.store.setPin(arguments[0], std::nullopt) ? 0 : fail("unpin failed");
}

int showStats(const Admin& admin, const Arguments&) {
    auto stats = admin.store.stats();
    if (!stats) return fail("the database cannot be read");
    // Besides the four counts of the usage, a "changes" line is printed.
    std::cout << "packages\t" << stats->packages << "\nreports\t" << stats->reports << "\ndevices\t"
              << stats->devices << "\npinned\t" << stats->pinned << "\nchanges\t" << stats->changes
              << '\n';
    return 0;
}

int removeDevice(const Admin& admin, const Arguments& arguments) {
    // The store holds only keyed hashes of devices, so the identifier matches only when hashed
    // with the server's own hash_key.
    if (!admin.config) return fail("remove-device needs --config for the hash key");
    auto removed =
        admin.store.removeDevice(pellox::DeviceHasher(admin.config->hashKey).hash(arguments[0]));
    if (!removed) return fail("remove-device failed");
    std::cout << "removed " << *removed << " reports\n";
    return 0;
}

int prune(const Admin& admin, const Arguments&) {
    if (!admin.config) return fail("prune needs --config for retention_days");
    // retention_days 0 means reports are kept forever: nothing is removed, and the exit code is 0.
    if (admin.config->retentionDays == 0) {
        std::cout << "retention_days is 0: reports are kept\n";
        return 0;
    }
    // ServerConfig derives the cutoff.
    auto removed = admin.store.removeBefore(admin.config->retentionCutoff());
    if (!removed) return fail("prune failed");
    std::cout << "removed " << *removed << " reports\n";
    return 0;
}

int importDrainers(const Admin& admin, const Arguments& arguments) {
    if (!admin.config) return fail("import needs --config for the hash key and the thresholds");
    const std::string& file = arguments[0];
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(file + ": cannot be read");
    // One byte past MaxBytes, so a longer file reaches parse as MaxBytes + 1 bytes rather than cut
    // to exactly the limit. The string is then trimmed to what was read.
    std::string json(pellox::TweakImport::MaxBytes + 1, '\0');
    in.read(json.data(), static_cast<std::streamsize>(json.size()));
    json.resize(static_cast<std::size_t>(in.gcount()));
    auto entries = pellox::TweakImport::parse(json);
    if (!entries) return fail(file + ": " + entries.error());
    // Seconds since the epoch, given to the store for the imported reports.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const pellox::ServerConfig& config = *admin.config;
    // The synthetic devices are hashed with the server's key, and flags are judged with the
    // configuration's thresholds.
    auto added = admin.store.importPackages(
        pellox::TweakImport::packages(*entries, pellox::DeviceHasher(config.hashKey),
                                      config.moderateDevices, config.severeDevices),
        now);
    // The usage promises all or nothing, so a failure leaves the database as it was.
    if (!added) return fail("import failed; nothing was changed");
    // Packages counts the parsed entries; new reports counts only those actually added, so it is 0
    // when the same file is imported again.
    std::cout << "imported " << entries->size() << " packages, " << *added << " new reports\n";
    return 0;
}

// A verb with its inclusive range of argument counts and its handler.
struct Command {
    std::string_view verb;
    std::size_t minArguments, maxArguments;
    int (*run)(const Admin&, const Arguments&);
};

// clang-format off
constexpr Command Commands[] = {
    {"list",          0, 1, listPackages},
    {"pin",           2, 2, pinFlag},
    {"unpin",         1, 1, unpinFlag},
    {"stats",         0, 0, showStats},
    {"remove-device", 1, 1, removeDevice},
    {"prune",         0, 0, prune},
    {"import",        1, 1, importDrainers},
};
// clang-format on

const Command* commandFor(const std::string& verb, std::size_t arguments) {
    // The first entry that matches both the verb and the argument count. A known verb with the
    // wrong count gives null, just like an unknown verb.
    for (const Command& c : Commands) {
        if (c.verb == verb && arguments >= c.minArguments && arguments <= c.maxArguments) return &c;
    }
    return nullptr;
}

}  // namespace

// The configuration loads and the database opens before the command is looked up, so a bad command
// is reported only after both succeed.
int main(int argc, char** argv) {
    const auto parsed = parseCommandLine(argc, argv);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    const CommandLine& line = std::get<CommandLine>(parsed);

    std::optional<pellox::ServerConfig> config;
    if (!line.configFile.empty()) {
        auto loaded = pellox::ServerConfig::load(line.configFile);
        if (!loaded) return fail(loaded.error());
        config = std::move(loaded).value();
    }
    // The configuration itself, or the defaults without --config.
    const pellox::ServerConfig settings = config.value_or(pellox::ServerConfig{});
    auto store = pellox::ReportStore::open(line.database, 1);
    if (!store) return fail("database " + line.database + ": " + store.error());

    // Everything after the verb. parseCommandLine has made sure the command is not empty.
    const Arguments arguments(line.command.begin() + 1, line.command.end());
    const Command* command = commandFor(line.command[0], arguments.size());
    // An unknown verb or a wrong argument count prints the usage and exits with 2.
    if (!command) {
        std::cerr << usage;
        return 2;
    }
    // Admin refers to locals of main, which live past the call.
    return command->run(Admin{**store, config, settings}, arguments);
}
