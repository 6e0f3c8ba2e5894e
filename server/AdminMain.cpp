// pellox-api-admin: looks after the API server's database.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "server/DeviceHasher.h"
#include "server/PackageName.h"
#include "server/ReportStore.h"
#include "server/ServerConfig.h"
#include "server/TweakImport.h"
#include "server/TweakListCache.h"

namespace {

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

int fail(const std::string& message) {
    std::cerr << "pellox-api-admin: " << message << '\n';
    return 1;
}

bool parseCount(const std::string& text, long long min, long long max, long long& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database, configFile;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--database" || arg == "--config") && i + 1 < argc) {
            (arg == "--database" ? database : configFile) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "pellox-api-admin " PELLOX_VERSION "\n";
            return 0;
        } else {
            command.emplace_back(arg);
        }
    }
    if (database.empty() || command.empty()) {
        std::cerr << usage;
        return 2;
    }
    std::string error;
    std::optional<pellox::ServerConfig> config;
    if (!configFile.empty()) {
        config = pellox::ServerConfig::load(configFile, error);
        if (!config) return fail(error);
    }
    const pellox::ServerConfig settings = config.value_or(pellox::ServerConfig{});
    auto store = pellox::ReportStore::open(database, 1, error);
    if (!store) return fail("database " + database + ": " + error);

    const std::string& verb = command[0];
    const std::size_t arguments = command.size() - 1;
    if (verb == "list" && arguments <= 1) {
        long long count = 50;
        if (arguments == 1 && !parseCount(command[1], 0, 100'000'000, count))
            return fail("list wants a count");
        auto pinned = store->pinnedPackages();
        auto top = store->topReported(count);
        if (!pinned || !top) return fail("the database cannot be read");
        auto print = [&](const pellox::PackageRow& row) {
            std::cout << row.name << '\t' << row.warns << '\t'
                      << pellox::TweakListCache::flagFor(row, settings.moderateDevices,
                                                         settings.severeDevices)
                      << (row.pinned ? "\tpinned" : "") << '\n';
        };
        for (const auto& row : *pinned) print(row);
        for (const auto& row : *top) print(row);
        return 0;
    }
    if (verb == "pin" && arguments == 2) {
        if (auto why = pellox::PackageName::refusal(command[1])) return fail(*why);
        long long flag = 0;
        if (!parseCount(command[2], 1, 5, flag)) return fail("a flag is a number from 1 to 5");
        return store->setPin(command[1], static_cast<int>(flag)) ? 0 : fail("pin failed");
    }
    if (verb == "unpin" && arguments == 1) {
        return store->setPin(command[1], std::nullopt) ? 0 : fail("unpin failed");
    }
    if (verb == "stats" && arguments == 0) {
        auto stats = store->stats();
        if (!stats) return fail("the database cannot be read");
        std::cout << "packages\t" << stats->packages << "\nreports\t" << stats->reports
                  << "\ndevices\t" << stats->devices << "\npinned\t" << stats->pinned
                  << "\nchanges\t" << stats->changes << '\n';
        return 0;
    }
    if (verb == "remove-device" && arguments == 1) {
        if (!config) return fail("remove-device needs --config for the hash key");
        auto removed = store->removeDevice(pellox::DeviceHasher(config->hashKey).hash(command[1]));
        if (!removed) return fail("remove-device failed");
        std::cout << "removed " << *removed << " reports\n";
        return 0;
    }
    if (verb == "prune" && arguments == 0) {
        if (!config) return fail("prune needs --config for retention_days");
        if (config->retentionDays == 0) {
            std::cout << "retention_days is 0: reports are kept\n";
            return 0;
        }
        const auto cutoff =
            std::chrono::system_clock::now() - std::chrono::hours(24) * config->retentionDays;
        auto removed = store->removeBefore(
            std::chrono::duration_cast<std::chrono::seconds>(cutoff.time_since_epoch()).count());
        if (!removed) return fail("prune failed");
        std::cout << "removed " << *removed << " reports\n";
        return 0;
    }
    if (verb == "import" && arguments == 1) {
        if (!config) return fail("import needs --config for the hash key and the thresholds");
        std::ifstream in(command[1], std::ios::binary);
        if (!in) return fail(command[1] + ": cannot be read");
        std::string json(pellox::TweakImport::MaxBytes + 1, '\0');
        in.read(json.data(), static_cast<std::streamsize>(json.size()));
        json.resize(static_cast<std::size_t>(in.gcount()));
        auto entries = pellox::TweakImport::parse(json, error);
        if (!entries) return fail(command[1] + ": " + error);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        auto added = store->importPackages(
            pellox::TweakImport::packages(*entries, pellox::DeviceHasher(config->hashKey),
                                          config->moderateDevices, config->severeDevices),
            now);
        if (!added) return fail("import failed; nothing was changed");
        std::cout << "imported " << entries->size() << " packages, " << *added << " new reports\n";
        return 0;
    }
    std::cerr << usage;
    return 2;
}
