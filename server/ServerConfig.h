#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/Result.h"

namespace pellox {

// The server's settings, read from a file of "key = value" lines ('#' starts a comment line).
// Unknown keys and values out of range are errors, so a typo never silently takes a default.
struct ServerConfig {
    // Key of the device identifier's hash; required, at least MinHashKeyLength bytes.
    static constexpr std::size_t MinHashKeyLength = 32;
    // The app refuses replies larger than this.
    static constexpr std::size_t AppReplyLimit = 4 * 1024 * 1024;

    std::string hashKey;
    std::filesystem::path policyFile;  // relative paths are taken from the file's folder

    // The reply of /v1/update; empty strings are left out of it. The newest app version is by
    // default the app's own, so that no app shows an update banner unless told to.
    std::string updateAvailable = "1.3";
    std::string updateText;
    std::string updateImage;
    std::string updateUrl;
    bool isAnnouncement = false;

    // Distinct devices from which a package's flag becomes 2 (moderate) and 3 (severe).
    std::int64_t moderateDevices = 10;
    std::int64_t severeDevices = 50;
    // Bounds of the list: records, and bytes of the whole reply.
    std::int64_t listLimit = 20000;
    std::int64_t listMaxBytes = 4'000'000;
    // How often the list looks for changes made by other server processes.
    std::int64_t refreshMs = 1000;

    // Rate limits; 0 turns one off.
    std::int64_t devicePostsPerMinute = 30;
    std::int64_t addressRequestsPerMinute = 300;
    // A header naming the client's address, believed only from a loopback peer (a reverse proxy
    // on the same machine); empty uses the peer's address.
    std::string clientAddressHeader;

    // Threads doing database work (and PostgreSQL connections); SQLite uses one.
    std::int64_t threads = 8;
    // A request's headers and body must arrive within this of its first byte.
    std::int64_t readTimeoutS = 10;
    std::int64_t writeTimeoutS = 30;
    // A kept-alive connection waits this long for its next request.
    std::int64_t keepAliveS = 5;
    // Open connections, in all and per client address; at the cap the oldest idle one is closed.
    std::int64_t maxConnections = 10000;
    std::int64_t maxConnectionsPerAddress = 128;
    // Reports older than this are removed; 0 keeps them.
    std::int64_t retentionDays = 365;

    // TLS, from the command line: both or neither.
    std::filesystem::path tlsCert;
    std::filesystem::path tlsKey;

    std::filesystem::path file;           // the file read by load()
    std::map<std::string, int> keyLines;  // line of each key set in it

    // Reads `file`; on failure a message naming the file, line and key.
    static Result<ServerConfig> load(const std::filesystem::path& file);
    // Where `key` was set, "FILE:LINE", for messages about its value; "FILE" when it was not.
    std::string origin(const std::string& key) const;
    // Reports first seen before this, in seconds since the epoch, are past the retention time;
    // for a retentionDays above 0.
    std::int64_t retentionCutoff() const;
    // The /v1/update reply.
    std::string updateReply() const;
};

}  // namespace pellox
